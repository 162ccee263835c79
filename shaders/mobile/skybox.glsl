// The sky for touch devices: the same parameters and look as shaders/skybox.glsl with about a
// quarter of the noise (three plain layers, no warp, no dust lanes) and a plainer sun.
#pragma render cull_front no_depth_write
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);
uniform vec4 space_color = vec4(0.006, 0.008, 0.018, 1.0);
uniform vec4 nebula_a = vec4(0.3, 0.1, 0.55, 1.0);
uniform vec4 nebula_b = vec4(0.05, 0.35, 0.55, 1.0);
uniform float nebula_strength = 0.55;
uniform float nebula_style = 0.0;
uniform float nebula_scale = 1.0;
uniform float sky_atmo = 0.0;
uniform vec4 sky_atmo_color = vec4(0.273, 0.429, 0.78, 0.78);

#fragment
float sky_hash(vec3 p) {
  p = fract(p * 0.1031);
  p += dot(p, p.zyx + 31.32);
  return fract((p.x + p.y) * p.z);
}

float sky_value(vec3 x) {
  vec3 i = floor(x);
  vec3 f = x - i;
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(sky_hash(i), sky_hash(i + vec3(1, 0, 0)), f.x);
  float b = mix(sky_hash(i + vec3(0, 1, 0)), sky_hash(i + vec3(1, 1, 0)), f.x);
  float c = mix(sky_hash(i + vec3(0, 0, 1)), sky_hash(i + vec3(1, 0, 1)), f.x);
  float e = mix(sky_hash(i + vec3(0, 1, 1)), sky_hash(i + vec3(1, 1, 1)), f.x);
  return mix(mix(a, b, f.y), mix(c, e, f.y), f.z);
}

vec3 sky_stars(vec3 d) {
  const float CELLS = 90.0;
  vec3 p = d * CELLS;
  vec3 cell = floor(p);
  if (sky_hash(cell) > 0.14) return vec3(0.0);
  vec3 at = cell + 0.5 + (vec3(sky_hash(cell + 17.3), sky_hash(cell + 41.9), sky_hash(cell + 73.1)) - 0.5) * 0.6;
  float r = length(p - at);
  float glow = max(1.0 - r / 0.12, 0.0);
  return vec3(0.9, 0.92, 1.0) * glow * (0.6 + 4.0 * pow(sky_hash(cell + 3.3), 14.0));
}

void main() {
  vec3 d = normalize(vx_v_world_position - vx_camera_position);
  vec3 s = normalize(sun_dir);
  vec3 p = d * (1.7 * nebula_scale);
  float cloud = sky_value(p) * 0.55 + sky_value(p * 2.07 + vec3(5.3, 1.9, 7.1)) * 0.3 +
                sky_value(p * 4.3 + vec3(2.2, 8.1, 0.6)) * 0.15;
  float band = exp(-pow(dot(d, normalize(vec3(0.3, 0.85, -0.42))) * 2.4, 2.0));
  float dens = smoothstep(0.44, 0.78, cloud) * (0.12 + 0.88 * band);
  vec3 neb = mix(nebula_a.rgb, nebula_b.rgb, smoothstep(0.4, 0.6, cloud)) * (dens * dens * 0.5 + dens * 0.15) * nebula_strength;
  if (nebula_style > 0.5) neb *= 0.6 + 0.4 * band;
  vec3 space = space_color.rgb + neb + sky_stars(d);
  float cs = max(dot(d, s), 0.0);
  vec3 sun = vec3(1.0, 0.93, 0.82) * (smoothstep(0.99982, 0.99992, cs) * 40.0 + pow(cs, 60.0) * 0.12);
  float wash = clamp(sky_atmo, 0.0, 1.0);
  // (squared: a deeper blue than the wash colour itself, which the tone curve would grey)
  vec3 day = sky_atmo_color.rgb * sky_atmo_color.rgb * (0.75 + 0.8 * pow(cs, 4.0));
  vx_frag_color = vec4(mix(space, day, wash) + sun, 1.0);
}
