// A smoke or ash puff of the effect kit: a camera-facing quad of soft, lumpy dark smoke in the
// particle's ramp colour and alpha (vertex colour), blended over the scene and lit faintly by
// the ambient light.
#pragma render alpha no_depth_write cull_none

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
float sp_hash(vec2 p) { return fract(sin(dot(p, vec2(41.3, 289.1))) * 17143.23); }
float sp_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(sp_hash(i), sp_hash(i + vec2(1, 0)), f.x),
             mix(sp_hash(i + vec2(0, 1)), sp_hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float n = sp_noise(p * 2.5 + vx_v_custom.x) * 0.65 + sp_noise(p * 6.0 - vx_v_custom.x) * 0.35;
  float d = length(p) + (n - 0.5) * 0.6;
  float a = smoothstep(1.0, 0.2, d) * vx_v_color.a;
  vec3 col = vx_v_color.rgb * (0.7 + 0.6 * n) + vx_ambient * 0.05;
  vx_frag_color = vec4(col, a);
}
