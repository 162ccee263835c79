// The sky of a built scene: space, a two-coloured nebula gathered in a broad band, stars, the
// sun, and by day inside an atmosphere the wash that turns it all into the atmosphere's sky.
// Drawn on a sphere around the camera, seen from inside, behind everything (no depth written).
#pragma render cull_front no_depth_write
uniform vec3 sun_dir = vec3(-0.45, 0.25, -0.86);      // toward the sun
uniform vec4 space_color = vec4(0.006, 0.008, 0.018, 1.0);
uniform vec4 nebula_a = vec4(0.3, 0.1, 0.55, 1.0);
uniform vec4 nebula_b = vec4(0.05, 0.35, 0.55, 1.0);
uniform float nebula_strength = 0.55;
uniform float nebula_style = 0.0;                      // 1: dusty, with dark lanes
uniform float nebula_scale = 1.0;
uniform float sky_atmo = 0.0;                          // the wash, 0..1
uniform vec4 sky_atmo_color = vec4(0.273, 0.429, 0.78, 0.78);

#fragment
float sky_hash(vec3 p) {
  p = fract(p * 0.1031);
  p += dot(p, p.zyx + 31.32);
  return fract((p.x + p.y) * p.z);
}

// Value noise with smooth blending: no creases where a texture's linear filtering would show
// them once the nebula's contrast is turned up.
float sky_value(vec3 x) {
  vec3 i = floor(x);
  vec3 f = x - i;
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(sky_hash(i), sky_hash(i + vec3(1, 0, 0)), f.x);
  float b = mix(sky_hash(i + vec3(0, 1, 0)), sky_hash(i + vec3(1, 1, 0)), f.x);
  float c = mix(sky_hash(i + vec3(0, 0, 1)), sky_hash(i + vec3(1, 0, 1)), f.x);
  float e = mix(sky_hash(i + vec3(0, 1, 1)), sky_hash(i + vec3(1, 1, 1)), f.x);
  return mix(mix(a, b, f.y), mix(c, e, f.y), f.z);
}

float sky_fbm(vec3 p, int octaves) {
  float sum = 0.0, norm = 0.0, amp = 0.5;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * sky_value(p);
    norm += amp;
    p = p * 2.07 + vec3(5.3, 1.9, 7.1);
    amp *= 0.5;
  }
  return sum / norm;
}

// Stars from a lattice around the unit sphere: some cells hold one star at a random point, and
// a star shows where the sphere passes near its point, so sizes vary by themselves.
vec3 sky_stars(vec3 d) {
  const float CELLS = 90.0;
  vec3 p = d * CELLS;
  vec3 cell = floor(p);
  if (sky_hash(cell) > 0.14) return vec3(0.0);
  vec3 at = cell + 0.5 + (vec3(sky_hash(cell + 17.3), sky_hash(cell + 41.9), sky_hash(cell + 73.1)) - 0.5) * 0.6;
  float r = length(p - at);
  float size = 0.07 + 0.08 * sky_hash(cell + 5.7);
  float glow = exp(-r * r / (size * size));
  vec3 tint = mix(vec3(1.0, 0.8, 0.62), vec3(0.72, 0.84, 1.0), sky_hash(cell + 9.1));
  float mag = 0.5 + 6.0 * pow(sky_hash(cell + 3.3), 14.0);
  return tint * glow * mag;
}

void main() {
  vec3 d = normalize(vx_v_world_position - vx_camera_position);
  vec3 s = normalize(sun_dir);

  // The nebula: clouds read through a light warp, gathered toward a broad band across the sky
  // so that most of it stays dark.
  vec3 p = d * (1.7 * nebula_scale);
  vec3 q = p + vec3(sky_fbm(p * 0.6 + 3.1, 2), sky_fbm(p * 0.6 + 7.7, 2), 0.5) * 1.6 - 0.8;
  float cloud = sky_fbm(q, 5);
  float band = exp(-pow(dot(d, normalize(vec3(0.3, 0.85, -0.42))) * 2.4, 2.0));
  float dens = smoothstep(0.44, 0.78, cloud) * (0.12 + 0.88 * band);
  float hue = smoothstep(0.35, 0.65, sky_value(p * 0.8 + vec3(0.7, 0.1, 0.4)));
  vec3 neb = mix(nebula_a.rgb, nebula_b.rgb, hue) * (dens * dens * 0.5 + dens * 0.15) * nebula_strength;
  float dust = 0.0;
  if (nebula_style > 0.5) {
    // Dark lanes cut the glow, and what glows between them is warmer.
    dust = smoothstep(0.5, 0.66, sky_fbm(q * 2.6 + vec3(0.9, 0.2, 0.6), 2)) * (0.3 + 0.7 * band);
    neb = neb * (1.0 - 0.85 * dust) + vec3(0.05, 0.03, 0.018) * dens * nebula_strength * (1.0 - dust);
  }
  vec3 space = space_color.rgb + neb + sky_stars(d) * (1.0 - 0.9 * dust);

  // The sun: a disc bright enough to bloom, a tight corona and a soft halo.
  float cs = max(dot(d, s), 0.0);
  vec3 sun_col = vec3(1.0, 0.93, 0.82);
  vec3 sun = sun_col * (smoothstep(0.99982, 0.99992, cs) * 40.0 + pow(cs, 900.0) * 4.0 +
                        pow(cs, 60.0) * 0.12 + pow(cs, 8.0) * 0.015);

  // By day in an atmosphere the sky's own colour covers space, brighter toward the sun.
  float wash = clamp(sky_atmo, 0.0, 1.0);
  // (squared: a deeper blue than the wash colour itself, which the tone curve would grey)
  vec3 day = sky_atmo_color.rgb * sky_atmo_color.rgb * (0.75 + 0.8 * pow(cs, 4.0));
  vx_frag_color = vec4(mix(space, day, wash) + sun, 1.0);
}
