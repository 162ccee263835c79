#pragma once
// NativeMath: the optional batch-math extension, built as libvoxmerion_native.so and found by
// class name at run time (engine/ext). Scene passes hand it flat arrays once per physics step:
// vectors are three floats, colours four; n counts the caller's items, m the fighters.
//
// Each pass has a compiled fallback of its own and follows the same laws; the extension does
// them over packed arrays in one call. Results are written into the caller's arrays, which
// keep their capacity between steps, so a warmed-up step allocates nothing.
//
// The game and the library are built by one toolchain from this header and share the bolt and
// contact laws of native/batch_laws.h, so both paths give the same hits and pushes.
#include <vector>

namespace vx {

class NativeMathApi {
 public:
  virtual ~NativeMathApi() = default;

  // The probe's two calls (any printable answers).
  virtual const char* ping() const = 0;
  virtual double vadd(double a, double b) const = 0;

  // Swept hits of n items (bolts, missiles) on m fighters in one step. out gets 2n vectors:
  // [i] the contact point of item i; x of [n + i] the index of the fighter met first along the
  // item's path (negative for none), never one of the item's own faction. The test is the
  // relative motion against each fighter's hit box grown by the item's margin, or a sphere of
  // 0.9 x radius + margin for a fighter without a box. fighter_shapes holds 15 floats per
  // fighter: the inverse of its rotation (three columns), the box centre and half extents in
  // its own frame (zero half extents: no box).
  virtual void bolt_fighter_hits(const float* pos, const float* vel, const int* factions,
                                 const float* margins, int n, const float* fighter_pos,
                                 const float* fighter_vel, const float* fighter_radii,
                                 const int* fighter_factions, const float* fighter_shapes, int m,
                                 float dt, std::vector<float>& out) const = 0;

  // One flight step of n homing missiles. out gets 3n vectors: [3i] new position, [3i + 1]
  // new velocity, [3i + 2] (life left, ignition delay left, 0).
  virtual void missile_homing(const float* pos, const float* vel, const float* target_pos,
                              const float* target_vel, const int* has_target, const float* life,
                              const float* ignite, int n, float homing_rate, float max_speed,
                              float accel, float dt, std::vector<float>& out) const = 0;

  // Pushes overlapping fighters apart. out gets 3n vectors: [i] position, [n + i] velocity,
  // [2n + i] (closing speed of its hardest contact in m/s, index of that other fighter or -1,
  // 0). cell is the grid's cell size in metres.
  virtual void resolve_collisions(const float* pos, const float* vel, const float* radii, int n,
                                  float cell, std::vector<float>& out) const = 0;

  // The swarm's brains: one pursuit decision for each of n fighters (the nearest ship of
  // another faction, with lead for bolts of bolt_speed). Basis axes are the ships' world X, Y
  // and Z columns. out gets 3n vectors: [3i] the turn input (pitch, yaw, roll, each -1..1);
  // [3i + 1] the control vector (throttle 0..1, afterburner when above 0.5, guns when above
  // 0.5), handed unchanged to integrate_flight; [3i + 2] (a missile when above 0.5, the
  // target's index, a flare when above 0.5). dt is the step, for brains that keep time.
  virtual void ai_dogfight(const float* pos, const float* vel, const float* basis_x,
                           const float* basis_y, const float* basis_z, const int* factions,
                           int n, float bolt_speed, float attack_range, float fire_cone,
                           float dt, std::vector<float>& out) const = 0;

  // One flight step of n fighters of one record (turn_rate is its three per-axis rates),
  // the ship's own flight law on flat arrays. ab_state holds (afterburner level, fuel, 0).
  // out gets 7n vectors: [7i] position, [7i + 1..3] basis X, Y, Z, [7i + 4] velocity,
  // [7i + 5] angular velocity (ship space), [7i + 6] (afterburner level, fuel, 0).
  virtual void integrate_flight(const float* pos, const float* vel, const float* basis_x,
                                const float* basis_y, const float* basis_z,
                                const float* angular, const float* ab_state, const float* turn,
                                const float* control, int n, const float* turn_rate,
                                float max_speed, float accel, float afterburner_speed, float dt,
                                std::vector<float>& out) const = 0;

  // Engine ribbons of k trails, all points end to end, as one triangle list (head_width is
  // each ribbon's w0, afterburner widening included): out_pos
  // (vectors), out_uv (pairs), out_color (colours), out_uv2 (pairs), all of one vertex count.
  virtual void trail_field_build(const float* points, const int* counts, const float* head_width,
                                 const float* ab_level, const float* seeds, const float* tints,
                                 int k, const float* camera, std::vector<float>& out_pos,
                                 std::vector<float>& out_uv, std::vector<float>& out_color,
                                 std::vector<float>& out_uv2) const = 0;
};

}  // namespace vx
