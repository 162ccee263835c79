// The cinematic look over the finished picture (src/flow/cinematic_post.h), on canvas layer 0:
// camera-motion blur (a shift along blur_dir, a zoom by blur_radial and a turn by blur_roll
// about the centre, each tap spread over -0.5..0.5 of it), chromatic aberration that widens
// with motion, a vignette and film grain. With every amount 0 and one tap it passes the
// picture through unchanged.
uniform int samples = 1;
uniform float grain_amount = 0.0;
uniform float grain_time = 0.0;
uniform float ca_amount = 0.0;
uniform float ca_motion = 0.0;
uniform float vignette_amount = 0.0;
uniform float vignette_softness = 0.5;
uniform vec2 blur_dir = vec2(0.0);
uniform float blur_radial = 0.0;
uniform float blur_roll = 0.0;
uniform float motion = 0.0;
#fragment
vec3 screen_at(vec2 uv, vec2 spread) {
  vec2 lo = vec2(0.0), hi = vec2(1.0);
  return vec3(texture(vx_screen_texture, clamp(uv + spread, lo, hi)).r,
              texture(vx_screen_texture, clamp(uv, lo, hi)).g,
              texture(vx_screen_texture, clamp(uv - spread, lo, hi)).b);
}

float hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}

void main() {
  vec2 uv = vx_screen_uv();
  vec2 c = uv - 0.5;
  vec2 spread = c * (ca_amount + ca_motion * motion);
  int n = clamp(samples, 1, 16);
  vec3 col = vec3(0.0);
  for (int i = 0; i < n; ++i) {
    float t = n > 1 ? float(i) / float(n - 1) - 0.5 : 0.0;
    vec2 off = blur_dir * t + c * (blur_radial * t) + vec2(-c.y, c.x) * (blur_roll * t);
    col += screen_at(uv + off, spread);
  }
  col /= float(n);
  // Vignette: 0 at the centre, 1 in the corners; softness widens the fall-off inward.
  float r = length(c) * 1.41421;
  col *= 1.0 - vignette_amount * smoothstep(1.0 - vignette_softness * 1.5, 1.0, r);
  float g = hash(floor(gl_FragCoord.xy) + fract(grain_time * 7.31) * 911.0) - 0.5;
  col += g * 2.0 * grain_amount;
  vx_frag_color = vec4(clamp(col, 0.0, 1.0), 1.0);
}
