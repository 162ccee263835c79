// Rock: a dusty brown surface pitted with darker craters, lit by the suns and the point lights
// (explosions light the belt). The same file draws the belt (one instanced mesh; "instanced"
// on: each instance's colour is that rock's shade) and single rock bodies (off: the node's
// own "rock_color" and "crater_color" are already shaded). The craters are placed on the
// mesh's own unit-sphere coordinates, so they stay put on a tumbling rock of any size.
#pragma render cull_back
uniform vec4 rock_color = vec4(0.45, 0.27, 0.15, 1.0);
uniform vec4 crater_color = vec4(0.27, 0.162, 0.09, 1.0);
uniform float crater_scale = 8.0;
uniform bool instanced = false;

#vertex
out vec3 rock_local;
void main() {
  vx_standard_vertex();
  rock_local = vx_position;
}

#fragment
in vec3 rock_local;

float rock_hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
  p += dot(p, p.yzx + 19.19);
  return fract((p.x + p.y) * p.z);
}

float rock_value(vec3 x) {
  vec3 i = floor(x);
  vec3 f = x - i;
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(rock_hash(i), rock_hash(i + vec3(1, 0, 0)), f.x),
                 mix(rock_hash(i + vec3(0, 1, 0)), rock_hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(rock_hash(i + vec3(0, 0, 1)), rock_hash(i + vec3(1, 0, 1)), f.x),
                 mix(rock_hash(i + vec3(0, 1, 1)), rock_hash(i + vec3(1, 1, 1)), f.x), f.y),
             f.z);
}

// Craters from a lattice: some cells hold one bowl of random size at a random point. Returns
// how much of the crater colour shows (the bowl) and a bright rim term.
vec2 rock_craters(vec3 p) {
  vec3 cell = floor(p);
  float bowl = 0.0, rim = 0.0;
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        vec3 c = cell + vec3(x, y, z);
        if (rock_hash(c + 3.7) > 0.55) continue;
        vec3 at = c + 0.5 + (vec3(rock_hash(c), rock_hash(c + 11.3), rock_hash(c + 23.9)) - 0.5) * 0.5;
        float size = 0.2 + 0.3 * rock_hash(c + 7.1);
        float d = length(p - at) / size;
        bowl = max(bowl, 1.0 - smoothstep(0.55, 1.0, d));
        rim = max(rim, smoothstep(0.75, 1.0, d) * (1.0 - smoothstep(1.0, 1.3, d)));
      }
  return vec2(bowl, rim);
}

void main() {
  vec3 n = normalize(vx_v_normal);
  vec3 p = rock_local * crater_scale * 0.5;
  vec2 cr = rock_craters(p);
  float grain = rock_value(rock_local * 9.0) * 0.6 + rock_value(rock_local * 23.0) * 0.4;
  vec3 albedo = mix(rock_color.rgb, crater_color.rgb, cr.x) * (0.66 + 0.34 * grain);
  albedo *= 1.0 + 0.25 * cr.y;
  if (instanced) albedo *= vx_v_color.rgb;

  vec3 color = albedo * vx_ambient;
  int suns = int(vx_counts.x + 0.5);
  int shadowed = int(vx_counts.y + 0.5);
  for (int i = 0; i < suns; ++i) {
    vec3 l = -normalize(vx_suns_direction[i].xyz);
    float ndl = max(dot(n, l), 0.0);
    if (ndl <= 0.0) continue;
    float shade = i == shadowed ? vx_sun_shadow(vx_v_world_position, n) : 1.0;
    color += albedo * ndl * vx_suns_color[i].rgb * shade;
  }
  for (int i = 0; i < 32; ++i) {
    if ((vx_light_mask & (1 << i)) == 0) continue;
    vec3 to = vx_points_position_range[i].xyz - vx_v_world_position;
    float dist = length(to);
    float range = vx_points_position_range[i].w;
    if (dist >= range) continue;
    float x = dist / range;
    color += albedo * max(dot(n, to / max(dist, 1e-4)), 0.0) * vx_points_color[i].rgb *
             (1.0 - x * x) * (1.0 - x * x);
  }
  vx_frag_color = vec4(vx_fog(color, vx_v_world_position), 1.0);
}
