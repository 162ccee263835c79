// The smoke ribbon under a missile's fire ribbon: a pale grey haze, soft across its width and
// broken by slow noise, that thins as its points age. Vertex alpha is the point's brightness;
// uv.x runs across, uv.y old (0) to new (1).
#pragma render alpha no_depth_write cull_none
uniform vec4 smoke_color = vec4(0.62, 0.6, 0.58, 1.0);
uniform float opacity = 0.7;

#fragment
float rs_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float rs_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(rs_hash(i), rs_hash(i + vec2(1, 0)), f.x),
             mix(rs_hash(i + vec2(0, 1)), rs_hash(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  float across = abs(vx_v_uv.x * 2.0 - 1.0);
  float body = 1.0 - smoothstep(0.2, 1.0, across);
  float n = rs_noise(vec2(vx_v_uv.x * 3.0, vx_v_uv.y * 14.0 - vx_time * 0.3));
  float a = body * (0.65 + 0.35 * n) * vx_v_color.a * opacity;
  // Lit a little by the sun so it reads as smoke, not as a glow.
  vec3 col = smoke_color.rgb * (0.35 + 0.65 * clamp(length(vx_sun_color) * 0.4, 0.0, 1.0));
  vx_frag_color = vec4(col, a);
}
