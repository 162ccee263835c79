/*
 * Times the same movement over three ways of storing projectiles. on_start() reads the mode and
 * fills either the flat array or a list of weak node handles, and step() moves whichever was
 * filled. The loop is timed by the probe's own clock, while the engine's physics time comes from
 * on_frame() through physics_time_. The two costs are summed separately, because work the engine
 * does for the volumes lies outside the loop.
 */
#include "src/dev/bullet_arch_probe.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/shape.h"
#include "engine/physics/trigger_volume.h"
#include "src/dev/dev_args.h"
#include "src/dev/dev_scene.h"

namespace vx {

BulletArchProbe::BulletArchProbe()
    : WorldNode("BulletArchProbe"), usec_([] { return Os::ticks_usec(); }) {}

BulletArchProbe::Mode BulletArchProbe::mode_of(const std::string& text) {
  if (text == "area") return Mode::AREA;
  if (text == "node") return Mode::NODE;
  return Mode::ARRAY;
}

std::string BulletArchProbe::line(const std::string& mode, int count, double loop_us_sum, double phys_ms_sum,
                                  int samples) {
  const double n = samples > 0 ? double(samples) : 1.0;
  const double loop = loop_us_sum / n;
  char buf[240];
  // A loop average of 12.0 us over 1000 objects prints as 0.012 us/obj; a count of zero prints 0
  // instead of dividing.
  std::snprintf(buf, sizeof buf,
                "BULLET_ARCH mode=%-4s N=%d  move_loop=%.1fus/frame (%.3fus/obj)  "
                "TIME_PHYSICS_PROCESS=%.2fms/frame",
                mode.c_str(), count, loop, count > 0 ? loop / count : 0.0, phys_ms_sum / n);
  return buf;
}

void BulletArchProbe::on_start() {
  mode_text_ = DevArgs::of(tree()).text("mode=", "area");
  mode_ = mode_of(mode_text_);
  auto* root = make_child<WorldNode>("Objects");
  root_ = root;

  for (int i = 0; i < TARGETS; ++i) {
    auto* t = root->make_child<TriggerVolume>("Target" + std::to_string(i));
    t->set_shape(Shape::box(Vec3(20.0f)));
    t->set_layer(LAYER_CAPITAL_PART);
    // Targets can be found but look for nothing, the reverse of the shots below, so detection runs
    // one way only.
    t->set_mask(LAYERS_NONE);
    t->set_detects_others(false);
    t->set_detectable(true);
    // i % 6 gives x from -75 to 50 in steps of 25, so the thirty cubes share six places, five at
    // each.
    t->set_position(Vec3(float(i % 6) * 25.0f - 75.0f, 0.0f, -200.0f));
  }
  for (int i = 0; i < COUNT; ++i) {
    // Ten rows of a hundred, 1 m apart: object 250 starts at x 0, y 2.
    const Vec3 p(float(i % 100 - 50), float(i / 100), 0.0f);
    if (mode_ == Mode::ARRAY) {
      flat_.push_back(p);
      continue;
    }
    WorldNode* n = nullptr;
    if (mode_ == Mode::AREA) {
      auto* v = root->make_child<TriggerVolume>("Shot" + std::to_string(i));
      v->set_shape(Shape::box(Vec3(1.0f, 1.0f, 8.0f)));
      v->set_layer(LAYER_PROJECTILE);
      v->set_mask(MASK_PROJECTILE_PROBE);
      v->set_detects_others(true);
      v->set_detectable(false);
      n = v;
    } else {
      n = root->make_child<WorldNode>("Shot" + std::to_string(i));
    }
    n->set_position(p);
    nodes_.emplace_back(n);
  }
}

// An index out of range or a node that has gone gives the origin, which is also a possible real
// position.
Vec3 BulletArchProbe::position(int i) const {
  if (mode_ == Mode::ARRAY) return i >= 0 && i < int(flat_.size()) ? flat_[size_t(i)] : Vec3(0.0f);
  const WorldNode* n = i >= 0 && i < int(nodes_.size()) ? nodes_[size_t(i)].get() : nullptr;
  return n ? n->position() : Vec3(0.0f);
}

void BulletArchProbe::on_frame(double) { physics_time_.on_frame(*tree()); }

void BulletArchProbe::on_physics_step(double) { step(physics_time_.step_ms); }

void BulletArchProbe::step(double phys_ms) {
  if (done_) return;
  ++steps_;
  static const Vec3 MOVE(0.0f, 0.0f, -2.0f);
  // The clock is read right around the move loop, so counting and summing stay out of the measured
  // time. In the node modes the weak handle lookup is part of it.
  const uint64_t t0 = usec_();
  if (mode_ == Mode::ARRAY) {
    for (Vec3& p : flat_) p += MOVE;
  } else {
    for (const Weak<WorldNode>& w : nodes_)
      if (WorldNode* n = w.get()) n->set_position(n->position() + MOVE);
  }
  const double loop_us = double(usec_() - t0);
  // No upper bound is needed, since done_ ends the run at LAST_STEP. At 2 m a step the objects
  // reach the targets' z of -200 on step 100, well inside the sampled stretch.
  if (steps_ >= FIRST_SAMPLE) {
    loop_sum_ += loop_us;
    phys_sum_ += phys_ms;
  }
  if (steps_ == LAST_STEP) {
    done_ = true;
    DevScene::say(line(mode_text_, COUNT, loop_sum_, phys_sum_, SAMPLES));
    tree()->quit(0);
  }
}

}  // namespace vx
