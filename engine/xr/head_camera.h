#pragma once
// HeadCamera: a camera that follows the headset. Every frame it takes the head pose as its
// local transform (relative to the TrackingOrigin it sits under); while its runtime presents,
// it offers the runtime as the headset the renderer draws both eyes into (with the
// renderer's headset output on). Without a live runtime it is a plain camera and stays put.
#include "engine/render/camera.h"

namespace vx {

class HeadCamera : public Camera {
 public:
  explicit HeadCamera(std::string name = "HeadCamera");
  void on_frame(double dt) override;
  Headset* headset() const override;
};

}  // namespace vx
