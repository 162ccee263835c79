// A glowing ember of the effect kit: a small camera-facing dot with a white-hot centre in the
// particle's ramp colour (vertex colour), flickering a little, added over the scene.
#pragma render additive no_depth_write cull_none
uniform float energy = 4.0;

#vertex
void main() {
  mat4 model = vx_model_matrix();
  vec3 centre = (model * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  float size = length(model[0].xyz) * 0.35;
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
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float d = length(p);
  float glow = pow(clamp(1.0 - d, 0.0, 1.0), 2.0);
  float core = smoothstep(0.35, 0.0, d);
  float flicker = 0.8 + 0.2 * sin(vx_time * 23.0 + vx_v_custom.x * 11.0);
  vec3 col = mix(vx_v_color.rgb, vec3(1.0, 0.95, 0.85), core * 0.6) * energy * flicker;
  vx_frag_color = vec4(col * glow * vx_v_color.a, glow * vx_v_color.a);
}
