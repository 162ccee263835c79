// The explosion smoke for touch devices: one octave of noise fewer, no inner glow.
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
float sm_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float sm_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(sm_hash(i), sm_hash(i + vec2(1, 0)), f.x),
             mix(sm_hash(i + vec2(0, 1)), sm_hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float n = sm_noise(p * 2.0 + seed + age) * 0.65 + sm_noise(p * 4.2 - seed) * 0.35;
  float d = length(p) + (n - 0.5) * 0.7;
  float puff = 1.0 - smoothstep(0.35, 0.95, d);
  vec3 col = mix(vec3(0.16, 0.13, 0.12), vec3(0.05, 0.04, 0.04), n);
  vx_frag_color = vec4(col, puff * 0.85 * (1.0 - age * age) * smoothstep(0.0, 0.3, age));
}
