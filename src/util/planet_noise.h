#pragma once
// The planet terrain noise on the processor: the functions the planet shader displaces and
// colours the surface with, evaluated here with the same constants in single precision, so
// ships and walkers stand on the ground that is drawn (SpaceScene::ground_radius).
//
// One source of truth: every constant below has a twin of the same name in
// shaders/lib/planet_noise.glsl, the GLSL text the planet shaders take their noise from, and a
// test reads that file and holds the two to the same values. Change a number here and there
// together, or the drawn ground and the flown ground part ways.
//
// It does NOT cache, pick the style of a planet or scale by the approach: that is the
// ground radius's job (space_scene.cpp). Pure functions; any thread may call them.
#include "engine/math/math.h"

namespace vx::planet_noise {

// The hash (the "hash13" of the Hash without Sine family).
inline constexpr float HASH_SCALE = 0.1031f;
inline constexpr float HASH_ADD = 31.32f;
// fbm: 4 octaves from amplitude 0.5, each octave p * 2.15 + shift and amplitude * 0.45.
inline constexpr int FBM_OCTAVES = 4;
inline constexpr float FBM_AMP = 0.5f;
inline constexpr float FBM_LACUNARITY = 2.15f;
inline constexpr float FBM_GAIN = 0.45f;
inline const Vec3 FBM_SHIFT{1.7f, 9.2f, 3.3f};
// The domain warp: fbm at p and two shifted copies, pushed by twice that.
inline const Vec3 WARP_Q1{5.2f, 1.3f, 8.7f};
inline const Vec3 WARP_Q2{2.8f, 6.1f, 4.4f};
inline constexpr float WARP_STRENGTH = 2.0f;
// hash3: three hashes of shifted cells.
inline const Vec3 HASH3_G{7.1f, 3.7f, 1.9f};
inline const Vec3 HASH3_B{2.3f, 8.9f, 5.1f};
// The crater profile: bowl, rim and central peak, faded out between 1.5 and 2.3 radii.
inline constexpr float CRATER_BOWL_FLOOR = -0.82f;
inline constexpr float CRATER_RIM = 0.42f;
inline constexpr float CRATER_RIM_SHARP = 14.0f;
inline constexpr float CRATER_PEAK = 0.5f;
inline constexpr float CRATER_PEAK_SHARP = 26.0f;
inline constexpr float CRATER_FADE_FROM = 1.5f;
inline constexpr float CRATER_FADE_TO = 2.3f;
// The crater field: a cell keeps its crater when hash3.z <= 0.62; the centre moves up to 0.35
// of a cell; radius 0.1 + r.y^2.5 x 0.5; depth 0.6 + 0.7 r.x.
inline constexpr float CRATER_KEEP = 0.62f;
inline constexpr float CRATER_JITTER = 0.7f;
inline constexpr float CRATER_R_MIN = 0.1f;
inline constexpr float CRATER_R_POW = 2.5f;
inline constexpr float CRATER_R_SPAN = 0.5f;
inline constexpr float CRATER_DEPTH_MIN = 0.6f;
inline constexpr float CRATER_DEPTH_SPAN = 0.7f;
inline constexpr float CRATER_REACH = 2.0f;
// The moon: a light warp of the direction, then two crater fields.
inline constexpr float MOON_WARP_FREQ = 3.0f;
inline const Vec3 MOON_WARP_Q1{3.1f, 0.0f, 7.4f};
inline const Vec3 MOON_WARP_Q2{6.2f, 9.1f, 0.0f};
inline constexpr float MOON_WARP_AMOUNT = 0.035f;
inline constexpr float MOON_FIELD_1 = 2.2f;
inline constexpr float MOON_FIELD_1_GAIN = 0.6f;
inline constexpr float MOON_FIELD_2 = 4.5f;
inline const Vec3 MOON_FIELD_2_SHIFT{11.0f, 11.0f, 11.0f};
inline constexpr float MOON_FIELD_2_GAIN = 0.5f;

// t * t * (3 - 2t).
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
inline float smoothstep(float a, float b, float x) { return smooth(std::clamp<float>((x - a) / (b - a), 0.0f, 1.0f)); }

// In [0, 1).
float hash(Vec3 p);
Vec3 hash3(Vec3 g);
// Trilinear blend of the hashes of the eight lattice corners, smoothed: in [0, 1).
float value(Vec3 x);
float fbm(Vec3 p);
float warped(Vec3 p);
float crater_profile(float x);
float craters(Vec3 p);
// `scale` is the surface's noise scale (atmo_scale).
Vec3 moon_warp(Vec3 dir, float scale);
float moon(Vec3 dir, float scale);

}  // namespace vx::planet_noise
