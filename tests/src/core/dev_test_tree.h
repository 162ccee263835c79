#pragma once
// The diagnostics, debug, touch and capture suites' preset of the shared game world: the
// tree on its manual clock with its own Os (arguments and features as each test wants), the engine services these
// services reach (platform with fake page and handheld, performance counters, input, the GUI
// stage) and the game services in their start-up order, created when the test calls start().
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui_stage.h"
#include "src/combat/bullets.h"
#include "src/core/ablate.h"
#include "src/core/dbg.h"
#include "src/core/diag.h"
#include "src/core/log_poster.h"
#include "src/core/registry.h"
#include "src/core/screenshot.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"

namespace vx {

struct DevTree : GameWorld {
  explicit DevTree(std::vector<std::string> user_args = {},
                   std::vector<std::string> features = {}) {
    Diag::PROFILING = false;
    use_manual_clock(1.0);
    os.set_user_args(std::move(user_args));
    for (const std::string& f : features) os.set_feature(f, true);
    use_os();
    auto* p = add<Platform>();
    auto fake_page = std::make_unique<FakePageBridge>();
    page = fake_page.get();
    p->set_page(std::move(fake_page));
    auto fake_handheld = std::make_unique<FakeHandheld>();
    handheld = fake_handheld.get();
    p->set_handheld(std::move(fake_handheld));
    platform = p;
    perf = add<PerfCounters>();
    input = add<InputState>();
    add<UiStage>();
  }
  ~DevTree() { Diag::PROFILING = false; }

  // The game services these tests need, in the game's start-up order. Diag's uploads go to a
  // FakePoster, or with real_uploads to its own poster over HTTP.
  void start(bool with_dbg = true, bool real_uploads = false) {
    registry = add<Registry>("Registry");
    touch = add<Touch>("Touch");
    if (with_dbg) dbg = add<Dbg>("Dbg");
    diag = add<Diag>("Diag");
    if (!real_uploads) {
      auto fake = std::make_unique<FakePoster>();
      poster = fake.get();
      diag->set_poster(std::move(fake));
    }
    ablate = add<Ablate>("Ablate");
    shot = add<Screenshot>("Screenshot");
    bullets = add<Bullets>("Bullets");
    xr = add<XRMode>("XRMode");
  }
  // One frame of ms milliseconds on the manual clock.
  void frame(double ms) {
    clock.advance(ms / 1000.0);
    tree.advance(ms / 1000.0);
  }
  void frames(int n, double ms) {
    for (int i = 0; i < n; ++i) frame(ms);
  }
  // Opens a scene registered under path (it arrives at the end of the next frame).
  void open_scene(const std::string& path) {
    if (!SceneRegistry::instance().has(path))
      SceneRegistry::instance().add(path, [] { return std::make_unique<Node>("TestScene"); });
    EXPECT_TRUE(tree.go_to_scene(path));
    frame(0.0);
  }

  Platform* platform = nullptr;
  FakePageBridge* page = nullptr;
  FakeHandheld* handheld = nullptr;
  PerfCounters* perf = nullptr;
  InputState* input = nullptr;
  Registry* registry = nullptr;
  Touch* touch = nullptr;
  Dbg* dbg = nullptr;
  Diag* diag = nullptr;
  FakePoster* poster = nullptr;
  Ablate* ablate = nullptr;
  Screenshot* shot = nullptr;
  Bullets* bullets = nullptr;
  XRMode* xr = nullptr;
};

// Lines printed to standard output while fn runs.
inline std::vector<std::string> printed(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vx
