// The arc layer in front of a portal's disc: thin bolts that crackle around the rim, each
// frame a little different ("seed" keeps two portals apart), scaled by "intensity".
#pragma render additive no_depth_write cull_none
uniform vec4 arc_color = vec4(0.66, 0.7, 1.0, 1.0);
uniform float intensity = 0.0;
uniform float seed = 0.0;

#fragment
float pa_hash(vec2 p) { return fract(sin(dot(p, vec2(41.3, 289.1))) * 24634.6345); }
float pa_noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(pa_hash(i), pa_hash(i + vec2(1, 0)), f.x),
             mix(pa_hash(i + vec2(0, 1)), pa_hash(i + vec2(1, 1)), f.x), f.y);
}

void main() {
  if (intensity <= 0.001) discard;
  // The quad is 2.7 radii wide: r = 1 at the disc's edge.
  vec2 p = (vx_v_uv - 0.5) * 2.7;
  float r = length(p);
  float a = atan(p.y, p.x) / 6.28318 + 0.5;
  float t = floor(vx_time * 14.0) + seed * 17.0;
  float c = 0.0;
  for (int i = 0; i < 3; ++i) {
    float fi = float(i);
    // A wandering radius per angle: the bolt's path around the rim.
    float path = 0.9 + 0.22 * (pa_noise(vec2(a * 24.0 + fi * 7.0, t + fi)) - 0.5) +
                 0.08 * (pa_noise(vec2(a * 70.0, t * 1.3 + fi * 3.0)) - 0.5);
    float on = step(0.45, pa_noise(vec2(a * 5.0 + fi * 11.0, t * 0.5 + seed)));
    c += on * exp(-pow((r - path) / 0.012, 2.0));
  }
  vx_frag_color = vec4(arc_color.rgb * c * 1.6 * intensity, 1.0);
}
