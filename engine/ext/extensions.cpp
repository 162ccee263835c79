/*
 * Keeps one process-wide table from class name to factory function, filled directly or by a shared
 * library whose entry function calls back through a registrar struct. Loading opens the library,
 * finds the entry symbol and runs it, and each accepted callback takes the same add path while
 * counting into the load result. One mutex guards the table, and it is not held while an entry
 * function or a factory runs.
 */
#include "engine/ext/extensions.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace vx {

namespace {

struct Registry {
  std::mutex lock;
  // The transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, void* (*)(), std::less<>> classes;
};

Registry& registry() {
  static Registry r;
  return r;
}

void add_from_library(ExtensionRegistrar* self, const char* name, void* (*factory)()) {
  if (!name || !factory) return;
  Extensions::add(name, factory);
  // state points at load()'s classes count, so a name registered twice counts twice.
  ++*static_cast<int*>(self->state);
}

}  // namespace

ExtensionLoad Extensions::load(const std::string& path) {
  ExtensionLoad r;
  // RTLD_NODELETE: never unloaded, so objects made from it stay valid to the end.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!lib) {
    const char* e = dlerror();
    r.error = e ? e : "cannot open " + path;
    return r;
  }
  using Entry = void (*)(ExtensionRegistrar*);
  auto entry = reinterpret_cast<Entry>(dlsym(lib, EXTENSION_ENTRY));
  if (!entry) {
    r.error = path + " has no " + EXTENSION_ENTRY;
    return r;
  }
  ExtensionRegistrar registrar{&add_from_library, &r.classes};
  entry(&registrar);
  r.ok = r.classes > 0;
  if (!r.ok) r.error = path + " registered no class";
  return r;
}

void Extensions::add(const std::string& name, void* (*factory)()) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> g(reg.lock);
  // A repeated name replaces the earlier factory.
  reg.classes[name] = factory;
}

bool Extensions::has(std::string_view name) {
  Registry& reg = registry();
  std::lock_guard<std::mutex> g(reg.lock);
  return reg.classes.find(name) != reg.classes.end();
}

void* Extensions::create_raw(std::string_view name) {
  Registry& reg = registry();
  void* (*factory)() = nullptr;
  {
    std::lock_guard<std::mutex> g(reg.lock);
    auto it = reg.classes.find(name);
    if (it != reg.classes.end()) factory = it->second;
  }
  // Called after the lock is released, so a factory may itself use Extensions without deadlocking.
  return factory ? factory() : nullptr;
}

void Extensions::clear() {
  Registry& reg = registry();
  std::lock_guard<std::mutex> g(reg.lock);
  reg.classes.clear();
}

}  // namespace vx
