// A dead wreck piece going away: scorched dark metal lit by the suns and ambient light, eaten
// by noise from the inside out as `dissolve` runs 0 (whole) to 1 (gone), with a glowing rim
// where it is being eaten.
#pragma render opaque
uniform float dissolve = 0.0;
uniform vec4 wreck_color = vec4(0.09, 0.085, 0.08, 1.0);

float wd_hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float wd_noise(vec3 x) {
  vec3 i = floor(x), f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(wd_hash(i), wd_hash(i + vec3(1, 0, 0)), f.x),
                 mix(wd_hash(i + vec3(0, 1, 0)), wd_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(wd_hash(i + vec3(0, 0, 1)), wd_hash(i + vec3(1, 0, 1)), f.x),
                 mix(wd_hash(i + vec3(0, 1, 1)), wd_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

#vertex
void main() {
  vx_standard_vertex();
  vx_v_custom = vec4(vx_position, 0.0);
}

#fragment
void main() {
  vec3 p = vx_v_custom.xyz * 2.5;
  float n = wd_noise(p) * 0.65 + wd_noise(p * 3.1) * 0.35;
  float cut = dissolve * 1.08;
  if (n < cut) discard;
  vec3 nrm = normalize(vx_v_normal);
  vec3 lit = vx_ambient;
  for (int i = 0; i < int(vx_counts.x + 0.5) && i < 4; ++i)
    lit += vx_suns_color[i].rgb * max(dot(nrm, -vx_suns_direction[i].xyz), 0.0);
  vec3 col = wreck_color.rgb * (0.6 + 0.4 * n) * lit;
  float rim = 1.0 - smoothstep(0.0, 0.06, n - cut);
  col += vec3(1.0, 0.4, 0.08) * rim * step(0.001, dissolve) * 3.0;
  vx_frag_color = vec4(col, 1.0);
}
