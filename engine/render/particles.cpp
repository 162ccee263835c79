#include "engine/render/particles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/object.h"

namespace vx {

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

// A direction within `spread_deg` of `dir` (uniform over the cap of the cone).
Vec3 cone_direction(Rng& rng, Vec3 dir, float spread_deg) {
  Vec3 d = glm::length(dir) > 1e-6f ? glm::normalize(dir) : Vec3(1, 0, 0);
  float spread = std::clamp<float>(spread_deg, 0.0f, 180.0f) * DEG;
  float cos_max = std::cos(spread);
  float z = float(rng.range(double(cos_max), 1.0));
  float phi = float(rng.range(0.0, 2.0 * 3.14159265358979));
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  Vec3 helper = std::fabs(d.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  Vec3 x = glm::normalize(glm::cross(helper, d));
  Vec3 y = glm::cross(d, x);
  return x * (r * std::cos(phi)) + y * (r * std::sin(phi)) + d * z;
}

// An orthonormal frame whose Y axis is y.
Mat3 frame_with_y(Vec3 y) {
  Vec3 Y = glm::length(y) > 1e-6f ? glm::normalize(y) : Vec3(0, 1, 0);
  Vec3 X = glm::cross(Y, Vec3(0, 1, 0));
  if (glm::dot(X, X) < 1e-3f) X = glm::cross(Y, Vec3(1, 0, 0));
  X = glm::normalize(X);
  Vec3 Z = glm::cross(X, Y);
  return Mat3(X, Y, Z);
}

float frange(Rng& rng, float lo, float hi) { return hi > lo ? float(rng.range(lo, hi)) : lo; }

// Stable and allocation-free, for the few stops of a ramp.
template <class T, class Less>
void insertion_sort(std::vector<T>& v, Less less) {
  for (size_t i = 1; i < v.size(); ++i)
    for (size_t j = i; j > 0 && less(v[j], v[j - 1]); --j) std::swap(v[j], v[j - 1]);
}

}  // namespace

ParticleEmitter::ParticleEmitter(std::string name, std::shared_ptr<Mesh> mesh)
    : InstancedMesh(std::move(name), std::move(mesh)), rng_(0x9a271c1e5ull) {
  set_visible_count(0);
}

void ParticleEmitter::set_seed(uint64_t seed) { rng_.seed_with(seed); }

void ParticleEmitter::set_emitting(bool on) {
  emitting_ = on;
  if (on) set_frame_idle(false);
}

bool ParticleEmitter::idle() const {
  return !emitting_ && alive_ == 0 && !(one_shot && !finished_sent_ && !slots_.empty());
}

void ParticleEmitter::restart() {
  for (Slot& s : slots_) s.alive = false;
  alive_ = 0;
  runs_.clear();
  set_emitting(true);
  finished_sent_ = false;
  begin_cycle();
  write_instances();
}

void ParticleEmitter::clear() {
  restart();
  set_emitting(false);
}

void ParticleEmitter::reserve(int n) {
  const size_t want = size_t(std::max(n, 0));
  slots_.reserve(want);
  motion_.reserve(want);
  reserve_instances(int(want));
  runs_.reserve(MAX_STEP_RUNS);
  if (color_ramp) ramp_.reserve(color_ramp->stops.size());
}

void ParticleEmitter::begin_cycle() {
  int n = std::max(amount, 1);
  if (int(slots_.size()) != n) {
    // Particles in slots that a smaller amount drops are gone: they count no more.
    for (size_t i = size_t(n); i < slots_.size(); ++i) alive_ -= slots_[i].alive ? 1 : 0;
    // A kept emitter is set up again with amounts that wander a little from one use to the
    // next: growing to the next power of two spares it a new buffer for each new largest one.
    if (size_t(n) > slots_.capacity()) {
      slots_.reserve(std::bit_ceil(size_t(n)));
      motion_.reserve(slots_.capacity());
    }
    slots_.resize(size_t(n));
    motion_.resize(size_t(n));
  }
  cycle_time_ = 0.0;
  next_slot_ = 0;
  cycle_open_ = true;
  finished_sent_ = false;
}

void ParticleEmitter::emit(int i) {
  Slot& s = slots_[size_t(i)];
  Motion& m = motion_[size_t(i)];
  Vec3 p(0.0f);
  switch (emission_shape) {
    case EmissionShape::POINT: break;
    case EmissionShape::SPHERE: {
      // Uniform inside the ball: a direction and a radius by the cube root.
      Vec3 d = cone_direction(rng_, Vec3(0, 1, 0), 180.0f);
      p = d * (emission_sphere_radius * float(std::cbrt(rng_.uniform())));
      break;
    }
    case EmissionShape::BOX:
      p = Vec3(frange(rng_, -1, 1), frange(rng_, -1, 1), frange(rng_, -1, 1)) * emission_box_extents;
      break;
  }
  Vec3 dir = cone_direction(rng_, direction, spread);
  float speed = frange(rng_, velocity_min, velocity_max);
  Vec3 v = dir * speed;
  if (!local_coords) {
    const Transform& g = world_transform();
    p = g.xform(p);
    // Directions turn with the emitter but are not stretched by its scale.
    Mat3 rot(glm::length(g.basis[0]) > 0 ? glm::normalize(g.basis[0]) : Vec3(1, 0, 0),
             glm::length(g.basis[1]) > 0 ? glm::normalize(g.basis[1]) : Vec3(0, 1, 0),
             glm::length(g.basis[2]) > 0 ? glm::normalize(g.basis[2]) : Vec3(0, 0, 1));
    v = rot * v;
  }
  s.alive = true;
  m.pos = p;
  m.vel = v;
  s.age = 0.0;
  double cut = std::clamp<float>(lifetime_randomness, 0.0f, 1.0f) * rng_.uniform();
  s.life = std::max(1e-3, lifetime * (1.0 - cut));
  m.angle = frange(rng_, angle_min, angle_max) * DEG;
  m.spin = frange(rng_, angular_velocity_min, angular_velocity_max) * DEG;
  m.scale = frange(rng_, scale_min, scale_max);
  m.damping = frange(rng_, damping_min, damping_max);
  m.from = steps_;  // it first moves in the next step
  ++alive_;
}

void ParticleEmitter::note_step(float t, const Vec3& g) {
  if (!runs_.empty()) {
    const StepRun& last = runs_.back();
    // Bit for bit: a run stands for steps that move a particle exactly alike.
    if (std::memcmp(&last.t, &t, sizeof t) == 0 && std::memcmp(&last.g, &g, sizeof g) == 0)
      return;
    if (runs_.size() >= MAX_STEP_RUNS) {
      catch_up();
      runs_.clear();
    }
  }
  if (runs_.capacity() == 0) runs_.reserve(MAX_STEP_RUNS);
  runs_.push_back({steps_, t, g});
}

void ParticleEmitter::catch_up() const {
  if (runs_.empty()) return;
  int living = alive_;
  for (size_t i = 0; living > 0 && i < slots_.size(); ++i) {
    if (!slots_[i].alive) continue;
    --living;
    Motion& s = motion_[i];
    // Runs that ended before the particle was born move it by nothing.
    for (size_t r = 0; r < runs_.size() && s.from < steps_; ++r) {
      const uint64_t end = r + 1 < runs_.size() ? runs_[r + 1].first : steps_;
      const float t = runs_[r].t;
      const Vec3 g = runs_[r].g;
      for (; s.from < end; ++s.from) {
        s.vel += g * t;
        if (s.damping > 0.0f) {
          float sp = glm::length(s.vel);
          float ns = std::max(0.0f, sp - s.damping * t);
          s.vel = sp > 0 ? s.vel * (ns / sp) : s.vel;
        }
        s.pos += s.vel * t;
        s.angle += s.spin * t;
      }
    }
  }
  // Every living particle stands at steps_ now; what comes next starts a new run.
  runs_.clear();
}

void ParticleEmitter::advance(double dt) {
  simulate(dt);
  write_instances();
}

void ParticleEmitter::before_draw() {
  if (instances_stale_) write_instances();
}

void ParticleEmitter::simulate(double dt) {
  if (!(dt >= 0.0)) dt = 0.0;
  instances_stale_ = true;
  // Age the living first, and note how this step moves those that live on (catch_up moves
  // them); what is emitted below starts this step at age 0.
  // Most of an emitter's slots are dead most of the time (a pooled puff between hits, a
  // missile's smoke after its last particle): only the living are visited, and the walk
  // stops at the last of them.
  int living = alive_;
  Vec3 g = gravity;
  if (local_coords && living > 0) g = glm::inverse(world_transform().basis) * gravity;
  for (auto it = slots_.begin(); living > 0 && it != slots_.end(); ++it) {
    Slot& s = *it;
    if (!s.alive) continue;
    --living;
    s.age += dt;
    if (s.age >= s.life) {
      s.alive = false;
      --alive_;
    }
  }
  if (alive_ > 0)
    note_step(float(dt), g);
  else
    runs_.clear();  // nobody is left to move through the noted steps
  ++steps_;

  if (emitting_ && !cycle_open_) begin_cycle();
  if (emitting_ && cycle_open_) {
    cycle_time_ += dt;
    double span = lifetime * (1.0 - std::clamp<float>(explosiveness, 0.0f, 1.0f));
    int n = int(slots_.size());
    while (next_slot_ < n && double(next_slot_) / n * span <= cycle_time_) {
      if (slots_[size_t(next_slot_)].alive) --alive_;  // a slot's last particle makes way
      emit(next_slot_);
      ++next_slot_;
    }
    if (next_slot_ >= n) {
      if (one_shot) {
        emitting_ = false;
        cycle_open_ = false;
      } else if (cycle_time_ >= lifetime) {
        double carry = std::fmod(cycle_time_, std::max(lifetime, 1e-3));
        begin_cycle();
        cycle_time_ = carry;
      }
    }
  }
  if (one_shot && !emitting_ && alive_ == 0 && !finished_sent_ && !slots_.empty()) {
    finished_sent_ = true;
    const ObjectId self = id();
    finished.emit();
    // A listener may have freed it, or switched it on again.
    if (!ObjectTable::instance().resolve(self)) return;
  }
  if (idle()) set_frame_idle(true);
}

float ParticleEmitter::ramp_scale(float t) const {
  if (!scale_curve || curve_.empty()) return 1.0f;
  if (t <= curve_.front().x) return curve_.front().y;
  for (size_t i = 1; i < curve_.size(); ++i)
    if (t <= curve_[i].x) {
      float span = curve_[i].x - curve_[i - 1].x;
      float f = span > 0 ? (t - curve_[i - 1].x) / span : 1.0f;
      return lerpf(curve_[i - 1].y, curve_[i].y, f);
    }
  return curve_.back().y;
}

Color ParticleEmitter::ramp_color(float t) const {
  if (!color_ramp || ramp_.empty()) return color;
  if (t <= ramp_.front().offset) return color * ramp_.front().color;
  for (size_t i = 1; i < ramp_.size(); ++i)
    if (t <= ramp_[i].offset) {
      float span = ramp_[i].offset - ramp_[i - 1].offset;
      float f = span > 0 ? (t - ramp_[i - 1].offset) / span : 1.0f;
      return color * glm::mix(ramp_[i - 1].color, ramp_[i].color, f);
    }
  return color * ramp_.back().color;
}

void ParticleEmitter::write_instances() {
  instances_stale_ = false;
  catch_up();
  if (instance_count() < int(slots_.size())) {
    reserve_instances(int(slots_.capacity()));
    set_instance_count(int(slots_.size()));
  }
  ramp_.clear();
  if (color_ramp) {
    ramp_.insert(ramp_.end(), color_ramp->stops.begin(), color_ramp->stops.end());
    insertion_sort(ramp_, [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
  }
  curve_.clear();
  if (scale_curve) {
    curve_.insert(curve_.end(), scale_curve->points.begin(), scale_curve->points.end());
    insertion_sort(curve_, [](const Vec2& a, const Vec2& b) { return a.x < b.x; });
  }
  Transform inv = local_coords ? Transform() : world_transform().inverse();
  int k = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (!s.alive) continue;
    const Motion& p = motion_[i];
    float t = float(std::clamp<float>(float(s.age / s.life), 0.0f, 1.0f));
    float sc = p.scale * ramp_scale(t);
    Mat3 basis = align_y ? frame_with_y(p.vel) : Mat3(1.0f);
    Transform world(basis * sc, p.pos);
    InstanceData d;
    Transform local = inv * world;
    Mat4 m = local.to_mat4();
    for (int r = 0; r < 3; ++r) d.rows[r] = Vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
    d.color = ramp_color(t);
    d.custom = Vec4(p.angle, t, 0.0f, 0.0f);
    set_instance(k++, d);
  }
  set_visible_count(k);
}

bool ParticleEmitter::particle(int i, Vec3* position, Vec3* velocity, float* life) const {
  if (i < 0 || i >= int(slots_.size()) || !slots_[size_t(i)].alive) return false;
  catch_up();
  const Slot& s = slots_[size_t(i)];
  const Motion& m = motion_[size_t(i)];
  if (position) *position = m.pos;
  if (velocity) *velocity = m.vel;
  if (life) *life = float(s.age / s.life);
  return true;
}

}  // namespace vx
