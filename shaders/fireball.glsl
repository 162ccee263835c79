// The fireball of an explosion: a camera-facing square of side 2 scaled to the blast, filled
// with a boiling ball of flame that burns white-hot at first, cools through orange to dull red
// and thins out as "age" runs from 0 to 1. "seed" keeps two fireballs from boiling alike.
#pragma render additive no_depth_write cull_none
uniform float age = 0.0;
uniform float seed = 0.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 centre = model[3].xyz;
  float size = length(model[0].xyz);
  vec3 wp = centre + (vx_inv_view * vec4(vx_position.xy * size, 0.0, 0.0)).xyz;
  vx_v_world_position = wp;
  vx_v_normal = normalize(vx_camera_position - wp);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}

#fragment
float fb_hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float fb_noise(vec3 x) {
  vec3 i = floor(x), f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(fb_hash(i), fb_hash(i + vec3(1, 0, 0)), f.x),
                 mix(fb_hash(i + vec3(0, 1, 0)), fb_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(fb_hash(i + vec3(0, 0, 1)), fb_hash(i + vec3(1, 0, 1)), f.x),
                 mix(fb_hash(i + vec3(0, 1, 1)), fb_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
float fb_fbm(vec3 p) {
  float s = 0.0, a = 0.5;
  for (int o = 0; o < 4; ++o) {
    s += a * fb_noise(p);
    p = p * 2.03 + vec3(1.7, 9.2, 3.1);
    a *= 0.5;
  }
  return s;
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  if (r > 1.0) discard;
  // The flame boils outward with age; the noise reads a slice that moves with it.
  vec3 q = vec3(p * (2.2 - age * 0.8), seed + age * 1.6);
  float n = fb_fbm(q);
  float d = r + (n - 0.5) * (0.55 + 0.35 * age);
  float body = 1.0 - smoothstep(0.45 - 0.1 * age, 0.95, d);
  float heat = clamp((1.0 - d) * 1.6 - age * 0.9 + (n - 0.5) * 0.6, 0.0, 1.0);
  vec3 col = mix(vec3(0.55, 0.08, 0.02), vec3(1.0, 0.5, 0.12), smoothstep(0.0, 0.45, heat));
  col = mix(col, vec3(1.0, 0.95, 0.8), smoothstep(0.55, 1.0, heat));
  float energy = 6.0 * (1.0 - age) * (1.0 - age) + 0.6;
  float a = body * (1.0 - age * age);
  vx_frag_color = vec4(col * energy * a, a);
}
