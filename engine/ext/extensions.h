#pragma once
// Extensions: optional compiled classes that shared libraries register by name at run time.
//
// A library exports one C function, vx_register_extension(ExtensionRegistrar*), which adds its
// classes as (name, factory) pairs. load() opens a library from one exact path; the library
// stays loaded for the rest of the run (its classes' code must outlive their objects). With
// nothing loaded, or a library that cannot be opened or has no entry point, no class is
// registered and has() says so: callers take their fallback paths.
//
// The registry is class-wide, like the game's other class switches; tests clear() it.
#include <memory>
#include <string>
#include <string_view>

namespace vx {

extern "C" {
// What a library calls back to register a class: the factory returns a new object the caller
// owns (it deletes it through the class's virtual destructor).
struct ExtensionRegistrar {
  void (*add_class)(ExtensionRegistrar* self, const char* name, void* (*factory)());
  void* state;
};
}

inline constexpr const char* EXTENSION_ENTRY = "vx_register_extension";

struct ExtensionLoad {
  bool ok = false;
  std::string error;  // why it failed, for one message
  int classes = 0;    // how many it registered
};

class Extensions {
 public:
  // Opens the library at path (no search) and lets it register its classes.
  static ExtensionLoad load(const std::string& path);
  // Registers a class directly (tests, and builds that link an extension in).
  static void add(const std::string& name, void* (*factory)());
  static bool has(std::string_view name);
  // A new object of the class, or null when it is not registered. T must be the interface the
  // class implements.
  template <class T>
  static std::unique_ptr<T> create(std::string_view name) {
    return std::unique_ptr<T>(static_cast<T*>(create_raw(name)));
  }
  static void clear();

 private:
  static void* create_raw(std::string_view name);
};

}  // namespace vx
