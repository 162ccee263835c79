// The fireball for touch devices: the same look from two octaves of noise.
#pragma render additive no_depth_write cull_none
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
float fb_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float fb_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(fb_hash(i), fb_hash(i + vec2(1, 0)), f.x),
             mix(fb_hash(i + vec2(0, 1)), fb_hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  float n = fb_noise(p * 2.5 + seed + age) * 0.65 + fb_noise(p * 5.0 - seed) * 0.35;
  float d = r + (n - 0.5) * 0.6;
  float body = 1.0 - smoothstep(0.45, 0.95, d);
  float heat = clamp((1.0 - d) * 1.6 - age * 0.9, 0.0, 1.0);
  vec3 col = mix(vec3(0.55, 0.08, 0.02), vec3(1.0, 0.5, 0.12), smoothstep(0.0, 0.45, heat));
  col = mix(col, vec3(1.0, 0.95, 0.8), smoothstep(0.55, 1.0, heat));
  float a = body * (1.0 - age * age);
  vx_frag_color = vec4(col * (6.0 * (1.0 - age) * (1.0 - age) + 0.6) * a, a);
}
