#pragma once
// The engine's own command-line options (those before "--"); the game's arguments come after
// "--" and stay in Os::user_args().
#include <string>
#include <vector>

namespace vx {

struct EngineOptions {
  bool headless = false;    // no window, no devices: null renderer and null audio
  double fixed_fps = 0.0;   // > 0: every frame advances 1/fixed_fps seconds, as fast as it can
  long long quit_after = -1;  // >= 0: quit after this many frames
  std::string scene;        // scene path to open instead of the main scene
  bool has_seed = false;
  unsigned long long seed = 0;
  bool help = false;
};

struct ParsedOptions {
  EngineOptions options;
  bool ok = true;
  std::string error;  // what was wrong, for a one-line message
};

ParsedOptions parse_engine_options(const std::vector<std::string>& args);
std::string engine_usage(const std::string& program);

}  // namespace vx
