#pragma once
// Os: what the game asks of the process and the device. One per game instance, so tests can
// run with their own arguments, features and folders.
//
// - user arguments: everything after "--" on the command line ("mission=m03", "demo", ...);
// - feature queries: "pc", "web", "android", "ios", "touchscreen"; tests override them;
// - the per-user data folder (VOXMERION_USER_DIR, else $XDG_DATA_HOME/voxmerion, else
//   ~/.local/share/voxmerion) and the packed data root (VOXMERION_DATA, else beside the
//   executable, else the source tree);
// - relaunch with other arguments and opening a URL, both through posix_spawn with an
//   argument vector (never a shell); quit goes through the SceneTree.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct SpawnResult {
  bool ok = false;
  int pid = -1;
  std::string error;
};

class Os {
 public:
  Os() = default;
  // argv as main got it: engine options before "--", user arguments after.
  Os(int argc, const char* const* argv);

  const std::string& executable_path() const { return exe_; }
  // What relaunch starts (the running executable unless a test points it elsewhere).
  void set_executable_path(std::string path) { exe_ = std::move(path); }
  const std::vector<std::string>& engine_args() const { return engine_args_; }
  const std::vector<std::string>& user_args() const { return user_args_; }
  void set_user_args(std::vector<std::string> args) { user_args_ = std::move(args); }
  bool has_user_arg(std::string_view arg) const;
  // The value of "key=value" among the user arguments.
  std::optional<std::string> user_arg_value(std::string_view key) const;

  bool has_feature(std::string_view feature) const;
  void set_feature(std::string_view feature, bool on);  // an override, for tests and forcetouch
  void clear_feature_overrides() { overrides_.clear(); }

  const std::string& user_dir() const { return user_dir_; }
  void set_user_dir(std::string dir) { user_dir_ = std::move(dir); }
  const std::string& data_root() const { return data_root_; }
  void set_data_root(std::string dir) { data_root_ = std::move(dir); }

  // Display presence: none in a headless run or without a display server; SDL's offscreen
  // driver counts as one. Tests may force the answer.
  bool has_display() const;
  void set_headless(bool headless) { headless_ = headless; }
  bool is_headless() const { return headless_; }
  void set_display_override(std::optional<bool> present) { display_override_ = present; }

  // The rendering method the renderer came up with (after its fallbacks), and the default.
  const std::string& running_method() const { return running_method_; }
  void set_running_method(std::string method) { running_method_ = std::move(method); }
  static const char* default_method();

  // A development run keeps its data in the source tree, which is then its project folder.
  bool is_development_run() const;
  const std::string& project_folder() const { return data_root_; }
  // What a relaunch into another rendering method passes: the method, then in a development
  // run "--path" and the project folder.
  std::vector<std::string> relaunch_arguments(const std::string& method) const;
  void set_source_folder(std::string dir) { source_dir_ = std::move(dir); }

  // Starts a new copy of the game with these arguments (argv[0] is added). The caller quits.
  SpawnResult relaunch(const std::vector<std::string>& args) const;
  // Opens http(s) URLs in the system browser; anything else is refused.
  SpawnResult open_url(const std::string& url) const;

  // Monotonic microseconds, for timings.
  static uint64_t ticks_usec();
  static int processor_count();

 private:
  std::string exe_;
  std::vector<std::string> engine_args_;
  std::vector<std::string> user_args_;
  std::map<std::string, bool, std::less<>> overrides_;
  std::string user_dir_;
  std::string data_root_;
  std::string source_dir_;
  std::string running_method_;
  bool headless_ = false;
  std::optional<bool> display_override_;
};

// The packed data root for an executable at exe_path (see Os).
std::string find_data_root(const std::string& exe_path);
std::string default_user_dir();
// Starts program (a path, or a name looked up on PATH when search_path) with args as its
// argv[1..]; no shell is involved, so blanks and quotes arrive as they are.
SpawnResult spawn_process(const std::string& program, const std::vector<std::string>& args,
                          bool search_path = false);
// Waits for a spawned process; returns its exit status, or -1.
int wait_process(int pid);

}  // namespace vx
