/*
 * Times frames while ships fight and sets off explosions and ship deaths on a fixed schedule, to
 * show which of them cause hitches. each_frame measures the time since its last call and passes it
 * to step, which asks event_at what to do, carries it out, logs the frame if it qualifies and
 * counts on. At the limit finish_probe writes the report and ends the run. The log is kept as
 * text: report reads the times back out of the lines with frame_ms_of, so log_line and frame_ms_of
 * must agree on the format.
 */
#include "src/dev/freeze_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/screenshot.h"
#include "src/dev/dev_setups.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"

namespace vx {

FreezeProbe::FreezeProbe() : DevScene("FreezeProbe"), usec_([] { return Os::ticks_usec(); }) {}

void FreezeProbe::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<FreezeProbe>(); });
}

// Frame 30 would be a ship death by its remainder but still falls in the quiet stretch, so the
// first events are an explosion at 40, a death at 50 and an explosion at 60.
FreezeProbe::Event FreezeProbe::event_at(int frame) {
  if (frame <= QUIET_FRAMES) return Event::NONE;
  if (frame % 20 == 0) return Event::EXPLOSION;
  if (frame % 20 == 10) return Event::SHIP_DEATH;
  return Event::NONE;
}

std::string FreezeProbe::log_line(int frame, double ms, const std::string& tag) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "frame %d  frame_ms=%.2f  ", frame, ms);
  return buf + tag;
}

// Takes "7.25" from "frame 41  frame_ms=7.25  ". The two blanks that log_line puts after the
// number mark its end even when no tag follows; without them the rest of the line is read.
double FreezeProbe::frame_ms_of(const std::string& line) {
  static constexpr std::string_view KEY = "frame_ms=";
  const size_t at = line.find(KEY);
  if (at == std::string::npos) return 0.0;
  const size_t from = at + KEY.size();
  const size_t to = line.find("  ", from);
  return DevArgs::lenient_number(line.substr(from, to == std::string::npos ? std::string::npos
                                                                           : to - from));
}

std::string FreezeProbe::report(const std::vector<std::string>& lines) {
  // A copy is sorted, since the timeline below needs the lines in the order they were logged. The
  // times compared are the printed ones, so 7.251 and 7.254 ms count as equal.
  std::vector<std::string> spikes = lines;
  // Stable, so equal times keep the order they were logged in.
  std::stable_sort(spikes.begin(), spikes.end(), [](const std::string& a, const std::string& b) {
    return frame_ms_of(a) > frame_ms_of(b);
  });
  std::string out = "=== top spikes ===\n";
  for (size_t i = 0; i < spikes.size() && i < size_t(TOP_SPIKES); ++i) out += spikes[i] + "\n";
  out += "=== timeline ===\n";
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

void FreezeProbe::build() {
  // A value that is no number reads as 0, and the probe then ends at its first frame.
  limit_ = std::max(0, args().integer("frames=", DEFAULT_FRAMES));

  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  dev::add_directional(this, dev::StudioLight{1.2f, -35.0f, 25.0f, Color(1.0f)}, "KeyLight");
  camera_ = dev::add_camera(this, 70.0f, 30000.0f, Vec3(0.0f, 40.0f, 160.0f), Vec3(0.0f));

  AIPilot::all.combat_active = true;
  Rng& rng = tree()->rng();
  for (int i = 0; i < SHIPS; ++i) {
    const Vec3 pos(float(rng.range(-60.0, 60.0)), float(rng.range(-20.0, 20.0)),
                   float(rng.range(-60.0, 60.0)));
    Dict opts = Dict::object();
    opts["name"] = "T" + std::to_string(i);
    // Ships that could not be spawned are left out, so the list may hold fewer than SHIPS.
    if (CombatShip* s = Spawner::spawn(this, SHIP_ID, Faction::HOSTILE, pos, opts))
      ships_.emplace_back(s);
  }
  // Read last, so that the time spent building the scene is not charged to the first frame.
  last_usec_ = usec_();
}

void FreezeProbe::each_frame(double) {
  if (done_) return;
  const uint64_t now = usec_();
  const double ms = double(now - last_usec_) / 1000.0;
  last_usec_ = now;
  step(ms);
}

void FreezeProbe::step(double frame_ms) {
  if (done_) return;
  std::string tag;
  switch (event_at(frame_)) {
    case Event::EXPLOSION: {
      Camera* cam = camera_.get();
      // The offset is along the world's -Z, whichever way the camera looks: from the camera's
      // place at (0, 40, 160) the blast lands at (0, 40, 80).
      const Vec3 at = (cam ? cam->world_position() : Vec3(0.0f)) + Vec3(0.0f, 0.0f, -80.0f);
      if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(at, 10.0f, Vec3(0.0f, 0.0f, -1.0f));
      ++explosions_;
      tag = "EXPLOSION#" + std::to_string(explosions_) + (explosions_ == 1 ? "  <FIRST>" : "");
      break;
    }
    case Event::SHIP_DEATH:
      // Ships are taken from the back of the list. Those already killed in the fight or gone from
      // the scene are dropped until a living one is found, so an event destroys at most one. With
      // none left the tag stays empty, and the frame is logged only if it was slow. Eight ships
      // last until frame 190 at the latest.
      while (!ships_.empty()) {
        CombatShip* s = ships_.back().get();
        ships_.pop_back();
        if (!s || s->is_dead) continue;
        s->force_destroy(nullptr);
        ++deaths_;
        tag = "SHIP_DEATH#" + std::to_string(deaths_) + (deaths_ == 1 ? "  <FIRST>" : "");
        break;
      }
      break;
    case Event::NONE:
      break;
  }
  if (frame_ > LOG_AFTER && (frame_ms > SLOW_MS || !tag.empty()))
    lines_.push_back(log_line(frame_, frame_ms, tag));
  // Counting before the test makes a limit of 600 cover frames 0 to 599, while a limit of 0 still
  // runs frame 0 and then ends.
  ++frame_;
  if (frame_ >= limit_) finish_probe();
}

// The first source that is there wins: the folder set by a test, the screenshot service's,
// "captures" under the user folder, and last "captures" relative to the working directory.
std::string FreezeProbe::report_folder() const {
  if (!folder_.empty()) return folder_;
  if (const Screenshot* shot = svc<Screenshot>()) return shot->capture_folder();
  const Os* os = tree() ? tree()->os() : nullptr;
  return os && !os->user_dir().empty() ? join_path(os->user_dir(), "captures") : "captures";
}

void FreezeProbe::finish_probe() {
  // Set before the report is written, so that each_frame and step do nothing from here on and the
  // run ends once.
  done_ = true;
  const std::string folder = report_folder();
  const std::string path = join_path(folder, REPORT_NAME);
  // The file is tried only when its folder exists or could be made. A failure of either is
  // printed, and the run still finishes with its closing line.
  const bool written = make_dirs(folder).ok && write_file_atomic(path, report(lines_)).ok;
  if (!written) say("FREEZE_PROBE WRITE FAILED " + path + " err=2");
  finish("FREEZE_PROBE_DONE lines=" + std::to_string(lines_.size()));
}

}  // namespace vx
