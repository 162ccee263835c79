#pragma once
// Diag: the diagnostics service (svc<Diag>()), one for the whole run. Two halves:
//
// The event log. Every subsystem reports notable moments through event(): the line is stamped
// with the seconds since start ("%7.2f" and two blanks), kept in a ring of the last MAX lines
// shown on the event-log overlay (canvas layer 200, visible exactly while debug mode of Dbg is
// on), printed as "[DIAG] " and the message, and, only while the player has diagnostics on
// (set_enabled), uploaded to the log server as "<session id>|<stamped line>". While uploading,
// an "ALIVE" heartbeat goes out every 2 s. A frame-rate counter on layer 201 is always shown.
// The optional NativeMath extension is probed once per start and at each switching-on.
// In the web build the page gets logging hooks once (page_hooks_script) and event lines go to
// the page's own poster instead of straight to the server.
//
// The profiler. While PROFILING is on, game code adds section timings through prof(); every
// frame is measured, frames that spike near a mark() are logged, and every PERF_PERIOD the
// PERF, PROF and FRAME report lines (every SCENE_PERIOD a SCENE census, once per diagnostics
// session a GPUINFO line) are printed with "[PERF] " (web: handed to the page's poster).
//
// Uploads: at most MAX_UPLOADS_IN_FLIGHT at once, each given up after UPLOAD_TIMEOUT; a line
// that finds every slot taken is dropped, not queued, so a slow or dead log server can never
// pile up requests or cost a frame anything. Failures are never retried. The poster carries
// the POSTs out (HttpLogPoster once the service is in a tree; set_poster replaces it).
//
// What it does not do: decide when diagnostics are on (Settings calls set_enabled), time the
// sections (callers read the clock), or send anything while diagnostics are off (SPIKE lines
// and the report lines included; they are still printed).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/rng.h"
#include "src/core/log_poster.h"

namespace vx {

class CanvasLayer;
class Label;
class Os;
class PageBridge;
class PerfCounters;

// What the native probe learns of the optional NativeMath extension: whether it is loaded,
// and the results of its ping() and vadd(2.0, 3.0) as text.
struct NativeProbe {
  bool present = false;
  std::string ping;
  std::string vadd;
};

// Cost probes of the debug panel: each, while true, skips one class of per-frame work so a
// developer can see what it costs. Class-wide (Diag::off), read by the hot paths without a
// service lookup; `Diag::off = {}` turns them all back on.
struct CostProbes {
  bool ships = false;     // ships freeze
  bool ai = false;        // AI pilots do not think
  bool missiles = false;  // missiles and other node projectiles hang still
  bool bolts = false;     // bolts hang still and are not redrawn
  bool hud = false;       // the flight HUD is not drawn (its step still runs)
  bool trails = false;    // trails are not updated
  bool weapons = false;   // weapon banks do not step
};

class Diag : public Node {
 public:
  static constexpr int MAX = 22;  // lines in the ring and on the overlay
  static constexpr const char* BUILD_TAG = "vr5-heartbeat";
  static constexpr const char* CONTENT_TYPE = "text/plain;charset=UTF-8";
  // A log host for deployments that set none (VOXMERION_LOG_HOST names the real one).
  static constexpr const char* DEFAULT_LOG_HOST = "log.voxmerion.invalid";
  static constexpr int MAX_UPLOADS_IN_FLIGHT = 4;
  static constexpr double UPLOAD_TIMEOUT = 5.0;    // seconds
  static constexpr double COUNTER_PERIOD = 0.33;   // seconds between fps counter refreshes
  static constexpr double HEARTBEAT_PERIOD = 2.0;  // seconds between heartbeats

  static constexpr double PERF_PERIOD = 3.0;  // seconds; BENCH_PERF_PERIOD with a bench_tag
  static constexpr double BENCH_PERF_PERIOD = 1.0;
  static constexpr double SCENE_PERIOD = 12.0;  // seconds; BENCH_SCENE_PERIOD with a bench_tag
  static constexpr double BENCH_SCENE_PERIOD = 4.0;
  static constexpr double SCENE_TIMER_START = 6.0;  // so the first census comes after 6 s
  static constexpr double SPIKE_MS = 24.0;          // a spike shortly after a mark
  static constexpr double HARD_SPIKE_MS = 120.0;    // a spike whatever the mark
  static constexpr int MARK_FRAMES = 3;             // a mark is in force at ages 0..3
  static constexpr int MAX_SPIKES = 200;            // SPIKE lines in a whole run
  static constexpr double NO_LOWEST_FPS = 99999.0;

  Diag();
  ~Diag() override;

  void on_attach() override;
  void on_start() override;
  void on_frame(double dt) override;

  // --- the event log ---
  // Stamps, keeps, prints and (while diagnostics are on) uploads one line. Works before the
  // service is in a tree too: the line is kept, printed and uploaded all the same.
  void event(const std::string& msg);
  // The same; in the web build the page posts it synchronously (the game waits for it).
  void event_sync(const std::string& msg);
  // The diagnostics switch. Always sets PROFILING to on; a change opens (or ends) an upload
  // session: switching on draws a new session id, logs the session start line, re-arms the
  // GPUINFO line and probes the native extension again at the end of the frame.
  void set_enabled(bool on);

