/*
 * Counts frames up to a target, then has one drawn frame saved as a PNG and ends the run with the
 * save's code. The start-up step settles the arguments, the frame step counts, and the capture
 * itself runs later from a callback, because the target frame is still being built when it is
 * reached.
 */
#include "src/core/screenshot.h"

#include <charconv>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/os/os.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"

namespace vx {

namespace {

// The whole text must be one number above zero: "12a", "0" and "" all fail. out may have been
// written even then, so it counts only on true.
bool parse_positive(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out > 0;
}

}  // namespace

Screenshot::Screenshot() : Node("Screenshot") { set_physics_enabled(false); }

int Screenshot::parse_frames(std::string_view text) {
  int value = 0;
  const char* first = text.data();
  // from_chars takes no plus sign, so one is skipped here. "+30" and "30abc" both give 30; a
  // number too large for int gives 0.
  if (!text.empty() && text[0] == '+') ++first;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

std::optional<IVec2> Screenshot::parse_window_size(std::string_view text) {
  size_t x = text.find('x');
  if (x == std::string_view::npos || text.find('x', x + 1) != std::string_view::npos) return {};
  int w = 0, h = 0;
  if (!parse_positive(text.substr(0, x), w) || !parse_positive(text.substr(x + 1), h)) return {};
  return IVec2(w, h);
}

std::string Screenshot::capture_folder() const {
  Os* os = tree() ? tree()->os() : nullptr;
  return os && !os->user_dir().empty() ? join_path(os->user_dir(), "captures") : "captures";
}

void Screenshot::on_start() {
  Os* os = tree()->os();
  active_ = os && os->has_user_arg("shot");
  if (!active_) {
    set_frame_enabled(false);
    return;
  }
  if (auto v = os->user_arg_value("frames")) frame_target_ = parse_frames(*v);
  if (auto v = os->user_arg_value("out"); v && !v->empty())
    out_path_ = *v;
  else
    out_path_ = join_path(capture_folder(), "shot.png");
  if (auto v = os->user_arg_value("win")) window_size_ = parse_window_size(*v);
  // Every motion as it came, so a scripted capture replays the same way each time.
  if (auto* input = svc<InputState>()) input->set_merge_motion(false);
}

void Screenshot::set_frame_source(std::unique_ptr<FrameSource> source) {
  source_ = std::move(source);
}

void Screenshot::on_frame(double) {
  if (!active_ || done_) return;
  ++frame_count_;
  // Tested before the target, so frames=5 still sizes the window, while a smaller target sets
  // done_ first and the size is never applied.
  if (frame_count_ == WINDOW_FRAME && window_size_) {
    if (auto* platform = svc<Platform>()) {
      platform->window().set_fullscreen(false);
      platform->window().set_size(*window_size_);
    }
  }
  if (frame_count_ < frame_target_) return;
  // Set at once, not in capture, so a frame that passes before the callback runs cannot ask for a
  // second one.
  done_ = true;
  // The callback may outlive this node, so it holds a weak handle and does nothing once the node
  // is gone.
  Weak<Screenshot> self(this);
  auto take = [self] {
    if (Screenshot* s = self.get()) s->capture();
  };
  if (source_)
    source_->after_draw(take);
  else
    tree()->call_later(this, take);  // nothing will be drawn: fail at the end of this frame
}

void Screenshot::capture() {
  Image image;
  if (source_) source_->read_frame(image);
  make_dirs(capture_folder());
  const int code = save_png(image, out_path_);
  auto* perf = svc<PerfCounters>();
  std::printf("DevShot: saved %s err=%d FPS=%g\n", out_path_.c_str(), code,
              perf ? perf->fps() : 0.0);
  std::fflush(stdout);
  tree()->quit(code);
}

}  // namespace vx
