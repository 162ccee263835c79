#pragma once
// OpenXrRuntime: the XR runtime through the OpenXR loader, named "OpenXR".
//
// initialise() makes, in order: the instance, the head-mounted system, a session on the GL
// context current on this thread (GlRenderer's: GLX under X11, EGL where the runtime offers
// it), the local and head spaces, one action set giving the hands' named inputs through the
// standard interaction profiles, and one swapchain per eye. A failed step prints one line
// naming the call and its result, destroys what was made in reverse, and answers false; the
// game then plays flat. Only the first failure of this runtime prints anything, since the
// game tries again every second: "OpenXR: no runtime (<result>); playing flat" when there is
// no runtime at all. The loader's own log is quieted for the process unless the user set
// XR_LOADER_DEBUG.
//
// Once up, update() follows the session's state (it begins when the runtime is ready; a lost
// or exiting session shuts the runtime down, and the renderer goes flat at once) and reads
// the poses and inputs; the headset frame loop runs in begin_eyes / end_eyes, which copy the
// renderer's eye pictures into the swapchains. Main thread only, with the GL context current.
#include <memory>
#include <string>

#include "engine/xr/xr_runtime.h"

namespace vx {

class OpenXrRuntime : public XrRuntime {
 public:
  OpenXrRuntime();
  ~OpenXrRuntime() override;

  bool initialise() override;
  bool is_initialised() const override;
  void shut_down() override;

  bool is_presenting() const override;
  bool begin_eyes(HeadsetEye eyes[2]) override;
  void end_eyes(Renderer& renderer) override;

  // The line the first failure printed ("" while nothing has failed).
  const std::string& first_failure() const;

  struct Impl;

 protected:
  void poll() override;

 private:
  void end_eyes_empty();
  std::unique_ptr<Impl> impl_;
};

// Sets XR_LOADER_DEBUG to "none" unless the user set it; idempotent.
void quiet_openxr_loader();
// "XR_ERROR_RUNTIME_UNAVAILABLE" and the like; "XR_RESULT_<n>" for a value it does not know.
std::string openxr_result_name(int result);

}  // namespace vx
