// An engine ribbon: a strip of world-space vertices built by the ship (or the batched trail
// renderer). UV x runs 0 at the oldest point to 1 at the nozzle, y across; the vertex colour
// carries the tint and the alpha fade; UV2 carries the afterburner level and a per-ship seed.
#pragma render additive no_depth_write cull_none

#fragment
void main() {
  float across = abs(vx_v_uv.y * 2.0 - 1.0);
  float edge = 1.0 - across * across;
  float ab = vx_v_uv2.x;
  float shimmer = 0.85 + 0.15 * sin(vx_v_uv.x * 24.0 - vx_time * (9.0 + 6.0 * ab) + vx_v_uv2.y);
  float a = vx_v_color.a * edge * shimmer;
  vx_frag_color = vec4(vx_v_color.rgb * a, 1.0);
}
