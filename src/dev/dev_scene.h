#pragma once
// DevScene: the root every developer scene derives from. A scene runs one straight sequence:
// it builds its set-up and subject, then queues waits, captures and its closing line, and the
// queue runs frame by frame inside the game's main loop (ships fly, effects age and AI pilots
// think between the steps, exactly as in a mission). It handles no input.
//
// The queue, in order of the calls that fill it:
//   wait_frames(n)     n whole frames after the one the step starts in
//   wait_physics(n)    n physics steps
//   wait_clock(mark)   frames, each adding its duration to the series clock, until the clock
//                      reaches mark (at once when it already has)
//   wait_drawn()       until the renderer has drawn a frame (Renderer::frame_drawn)
//   force_draw()       an immediate draw of the tree as it stands
//   save(path, ...)    the main view's last image written as PNG (atomically), then one line
//   then(fn)           fn, in the frame the queue reaches it
//   finish(line)       the closing line and the end of the run with exit code 0
// capture() and series() are the shared capture procedure built from these.
//
// The series clock starts at 0 with start_clock() and only moves while a wait_clock step is
// waiting: the frame in which a capture happens is not added, and a frame that carries the
// clock past two marks gives both pictures on consecutive frames, each named after its mark.
//
// Lines go to standard output, flushed. A picture that was not written prints
// "<TAG> WRITE FAILED <path> err=<code>" in place of its tag line, so a run that wrote nothing
// cannot read as one that did; the exit code is not changed by it.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "src/dev/dev_args.h"

namespace vx {

class Renderer;

// The ways the capture step draws before it saves.
enum class CaptureStyle {
  TWICE,          // draw, wait a frame, draw (the rule)
  ONCE,           // draw, wait a frame (effects whose next frame would age them)
  TWICE_SETTLED,  // TWICE, then one more frame
  TWICE_DRAWN,    // TWICE_SETTLED, then until a frame has been drawn
};

// How a time series names its pictures after the mark.
enum class SeriesNaming {
  HUNDREDTHS,  // "_t" + mark x 100 as three digits ("_t006", "_t240", "_t229" for 2.3)
  SECONDS,     // "_t" + whole seconds as two digits ("_t02")
  TENTHS,      // "_t" + tenths as two digits ("_t12")
};

class DevScene : public WorldNode {
 public:
  explicit DevScene(std::string name);

  void on_start() override;
  void on_frame(double dt) override;
  void on_physics_step(double dt) override;

  // The scene's own build and queue; called once, at start.
  virtual void build() {}
  // Called every frame before the queue runs (hold still, turning roots and the like).
  virtual void each_frame(double dt) { (void)dt; }
  // Called in every frame that moved the series clock, after the move and before the queue
  // tests its mark: windows on the clock and events at clock times live here.
  virtual void clock_moved() {}

  // The user arguments (read at start).
  const DevArgs& args() const { return args_; }

  // --- the queue ---
  void wait_frames(int n);
  void wait_physics(int n);
  void wait_clock(double mark);
  void wait_drawn();
  void force_draw();
  void save(std::string path, std::string tag, std::string line);
  void then(std::function<void()> fn);
  void finish(std::string closing_line);
  void start_clock() { then([this] { clock_ = 0.0; }); }
  // A picture now, ahead of everything queued (from clock_moved): a draw, one frame, the
  // picture and its tag line; the clock wait it interrupts goes on afterwards, and the
  // picture's frames are not added to the clock.
  void capture_now(std::string path, std::string tag, std::string line);

  // The capture step: settle frames, the draws of the style, the picture, the tag line.
  void capture(int settle_frames, std::string path, std::string tag, std::string line,
               CaptureStyle style = CaptureStyle::TWICE);
  // The time series: for each mark, wait for the clock, draw, wait a frame (and draw again
  // when redraw), save prefix + series_suffix + ".png" and print tag + " WROTE " + path.
  void series(std::string prefix, const std::vector<double>& marks, std::string tag,
              SeriesNaming naming = SeriesNaming::HUNDREDTHS, bool redraw = false);

  // "_t006" and the like (see SeriesNaming); the name comes from the mark, not the clock.
  static std::string series_suffix(double mark, SeriesNaming naming);

  // The window's size in pixels, set now (a scene calls it while it builds, before its first
  // wait) and handed to the renderer's view.
  void set_window_size(IVec2 size);

  double clock() const { return clock_; }
  bool is_finished() const { return finished_; }
  // Prints one line and flushes it.
  static void say(const std::string& line);

 private:
  enum class Kind { FRAMES, PHYSICS, CLOCK, DRAWN, DRAW, SAVE, CALL, FINISH };
  struct Step {
    Kind kind = Kind::CALL;
    int count = 0;
    double mark = 0.0;
    std::string path, tag, line;
    std::function<void()> fn;
    bool entered = false;
    uint64_t entered_frame = 0;
  };

  Step& push(Kind kind);
  Step& push_front(Kind kind);
  void pump();
  // True when the step at the front is done; starts it first when it has not been.
  bool run_front(Step& s);
  Renderer* renderer() const;

  DevArgs args_;
  std::deque<Step> queue_;
  double clock_ = 0.0;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace vx
