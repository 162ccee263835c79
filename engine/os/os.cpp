/*
 * Gathers what the process knows about itself and starts other processes for it. Construction
 * finds the executable, splits the arguments at the first "--", and then settles the user folder,
 * the data root and the default rendering method; later queries read these members, any overrides
 * and, for the display, the environment. Relaunching and opening a URL both end in one spawn
 * function that passes an argument vector straight to the system. The folder lookups are free
 * functions that try an environment variable first and then fall back step by step.
 */
#include "engine/os/os.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

// POSIX leaves this declaration to the program; the spawn calls use it to hand the child our
// environment.
extern char** environ;

namespace vx {

namespace fs = std::filesystem;

namespace {
std::string self_exe() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  // Empty on failure, which lets the constructor fall back to argv[0].
  return ec ? std::string() : p.string();
}

bool is_dir(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder is the data root when it holds the game's data folder.
bool looks_like_data_root(const fs::path& p) { return is_dir((p / "data").string()); }
}  // namespace

Os::Os(int argc, const char* const* argv) {
  exe_ = self_exe();
  if (exe_.empty() && argc > 0) exe_ = argv[0];
  bool user = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Only the first "--" separates; a later one is kept as a user argument.
    if (!user && a == "--") {
      user = true;
      continue;
    }
    (user ? user_args_ : engine_args_).push_back(std::move(a));
  }
  user_dir_ = default_user_dir();
  // Needs exe_, so it must come after the executable path is known.
  data_root_ = find_data_root(exe_);
#ifdef VX_SOURCE_DIR
  source_dir_ = VX_SOURCE_DIR;
#endif
  running_method_ = default_method();
}

const char* Os::default_method() { return "forward_plus"; }

bool Os::has_display() const {
  // The order sets the priority: a forced answer beats headless, and headless beats the
  // environment.
  if (display_override_) return *display_override_;
  if (headless_) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::string_view(driver) == "offscreen") return true;
  if (driver && std::string_view(driver) == "dummy") return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool Os::is_development_run() const {
  if (source_dir_.empty() || data_root_.empty()) return false;
  std::error_code ec;
  // Compares the folders themselves, not their spelling, so a symlink or a trailing slash still
  // matches. With an error code it does not throw: a missing folder counts as no development run.
  return fs::equivalent(fs::path(source_dir_), fs::path(data_root_), ec);
}

std::vector<std::string> Os::relaunch_arguments(const std::string& method) const {
  std::vector<std::string> args = {"--rendering-method", method};
  if (is_development_run()) {
    args.push_back("--path");
    args.push_back(project_folder());
  }
  return args;
}

bool Os::has_user_arg(std::string_view arg) const {
  for (const std::string& a : user_args_)
    if (a == arg) return true;
  return false;
}

// For the key "mission", "mission=m03" gives "m03", while "missions=1" fails because the character
// after the key is not "=". "mission=" gives an empty string, not nullopt, and the first match
// wins.
std::optional<std::string> Os::user_arg_value(std::string_view key) const {
  for (const std::string& a : user_args_)
    if (a.size() > key.size() && a.compare(0, key.size(), key) == 0 && a[key.size()] == '=')
      return a.substr(key.size() + 1);
  return std::nullopt;
}

bool Os::has_feature(std::string_view feature) const {
  // An override set to false also counts, so a test can switch "pc" off. The map's transparent
  // comparison allows the lookup without building a string.
  auto it = overrides_.find(feature);
  if (it != overrides_.end()) return it->second;
  // This build runs on desktop Linux: a PC, with touch only where a device says so (the
  // window layer sets "touchscreen" when SDL reports a touch device).
  return feature == "pc" || feature == "linux";
}

void Os::set_feature(std::string_view feature, bool on) { overrides_[std::string(feature)] = on; }

SpawnResult Os::relaunch(const std::vector<std::string>& args) const {
  return spawn_process(exe_, args, false);
}

SpawnResult Os::open_url(const std::string& url) const {
  // Only web addresses: a "file:" or option-looking string must not reach the opener.
  bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  // Line breaks are refused as well, and the scheme test is case-sensitive.
  if (!web || url.find_first_of("\n\r") != std::string::npos)
    return {false, -1, "open_url: refused '" + url + "' (only http and https addresses)"};
  return spawn_process("xdg-open", {url}, true);
}

uint64_t Os::ticks_usec() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed; its zero point is arbitrary,
  // so only differences mean anything.
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

int Os::processor_count() {
  // The standard allows 0 here for "unknown"; callers get at least 1.
  unsigned n = std::thread::hardware_concurrency();
  return n ? int(n) : 1;
}

std::string find_data_root(const std::string& exe_path) {
  if (const char* env = std::getenv("VOXMERION_DATA"); env && *env) return env;
  std::error_code ec;
  if (!exe_path.empty()) {
    fs::path dir = fs::path(exe_path).parent_path();
    // Beside the executable (an installed game), or a few levels up (a build folder inside
    // the source tree, such as build/debug/src).
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
      // Four folders are tried, the executable's own and three above. For build/debug/src that is
      // src, debug, build and then the source tree itself.
      if (looks_like_data_root(dir)) return dir.string();
      dir = dir.parent_path();
    }
  }
#ifdef VX_SOURCE_DIR
  return VX_SOURCE_DIR;
#else
  return fs::current_path(ec).string();
#endif
}

std::string default_user_dir() {
  if (const char* env = std::getenv("VOXMERION_USER_DIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return (fs::path(xdg) / "voxmerion").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "voxmerion").string();
  // Last resort when no home folder is known; the system may clear this place.
  return (fs::temp_directory_path() / "voxmerion").string();
}

SpawnResult spawn_process(const std::string& program, const std::vector<std::string>& args,
                          bool search_path) {
  std::vector<std::string> storage;
  // The pointers in argv are taken only after storage is complete, since a growing vector would
  // move the strings and leave them dangling.
  storage.reserve(args.size() + 1);
  storage.push_back(program);
  for (const std::string& a : args) storage.push_back(a);
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  // The spawn calls find the end of the list by this null.
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns its error code directly, so rc is used and not errno.
  if (rc != 0) return {false, -1, "could not start '" + program + "': " + std::strerror(rc)};
  return {true, int(pid), {}};
}

int wait_process(int pid) {
  int status = 0;
  // A signal can interrupt the wait before the child ends; only that case is tried again.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by a signal has no exit status and gives -1, the same as a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vx
