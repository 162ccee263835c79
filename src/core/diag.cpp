// Diag, the logging half: the ring, the print, the uploads, the overlay, the counter, the
// heartbeat and the native probe. The profiler is in diag_profile.cpp.
#include "src/core/diag.h"
#include "src/core/native_ext.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"
#include "engine/ui/controls.h"
#include "src/core/dbg.h"
#include "src/core/host_setting.h"
#include "src/core/http_log_poster.h"
#include "src/core/xr_mode.h"

namespace vx {

namespace {

std::string log_url_from_environment() {
  return "https://" + host_from_environment("VOXMERION_LOG_HOST", Diag::DEFAULT_LOG_HOST) + "/log";
}

std::string last_path_component(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t session_seed() {
  // Not the tree's random source: session ids must differ between runs of the same seed, and
  // switching diagnostics on must not shift the game's own random sequence.
  std::random_device device;
  return (uint64_t(device()) << 32) ^ device() ^ Os::ticks_usec();
}

Label* make_outlined_label(Node* parent, const char* name, int size, Color color, int outline) {
  auto* label = parent->make_child<Label>("", name);
  label->set_font_size(size);
  label->set_color(color);
  label->set_outline(outline, Color(0.0f, 0.0f, 0.0f, 0.9f));
  label->set_pointer_mode(PointerMode::IGNORE);
  return label;
}

}  // namespace

Diag::Diag() : Node("Diag"), LOG_URL(log_url_from_environment()), session_rng_(session_seed()) {
  set_physics_enabled(false);
  native_probe = probe_native_math;
}

Diag::~Diag() = default;

std::string Diag::os_name(const Os* os) {
  if (os) {
    if (os->has_feature("web")) return "Web";
    if (os->has_feature("android")) return "Android";
    if (os->has_feature("ios")) return "iOS";
  }
  return PerfCounters::os_name();
}

std::string Diag::stamp(double seconds, std::string_view msg) {
  char head[32];
  std::snprintf(head, sizeof head, "%7.2f  ", seconds);
  std::string line(head);
  line.append(msg);
  return line;
}

PageBridge* Diag::page() const {
  auto* platform = svc<Platform>();
  return platform ? &platform->page() : nullptr;
}

void Diag::on_attach() {
  web_ = tree()->os() && tree()->os()->has_feature("web");
  // Direct uploads go over HTTP unless someone (a test) gave a poster of their own. Only now:
  // a request made outside a tree would never hear back.
  if (!poster_) poster_ = std::make_unique<HttpLogPoster>(this);
  if (web_)
    if (PageBridge* p = page()) p->evaluate(page_hooks_script());
}

void Diag::on_start() {
  tree()->call_later(this, [this] { run_native_probe(); });
  build_overlay();
  if (Dbg* dbg = svc<Dbg>()) {
    dbg->toggled.connect(this, [this](bool on) { set_overlay_visible(on); });
    set_overlay_visible(dbg->enabled);
  } else {
    set_overlay_visible(false);
  }
}

void Diag::build_overlay() {
  auto* overlay = make_child<CanvasLayer>("DiagOverlay", 200);
  overlay_ = overlay;
  Label* log = make_outlined_label(overlay, "EventLog", 13, Color(0.55f, 1.0f, 0.7f, 1.0f), 4);
  log->place(Vec2(10, 96), Vec2(0));
  log_label_ = log;
  // Bottom-left, its box from 64 px to 8 px above the bottom edge, growing upward as the
  // two lines need.
  Label* perf = make_outlined_label(overlay, "PerfLabel", 11, Color(1.0f, 0.85f, 0.4f, 1.0f), 4);
  perf->set_anchors(0, 1, 0, 1);
  perf->set_offsets(10, -64, 10, -8);
  perf->set_grow(Grow::END, Grow::BEGIN);
  perf->set_align(HAlign::LEFT, VAlign::BOTTOM);
  perf_label_ = perf;

  auto* counter = make_child<CanvasLayer>("FpsCounter", 201);
  counter_layer_ = counter;
  Label* fps = make_outlined_label(counter, "Fps", 12, Color(0.6f, 0.85f, 0.7f, 0.8f), 3);
  fps->place(Vec2(6, 4), Vec2(0));
  counter_label_ = fps;
  refresh_log_label();
}

CanvasLayer* Diag::overlay_layer() const { return overlay_.get(); }
Label* Diag::log_label() const { return log_label_.get(); }
Label* Diag::perf_label() const { return perf_label_.get(); }
CanvasLayer* Diag::counter_layer() const { return counter_layer_.get(); }
Label* Diag::counter_label() const { return counter_label_.get(); }

void Diag::set_overlay_visible(bool on) {
  if (CanvasLayer* layer = overlay_.get()) layer->set_visible(on);
}

void Diag::refresh_log_label() {
  Label* label = log_label_.get();
  if (!label) return;
  std::string text;
  for (const std::string& line : ring_) {
    if (!text.empty()) text.push_back('\n');
    text += line;
  }
  label->set_text(std::move(text));
}

void Diag::event(const std::string& msg) { log_line(msg, false); }
void Diag::event_sync(const std::string& msg) { log_line(msg, true); }

void Diag::log_line(const std::string& msg, bool sync) {
  const double t = tree() ? tree()->seconds_since_start() : 0.0;
  std::string line = stamp(t, msg);
  ring_.push_back(line);
  while (ring_.size() > size_t(MAX)) ring_.pop_front();
  std::printf("[DIAG] %s\n", msg.c_str());
  std::fflush(stdout);
  if (uploading_) {
    if (web_) {
      // The page's poster takes the line as a JSON string argument, never as code.
      const char* fn = sync ? "__vxlog" : "__vxlogA";
      PageBridge* p = page();
      if (p && p->has_function(fn)) p->call(fn, Dict::array({line}));
    } else {
      upload(line);
    }
  }
  refresh_log_label();
}

void Diag::set_poster(std::unique_ptr<LogPoster> poster) {
  // The old poster drops its running posts without a word, so their slots come back now; the
  // serial keeps a late word from one of them from freeing a slot that is no longer its own.
  poster_ = std::move(poster);
  ++poster_serial_;
  uploads_in_flight_ = 0;
}

void Diag::upload(const std::string& text) {
  if (!poster_) return;
  if (uploads_in_flight_ >= MAX_UPLOADS_IN_FLIGHT) {
    ++uploads_dropped_;
    return;
  }
  LogPost post{LOG_URL, session_id_ + "|" + text, CONTENT_TYPE, UPLOAD_TIMEOUT};
  ++uploads_in_flight_;
  Weak<Diag> self(this);
  bool started = poster_->post(post, [self, serial = poster_serial_] {
    if (Diag* d = self.get(); d && d->poster_serial_ == serial) --d->uploads_in_flight_;
  });
  if (!started) --uploads_in_flight_;
}

void Diag::set_enabled(bool on) {
  PROFILING = on;
  if (on == uploading_) return;
  uploading_ = on;
  PageBridge* p = web_ ? page() : nullptr;
  if (p) p->set_global("__vx_on", on);
  if (!on) return;

  char sid[8];
  std::snprintf(sid, sizeof sid, "n%05x", unsigned(session_rng_.range_int(0, 0xFFFFF)));
  session_id_ = sid;
  if (p && p->has_function("__vx_setsid")) p->call("__vx_setsid", Dict::array({session_id_}));

  Os* os = tree() ? tree()->os() : nullptr;
  std::string method = os && !os->running_method().empty() ? os->running_method() : "?";
  char head[160];
  std::snprintf(head, sizeof head, "--- session %s start (diag on, %s, %s, build=%s) ---",
                session_id_.c_str(), os_name(os).c_str(), method.c_str(), BUILD_TAG);
  event(head);
  gpu_line_sent_ = false;
  if (tree())
    tree()->call_later(this, [this] { run_native_probe(); });
  else
    run_native_probe();
}

void Diag::run_native_probe() {
  NativeProbe found = native_probe ? native_probe() : NativeProbe{};
  if (found.present)
    event_sync("NATIVE_OK ping=" + found.ping + " vadd=" + found.vadd);
  else
    event_sync("NATIVE_MISSING (extension not loaded)");
}

std::string Diag::scene_file_name() const {
  if (!tree() || !tree()->current_scene()) return "?";
  return last_path_component(tree()->current_scene_path());
}

void Diag::send_heartbeat() {
  auto* perf = svc<PerfCounters>();
  auto* xr = svc<XRMode>();
  char line[256];
  std::snprintf(line, sizeof line, "ALIVE %.1f scene=%s fps=%d xr=%s",
                tree()->seconds_since_start(), scene_file_name().c_str(),
                perf ? int(perf->fps()) : 0, xr && xr->active ? "true" : "false");
  // Always straight to the log server, also from the web build: it tells whether the game is
  // still alive when the page itself has stopped posting.
  upload(line);
}

void Diag::on_frame(double dt) {
  counter_t_ += dt;
  if (counter_t_ >= COUNTER_PERIOD) {
    counter_t_ = 0.0;
    if (Label* label = counter_label_.get()) {
      auto* perf = svc<PerfCounters>();
      char text[32];
      std::snprintf(text, sizeof text, "%d fps", perf ? int(perf->fps()) : 0);
      label->set_text(text);
    }
  }
  if (uploading_) {
    heartbeat_t_ += dt;
    if (heartbeat_t_ >= HEARTBEAT_PERIOD) {
      heartbeat_t_ = 0.0;
      send_heartbeat();
    }
  }
  if (PROFILING) profile_frame(dt);
}

}  // namespace vx
