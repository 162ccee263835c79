#pragma once
// FakeApkUpdater: the Android installer plug-in as tests see it. It has the four methods of
// the real one (cleanup, installApk, canRequestInstall, openInstallPermissionSettings) unless
// a test leaves some out, answers each from its script in order, and logs every call.
//
// Once a method's script runs out it gives that method's resting answer: installApk false
// (nothing started), canRequestInstall true (installs allowed), the other two null. A call of
// a method that is left out, or unknown, is logged too and answers null, so a test sees a
// caller that skipped has_method.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/plugins.h"

namespace vx {

class FakeApkUpdater final : public Plugin {
 public:
  static constexpr const char* NAME = "ApkUpdater";

  struct Call {
    std::string method;
    Dict args;
  };

  bool has_method(const std::string& name) const override;
  Dict call(const std::string& name, const Dict& args) override;

  // Set by tests: answers per method, taken from the front.
  std::map<std::string, std::deque<Dict>> answers;
  std::set<std::string> left_out;

  std::vector<Call> calls;
};

}  // namespace vx
