// The edge darkening of the camera overlays (src/hud/zoom_scope.h, src/hud/missile_cam_hud.h):
// a full-view rectangle that lays black over the picture, clear in the middle and deepest in
// the corners. "amount" 0 leaves the picture as it is; toward 1 the dark both deepens and
// reaches further in, so a full zoom reads as looking down a tube. The aspect is taken out,
// so the clear middle stays round on a wide view.
uniform float amount = 0.0;
#fragment
void main() {
  float a = clamp(amount, 0.0, 1.0);
  vec2 c = vx_screen_uv() - 0.5;
  c.x *= abs(vx_canvas_size.x / vx_canvas_size.y);
  float r = length(c) / 0.5;           // 1 at the middle of the short side's edges
  float inner = mix(1.1, 0.5, a);    // where the darkening starts
  float edge = smoothstep(inner, inner + 0.75, r);
  vx_frag_color = vec4(0.0, 0.0, 0.0, a * mix(0.3, 0.85, a) * edge) * vx_v_color.a;
}
