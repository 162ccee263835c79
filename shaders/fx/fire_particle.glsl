// A flame puff of the effect kit: a camera-facing quad turned by the particle's angle, a soft
// licking blob brightened toward its core, coloured by the particle's colour ramp (vertex
// colour), added over the scene.
#pragma render additive no_depth_write cull_none
uniform float energy = 3.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 centre = (model * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  float size = length(model[0].xyz);
  float a = vx_instance_custom.x;
  vec2 c = mat2(cos(a), sin(a), -sin(a), cos(a)) * vx_position.xy * size;
  vec3 wp = centre + (vx_inv_view * vec4(c, 0.0, 0.0)).xyz;
  vx_v_world_position = wp;
  vx_v_normal = normalize(vx_camera_position - wp);
  vx_v_uv = vx_uv;
  vx_v_uv2 = vx_uv2;
  vx_v_color = vx_color * vx_instance_color;
  vx_v_custom = vx_instance_custom;
  gl_Position = vx_view_projection * vec4(wp, 1.0);
}

#fragment
float fp_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float fp_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(fp_hash(i), fp_hash(i + vec2(1, 0)), f.x),
             mix(fp_hash(i + vec2(0, 1)), fp_hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float seed = vx_v_custom.x * 3.7;
  float n = fp_noise(p * 3.0 + vec2(seed, vx_time * 1.7)) * 0.6 + fp_noise(p * 7.0 - seed) * 0.4;
  float d = length(p) + (n - 0.5) * 0.45;
  float body = smoothstep(1.0, 0.15, d);
  float core = smoothstep(0.55, 0.0, d);
  vec3 col = vx_v_color.rgb * (0.6 + 1.4 * core) * energy;
  vx_frag_color = vec4(col * body * vx_v_color.a, body * vx_v_color.a);
}
