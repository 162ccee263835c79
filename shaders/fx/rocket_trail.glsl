// The fire ribbon behind a missile: white-hot at the nozzle, through yellow and orange to a
// dull red at its old end, soft across its width, added over the scene. Vertex alpha is the
// point's brightness (1 new, 0 at the end of its life); uv.x runs across, uv.y old (0) to new (1).
#pragma render additive no_depth_write cull_none
uniform vec4 hot_color = vec4(1.0, 0.92, 0.7, 1.0);
uniform vec4 warm_color = vec4(1.0, 0.45, 0.08, 1.0);
uniform vec4 cool_color = vec4(0.5, 0.08, 0.02, 1.0);
uniform float energy = 2.6;

#fragment
void main() {
  float across = abs(vx_v_uv.x * 2.0 - 1.0);
  float core = 1.0 - smoothstep(0.0, 1.0, across);
  float along = clamp(vx_v_uv.y, 0.0, 1.0);
  vec3 col = mix(cool_color.rgb, warm_color.rgb, smoothstep(0.0, 0.6, along));
  col = mix(col, hot_color.rgb, smoothstep(0.75, 1.0, along) * (1.0 - across));
  float a = core * core * vx_v_color.a;
  vx_frag_color = vec4(col * energy, a);  // the additive blend scales by alpha
}
