// The smoke of an explosion: a camera-facing square of side 2 scaled to the blast, a dark
// billowing puff that thickens quickly after the flash, rolls and thins away as "age" runs
// from 0 to 1. Blended over the scene, not added, so it darkens what lies behind.
#pragma render alpha no_depth_write cull_none
uniform float age = 0.0;
uniform float seed = 0.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  float size = length(model[0].xyz);
  vec3 wp = model[3].xyz + (vx_inv_view * vec4(vx_position.xy * size, 0.0, 0.0)).xyz;
  vx_v_world_position = wp;
  vx_v_normal = normalize(vx_camera_position - wp);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}

#fragment
float sm_hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float sm_noise(vec3 x) {
  vec3 i = floor(x), f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(sm_hash(i), sm_hash(i + vec3(1, 0, 0)), f.x),
                 mix(sm_hash(i + vec3(0, 1, 0)), sm_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(sm_hash(i + vec3(0, 0, 1)), sm_hash(i + vec3(1, 0, 1)), f.x),
                 mix(sm_hash(i + vec3(0, 1, 1)), sm_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  vec3 q = vec3(p * 2.0, seed + age * 0.9);
  float n = sm_noise(q) * 0.55 + sm_noise(q * 2.1 + 4.3) * 0.3 + sm_noise(q * 4.3 - 2.1) * 0.15;
  float d = r + (n - 0.5) * 0.7;
  float puff = 1.0 - smoothstep(0.35, 0.95, d);
  vec3 col = mix(vec3(0.16, 0.13, 0.12), vec3(0.05, 0.04, 0.04), n);
  // A glow from the fire inside while it is young.
  col += vec3(0.6, 0.22, 0.05) * (1.0 - smoothstep(0.0, 0.35, age)) * (1.0 - smoothstep(0.0, 0.6, d));
  float a = puff * 0.85 * (1.0 - age * age) * smoothstep(0.0, 0.3, age);
  vx_frag_color = vec4(col, a);
}
