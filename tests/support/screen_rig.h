#pragma once
// ScreenRig: the screens' fixture. The shared game world (game_world.h) started the way the
// executable starts (start_game): the engine's services headless, then every game service in
// its order and the first scene, on a scratch per-user folder and a fixture data root. The
// player's hands go through InputState::inject (keys, pad buttons, actions, clicks, drags), so
// a test walks the same input road as a player; a focus walk lists every control the four
// menu directions reach; capture() draws the frame at 1280 x 720 through the real GL back end,
// offscreen.
//
// Two things differ from the executable, both for the tests' sake: the clock is the world's
// manual one (frames are fixed 1/60 s steps), and after the start a recording sound sink
// answers svc<SoundSink>() (screens' clicks are counted; the real Audio service stays).
// Scenes a screen opens that this build lacks can be stood in with stand_in(path): a plain
// node registered at that path for the rig's life.
//
// What it does not do: show a window, or run the frame loop of main.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/io/image.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_stage.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"
#include "tests/support/keep_gl_driver.h"

namespace vx {

struct ScreenRigOptions {
  // The first scene: the main menu, where most screens start from; "" opens the scene a plain
  // start opens (START_SCENE).
  std::string scene = MAIN_SCENE;
  // The packed data root: a folder under tests/fixtures ("" for none at all).
  std::string fixture = "screens";
  std::vector<std::string> args;  // user arguments (after "--")
};

struct ScreenRig : GameWorld {
  static constexpr double FRAME = 1.0 / 60.0;

  // Files the test wants in the user folder before the game starts, by name. before_start
  // runs once the engine's services are up and before the game's start: the place to set Os
  // features and put platform fakes in, which the game's services read as they start.
  explicit ScreenRig(ScreenRigOptions o = {},
                     std::vector<std::pair<std::string, std::string>> user_files = {},
                     std::function<void(GameWorld&)> before_start = {}) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = info ? std::string(info->test_suite_name()) + "." + info->name() : "rig";
    for (char& c : tag)
      if (c == '/') c = '_';
    user_dir = (std::filesystem::path(testing::TempDir()) /
                ("screen_rig_" + tag + "_" + std::to_string(getpid())))
                   .string();
    std::filesystem::remove_all(user_dir);
    std::filesystem::create_directories(user_dir);
    for (const auto& [name, text] : user_files) write_user_file(name, text);
    const char* root = std::getenv("VOXMERION_DATA");  // the source tree, set for every test
    std::string src = root ? root : ".";
    os.set_data_root(o.fixture.empty() ? "" : src + "/tests/fixtures/" + o.fixture);
    os.set_user_dir(user_dir);
    os.set_user_args(std::move(o.args));
    os.set_headless(true);
    use_os();
    use_manual_clock();
    Loc::_reset();  // the translation table is read once per run, from this run's data root
    tree.make_active();
    EngineOptions engine;
    engine.headless = true;
    provide_engine_services(tree, engine);
    if (before_start) before_start(*this);
    start_code = vx::start_game(tree, o.scene, &start_error);
    sounds = provide(std::make_unique<RecordingAudio>(), "UiSounds");
    frames(1);  // the first scene enters at the end of the first frame
  }
  ~ScreenRig() {
    for (const std::string& path : stand_ins_) SceneRegistry::instance().remove(path);
    std::error_code ec;
    std::filesystem::remove_all(user_dir, ec);
  }

