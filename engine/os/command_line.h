#pragma once
// The engine's own command-line options (those before "--"); the game's arguments come after
// "--" and stay in Os::user_args().
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct EngineOptions {
  bool headless = false;    // no window, no devices: null renderer and null audio
  bool no_native = false;   // never load the optional NativeMath extension
  bool fake_xr = false;     // a scripted XR runtime, up from the start, in place of OpenXR
  double fixed_fps = 0.0;   // > 0: every frame advances 1/fixed_fps seconds, as fast as it can
  long long quit_after = -1;  // >= 0: quit after this many frames
  std::string scene;        // scene path to open instead of the main scene
  // A developer tool run as the whole program, by its registered name: the engine's services
  // only, no game service and no scene; the tool ends the run itself.
  std::string tool;
  bool has_seed = false;
  unsigned long long seed = 0;
  bool help = false;
  std::string rendering_method;  // one of RENDERING_METHODS, or empty for the project default
  std::string data_path;         // --path: the packed data root (the project folder)
  std::string warning;           // a note for the player that did not stop the start
};

// The rendering methods by their settings names; the first is the project default.
inline constexpr const char* RENDERING_METHODS[] = {"forward_plus", "gl_compatibility", "mobile"};
inline constexpr const char* DEFAULT_RENDERING_METHOD = "forward_plus";
bool is_rendering_method(std::string_view name);

struct ParsedOptions {
  EngineOptions options;
  bool ok = true;
  std::string error;  // what was wrong, for a one-line message
};

ParsedOptions parse_engine_options(const std::vector<std::string>& args);
std::string engine_usage(const std::string& program);

}  // namespace vx
