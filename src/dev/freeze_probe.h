#pragma once
// FreezeProbe, "scenes/dev/freeze_probe": looks for frame hitches around explosions and ship
// deaths. Eight AI interceptors fight in an empty sky while the probe sets off an explosion in
// front of the camera on every twentieth frame after frame 30 and destroys one ship ten frames
// later each time, until none is left. From frame 32 on it logs every frame that took over
// 6 ms or carries an event, with the time since the previous frame step: an event's own cost
// shows on the line of the frame after it.
//
// User argument "frames=" (600): the frames it examines; a text that is no number reads as 0,
// so the run ends at its first frame with an empty report.
//
// At the end it writes "freeze_probe.txt" (the 15 slowest logged lines, slowest first, then
// the whole timeline) into the developer capture folder and prints
// "FREEZE_PROBE_DONE lines=<logged lines>", then quits with 0. A report that could not be
// written prints "FREEZE_PROBE WRITE FAILED <path> err=<code>" first, so a run that wrote
// nothing cannot read as one that did.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
class CombatShip;

class FreezeProbe : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/freeze_probe";
  static constexpr const char* SHIP_ID = "fighter_interceptor";
  static constexpr const char* REPORT_NAME = "freeze_probe.txt";
  static constexpr int DEFAULT_FRAMES = 600;
  static constexpr int SHIPS = 8;
  static constexpr int QUIET_FRAMES = 30;  // no events up to and including this frame
  static constexpr int LOG_AFTER = 31;     // frames after this one are logged
  static constexpr double SLOW_MS = 6.0;
  static constexpr int TOP_SPIKES = 15;

  // What the schedule asks of one frame.
  enum class Event { NONE, EXPLOSION, SHIP_DEATH };
  static Event event_at(int frame);

  // "frame %d  frame_ms=%.2f  %s"
  static std::string log_line(int frame, double ms, const std::string& tag);
  // The number after "frame_ms=" up to the next two blanks; 0 for a line without it.
  static double frame_ms_of(const std::string& line);
  // The report's text: the top spikes (at most 15, slowest first), then the timeline.
  static std::string report(const std::vector<std::string>& lines);

  FreezeProbe();
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  // For tests: the microsecond clock the frame times are read from (Os::ticks_usec).
  void set_usec_clock(std::function<uint64_t()> clock) { usec_ = std::move(clock); }
  // For tests: where the report goes (the capture folder otherwise).
  void set_report_folder(std::string folder) { folder_ = std::move(folder); }

  // One frame step given its time since the previous one (what each_frame measures).
  void step(double frame_ms);

  int frame() const { return frame_; }
  int frame_limit() const { return limit_; }
  int explosions() const { return explosions_; }
  int deaths() const { return deaths_; }
  int ship_count() const { return int(ships_.size()); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool done() const { return done_; }

 private:
  void finish_probe();
  std::string report_folder() const;

  std::function<uint64_t()> usec_;
  std::string folder_;
  int frame_ = 0;
  uint64_t last_usec_ = 0;
  std::vector<Weak<CombatShip>> ships_;
  std::vector<std::string> lines_;
  int limit_ = DEFAULT_FRAMES;
  int explosions_ = 0;
  int deaths_ = 0;
  Weak<Camera> camera_;
  bool done_ = false;
};

}  // namespace vx
