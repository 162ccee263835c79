// A molten droplet of the effect kit: a tiny sphere glowing in the particle's ramp colour
// (vertex colour), brightest where it faces the camera, added over the scene.
#pragma render additive no_depth_write
uniform float energy = 5.0;

#fragment
void main() {
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float facing = clamp(dot(normalize(vx_v_normal), v), 0.0, 1.0);
  vec3 col = vx_v_color.rgb * (0.5 + facing) * energy;
  vx_frag_color = vec4(col * vx_v_color.a, vx_v_color.a);
}
