/*
 * Steps a pool of particles and records the living ones as circles. The first attach, or a
 * restart, resets pool, clock and random stream and then runs the pre-run; later time arrives
 * through advance. Both paths end in step, which births due particles, renews expired ones in
 * place and moves the living.
 */
#include "engine/canvas/flat_particles.h"

#include <algorithm>
#include <cmath>

namespace vx {

FlatParticles::FlatParticles(FlatParticleSettings settings, std::string name)
    : CanvasNode(std::move(name)), settings_(settings) {
  set_redraw_every_frame(true);
  particles_.resize(size_t(std::max(settings_.count, 0)));
}

void FlatParticles::set_settings(const FlatParticleSettings& settings) {
  settings_ = settings;
  // A negative count gives an empty pool; a larger one keeps the current particles and adds unborn
  // slots.
  particles_.resize(size_t(std::max(settings_.count, 0)));
}

void FlatParticles::set_area(Vec2 position, Vec2 size) {
  settings_.area_position = position;
  settings_.area_size = size;
}

void FlatParticles::on_attach() {
  // Attaching again keeps the running state.
  if (started_) return;
  restart();
}

void FlatParticles::restart() {
  started_ = true;
  rng_.seed_with(settings_.seed);
  elapsed_ = 0.0;
  for (Particle& p : particles_) p = Particle{};
  double left = std::max(settings_.prerun, 0.0);
  while (left > 0.0) {
    // A pre-run of 0.05 s becomes one step of 1/30 s and one of about 0.0167 s.
    double dt = std::min(left, PRERUN_STEP);
    step(dt);
    left -= dt;
  }
}

void FlatParticles::advance(double dt) {
  if (dt > 0.0) step(dt);
}

void FlatParticles::birth(Particle& p) {
  const FlatParticleSettings& s = settings_;
  p.position = s.area_position + Vec2(float(rng_.uniform()) * s.area_size.x,
                                      float(rng_.uniform()) * s.area_size.y);
  const float angle = float(rng_.range(0.0, 2.0 * M_PI));
  const float speed = float(rng_.range(s.speed_min, s.speed_max));
  p.velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
  p.size = float(rng_.range(s.size_min, s.size_max));
  p.age = 0.0;
  p.alive = true;
}

void FlatParticles::step(double dt) {
  const double life = std::max(settings_.lifetime, 1e-3);
  const size_t n = particles_.size();
  const double before = elapsed_;
  elapsed_ += dt;
  for (size_t i = 0; i < n; ++i) {
    Particle& p = particles_[i];
    if (!p.alive) {
      // First births are spread over one lifetime: particle i is due at i * life / n.
      const double due = life * double(i) / double(n);
      if (due >= elapsed_) continue;
      birth(p);
      // A step from 0.4 to 0.6 gives a particle due at 0.5 an age of 0.1. A slot added late is
      // long overdue, so its age starts at this step's beginning instead.
      p.age = elapsed_ - std::max(due, before);
    } else {
      p.age += dt;
      if (p.age >= life) {
        // The overshoot carries over: age 2.3 with life 2 restarts at 0.3. fmod keeps it below
        // life even after a very long step.
        const double over = std::fmod(p.age - life, life);
        birth(p);
        p.age = over;
      }
    }
    const float t = float(p.age);
    // Integrated over the part of the step the particle has lived.
    p.velocity += settings_.gravity * std::min(t, float(dt));
    p.position += p.velocity * std::min(t, float(dt));
  }
}

int FlatParticles::alive_count() const {
  return int(std::count_if(particles_.begin(), particles_.end(),
                           [](const Particle& p) { return p.alive; }));
}

void FlatParticles::draw(Canvas& canvas) {
  for (const Particle& p : particles_)
    if (p.alive) canvas.draw_circle(p.position, p.size, settings_.color, 8);
}

}  // namespace vx
