/*
 * Ties callback ids to owners and functions, and builds the recording fake on top. make_callback
 * fills the table, set_global files a handle under a name, and invoke looks the name up and passes
 * the handle to deliver, which checks the owner before running the function.
 */
#include "engine/platform/page_bridge.h"

#include <algorithm>

namespace vx {

PageCallback PageBridge::make_callback(const Object* owner, CallbackFn fn) {
  if (!owner || !fn || !available()) return {};
  // Forget callbacks whose owners died, so a page that keeps making them does not grow this.
  std::erase_if(callbacks_, [](const Bound& b) { return !ObjectTable::instance().resolve(b.owner); });
  // Ids count up and are not reused, so a handle whose entry was dropped matches nothing instead
  // of a newer callback.
  PageCallback handle{next_callback_++};
  callbacks_.push_back({handle.id, owner->id(), std::move(fn)});
  return handle;
}

bool PageBridge::deliver(PageCallback callback, const Dict& args) {
  if (!callback) return false;
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [&](const Bound& b) { return b.id == callback.id; });
  // Dead owners are pruned only in make_callback, so an entry found here may have outlived its
  // owner.
  if (it == callbacks_.end() || !ObjectTable::instance().resolve(it->owner)) return false;
  // A copy: the function may make callbacks of its own, which can move the list.
  CallbackFn fn = it->fn;
  // A lone value is wrapped, so 5 arrives as [5], while [1, 2] passes unchanged.
  fn(args.is_array() ? args : Dict::array({args}));
  return true;
}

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
  // A name holds either a value or a callback; left in place, the old callback would still answer
  // invoke.
  std::erase_if(callback_globals_, [&](const Named& n) { return n.name == name; });
  globals[name] = value;
}

void FakePageBridge::set_global(const std::string& name, PageCallback callback) {
  calls.push_back({"set_callback", name, Dict(callback.id)});
  globals.erase(name);
  // invoke takes the first match, so an older entry would hide the new one.
  std::erase_if(callback_globals_, [&](const Named& n) { return n.name == name; });
  callback_globals_.push_back({name, callback});
}

void FakePageBridge::reload() { calls.push_back({"reload", "", Dict()}); }

bool FakePageBridge::invoke(const std::string& name, const Dict& args) {
  for (const Named& n : callback_globals_)
    if (n.name == name) return deliver(n.callback, args);
  return false;
}

}  // namespace vx
