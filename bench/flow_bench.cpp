// The screens of the single-player game on the offscreen GL back end at 1280 x 720, with every
// game service the executable makes (headless services, no sound device) on the whole-game
// data root of the flow tests (two quick fixture missions as the campaign's first nodes).
//
// BM_ScreenFrame/<screen>  one frame of that screen: the tree's step and the GL draw, waited
//                          for; timing starts after two seconds on the screen
// BM_LaunchToMission       the wall time from the briefing's Launch to the first drawn frame of
//                          the mission scene (the loading screen's warm-up, the mission's
//                          set-up), over the fixture mission flow_win; "frames" counts the
//                          frames it took
// Frames are fixed 1/60 s steps of a manual clock, so the game does the same work however long
// a frame takes. VOXMERION_DATA names the source tree (else the packed root found beside the
// program).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/gl_renderer.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/flow/briefing.h"
#include "src/flow/debrief.h"
#include "src/flow/intro_cinematic.h"
#include "src/flow/loadout.h"
#include "src/flow/main_menu.h"
#include "src/flow/tech_room.h"
#include "src/flow/unlocks.h"
#include "src/mission/mission_runner.h"
#include "tests/src/flow/flow_root.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
constexpr double FRAME = 1.0 / 60.0;

// The game started on the menu over a fresh scratch root and user folder, drawing offscreen.
struct Game {
  Game() {
    const char* env = std::getenv("VOXMERION_DATA");
    const std::string src = env && *env ? env : find_data_root("");
    base = (fs::temp_directory_path() / ("flow_bench_" + std::to_string(getpid()))).string();
    make_flow_root(src, base + "/root");
    fs::create_directories(base + "/user");
    os.set_data_root(base + "/root");
    os.set_user_dir(base + "/user");
    os.set_headless(true);
    tree.set_os(&os);
    clock.set(1.0);
    tree.set_clock(&clock);
    Loc::_reset();
    tree.make_active();
    EngineOptions engine;
    engine.headless = true;
    provide_engine_services(tree, engine);
    std::string error;
    if (start_game(tree, MAIN_SCENE, &error) != 0)
      std::fprintf(stderr, "flow_bench: the game did not start: %s\n", error.c_str());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RendererOptions ro;
    ro.window = WindowMode::OFFSCREEN;
    ro.width = 1280;
    ro.height = 720;
    gl = GlRenderer::create(ro, &why);
    tree.set_view_size(1280, 720);
    frames(1);
  }
  ~Game() {
    gl.reset();
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  void frame() {
    clock.advance(FRAME);
    tree.advance(FRAME);
    if (gl) {
      gl->draw(tree);
      gl->wait_idle();
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  GameState* gs() { return tree.svc<GameState>(); }
  void open(const std::string& path) {
    tree.go_to_scene(path);
    frames(2);
  }

  std::string base, why;
  Os os;
  ManualClock clock;
  SceneTree tree;
  std::unique_ptr<GlRenderer> gl;
};

const Dict WON = Dict{{"result", "success"},
                      {"mission", "flow_win"},
                      {"stats", Dict{{"kills", 4}, {"shots_fired", 120}, {"shots_hit", 45}}},
                      {"rewards", Dict::array({"Heavy Blaster"})},
                      {"reward_ids", Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}}})}};

struct Screen {
  const char* name;
  const char* path;
  std::function<void(Game&)> before = {};  // what the screen shows, set before it opens
  std::function<void(Game&)> after = {};   // what opens on it once it is up
};

void screen_frame(benchmark::State& state, const Screen& s) {
  Game game;
  if (!game.gl) {
    state.SkipWithError(("no GL: " + game.why).c_str());
    return;
  }
  if (s.before) s.before(game);
  game.open(s.path);
  game.frames(60);
  if (s.after) s.after(game);
  game.frames(60);
  if (game.tree.current_scene_path() != s.path) {
    state.SkipWithError(("left for " + game.tree.current_scene_path()).c_str());
    return;
  }
  for (auto _ : state) game.frame();
  state.counters["draw_calls"] = double(game.gl->stats().draw_calls);
}

const Screen SCREENS[] = {
    {"intro_cinematic", IntroCinematic::PATH, {}},
    {"main_menu", MAIN_SCENE, {}},
    {"main_menu_settings", MAIN_SCENE, {},
     [](Game& g) {
       if (auto* menu = dynamic_cast<MainMenu*>(g.tree.current_scene())) menu->on_settings();
     }},
    {"briefing", Briefing::PATH, [](Game& g) { g.gs()->current_node = "flow_win"; }},
    {"loadout", LoadoutScreen::PATH, {}},
    {"debrief", Debrief::PATH, [](Game& g) { g.gs()->last_summary = WON; }},
    {"unlocks", Unlocks::PATH, [](Game& g) { g.gs()->last_summary = WON; }},
    {"tech_room", TechRoom::PATH, {}},
};

void BM_ScreenFrame(benchmark::State& state) {
  const Screen& s = SCREENS[state.range(0)];
  state.SetLabel(s.name);
  screen_frame(state, s);
}
BENCHMARK(BM_ScreenFrame)->DenseRange(0, int(std::size(SCREENS)) - 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LaunchToMission(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto game = std::make_unique<Game>();
    if (!game->gl) {
      state.SkipWithError(("no GL: " + game->why).c_str());
      return;
    }
    game->gs()->current_node = "flow_win";
    game->open(Briefing::PATH);
    game->frames(60);
    auto* briefing = dynamic_cast<Briefing*>(game->tree.current_scene());
    if (!briefing) {
      state.SkipWithError("no briefing");
      return;
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    briefing->launch_button()->pressed.emit();
    int n = 0;
    while (game->tree.current_scene_path() != MissionRunner::PATH && n < 60 * 60) {
      game->frame();
      ++n;
    }
    game->frame();  // the mission's first drawn frame
    ++n;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    state.counters["launch_to_mission_ms"] = ms;
    state.counters["frames"] = n;
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LaunchToMission)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
