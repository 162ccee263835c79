// The comic intro's page turn: the incoming panel (the item's own texture) is revealed over
// the outgoing one beneath it. noise_tex is a seamless grey noise tile that roughens every
// edge; progress runs 0 (incoming hidden) to 1 (the plain image, so the material can be taken
// off without a jump). One look per mode:
//   0 ink bleed: the panel soaks in where the noise is lowest first;
//   1 wipe from the left with a torn edge;
//   2 iris opening from the centre with a ragged rim;
//   3 burn: a noisy threshold with a warm glowing edge;
//   4 horizontal shutter slats that open with a ragged edge.
uniform sampler2D noise_tex;
uniform int mode = 0;
uniform float progress = 0.0;
#fragment
void main() {
  vec2 uv = vx_v_uv;
  vec4 panel = texture(vx_canvas_texture, uv) * vx_v_color;
  float n = texture(noise_tex, uv * 1.7).r;
  float fine = texture(noise_tex, uv * 6.3 + vec2(0.37, 0.11)).r;
  float p = clamp(progress, 0.0, 1.0);
  // Each mode gives a field f in about 0..1: a pixel shows once p passes it. Fields are
  // squeezed into 0.0..0.8 so that at p = 1 (with the soft band of 0.2) everything shows.
  float f;
  if (mode == 1) {
    f = uv.x * 0.85 + (n - 0.5) * 0.25 + (fine - 0.5) * 0.06;
  } else if (mode == 2) {
    float r = length((uv - 0.5) * vec2(1.6, 1.0));
    f = r * 0.95 + (n - 0.5) * 0.3;
  } else if (mode == 3) {
    f = n * 0.8 + fine * 0.2;
  } else if (mode == 4) {
    float slat = fract(uv.y * 9.0);
    f = abs(slat - 0.5) * 1.6 + (fine - 0.5) * 0.2;
  } else {
    f = n * 0.65 + fine * 0.35;
  }
  f = clamp(f, 0.0, 1.0) * 0.8;
  float band = 0.2;
  float edge = p * (1.0 + band) - band;
  // 0 where the front has not reached f yet, 1 once it is a band past it.
  float a = clamp((edge + band - f) / band, 0.0, 1.0);
  if (p <= 0.0) a = 0.0;
  if (p >= 1.0) a = 1.0;
  vec3 rgb = panel.rgb;
  if (mode == 3) {
    // The burning rim: a thin warm band right at the front.
    float rim = a * (1.0 - a) * 4.0;
    rgb += vec3(1.0, 0.55, 0.2) * rim * 0.8 * (1.0 - p);
  }
  vx_frag_color = vec4(rgb, panel.a * a);
}
