/*
 * Replays scripted answers for a fixed table of methods and logs the calls. has_method and call
 * use the same lookup and left_out set, so they agree on what exists.
 */
#include "engine/platform/fake_apk_updater.h"

#include <algorithm>
#include <array>

namespace vx {
namespace {

struct Method {
  const char* name;
  bool resting;     // the answer once the script runs out, for the two that answer at all
  bool answers;
};

constexpr std::array<Method, 4> METHODS{{
    {"cleanup", false, false},
    {"installApk", false, true},
    {"canRequestInstall", true, true},
    {"openInstallPermissionSettings", false, false},
}};

const Method* method_named(const std::string& name) {
  auto it = std::find_if(METHODS.begin(), METHODS.end(), [&](const Method& m) { return name == m.name; });
  return it == METHODS.end() ? nullptr : &*it;
}

}  // namespace

bool FakeApkUpdater::has_method(const std::string& name) const {
  return method_named(name) && !left_out.count(name);
}

Dict FakeApkUpdater::call(const std::string& name, const Dict& args) {
  // Logged before the checks, so refused calls show up too.
  calls.push_back({name, args});
  const Method* m = method_named(name);
  if (!m || left_out.count(name)) return Dict();
  auto script = answers.find(name);
  // A used-up queue stays in the map, hence the empty test: with one false scripted for
  // canRequestInstall, the first call gives false, the second true.
  if (script != answers.end() && !script->second.empty()) {
    Dict answer = std::move(script->second.front());
    script->second.pop_front();
    return answer;
  }
  return m->answers ? Dict(m->resting) : Dict();
}

}  // namespace vx
