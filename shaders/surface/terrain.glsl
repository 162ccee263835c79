// The ground of the flat surface world, coloured by height and slope: wet sand under the sea,
// a sand shore, two grasses mixed by a large-scale noise, rock on steep ground, snow above the
// snow line on the gentler slopes. The noise tile also breaks up every boundary, so no layer
// ends on a clean contour line. Lit by the sun (with its shadows) and the sky's ambient, fogged.
uniform sampler2D noise_tex;
uniform float sea_level = 0.0;
uniform float snow_line = 520.0;
uniform vec4 grass_a = vec4(0.16, 0.27, 0.08, 1.0);
uniform vec4 grass_b = vec4(0.27, 0.34, 0.12, 1.0);
uniform vec4 rock_a = vec4(0.27, 0.25, 0.23, 1.0);
uniform vec4 rock_b = vec4(0.42, 0.39, 0.36, 1.0);
uniform vec4 sand_col = vec4(0.7, 0.63, 0.45, 1.0);
uniform vec4 snow_col = vec4(0.92, 0.94, 0.98, 1.0);

#fragment
float tnoise(vec2 p) { return texture(noise_tex, p).r; }

void main() {
  vec3 p = vx_v_world_position;
  vec3 n = normalize(vx_v_normal);
  float slope = 1.0 - clamp(n.y, 0.0, 1.0);  // 0 flat, 1 a wall
  float big = tnoise(p.xz / 2300.0);
  float mid = tnoise(p.xz / 410.0 + 0.37);
  float fine = tnoise(p.xz / 37.0 + 0.71);
  float wobble = (mid - 0.5) * 2.0 + (fine - 0.5) * 0.6;  // -1.3 .. 1.3

  vec3 grass = mix(grass_a.rgb, grass_b.rgb, smoothstep(0.3, 0.7, big + (fine - 0.5) * 0.25));
  grass *= 0.85 + 0.3 * fine;
  vec3 rock = mix(rock_a.rgb, rock_b.rgb, smoothstep(0.25, 0.75, mid * 0.7 + fine * 0.3));
  // Strata: bands across the rock faces that follow the height.
  rock *= 0.86 + 0.14 * sin(p.y * 0.35 + mid * 6.0);

  float h = p.y - sea_level;
  vec3 col = grass;
  // Dry worlds (no sea) gather sand in the lows and on the flats, as drifts.
  bool dry = sea_level < -5000.0;
  float sand_k = dry ? smoothstep(0.55, 0.72, big + (fine - 0.5) * 0.3) * (1.0 - smoothstep(0.05, 0.2, slope))
                     : 1.0 - smoothstep(2.0, 7.0 + 3.0 * wobble, h);
  col = mix(col, sand_col.rgb * (0.9 + 0.2 * fine), clamp(sand_k, 0.0, 1.0));
  float rock_k = smoothstep(0.26, 0.42, slope + wobble * 0.06);
  col = mix(col, rock, rock_k);
  // Snow holds on ledges above the line, less on steep faces.
  float snow_k = smoothstep(snow_line - 40.0, snow_line + 60.0, p.y + wobble * 45.0) *
                 (1.0 - smoothstep(0.42, 0.62, slope));
  col = mix(col, snow_col.rgb, snow_k);
  // Under water: darker and wet.
  col = mix(col, sand_col.rgb * 0.45, 1.0 - smoothstep(-3.0, 0.5, h));

  vec3 lit = vx_ambient * col * (0.55 + 0.45 * n.y);
  if (vx_counts.x > 0.5) {
    vec3 l = -normalize(vx_sun_direction);
    float ndl = max(dot(n, l), 0.0);
    float shade = vx_counts.y > -0.5 ? vx_sun_shadow(p, n) : 1.0;
    lit += col * vx_sun_color * ndl * shade;
    // A faint sheen on snow facing the sun.
    vec3 v = normalize(vx_camera_position - p);
    lit += vx_sun_color * snow_k * 0.25 * pow(max(dot(reflect(-l, n), v), 0.0), 24.0) * shade;
  }
  vx_frag_color = vec4(vx_fog(lit, p), 1.0);
}
