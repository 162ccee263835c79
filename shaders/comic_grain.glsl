// The comic intro's film grain: a faint full-screen speckle in the pixel grid, drawn over the
// panels at low strength. No parameters: the pattern comes from the pixel position alone, so
// it holds still while the panels under it drift (a steady grain reads as paper, a flicker
// as noise).
#fragment
float grain_hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
void main() {
  vec2 cell = floor(gl_FragCoord.xy);
  float g = grain_hash(cell);
  // Light and dark specks about middle grey, with alpha so the panel shows through.
  float v = g > 0.5 ? 1.0 : 0.0;
  float strength = abs(g - 0.5) * 2.0;
  vx_frag_color = vec4(vec3(v), 0.07 * strength) * vx_v_color;
}
