/*
 * Decides at start-up whether the game must restart under the rendering method saved in the
 * player's settings, and carries the restart out. A marker file naming the wanted method is
 * written before the restart; the next start reads and deletes it, then compares it with the
 * method actually running. A mismatch is recorded in the settings so that the switch is not tried
 * again. apply_now uses the same restart path on demand.
 */
#include "src/core/boot.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/os/command_line.h"
#include "engine/platform/platform.h"
#include "src/core/diag.h"

namespace vx {

namespace {
std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(ws);
  // Both positions are inclusive, hence the + 1: for " ab\n", b is 1 and e is 2, which gives a
  // length of 2.
  return s.substr(b, e - b + 1);
}
}  // namespace

Boot::Boot() : Node("Boot") {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

const Os* Boot::os() const { return tree() ? tree()->os() : nullptr; }

bool Boot::feature(const char* name) const { return os() && os()->has_feature(name); }

std::string Boot::user_folder() const {
  if (!user_dir_.empty()) return user_dir_;
  return os() ? os()->user_dir() : default_user_dir();
}

void Boot::note(const std::string& line) const {
  if (auto* d = svc<Diag>())
    d->event(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A true answer also means os() is not null, since both ways to it need one; on_attach and
// apply_now rely on that when they use os() unchecked afterwards.
bool Boot::switching_allowed() const {
  if (feature("web") || feature("ios")) return false;
  if (feature("android")) return true;
  return os() && os()->has_display();
}

std::string Boot::saved_method() const {
  IniFile cfg;
  if (!cfg.load(UserFiles(user_folder()), CFG).ok) return {};
  std::string m = cfg.get_string("video", "renderer", "");
  if (m.empty() || is_rendering_method(m)) return m;
  // The file is the player's to edit: a name that is no method counts as none.
  note("Boot: saved renderer '" + m + "' is not a rendering method; ignored");
  return {};
}

// Step limits are set before the early return, so web and iOS get them although they never switch
// renderer.
void Boot::on_attach() {
  if (feature("web") || feature("android") || feature("ios")) {
    tree()->set_ticks_per_second(MOBILE_TICKS);
    tree()->set_max_steps_per_frame(MOBILE_MAX_STEPS);
  }
  if (!switching_allowed()) return;
  const std::string running = os()->running_method();

  UserFiles files(user_folder());
  if (files.exists(PENDING)) {
    IoResult<std::string> marker = files.read_text(PENDING);
    std::string asked = marker.ok ? trim(marker.value) : std::string();
    // Deleted whether or not it could be read, so one marker is judged by one start only. If it
    // names the running method, the switch worked and nothing is recorded.
    files.remove(PENDING);
    if (!asked.empty() && asked != running) record_failure(asked, running);
    return;  // a start that finds the marker never relaunches
  }
  // Off Android, a process already running something other than the default method is left as it
  // is, and the saved choice does not override it.
  if (!feature("android") && running != Os::default_method()) return;
  std::string saved = saved_method();
  if (saved.empty() || saved == running) return;
  std::printf("Boot: relaunching into saved renderer '%s' (was '%s')\n", saved.c_str(),
              running.c_str());
  std::fflush(stdout);
  relaunch(saved);
}

// Unlike the start-up check, this does not ask whether the default method is running, so a switch
// from a non-default method back to the default works too.
void Boot::apply_now() {
  if (!tree() || !switching_allowed()) return;
  std::string saved = saved_method();
  if (!saved.empty() && saved != os()->running_method()) relaunch(saved);
}

void Boot::relaunch(const std::string& method) {
  UserFiles files(user_folder());
  UserFiles marker_files(user_folder());
  marker_files.set_write_fault(marker_fault_);
  // The marker must exist before the new process starts, because that process looks for it while
  // entering its tree.
  IoStatus marked = marker_files.write(PENDING, method);
  if (!marked.ok) {
    // Without the marker the next start cannot tell a switch that did not take from a fresh
    // start, and a desktop that falls back to the default would ask again at every start.
    note("Boot: could not write " + std::string(PENDING) + " (" + marked.error +
         "); staying on '" + os()->running_method() + "'");
    return;
  }
  if (feature("android")) {
    if (auto* p = svc<Platform>()) p->handheld().restart_on_exit({"--rendering-method", method});
    tree()->quit(0);
    return;
  }
  std::vector<std::string> args = os()->relaunch_arguments(method);
  // start_instance, when set, takes the place of the system's own relaunch; the result is handled
  // the same way.
  SpawnResult started = start_instance ? start_instance(args) : os()->relaunch(args);
  if (started.ok) {
    tree()->quit(0);
  } else {
    // No new process came up and this one keeps running. A marker left behind would make the next
    // ordinary start record a failed switch.
    files.remove(PENDING);
  }
}

void Boot::record_failure(const std::string& asked, const std::string& running) {
  UserFiles files(user_folder());
  IniFile cfg;
  // Missing or kept aside as .bak when it does not load: the file then holds just these keys.
  std::string kept;
  cfg.load_to_update(files, CFG, kept);
  if (!kept.empty()) note("Boot: " + std::string(CFG) + " did not load; kept it as " + kept);
  // Saving the running method over the wanted one ends the retries: if B was asked for and A runs,
  // the next start finds A saved and A running. B stays on record under renderer_failed.
  cfg.set("video", "renderer", running);
  cfg.set("video", "renderer_failed", asked);
  IoStatus saved = cfg.save(files, CFG);
  if (!saved.ok) note("Boot: could not record the failed renderer switch: " + saved.error);
  std::printf("Boot: renderer '%s' unavailable on this device \u2014 staying on '%s'\n",
              asked.c_str(), running.c_str());
  std::fflush(stdout);
}

}  // namespace vx
