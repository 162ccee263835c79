#include "engine/platform/page_bridge.h"

#include <algorithm>

namespace vx {

std::string FakePageBridge::evaluate(const std::string& code) {
  calls.push_back({"evaluate", code, Dict()});
  return eval_answer;
}

bool FakePageBridge::has_function(const std::string& name) {
  calls.push_back({"has_function", name, Dict()});
  return std::find(functions.begin(), functions.end(), name) != functions.end();
}

std::string FakePageBridge::call(const std::string& name, const Dict& args) {
  calls.push_back({"call", name, args});
  return {};
}

void FakePageBridge::set_global(const std::string& name, const Dict& value) {
  calls.push_back({"set_global", name, value});
  globals[name] = value;
}

}  // namespace vx
