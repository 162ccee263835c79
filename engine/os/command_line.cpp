/*
 * Turns the engine's argument list into an options struct in one pass from left to right. Each
 * argument is split into a name and an optional inline value, then matched in a chain of
 * comparisons; options that need a value fetch it through one shared lambda, which may use up the
 * next argument. The first error ends the pass and comes back as a message in the result, while an
 * unknown rendering method leaves only a warning. When an option is repeated, the later value
 * replaces the earlier one.
 */
#include "engine/os/command_line.h"

#include <cerrno>
#include <cstdlib>

namespace vx {

namespace {
bool parse_number(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // The end check demands that the whole string was used, so "60fps" fails; errno catches values
  // out of range. The output stays untouched on failure.
  if (errno != 0 || end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}
// Base 10 only: "0x10" stops at the x and is refused, as is "1.5".
bool parse_integer(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}
}  // namespace

bool is_rendering_method(std::string_view name) {
  for (const char* m : RENDERING_METHODS)
    if (name == m) return true;
  return false;
}

ParsedOptions parse_engine_options(const std::vector<std::string>& args) {
  ParsedOptions r;
  // Returns a copy of the result, so options read before the error are still filled in; callers
  // must look at ok first.
  auto fail = [&r](std::string msg) {
    r.ok = false;
    r.error = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--opt value" and "--opt=value" both work.
    std::string name = a, value;
    bool inline_value = false;
    // Splits at the first "=" only, so "--scene=a=b" gives the value "a=b". Arguments without the
    // leading dashes are left whole.
    if (size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    auto take_value = [&](const char* what) -> bool {
      if (inline_value) return true;
      if (i + 1 >= args.size()) return false;
      // Moves the loop's own index, so the value is not read again as an option. It is taken
      // whatever it looks like: "--seed -1" reaches the range check instead of being reported as a
      // missing value.
      value = args[++i];
      (void)what;
      return true;
    };
    if (name == "--headless") {
      r.options.headless = true;
    } else if (name == "--no-native") {
      r.options.no_native = true;
    } else if (name == "--fake-xr") {
      r.options.fake_xr = true;
    } else if (name == "--help" || name == "-h") {
      r.options.help = true;
    } else if (name == "--fixed-fps") {
      double fps;
      // Written as !(fps > 0.0) so that "nan", which strtod accepts, fails too; the upper bound
      // also stops "inf".
      if (!take_value("N") || !parse_number(value, &fps) || !(fps > 0.0) || fps > 100000.0)
        return fail("--fixed-fps needs a number of frames per second above 0");
      r.options.fixed_fps = fps;
    } else if (name == "--quit-after") {
      long long n;
      if (!take_value("N") || !parse_integer(value, &n) || n < 0)
        return fail("--quit-after needs a whole number of frames, 0 or more");
      r.options.quit_after = n;
    } else if (name == "--scene") {
      if (!take_value("PATH") || value.empty()) return fail("--scene needs a scene path");
      r.options.scene = value;
    } else if (name == "--tool") {
      if (!take_value("NAME") || value.empty()) return fail("--tool needs a tool name");
      r.options.tool = value;
    } else if (name == "--seed") {
      long long n;
      if (!take_value("N") || !parse_integer(value, &n) || n < 0)
        return fail("--seed needs a whole number, 0 or more");
      // The flag tells a given seed of 0 from no seed at all.
      r.options.has_seed = true;
      // The check above has ruled out negatives, so the cast keeps the value.
      r.options.seed = (unsigned long long)n;
    } else if (name == "--rendering-method") {
      if (!take_value("NAME")) return fail("--rendering-method needs a name");
      if (is_rendering_method(value)) {
        r.options.rendering_method = value;
      } else {
        // A stale or mistyped name must not stop the game: it starts on the default.
        r.options.rendering_method.clear();
        // The empty method stands for the project default, so the rest of the program needs no
        // special case for a bad name.
        r.options.warning = "unknown rendering method '" + value + "'; using " +
                            DEFAULT_RENDERING_METHOD;
      }
    } else if (name == "--path") {
      if (!take_value("DIR") || value.empty()) return fail("--path needs a folder");
      r.options.data_path = value;
    } else {
      // Quotes the whole argument, inline value included, as the player typed it.
      return fail("unknown option '" + a + "' (game arguments go after --)");
    }
  }
  // A tool replaces the scene and the game's services; both at once cannot mean anything.
  if (!r.options.tool.empty() && !r.options.scene.empty())
    return fail("--tool and --scene cannot be given together");
  return r;
}

std::string engine_usage(const std::string& program) {
  // This list is written by hand: an option added to the parser needs its own line here.
  return "usage: " + program +
         " [options] [-- game arguments]\n"
         "  --headless         no window and no sound devices\n"
         "  --no-native        run without the optional native math library\n"
         "  --fake-xr          a simulated headset in place of OpenXR (for tests)\n"
         "  --fixed-fps N      every frame advances 1/N seconds, as fast as it can\n"
         "  --quit-after N     quit after N frames\n"
         "  --scene PATH       open this scene instead of the main menu\n"
         "  --tool NAME        run a developer tool as the whole program\n"
         "  --seed N           seed the random source\n"
         "  --rendering-method NAME  forward_plus, gl_compatibility or mobile\n"
         "  --path DIR         the game's data folder\n"
         "  --help             this text\n"
         "game arguments after --, for example: -- mission=m01 demo\n";
}

}  // namespace vx
