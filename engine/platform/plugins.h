#pragma once
// Plugins: the native plug-ins an Android build carries (the installer ApkUpdater), looked up
// by name at run time. A plug-in offers named methods that take JSON arguments (an array)
// and answer a JSON value (null for methods without a result).
//
// Desktop carries none: DesktopPlugins finds nothing. FakePlugins holds whatever a test adds
// (fake_apk_updater.h for the installer).
#include <map>
#include <memory>
#include <string>

#include "engine/core/dict.h"

namespace vx {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual bool has_method(const std::string& name) const = 0;
  // Calling a method the plug-in lacks answers null.
  virtual Dict call(const std::string& name, const Dict& args) = 0;
};

class Plugins {
 public:
  virtual ~Plugins() = default;
  // Null when the build carries no plug-in of that name. The plug-in lives as long as this.
  virtual Plugin* find(const std::string& name) = 0;
};

class DesktopPlugins final : public Plugins {
 public:
  Plugin* find(const std::string&) override { return nullptr; }
};

class FakePlugins final : public Plugins {
 public:
  // Adds (or replaces) the plug-in of that name and returns it.
  template <class P>
  P& add(const std::string& name, std::unique_ptr<P> plugin) {
    P& kept = *plugin;
    plugins_[name] = std::move(plugin);
    return kept;
  }
  Plugin* find(const std::string& name) override {
    auto it = plugins_.find(name);
    return it == plugins_.end() ? nullptr : it->second.get();
  }

 private:
  std::map<std::string, std::unique_ptr<Plugin>> plugins_;
};

}  // namespace vx
