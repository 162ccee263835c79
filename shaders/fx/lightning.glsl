// A bolt of plasma lightning drawn on a camera-facing strip: a white-hot core along the middle
// of the strip (uv.x 0.5) inside a blue glow, flickering along its length and gone as `fade`
// falls from 1 to 0.
#pragma render additive no_depth_write cull_none
uniform float fade = 1.0;

#fragment
void main() {
  float x = abs(vx_v_uv.x - 0.5) * 2.0;
  float core = 1.0 - smoothstep(0.0, 0.25, x);
  float glow = pow(1.0 - clamp(x, 0.0, 1.0), 2.0);
  float flicker = 0.75 + 0.25 * sin(vx_v_uv.y * 40.0 + vx_time * 90.0);
  vec3 c = vec3(1.0, 1.0, 1.0) * core * 6.0 + vec3(0.45, 0.7, 1.6) * glow * 3.0;
  float f = clamp(fade, 0.0, 1.0);
  vx_frag_color = vec4(c * flicker * f, clamp(glow * f, 0.0, 1.0));
}
