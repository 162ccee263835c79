/*
 * Feeds puffs into an exhaust field from an emitter sliding along +X, so that a plume builds up in
 * front of a fixed camera. build sets the studio, the camera and the field; after that each_frame
 * advances the clock, asks emitter_at for the place and hands the result of puffs to the field.
 * The place follows from the total clock, not from added steps, so it depends on the elapsed time
 * alone.
 */
#include "src/dev/exhaust_shot.h"

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/dev/dev_setups.h"
#include "src/effects/exhaust_field.h"

namespace vx {

void ExhaustShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ExhaustShot>(); });
}

void ExhaustShot::build() {
  dev::StudioSetup studio;
  studio.background = Color(0.02f, 0.03f, 0.05f, 1.0f);
  studio.ambient = false;
  dev::build_studio(this, studio);
  auto* cam = make_child<Camera>("DevCamera");
  cam->set_position(Vec3(0.0f, 6.0f, 34.0f));
  cam->turn_to(Vec3(0.0f));
  cam->make_current();
  field_ = make_child<ExhaustField>();
}

Vec3 ExhaustShot::emitter_at(double clock) { return Vec3(START_X + SPEED * float(clock), 0.0f, 0.0f); }

// Each puff takes three draws, so a call takes (2 + 3) x 3 = 15. With a seeded source, a change to
// that number shifts every later draw from it.
std::vector<ExhaustShot::Puff> ExhaustShot::puffs(const Vec3& pos, const Draw& draw) {
  const Vec3 aft(-1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), side(0.0f, 0.0f, 1.0f);
  auto rnd = [&](double lo, double hi) { return float(draw(lo, hi)); };
  std::vector<Puff> out;
  out.reserve(JET_PUFFS + TRAIL_PUFFS);
  // The sideways spread of the jet is 5 % of its speed.
  const float spread = JET_SPEED * 0.05f;
  for (int i = 0; i < JET_PUFFS; ++i) {
    Puff p;
    p.pos = pos;
    // With JET_SPEED 42 the puff leaves aft at 29.4 to 42 m/s and drifts at most 2.1 m/s up, down
    // or to either side.
    p.vel = aft * JET_SPEED * rnd(0.7, 1.0) + up * rnd(-spread, spread) + side * rnd(-spread, spread);
    p.life = 0.16f;
    p.size = PUFF_SIZE * 0.42f;
    p.growth = 0.05f;
    p.color = Color(1.0f, 0.95f, 0.82f, 0.8f);
    out.push_back(p);
  }
  for (int i = 0; i < TRAIL_PUFFS; ++i) {
    Puff p;
    p.pos = pos;
    p.vel = aft * rnd(0.8, 2.4) + up * rnd(-0.5, 0.5) + side * rnd(-0.5, 0.5);
    p.life = 2.0f;
    p.size = PUFF_SIZE * 1.3f;
    p.growth = 1.9f;
    p.color = Color(0.55f, 0.78f, 1.0f, 0.22f);
    out.push_back(p);
  }
  return out;
}

void ExhaustShot::each_frame(double dt) {
  clock_ += dt;
  if (!field_) return;
  Draw from_tree = [this](double lo, double hi) { return tree()->rng().range(lo, hi); };
  // A draw function set from outside replaces the tree's, and the tree's random source is then
  // left untouched.
  for (const Puff& p : puffs(emitter_at(clock_), draw ? draw : from_tree))
    field_->emit(p.pos, p.vel, p.life, p.size, p.growth, p.color);
}

}  // namespace vx
