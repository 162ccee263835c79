/*
 * Runs a developer scene as a queue of steps. on_start reads the arguments, lets build() fill the
 * queue and pumps it; after that every frame and physics step pumps it again. A pump runs steps
 * from the front until one has to wait, so several instant steps can pass in one frame. The series
 * clock advances only in on_frame and a physics count only in on_physics_step, while run_front
 * merely tests them. The finish step empties the queue and stops later pumps.
 */
#include "src/dev/dev_scene.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"

namespace vx {

DevScene::DevScene(std::string name) : WorldNode(std::move(name)) {}

void DevScene::say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // Output to a pipe or file is usually buffered in blocks, so without the flush lines could come
  // late or be lost if the run dies.
  std::fflush(stdout);
}

Renderer* DevScene::renderer() const { return svc<Renderer>(); }

void DevScene::on_start() {
  // The arguments come first because build() may read them through args().
  args_ = DevArgs::of(tree());
  build();
  pump();
}

void DevScene::on_frame(double dt) {
  each_frame(dt);
  if (!queue_.empty()) {
    Step& s = queue_.front();
    const uint64_t frame = tree()->frames();
    // Only a frame that began while the clock was already waiting moves it: the frame a
    // capture took, or the one the wait started in, is not counted.
    if (s.kind == Kind::CLOCK && s.entered && s.entered_frame < frame) {
      clock_ += dt;
      // The hook may put steps in front with capture_now, so s may no longer be the front step and
      // is not used after this call.
      clock_moved();
    }
  }
  pump();
}

void DevScene::on_physics_step(double) {
  // The count drops before the pump, and only for a step already entered. A wait that starts
  // inside a physics step therefore does not count that step.
  if (!queue_.empty() && queue_.front().kind == Kind::PHYSICS && queue_.front().entered)
    --queue_.front().count;
  pump();
}

void DevScene::pump() {
  while (!queue_.empty() && !finished_) {
    if (!run_front(queue_.front())) return;
    queue_.pop_front();
  }
}

bool DevScene::run_front(Step& s) {
  SceneTree* t = tree();
  // Physics steps run before the frame step of the same frame: they belong to the frame
  // being built, whose number the frame step will show.
  const uint64_t frame = t->frames() + (t->in_physics_step() ? 1 : 0);
  const bool first = !s.entered;
  if (first) {
    s.entered = true;
    s.entered_frame = frame;
  }
  switch (s.kind) {
    case Kind::FRAMES:
      // A count of 2 entered in frame 10 is done in frame 12. Zero or less passes at once.
      return frame >= s.entered_frame + uint64_t(s.count > 0 ? s.count : 0);
    case Kind::PHYSICS:
      return s.count <= 0;
    case Kind::CLOCK:
      // The clock is not reset between waits, so marks are absolute: after a wait for 1.0, a wait
      // for 2.5 takes about 1.5 s more.
      return clock_ >= s.mark;
    case Kind::DRAWN: {
      Renderer* r = renderer();
      if (!r) return true;  // nothing will ever be drawn
      // The step is tested on each pump but connects only once. Clearing drawn_ here keeps a draw
      // from before the wait from ending it.
      if (first) {
        drawn_ = false;
        r->frame_drawn.connect(this, [this] { drawn_ = true; }, CONNECT_ONE_SHOT);
      }
      return drawn_;
    }
    case Kind::DRAW:
      if (Renderer* r = renderer()) r->draw(*t);
      return true;
    case Kind::SAVE: {
      Image image;
      if (Renderer* r = renderer()) r->read_color(image);
      // A failed write is reported but still counts as a finished step, so the steps behind it run
      // as usual.
      const int code = save_png(image, s.path);
      if (code == 0)
        say(s.line);
      else
        say(s.tag + " WRITE FAILED " + s.path + " err=" + std::to_string(code));
      return true;
    }
    case Kind::CALL:
      // fn may queue more steps at the back while it runs: a deque that grows at its ends does not
      // move s, which holds fn.
      if (s.fn) s.fn();
      return true;
    case Kind::FINISH:
      say(s.line);
      finished_ = true;
      // s lives in the queue and dies here, so its line has to be printed before this.
      queue_.clear();
      t->quit(0);
      return false;  // the queue is gone: nothing to pop
  }
  return true;
}

