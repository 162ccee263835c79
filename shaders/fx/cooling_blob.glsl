// A molten blob stuck to a hull where a shot hit: white-orange while `heat` is near 1, dull red,
// then dark slag lit like the hull when it reaches 0. `heat` is the blob's own (an instance
// parameter); the material is shared by every blob.
#pragma render opaque
uniform float heat = 1.0;

#fragment
void main() {
  vec3 n = normalize(vx_v_normal);
  float h = clamp(heat, 0.0, 1.0);
  vec3 slag = vec3(0.06, 0.05, 0.045);
  float sun = max(dot(n, -vx_sun_direction), 0.0);
  vec3 lit = slag * (vx_ambient + vx_sun_color * sun);
  vec3 glow = mix(vec3(0.6, 0.08, 0.01), vec3(1.0, 0.55, 0.18), h) * (h * h * 6.0);
  vx_frag_color = vec4(lit + glow, 1.0);
}