  // The ring, oldest first, each line stamped.
  const std::deque<std::string>& lines() const { return ring_; }
  // "%7.2f" of seconds, two blanks, the message.
  static std::string stamp(double seconds, std::string_view msg);
  bool is_uploading() const { return uploading_; }
  // "n" and five lower-case hex digits; empty before the first switching-on.
  const std::string& session_id() const { return session_id_; }
  bool is_web() const { return web_; }

  // Where direct uploads go: https://<host>/log. Tests point it at a server of their own.
  std::string LOG_URL;
  // The poster of direct uploads; null uploads nothing. Entering a tree without one gives the
  // service the game's own (HttpLogPoster, over HttpClient). A new poster drops the posts of
  // the old one, and their slots with them.
  void set_poster(std::unique_ptr<LogPoster> poster);
  int uploads_in_flight() const { return uploads_in_flight_; }
  int64_t uploads_dropped() const { return uploads_dropped_; }

  // How the native probe finds NativeMath (the registered extension by default); empty reads
  // as not loaded.
  std::function<NativeProbe()> native_probe;

  // The overlay (layer 200) with the event log and the performance label, and the counter
  // (layer 201). Null before the service has started.
  CanvasLayer* overlay_layer() const;
  Label* log_label() const;
  Label* perf_label() const;
  CanvasLayer* counter_layer() const;
  Label* counter_label() const;

  // The script that installs the page's logging hooks (web build; runs once per page).
  static const char* page_hooks_script();

  // --- the profiler ---
  // Profiling on: set by set_enabled, the benchmark run and the swarm stress scene.
  static inline bool PROFILING = false;
  // The benchmark preset being timed ("" none): shortens the periods and prefixes the lines.
  std::string bench_tag;

  // Adds ms to the section tag's sum for this period; nothing while PROFILING is off.
  void prof(std::string_view tag, double ms);
  // What the section tag has added so far in this period (0 when nothing): benchmarks and
  // tests read single sections without waiting for the report.
  double section_ms(std::string_view tag) const {
    for (const auto& [name, sum] : sections_)
      if (name == tag) return sum;
    return 0.0;
  }
  // Names the moment that may cause the next frame spike (profiling on or not).
  void mark(std::string_view tag);
  int spike_count() const { return spike_count_; }

  // Number formats of the report lines: counts as 12, 3.4k, 5.6M; bytes as 512, 3k, 12M.
  static std::string count_text(int64_t value);
  static std::string bytes_text(int64_t bytes);
  // "%.0f", rounding halves away from zero.
  static std::string whole_text(double value);

  // The operating system's name as the log lines give it ("Linux", "Web", "Android", "iOS").
  static std::string os_name(const Os* os);

  // The cost probes (CostProbes above), read as Diag::off.bolts and so on.
  static inline CostProbes off;

 private:
  // The logging half (diag.cpp).
  void log_line(const std::string& msg, bool sync);
  void upload(const std::string& text);
  void build_overlay();
  void refresh_log_label();
  void set_overlay_visible(bool on);
  void run_native_probe();
  void send_heartbeat();
  PageBridge* page() const;
  std::string scene_file_name() const;

  // The profiling half (diag_profile.cpp).
  void profile_frame(double dt);
  // The physics figures of the last step into perf (every profiled frame).
  void read_physics_figures(PerfCounters& perf) const;
  void write_perf_report();
  void write_scene_census();
  void write_gpu_line();
  void perf_out(const std::string& line);
  std::string report_prefix(bool with_ablation) const;
  std::string scene_name() const;

  std::deque<std::string> ring_;
  bool uploading_ = false;
  bool web_ = false;
  std::string session_id_;
  Rng session_rng_;
  std::unique_ptr<LogPoster> poster_;
  uint64_t poster_serial_ = 0;  // bumped by set_poster
  int uploads_in_flight_ = 0;
  int64_t uploads_dropped_ = 0;
  double counter_t_ = 0.0;
  double heartbeat_t_ = 0.0;

  Weak<CanvasLayer> overlay_;
  Weak<Label> log_label_;
  Weak<Label> perf_label_;
  Weak<CanvasLayer> counter_layer_;
  Weak<Label> counter_label_;

  // Section sums of this period, in order of first use.
  std::vector<std::pair<std::string, double>> sections_;
  std::string mark_tag_;
  int mark_age_ = 0;
  int spike_count_ = 0;
  int64_t period_frames_ = 0;
  double period_sum_ms_ = 0.0;
  double period_worst_ms_ = 0.0;
  double period_lowest_fps_ = NO_LOWEST_FPS;
  int64_t period_steps_ = 0;
  int64_t prev_stamp_us_ = -1;  // none yet
  uint64_t prev_steps_ = 0;     // 0: none yet
  double perf_t_ = 0.0;
  double scene_t_ = SCENE_TIMER_START;
  bool gpu_line_sent_ = false;
};

}  // namespace vx
