// The god rays of a ship explosion: streaks of light from the centre of a camera-facing quad,
// flickering with `seed`, swelling out and fading as `progress` runs 0 to 1.
#pragma render additive no_depth_write no_depth_test cull_none
uniform float progress = 0.0;
uniform float seed = 0.0;
uniform vec4 tint = vec4(1.0, 0.55, 0.2, 1.0);

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 centre = (model * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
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
float gr_hash(float x) { return fract(sin(x * 91.345 + seed * 7.13) * 47453.5453); }
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  float a = atan(p.y, p.x) / (2.0 * VX_PI) + 0.5;
  float spokes = 48.0;
  float cell = floor(a * spokes);
  float f = fract(a * spokes);
  float ray = gr_hash(cell) * (1.0 - abs(f - 0.5) * 2.0);
  ray = pow(ray, 2.0) * (0.6 + 0.4 * gr_hash(cell + 17.0));
  float reach = mix(0.35, 1.0, progress) * (0.55 + 0.45 * gr_hash(cell + 3.0));
  float along = 1.0 - smoothstep(0.0, reach, r);
  float core = exp(-r * 7.0) * 0.6;
  float fade = 1.0 - progress;
  vec3 col = tint.rgb * (ray * along * 1.8 + core) * fade;
  vx_frag_color = vec4(col, 1.0);
}
