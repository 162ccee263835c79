// A billowing smoke cloud of a ship explosion: a camera-facing quad of lumpy dark smoke, lit
// from inside by the fire at first, thinning out as `progress` runs 0 to 1.
#pragma render alpha no_depth_write cull_none
uniform float progress = 0.0;
uniform float seed = 0.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 centre = (model * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  float size = length(model[0].xyz);
  float a = seed;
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
float bs_hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233)) + seed) * 43758.5453); }
float bs_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(bs_hash(i), bs_hash(i + vec2(1, 0)), f.x),
             mix(bs_hash(i + vec2(0, 1)), bs_hash(i + vec2(1, 1)), f.x), f.y);
}
float bs_fbm(vec2 p) {
  float s = 0.0, a = 0.5;
  for (int i = 0; i < 4; ++i) { s += a * bs_noise(p); p *= 2.1; a *= 0.5; }
  return s;
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float n = bs_fbm(p * 2.2 + vec2(seed, progress * 0.6));
  float d = length(p) + (n - 0.5) * 0.7;
  float body = smoothstep(0.95, 0.25, d);
  float inner_fire = smoothstep(0.5, 0.0, d) * pow(1.0 - progress, 3.0);
  vec3 smoke = vec3(0.06, 0.05, 0.045) * (0.6 + 0.8 * n) + vx_ambient * 0.08;
  vec3 col = smoke + vec3(1.0, 0.4, 0.1) * inner_fire * 2.0;
  float a = body * (1.0 - smoothstep(0.4, 1.0, progress)) * 0.85;
  vx_frag_color = vec4(col, a);
}
