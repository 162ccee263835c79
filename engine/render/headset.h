#pragma once
// Headset: what the renderer needs of a head-mounted display to draw the main view into it.
// engine/render knows nothing of XR runtimes; a runtime (engine/xr) implements this, and a
// camera that follows a head hands it out (Camera::headset()).
//
// A stereo frame, when the renderer's headset output is on and the current camera offers a
// presenting headset:
//   begin_eyes(eyes)   the headset's frame starts; it fills both eyes (false: no picture is
//                      wanted this frame, and the renderer draws the window flat);
//   the renderer walks the tree once and draws each eye into its target;
//   end_eyes(renderer) hands the finished targets to the display.
// Main thread only.
#include <memory>

#include "engine/math/math.h"

namespace vx {

class Renderer;
class Texture;

struct HeadsetEye {
  // The eye in the frame of the head camera (metres, rotation only).
  Transform pose;
  // The eye's view volume as angles from its forward axis, in radians: left and down are
  // negative for a view that straddles the axis, as headsets report them.
  float angle_left = -0.785398f;
  float angle_right = 0.785398f;
  float angle_up = 0.785398f;
  float angle_down = -0.785398f;
  // What the eye is drawn into: a Texture::render_target of the eye's size.
  std::shared_ptr<Texture> target;
};

class Headset {
 public:
  virtual ~Headset() = default;
  // Whether the display takes pictures now; false sends the renderer back to flat at once.
  virtual bool is_presenting() const = 0;
  virtual bool begin_eyes(HeadsetEye eyes[2]) = 0;
  virtual void end_eyes(Renderer& renderer) = 0;
};

}  // namespace vx
