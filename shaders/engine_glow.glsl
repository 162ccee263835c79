// An engine nozzle's glow: a quad turned to face the camera, a hot core fading to a soft halo,
// with a slight flicker. Added light, never hides what is behind it.
#pragma render additive no_depth_write cull_none
uniform vec4 glow_color = vec4(1.0, 0.7, 0.4, 1.0);
uniform float seed = 0.0;

#vertex
void main() {
  mat4 m = vx_model_matrix();
  vec3 centre = (m * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
  float scale = length(m[0].xyz);
  vec3 right = vec3(vx_view[0][0], vx_view[1][0], vx_view[2][0]);
  vec3 up = vec3(vx_view[0][1], vx_view[1][1], vx_view[2][1]);
  vec3 world = centre + (right * vx_position.x + up * vx_position.y) * scale;
  vx_v_world_position = world;
  vx_v_uv = vx_uv;
  vx_v_color = vx_color;
  gl_Position = vx_view_projection * vec4(world, 1.0);
}

#fragment
void main() {
  vec2 p = vx_v_uv * 2.0 - 1.0;
  float r = length(p);
  float core = exp(-r * r * 18.0);
  float halo = exp(-r * r * 3.5) * 0.45;
  float flicker = 0.9 + 0.1 * sin(vx_time * 37.0 + seed * 6.2831);
  float a = clamp((core * 2.5 + halo) * flicker * (1.0 - smoothstep(0.85, 1.0, r)), 0.0, 4.0);
  vx_frag_color = vec4(mix(glow_color.rgb, vec3(1.0), core * 0.6) * a, 1.0);
}
