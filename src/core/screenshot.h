#pragma once
// Screenshot: the developer's capture tool (svc<Screenshot>()). Driven only by user arguments:
//   shot               switches it on (without it the tool does nothing at all)
//   frames=N           the frame to capture at (default 120; not a number reads as 0, so the
//                      first frame)
//   out=PATH           the PNG to write (default shot.png in the capture folder)
//   win=WxH            the window size to force at frame 5 (windowed); anything but two whole
//                      numbers leaves the window alone
// When on, pointer motion is delivered unmerged. At the target frame the tool waits for that
// frame to be drawn, reads it back, creates the capture folder, writes the PNG, prints
// "DevShot: saved <path> err=<code> FPS=<fps>" and quits: with status 0 when the file was
// written, else with the save's non-zero code, so a capture script can tell.
//
// The frame comes from a FrameSource (the renderer's, once it is set); without one there is
// nothing to read, and the save fails with its code.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

struct Image;

// What the capture tool needs of the renderer.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Runs fn once, right after the frame being built now has been drawn.
  virtual void after_draw(std::function<void()> fn) = 0;
  // The pixels of the last drawn frame; false when there is none to read.
  virtual bool read_frame(Image& out) = 0;
};

class Screenshot : public Node {
 public:
  static constexpr int DEFAULT_FRAMES = 120;
  static constexpr int WINDOW_FRAME = 5;

  Screenshot();

  void on_start() override;
  void on_frame(double dt) override;

  void set_frame_source(std::unique_ptr<FrameSource> source);

  bool is_active() const { return active_; }
  bool is_done() const { return done_; }
  int frame_target() const { return frame_target_; }
  int frame_count() const { return frame_count_; }
  const std::string& output_path() const { return out_path_; }
  const std::optional<IVec2>& forced_window_size() const { return window_size_; }
  // Where the default file goes, made before every save: "captures" in the user folder.
  std::string capture_folder() const;

  // "frames=" as read: a leading whole number, else 0.
  static int parse_frames(std::string_view text);
  // "win=" as read: two positive whole numbers around one "x", else nothing.
  static std::optional<IVec2> parse_window_size(std::string_view text);

 private:
  void capture();

  bool active_ = false;
  int frame_target_ = DEFAULT_FRAMES;
  int frame_count_ = 0;
  std::string out_path_;
  bool done_ = false;
  std::optional<IVec2> window_size_;
  std::unique_ptr<FrameSource> source_;
};

}  // namespace vx
