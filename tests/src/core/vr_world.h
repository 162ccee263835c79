#pragma once
// The VR suites' world: a ship world on a display with a fake headset up from the start (or
// scripted), a headless renderer in the "Renderer" slot, the diagnostics, and an input
// service that knows the actions the controllers press. XRMode starts (and reads the
// arguments) when start() provides it. Standard output is kept in `out`.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/input_state.h"
#include "engine/render/null_renderer.h"
#include "src/core/diag.h"
#include "src/core/xr_mode.h"
#include "tests/support/fake_xr.h"
#include "tests/support/ship_world.h"

namespace vx {

inline const char* const LIVE_AT_START = "XRMode: OpenXR active — VR enabled";
inline const char* const LIVE_LATER = "XRMode: headset connected — VR on the fly";

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct VrWorld : ShipWorld {
  static constexpr const char* ACTIONS[] = {
      "fire_primary",   "fire_secondary", "throttle_up",     "throttle_down",
      "countermeasure", "cycle_secondary", "target_next_enemy", "target_friendly",
      "afterburner",    "pause"};

  explicit VrWorld(std::vector<std::string> args = {"vr"},
                   FakeXrScript script = {.initialised = true}) {
    os.set_user_args(std::move(args));
    os.set_display_override(true);
    os.set_running_method(METHOD_FORWARD_PLUS);
    use_os();
    fake = provide_fake_xr(tree, script);
    renderer = static_cast<NullRenderer*>(tree.services().provide<Renderer>(
        tree, std::make_unique<NullRenderer>(IVec2(1280, 720)), "Renderer"));
    diag = add<Diag>();
    diag->set_frame_enabled(false);
    input = add<InputState>();
    for (const char* a : ACTIONS) input->actions().add_action(a);
  }
  XRMode* start() {
    testing::internal::CaptureStdout();
    xr = add<XRMode>("XRMode");
    out += testing::internal::GetCapturedStdout();
    return xr;
  }
  // n frames of 1/60 s, their standard output kept.
  void frames(int n) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < n; ++i) tree.advance(1.0 / 60.0);
    out += testing::internal::GetCapturedStdout();
  }
  int diag_count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : diag->lines()) n += l.find(text) != std::string::npos;
    return n;
  }

  FakeXrRuntime* fake = nullptr;
  NullRenderer* renderer = nullptr;
  Diag* diag = nullptr;
  InputState* input = nullptr;
  XRMode* xr = nullptr;
  std::string out;
};

}  // namespace vx
