// An overlay sweeping a bright band of scan lines across an object: the arrival shimmer after a
// warp and the scanner's highlight. "intensity" 0 draws nothing.
#pragma render additive no_depth_write cull_back
uniform vec4 scan_color = vec4(0.4, 0.8, 1.0, 1.0);
uniform vec3 obj_center = vec3(0.0);
uniform float obj_radius = 5.0;
uniform float intensity = 0.0;

#fragment
void main() {
  vec3 rel = vx_v_world_position - obj_center;
  float h = rel.y / max(obj_radius, 0.1);
  float band = exp(-pow(fract(h * 0.5 - vx_time * 0.6) - 0.5, 2.0) * 60.0);
  float lines = 0.5 + 0.5 * sin(rel.y * 14.0 - vx_time * 8.0);
  vec3 n = normalize(vx_v_normal);
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float rim = pow(1.0 - abs(dot(n, v)), 2.0);
  vx_frag_color = vec4(scan_color.rgb * intensity * (band * 1.5 + lines * 0.25 + rim * 0.6), 1.0);
}
