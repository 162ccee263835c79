#pragma once
// DevTools: the developer tools that run as the whole program (`voxmerion --tool NAME -- args`).
// A tool is a node put straight under the tree's root: no scene is opened and none of the
// game's services is made, only the engine's (window, input, sound, counters), so a tool
// measures the engine and its own code alone. Its physics step is its own on_physics_step; it
// ends the run itself with SceneTree::quit (nothing else will).
//
// Tools are registered by name from register_dev_tools() (a file that registered itself would
// be dropped by the static link). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"

namespace vx {

class SceneTree;

class DevTools {
 public:
  using Factory = std::function<std::unique_ptr<Node>()>;

  static DevTools& instance();

  // A later add under the same name replaces the earlier one.
  void add(std::string name, Factory make);
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  // Makes the named tool and puts it under the tree's root. False, and why in *error, for a
  // name no tool is registered under.
  bool start(SceneTree& tree, std::string_view name, std::string* error) const;

 private:
  std::map<std::string, Factory, std::less<>> tools_;
};

// Every developer tool of the game, under its name.
void register_dev_tools();

}  // namespace vx
