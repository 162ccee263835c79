#pragma once
// ParticleEmitter: CPU particles drawn as one instanced draw (it is an InstancedMesh: set its
// mesh, and its material override as the particles' material). Each particle is an instance:
// its transform (position, turn, scale), its colour in the instance colour (a material shows it
// with vertex_color_as_albedo) and its angle in radians in custom data x (what a PARTICLE
// billboard turns by).
//
// Emission: `amount` particle slots, each emitted once per cycle of `lifetime` seconds. With
// explosiveness 0 the slots go out evenly over the cycle; with 1 all at its start; between, over
// (1 - explosiveness) of it. A one-shot emitter runs one cycle: `emitting` turns off after its
// last slot went out, and `finished` fires when its last particle died. restart() begins a
// new cycle with every particle gone; switching `emitting` off lets live particles finish.
//
// Motion, per particle: start point from the emission shape (a point, a sphere of
// `emission_sphere_radius`, a box of half-size `emission_box_extents`), start velocity along
// `direction` within `spread` degrees at a speed in [velocity_min, velocity_max]; then gravity,
// and damping (metres per second lost per second, in [damping_min, damping_max]). Angle and
// angular velocity (degrees, degrees per second) and scale are drawn per particle from their
// ranges; `scale_curve` (over life 0..1) multiplies the scale and `color_ramp` the colour.
// With `align_y` a particle's Y axis points along its velocity.
//
// Space: with local_coords the particles live in the emitter's frame and move with it;
// without (the default) they stay where they were emitted in the world.
//
// Random: each emitter has a seed; the same seed, options and steps give the same particles.
// Steps: simulate(dt) runs on every frame of the tree (on_frame) and the instances are written
// when a renderer draws the emitter (before_draw), so a headless run pays for no instance
// writes; advance(dt) does both at once, for tests and tools. An idle emitter (not emitting, no
// live particle, a one-shot's `finished` sent) would step for nothing: it leaves the tree's
// frame list until it is switched on or restarted, and its options are read again from then.
// A step emits, ages and ends particles at once, but moves none: each step's time and gravity
// are noted, and a particle is moved through the steps it missed, one by one as a step would
// have moved it, when it is drawn or read (particle()). Particles nobody draws (a headless
// run, an emitter out of view) die without ever being moved. The notes are a few runs of equal
// steps; when they grow past a handful (steps of changing length, a turning local-space
// emitter) every particle is brought up to date and the notes start again.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/render/mesh_node.h"
#include "engine/render/texture.h"

namespace vx {

enum class EmissionShape { POINT, SPHERE, BOX };

class ParticleEmitter : public InstancedMesh {
 public:
  explicit ParticleEmitter(std::string name = "ParticleEmitter", std::shared_ptr<Mesh> mesh = nullptr);

  // Options (read at each step; `amount` when the next cycle starts or on restart()).
  int amount = 8;
  double lifetime = 1.0;
  float lifetime_randomness = 0.0f;  // a particle's life may be cut by up to this share
  bool one_shot = false;
  float explosiveness = 0.0f;
  bool local_coords = false;
  EmissionShape emission_shape = EmissionShape::POINT;
  float emission_sphere_radius = 1.0f;
  Vec3 emission_box_extents{1.0f};
  Vec3 direction{1.0f, 0.0f, 0.0f};  // in the emitter's frame
  float spread = 45.0f;              // degrees, half-angle of the cone
  Vec3 gravity{0.0f, -9.8f, 0.0f};   // world, metres per second squared
  float velocity_min = 0.0f, velocity_max = 0.0f;
  float damping_min = 0.0f, damping_max = 0.0f;
  float angle_min = 0.0f, angle_max = 0.0f;                        // degrees
  float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;  // degrees per second
  float scale_min = 1.0f, scale_max = 1.0f;
  std::optional<Curve> scale_curve;
  Color color{1.0f};
  std::optional<Gradient> color_ramp;
  bool align_y = false;

  // Switching on an idle emitter lists it again for the tree's frame steps.
  void set_emitting(bool on);
  bool is_emitting() const { return emitting_; }

  void set_seed(uint64_t seed);
  uint64_t seed() const { return rng_.seed(); }
  void restart();
  // Every particle gone and none coming: restart() with emitting switched off.
  void clear();
  // Room for n particles (and the draw's copy of the colour ramp) without new storage later.
  void reserve(int n);

  // One step of the simulation: emit what is due, move and age the living.
  void simulate(double dt);
  // simulate(dt), then the instances written at once.
  void advance(double dt);
  int alive_count() const { return alive_; }
  // Fires once when a one-shot's last particle has died.
  Signal<> finished;

  // Particle state, for tests and tools: position (world, or local with local_coords),
  // velocity, and life fraction 0..1 of slot i; false when the slot holds no live particle.
  bool particle(int i, Vec3* position, Vec3* velocity = nullptr, float* life = nullptr) const;

  void on_frame(double dt) override { simulate(dt); }
  void before_draw() override;

 private:
  // What every step reads of a slot: whether it holds a particle, and its age against its life.
  struct Slot {
    double age = 0.0, life = 1.0;
    bool alive = false;
  };
  // Where a slot's particle is, as of step `from` (the first step not yet applied to it).
  struct Motion {
    Vec3 pos{0.0f}, vel{0.0f};
    float angle = 0.0f, spin = 0.0f, scale = 1.0f, damping = 0.0f;
    uint64_t from = 0;
  };
  // Steps [first, the next run's first, or steps_) moved the living by time t under gravity g.
  struct StepRun {
    uint64_t first = 0;
    float t = 0.0f;
    Vec3 g{0.0f};
  };
  static constexpr size_t MAX_STEP_RUNS = 8;
  void begin_cycle();
  void emit(int i);
  // Notes that this step moves the living by t under g.
  void note_step(float t, const Vec3& g);
  // Moves every living particle through the steps it has not been given yet.
  void catch_up() const;
  void write_instances();
  // Whether a step would change nothing: nothing to emit, age or announce.
  bool idle() const;
  float ramp_scale(float t) const;
  Color ramp_color(float t) const;

  Rng rng_;
  std::vector<Slot> slots_;
  // Brought up to date by catch_up (from const readers too): a cache of the steps' motion.
  mutable std::vector<Motion> motion_;
  mutable std::vector<StepRun> runs_;
  uint64_t steps_ = 0;  // steps that moved or could have moved a particle
  // Sorted copies of the ramp and curve, refreshed each step into kept storage, so a step
  // samples them without allocating.
  std::vector<GradientStop> ramp_;
  std::vector<Vec2> curve_;
  double cycle_time_ = 0.0;
  int next_slot_ = 0;    // slots emitted this cycle
  int alive_ = 0;
  bool emitting_ = true;
  bool cycle_open_ = false;
  bool finished_sent_ = false;
  bool instances_stale_ = false;
};

}  // namespace vx
