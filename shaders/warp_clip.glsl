// A ship passing through a warp portal: the part behind the portal's plane (against
// clip_normal) is cut away, and a glowing grid in the faction colour traces the hull near the
// cut. The mission points the normal along the ship's travel for an arrival (what has come
// through shows) and back against it for a departure (what has gone through vanishes).
#pragma render opaque cull_none
uniform vec4 grid_color = vec4(0.4, 0.8, 1.0, 1.0);
uniform float obj_radius = 5.0;
uniform vec3 obj_center = vec3(0.0);
uniform vec3 clip_point = vec3(0.0);
uniform vec3 clip_normal = vec3(0.0, 0.0, 1.0);

#fragment
void main() {
  float side = dot(vx_v_world_position - clip_point, clip_normal);
  if (side < 0.0) discard;
  vec3 q = (vx_v_world_position - obj_center) / max(obj_radius * 0.08, 0.05);
  vec3 f = abs(fract(q) - 0.5);
  float grid = smoothstep(0.42, 0.5, max(max(f.x, f.y), f.z));
  float near_cut = exp(-side / max(obj_radius * 0.35, 0.1));
  vec3 base = vec3(0.05, 0.06, 0.08) + grid_color.rgb * grid * 0.35;
  vx_frag_color = vec4(base + grid_color.rgb * near_cut * (0.6 + grid * 2.5), 1.0);
}
