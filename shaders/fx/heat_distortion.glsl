// The heat wave of a big explosion: a thin shell of shimmering air racing outwards. The
// renderer gives shaders no copy of the picture behind, so the shimmer is drawn as a faint
// rippling haze at the shell's rim rather than a true bend of the background.
#pragma render additive no_depth_write cull_none
uniform float progress = 0.0;

#fragment
void main() {
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float facing = abs(dot(normalize(vx_v_normal), v));
  float rim = pow(1.0 - facing, 5.0);
  float ripple = 0.6 + 0.4 * sin(vx_v_world_position.x * 3.1 + vx_v_world_position.y * 2.7 +
                                 vx_v_world_position.z * 2.3 + vx_time * 18.0);
  float fade = (1.0 - progress) * smoothstep(0.0, 0.08, progress);
  vec3 col = vec3(1.0, 0.85, 0.7) * rim * ripple * fade * 0.05;
  vx_frag_color = vec4(col, 1.0);
}
