// A warp portal's disc: a bright core, spiral arms turning at "spin" and a rim, all scaled by
// "intensity" as the portal opens and closes. Additive, both faces.
#pragma render additive no_depth_write cull_none
uniform vec4 core_color = vec4(0.73, 0.76, 1.0, 1.0);
uniform vec4 arm_color = vec4(0.55, 0.6, 1.0, 1.0);
uniform vec4 rim_color = vec4(0.78, 0.8, 1.0, 1.0);
uniform float intensity = 0.0;
uniform float spin = 1.8;

#fragment
void main() {
  // The quad is 2.2 radii wide: r = 1 at the portal's edge.
  vec2 p = (vx_v_uv - 0.5) * 2.2;
  float r = length(p);
  if (r > 1.1 || intensity <= 0.001) discard;
  float a = atan(p.y, p.x);
  float arms = 0.5 + 0.5 * sin(a * 3.0 + r * 9.0 - vx_time * spin * 2.0);
  arms = pow(arms, 3.0) * smoothstep(1.0, 0.25, r) * smoothstep(0.0, 0.2, r);
  float core = exp(-r * r * 9.0);
  float rim = exp(-pow((r - 0.93) / 0.05, 2.0));
  float fade = 1.0 - smoothstep(0.96, 1.1, r);
  vec3 c = core_color.rgb * core * 2.2 + arm_color.rgb * arms * 1.4 + rim_color.rgb * rim * 1.8;
  c += arm_color.rgb * 0.18 * smoothstep(1.0, 0.0, r);
  vx_frag_color = vec4(c * intensity * fade, 1.0);
}
