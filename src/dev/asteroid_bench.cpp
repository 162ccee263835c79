/*
 * Measures the frame time of an asteroid field and reports one average. build lifts the frame
 * limits, sets up the scene and starts the clock; each_frame turns clock readings into
 * milliseconds for step, which feeds the average and finishes the run once. on_detach puts the
 * saved window and loop settings back.
 */
#include "src/dev/asteroid_bench.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "src/dev/dev_setups.h"
#include "src/effects/asteroid_manager.h"

namespace vx {

AsteroidBench::AsteroidBench() : DevScene("AsteroidBench"), usec_([] { return Os::ticks_usec(); }) {}

void AsteroidBench::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<AsteroidBench>(); });
}

// Frames 31 to 210 count, so the sum covers 180 frames.
bool AsteroidBench::Average::add(double ms) {
  ++frames;
  if (frames > WARM_FRAMES && frames <= LAST_FRAME) {
    sum_ms += ms;
    ++summed;
  }
  return frames >= LAST_FRAME;
}

// An average of 4 ms gives fps=250.0. The mode is joined outside the buffer, so a long label is
// not cut.
std::string AsteroidBench::line(const std::string& mode, int count, double avg_ms) {
  char buf[160];
  std::snprintf(buf, sizeof buf, " count=%d avg=%.2fms fps=%.1f", count, avg_ms,
                avg_ms > 0.0 ? 1000.0 / avg_ms : 0.0);
  return "BENCH mode=" + mode + buf;
}

void AsteroidBench::build() {
  // A negative count becomes an empty field.
  count_ = std::max(0, args().integer("count=", DEFAULT_COUNT));
  mode_ = args().text("mode=", "full");

  // The frame itself is measured: nothing may wait for the display or the cap.
  if (Platform* p = svc<Platform>()) {
    saved_vsync_ = p->window().vsync();
    p->window().set_vsync(false);
  }
  saved_max_fps_ = tree()->max_fps();
  tree()->set_max_fps(0.0);
  // Tells on_detach that the saved values are real.
  switched_ = true;

  dev::StudioSetup studio;
  studio.background = Color(0.05f, 0.02f, 0.02f, 1.0f);
  studio.ambient_color = Color(0.55f, 0.42f, 0.38f, 1.0f);
  studio.ambient_energy = 0.3f;
  studio.lights.push_back(dev::StudioLight{1.4f, -30.0f, 40.0f, Color(1.0f, 0.95f, 0.9f, 1.0f)});
  dev::build_studio(this, studio);
  dev::add_camera(this, 70.0f, 6000.0f, Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f));

  Dict cfg = Dict::object();
  cfg["count"] = count_;
  cfg["inner"] = 120.0;
  cfg["outer"] = 2800.0;
  cfg["min_size"] = 3.0;
  cfg["max_size"] = 55.0;
  cfg["color"] = Dict::array({0.5, 0.3, 0.18});
  cfg["seed"] = 21;
  field_ = make_child<AsteroidManager>();
  field_->build(cfg);
  // Read last, so the time spent building stays out of the first frame.
  last_usec_ = usec_();
}

void AsteroidBench::each_frame(double) {
  if (done_) return;
  const uint64_t now = usec_();
  const double ms = double(now - last_usec_) / 1000.0;
  last_usec_ = now;
  step(ms);
}

void AsteroidBench::step(double frame_ms) {
  if (done_) return;
  if (!avg_.add(frame_ms)) return;
  // Set before finish, so later frames cannot report again.
  done_ = true;
  finish(line(mode_, count_, avg_.avg_ms()));
}

void AsteroidBench::on_detach() {
  if (switched_) {
    if (Platform* p = svc<Platform>()) p->window().set_vsync(saved_vsync_);
    if (SceneTree* t = tree()) t->set_max_fps(saved_max_fps_);
    switched_ = false;
  }
  DevScene::on_detach();
}

}  // namespace vx