DevScene::Step& DevScene::push(Kind kind) {
  queue_.emplace_back();
  queue_.back().kind = kind;
  return queue_.back();
}

DevScene::Step& DevScene::push_front(Kind kind) {
  queue_.emplace_front();
  queue_.front().kind = kind;
  return queue_.front();
}

// The interrupted clock wait stays entered and resumes by itself. Called from clock_moved in frame
// 10, this draws in 10 and saves in 11, and the clock moves again from 12.
void DevScene::capture_now(std::string path, std::string tag, std::string line) {
  // Pushed in reverse: the draw ends up first.
  Step& s = push_front(Kind::SAVE);
  s.path = std::move(path);
  s.tag = std::move(tag);
  s.line = std::move(line);
  push_front(Kind::FRAMES).count = 1;
  push_front(Kind::DRAW);
}

void DevScene::wait_frames(int n) { push(Kind::FRAMES).count = n; }
void DevScene::wait_physics(int n) { push(Kind::PHYSICS).count = n; }
void DevScene::wait_clock(double mark) { push(Kind::CLOCK).mark = mark; }
void DevScene::wait_drawn() { push(Kind::DRAWN); }
void DevScene::force_draw() { push(Kind::DRAW); }
void DevScene::then(std::function<void()> fn) { push(Kind::CALL).fn = std::move(fn); }
void DevScene::save(std::string path, std::string tag, std::string line) {
  Step& s = push(Kind::SAVE);
  s.path = std::move(path);
  s.tag = std::move(tag);
  s.line = std::move(line);
}
void DevScene::finish(std::string closing_line) { push(Kind::FINISH).line = std::move(closing_line); }

// If the queue gets here in frame 10 with settle_frames 3, TWICE draws in 13, then draws again and
// saves in 14. TWICE_SETTLED saves in 15.
void DevScene::capture(int settle_frames, std::string path, std::string tag, std::string line,
                       CaptureStyle style) {
  wait_frames(settle_frames);
  force_draw();
  wait_frames(1);
  if (style != CaptureStyle::ONCE) force_draw();
  if (style == CaptureStyle::TWICE_SETTLED || style == CaptureStyle::TWICE_DRAWN) wait_frames(1);
  if (style == CaptureStyle::TWICE_DRAWN) wait_drawn();
  save(std::move(path), std::move(tag), std::move(line));
}

// Marks closer together than the unit share a name: 1.2 and 1.7 both give "_t01" with SECONDS. The
// digit count is a minimum, so 12.5 with HUNDREDTHS gives "_t1250".
std::string DevScene::series_suffix(double mark, SeriesNaming naming) {
  char buf[32];
  // Cut, not rounded, in double precision: 2.3 x 100 is 229.99..., so 2.3 s names "_t229".
  switch (naming) {
    case SeriesNaming::SECONDS:
      std::snprintf(buf, sizeof buf, "_t%02lld", (long long)mark);
      break;
    case SeriesNaming::TENTHS:
      std::snprintf(buf, sizeof buf, "_t%02lld", (long long)(mark * 10.0));
      break;
    case SeriesNaming::HUNDREDTHS:
    default:
      std::snprintf(buf, sizeof buf, "_t%03lld", (long long)(mark * 100.0));
      break;
  }
  return buf;
}

void DevScene::series(std::string prefix, const std::vector<double>& marks, std::string tag,
                      SeriesNaming naming, bool redraw) {
  // The clock is not started here: the caller queues start_clock() first, which also lets several
  // series share one clock.
  for (double mark : marks) {
    const std::string path = prefix + series_suffix(mark, naming) + ".png";
    wait_clock(mark);
    force_draw();
    wait_frames(1);
    if (redraw) force_draw();
    save(path, tag, tag + " WROTE " + path);
  }
}

void DevScene::set_window_size(IVec2 size) {
  if (auto* platform = svc<Platform>()) {
    platform->window().set_fullscreen(false);
    platform->window().set_size(size);
  }
  // The renderer is told directly, so its view gets the size even when there is no Platform
  // service.
  if (Renderer* r = renderer()) r->set_viewport_size(size);
}

}  // namespace vx
