// voxmerion: the game's entry point. Parses the engine options, makes the tree and its
// services, opens the first scene (--scene, else the intro cinematic) and runs the frame loop.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine/app/app_host.h"
#include "engine/core/main_loop.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "src/core/engine_services.h"
#include "src/core/game_services.h"
#include "src/core/native_ext.h"
#include "src/core/renderer_frame_source.h"
#include "src/core/screenshot.h"
#include "src/dev/dev_tools.h"

int main(int argc, char** argv) {
  vx::Os os(argc, argv);
  vx::ParsedOptions parsed = vx::parse_engine_options(os.engine_args());
  std::string program = argc > 0 ? argv[0] : "voxmerion";
  if (!parsed.ok) {
    std::fprintf(stderr, "voxmerion: %s\n%s", parsed.error.c_str(),
                 vx::engine_usage(program).c_str());
    return 2;
  }
  const vx::EngineOptions& opt = parsed.options;
  if (opt.help) {
    std::printf("%s", vx::engine_usage(program).c_str());
    return 0;
  }
  if (!opt.warning.empty()) std::fprintf(stderr, "voxmerion: %s\n", opt.warning.c_str());
  os.set_headless(opt.headless);
  if (!opt.data_path.empty()) {
    // A mistyped folder would start a game that finds none of its data: say so and stop.
    std::error_code ec;
    if (!std::filesystem::is_directory(opt.data_path, ec)) {
      std::fprintf(stderr, "voxmerion: --path '%s' is not a folder\n", opt.data_path.c_str());
      return 2;
    }
    os.set_data_root(opt.data_path);
  }
  if (!opt.rendering_method.empty()) os.set_running_method(opt.rendering_method);

  vx::load_native_extension(os, opt.no_native);

  vx::SceneTree tree;
  tree.set_os(&os);
  // One seed for the whole run: the game's sequence and every other stream (effects, pilots)
  // derive from it. Without --seed one is drawn here, once, and logged so the run can be
  // repeated.
  uint64_t seed = opt.seed;
  if (!opt.has_seed) {
    std::random_device device;
    // 63 bits: what --seed takes back.
    seed = ((uint64_t(device()) << 32) ^ device()) & 0x7fffffffffffffffull;
    std::fprintf(stderr, "voxmerion: seed %llu (--seed %llu repeats this run)\n",
                 (unsigned long long)seed, (unsigned long long)seed);
  }
  tree.rng().seed_with(seed);

  vx::provide_engine_services(tree, opt);
  // The renderer comes up before the game's services, so Boot sees the method that runs and
  // Settings can put the window in its mode.
  vx::AppHost host(tree, os);
  host.start({.headless = opt.headless || !os.has_display(), .method = opt.rendering_method});
  if (!opt.tool.empty()) {
    // A developer tool is the whole program: the engine's services, none of the game's, no
    // scene. It ends the run itself.
    vx::register_dev_tools();
    std::string error;
    if (!vx::DevTools::instance().start(tree, opt.tool, &error)) {
      std::fprintf(stderr, "voxmerion: %s\n", error.c_str());
      return 1;
    }
    vx::LoopOptions loop;
    loop.fixed_fps = opt.fixed_fps;
    loop.quit_after = opt.quit_after;
    return vx::run_main_loop(tree, loop, host.hooks());
  }
  // The game's frames are capped at 60 per second; a scene may lift the cap while it runs.
  tree.set_max_fps(60.0);
  std::string error;
  if (int code = vx::start_game(tree, opt.scene, &error)) {
    std::fprintf(stderr, "voxmerion: %s\n", error.c_str());
    return code;
  }
  if (auto* shot = tree.svc<vx::Screenshot>())
    shot->set_frame_source(std::make_unique<vx::RendererFrameSource>(*host.renderer()));

  vx::LoopOptions loop;
  loop.fixed_fps = opt.fixed_fps;
  loop.quit_after = opt.quit_after;
  int code = vx::run_main_loop(tree, loop, host.hooks());
  std::printf("voxmerion: %llu frames, %llu physics steps\n",
              (unsigned long long)tree.frames(), (unsigned long long)tree.physics_steps());
  return code;
}