  void write_user_file(const std::string& name, const std::string& text) {
    FILE* f = std::fopen((user_dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  bool user_file_exists(const std::string& name) const {
    return std::filesystem::exists(user_dir + "/" + name);
  }

  // A plain scene at path for as long as the rig lives (a screen of a later build).
  void stand_in(const std::string& path) {
    if (SceneRegistry::instance().has(path)) return;
    SceneRegistry::instance().add(path, [] { return std::make_unique<Node>("StandIn"); });
    stand_ins_.push_back(path);
  }

  // --- time ---
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      clock.advance(FRAME);
      tree.advance(FRAME);
    }
  }
  const std::string& scene_path() const { return tree.current_scene_path(); }
  template <class T>
  T* scene_as() const {
    return dynamic_cast<T*>(tree.current_scene());
  }

  // --- the player's hands (each is delivered, and the frame after it run) ---
  InputState& input() { return *tree.svc<InputState>(); }
  UiStage& stage() { return *tree.svc<UiStage>(); }
  void key(Key k) {
    input().inject(key_event(k, true));
    input().inject(key_event(k, false));
    frames(1);
  }
  void pad(PadButton b) {
    if (input().connected_pads().empty()) input().connect_pad("Rig Pad");
    int id = input().connected_pads().front();
    input().inject(pad_button_event(id, b, true));
    input().inject(pad_button_event(id, b, false));
    frames(1);
  }
  void action(const std::string& name) {
    input().inject(action_event(name, true));
    input().inject(action_event(name, false));
    frames(1);
  }
  // Left-button click at a screen point: the pointer moves there, presses and lets go.
  void click(Vec2 at) {
    input().inject(mouse_motion_event(at, at - input().pointer_position()));
    input().inject(mouse_button_event(MouseButton::LEFT, true, at));
    input().inject(mouse_button_event(MouseButton::LEFT, false, at));
    frames(1);
  }
  void click(const Widget* w) { click(centre(w)); }
  // A press at from, the pointer dragged to `to` in `steps` moves, and the release there.
  void drag(Vec2 from, Vec2 to, int steps = 6) {
    input().inject(mouse_motion_event(from, from - input().pointer_position()));
    input().inject(mouse_button_event(MouseButton::LEFT, true, from));
    frames(1);
    Vec2 at = from;
    for (int i = 1; i <= steps; ++i) {
      Vec2 next = from + (to - from) * (float(i) / float(steps));
      input().inject(
          mouse_motion_event(next, next - at, mouse_button_mask(int(MouseButton::LEFT))));
      at = next;
      frames(1);
    }
    input().inject(mouse_button_event(MouseButton::LEFT, false, to));
    frames(1);
  }
  static Vec2 centre(const Widget* w) { return w->world_position() + w->size() * 0.5f; }

  // --- focus ---
  Widget* focused() { return stage().focused(); }
  // Every control the menu directions reach from the focused one, in the order first met
  // (the focused one first). Each is visited and each of the four directions pressed from it
  // through `press` (keys by default); the focus is put back where it was at the end.
  std::vector<Widget*> focus_walk(std::function<void(int side)> press = {}) {
    if (!press)
      press = [this](int side) {
        static const Key KEYS[] = {Key::LEFT, Key::UP, Key::RIGHT, Key::DOWN};
        key(KEYS[side]);
      };
    std::vector<Widget*> seen;
    Widget* start = focused();
    if (!start) return seen;
    seen.push_back(start);
    for (size_t i = 0; i < seen.size(); ++i) {
      for (int side = 0; side < 4; ++side) {
        stage().set_focus(seen[i]);
        press(side);
        Widget* now = focused();
        if (now && std::find(seen.begin(), seen.end(), now) == seen.end()) seen.push_back(now);
      }
    }
    stage().set_focus(start);
    return seen;
  }
  std::function<void(int)> pad_presses() {
    return [this](int side) {
      static const PadButton PADS[] = {PadButton::DPAD_LEFT, PadButton::DPAD_UP,
                                       PadButton::DPAD_RIGHT, PadButton::DPAD_DOWN};
      pad(PADS[side]);
    };
  }

  // --- the picture ---
  // The frame at 1280 x 720 through GL, offscreen; an empty image (and *why) when this
  // machine has no GL context.
  Image capture(std::string* why = nullptr) {
    if (!gl_) {
      RendererOptions ro;
      ro.window = WindowMode::OFFSCREEN;
      ro.width = 1280;
      ro.height = 720;
      std::string reason;
      gl_ = GlRenderer::create(ro, &reason);
      if (!gl_) {
        if (why) *why = reason;
        return {};
      }
    }
    tree.set_view_size(1280, 720);
    return gl_->screenshot(tree);
  }

  GameState* gs() const { return tree.svc<GameState>(); }

  std::string user_dir;
  int start_code = -1;
  std::string start_error;
  RecordingAudio* sounds = nullptr;

 private:
  std::vector<std::string> stand_ins_;
  std::unique_ptr<GlRenderer> gl_;
};

}  // namespace vx
