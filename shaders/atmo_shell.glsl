// The atmosphere around a planet: a shell a little above sea level that glows toward its edge,
// by day, in the atmosphere's colour. Drawn additively over the planet and the sky.
#pragma render additive no_depth_write cull_none
uniform vec4 atmo = vec4(0.35, 0.6, 1.0, 1.0);
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);
uniform float r_in = 720.0;
uniform float r_out = 770.4;
uniform float strength = 1.0;

#fragment
void main() {
  vec3 n = normalize(vx_v_normal);
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  // The centre lies r_out below the shell along its normal.
  vec3 center = vx_v_world_position - n * r_out;
  float cam_d = length(vx_camera_position - center);
  float facing = abs(dot(n, v));
  // Thickest at the limb; from inside the shell the whole sky carries a little of it.
  float limb = pow(1.0 - facing, 2.2);
  float inside = cam_d < r_out ? 0.25 : 0.0;
  float day = smoothstep(-0.25, 0.4, dot(n, normalize(sun_dir)));
  float thin = clamp((r_out - r_in) / max(r_in, 1.0) * 14.0, 0.3, 1.0);
  float a = (limb + inside) * day * strength * thin;
  vx_frag_color = vec4(atmo.rgb * a * 1.2, 1.0);
}
