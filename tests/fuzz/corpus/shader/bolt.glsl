// A gun bolt of the bolt field: a glowing capsule in its weapon's colour (instance colour),
// white-hot along its core and fading toward its rim, added over the scene.
#pragma render additive no_depth_write cull_back
uniform float energy = 3.0;

#fragment
void main() {
  vec3 to_eye = normalize(vx_camera_position - vx_v_world_position);
  float facing = abs(dot(normalize(vx_v_normal), to_eye));
  float core = pow(facing, 3.0);
  vec3 col = mix(vx_v_color.rgb, vec3(1.0, 0.97, 0.9), core * 0.5) * energy;
  float a = clamp(0.25 + facing, 0.0, 1.0);
  vx_frag_color = vec4(col * a, a);
}
