// The molten glow laid over a hot wreck piece: orange-white seams and a warm sheen over the
// hull, fading as the piece cools. `heat` (0 cold to 1 molten) is the piece's own.
#pragma render additive no_depth_write
uniform float heat = 0.0;

float mo_hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float mo_noise(vec3 x) {
  vec3 i = floor(x), f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(mo_hash(i), mo_hash(i + vec3(1, 0, 0)), f.x),
                 mix(mo_hash(i + vec3(0, 1, 0)), mo_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(mo_hash(i + vec3(0, 0, 1)), mo_hash(i + vec3(1, 0, 1)), f.x),
                 mix(mo_hash(i + vec3(0, 1, 1)), mo_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

#vertex
void main() {
  vx_standard_vertex();
  vx_v_custom = vec4(vx_position, 0.0);  // the piece's own frame: the seams stay put as it tumbles
}

#fragment
void main() {
  vec3 p = vx_v_custom.xyz * 1.6;
  float n = mo_noise(p) * 0.75 + mo_noise(p * 3.3) * 0.25;
  // Thin cracks along the noise's mid level, a steady width on screen whatever the distance.
  float w = fwidth(n) * 0.9 + 0.002;
  float seam = 1.0 - smoothstep(0.0, w, abs(n - 0.5));
  float h = clamp(heat, 0.0, 1.0);
  // Deep orange cooling to dull red; kept saturated since the tone mapper whitens bright hues.
  vec3 hot = mix(vec3(0.5, 0.04, 0.005), vec3(1.0, 0.32, 0.05), h);
  // Seams glow first and longest; the whole surface only while still near molten.
  float glow = seam * h * 2.2 + smoothstep(0.6, 1.0, h) * 0.18;
  vx_frag_color = vec4(hot * glow, 1.0);
}
