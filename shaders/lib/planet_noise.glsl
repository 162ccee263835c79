// The planet terrain noise, for the planet shaders: the same functions and constants as the
// processor's copy in src/util/planet_noise.h, which the ground under ships and walkers is
// computed with. A test holds every PN_ constant here to its twin there; change both together.
// This is a piece of GLSL to put in front of a planet shader's own code, not a shader itself.

const float PN_HASH_SCALE = 0.1031;
const float PN_HASH_ADD = 31.32;
const int PN_FBM_OCTAVES = 4;
const float PN_FBM_AMP = 0.5;
const float PN_FBM_LACUNARITY = 2.15;
const float PN_FBM_GAIN = 0.45;
const vec3 PN_FBM_SHIFT = vec3(1.7, 9.2, 3.3);
const vec3 PN_WARP_Q1 = vec3(5.2, 1.3, 8.7);
const vec3 PN_WARP_Q2 = vec3(2.8, 6.1, 4.4);
const float PN_WARP_STRENGTH = 2.0;
const vec3 PN_HASH3_G = vec3(7.1, 3.7, 1.9);
const vec3 PN_HASH3_B = vec3(2.3, 8.9, 5.1);
const float PN_CRATER_BOWL_FLOOR = -0.82;
const float PN_CRATER_RIM = 0.42;
const float PN_CRATER_RIM_SHARP = 14.0;
const float PN_CRATER_PEAK = 0.5;
const float PN_CRATER_PEAK_SHARP = 26.0;
const float PN_CRATER_FADE_FROM = 1.5;
const float PN_CRATER_FADE_TO = 2.3;
const float PN_CRATER_KEEP = 0.62;
const float PN_CRATER_JITTER = 0.7;
const float PN_CRATER_R_MIN = 0.1;
const float PN_CRATER_R_POW = 2.5;
const float PN_CRATER_R_SPAN = 0.5;
const float PN_CRATER_DEPTH_MIN = 0.6;
const float PN_CRATER_DEPTH_SPAN = 0.7;
const float PN_CRATER_REACH = 2.0;
const float PN_MOON_WARP_FREQ = 3.0;
const vec3 PN_MOON_WARP_Q1 = vec3(3.1, 0.0, 7.4);
const vec3 PN_MOON_WARP_Q2 = vec3(6.2, 9.1, 0.0);
const float PN_MOON_WARP_AMOUNT = 0.035;
const float PN_MOON_FIELD_1 = 2.2;
const float PN_MOON_FIELD_1_GAIN = 0.6;
const float PN_MOON_FIELD_2 = 4.5;
const vec3 PN_MOON_FIELD_2_SHIFT = vec3(11.0, 11.0, 11.0);
const float PN_MOON_FIELD_2_GAIN = 0.5;

float pn_smooth(float t) { return t * t * (3.0 - 2.0 * t); }

float pn_hash(vec3 p) {
  p = fract(p * PN_HASH_SCALE);
  float s = p.x * (p.z + PN_HASH_ADD) + p.y * (p.y + PN_HASH_ADD) + p.z * (p.x + PN_HASH_ADD);
  p += vec3(s);
  return fract((p.x + p.y) * p.z);
}

vec3 pn_hash3(vec3 g) { return vec3(pn_hash(g), pn_hash(g + PN_HASH3_G), pn_hash(g + PN_HASH3_B)); }

float pn_value(vec3 x) {
  vec3 i = floor(x);
  vec3 f = x - i;
  vec3 u = f * f * (3.0 - 2.0 * f);
  float x00 = mix(pn_hash(i), pn_hash(i + vec3(1.0, 0.0, 0.0)), u.x);
  float x10 = mix(pn_hash(i + vec3(0.0, 1.0, 0.0)), pn_hash(i + vec3(1.0, 1.0, 0.0)), u.x);
  float x01 = mix(pn_hash(i + vec3(0.0, 0.0, 1.0)), pn_hash(i + vec3(1.0, 0.0, 1.0)), u.x);
  float x11 = mix(pn_hash(i + vec3(0.0, 1.0, 1.0)), pn_hash(i + vec3(1.0, 1.0, 1.0)), u.x);
  return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

float pn_fbm(vec3 p) {
  float sum = 0.0, norm = 0.0, amp = PN_FBM_AMP;
  for (int o = 0; o < PN_FBM_OCTAVES; ++o) {
    sum += amp * pn_value(p);
    norm += amp;
    p = p * PN_FBM_LACUNARITY + PN_FBM_SHIFT;
    amp *= PN_FBM_GAIN;
  }
  return sum / norm;
}

float pn_warped(vec3 p) {
  vec3 q = vec3(pn_fbm(p), pn_fbm(p + PN_WARP_Q1), pn_fbm(p + PN_WARP_Q2));
  return pn_fbm(p + PN_WARP_STRENGTH * q);
}

float pn_crater_profile(float x) {
  float b = min(x * x, 1.0);
  float bowl = max(b - 1.0, PN_CRATER_BOWL_FLOOR);
  float rim = PN_CRATER_RIM * exp(-PN_CRATER_RIM_SHARP * (x - 1.0) * (x - 1.0));
  float peak = PN_CRATER_PEAK * exp(-PN_CRATER_PEAK_SHARP * x * x);
  float t = clamp((x - PN_CRATER_FADE_FROM) / (PN_CRATER_FADE_TO - PN_CRATER_FADE_FROM), 0.0, 1.0);
  return (bowl + rim + peak) * (1.0 - pn_smooth(t));
}

float pn_craters(vec3 p) {
  vec3 base = floor(p - vec3(0.5));
  float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec3 g = base + vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    vec3 r = pn_hash3(g);
    if (r.z > PN_CRATER_KEEP) continue;
    vec3 c = g + vec3(0.5) + (r - vec3(0.5)) * PN_CRATER_JITTER;
    float radius = PN_CRATER_R_MIN + pow(r.y, PN_CRATER_R_POW) * PN_CRATER_R_SPAN;
    float u = length(p - c) / radius;
    if (u > PN_CRATER_REACH) continue;
    sum += pn_crater_profile(u) * radius * (PN_CRATER_DEPTH_MIN + PN_CRATER_DEPTH_SPAN * r.x);
  }
  return sum;
}

vec3 pn_moon_warp(vec3 dir, float scale) {
  vec3 p = dir * (PN_MOON_WARP_FREQ * scale);
  vec3 w = vec3(pn_fbm(p), pn_fbm(p + PN_MOON_WARP_Q1), pn_fbm(p + PN_MOON_WARP_Q2));
  return dir + (w - vec3(0.5)) * PN_MOON_WARP_AMOUNT;
}

float pn_moon(vec3 dir, float scale) {
  vec3 wd = pn_moon_warp(dir, scale);
  return pn_craters(wd * (PN_MOON_FIELD_1 * scale)) * PN_MOON_FIELD_1_GAIN +
         pn_craters(wd * (PN_MOON_FIELD_2 * scale) + PN_MOON_FIELD_2_SHIFT) * PN_MOON_FIELD_2_GAIN;
}
