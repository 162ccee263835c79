/*
 * Keeps a table of tool factories by name and starts one on request. register_dev_tools() has to
 * run before start(), which otherwise finds no name.
 */
#include "src/dev/dev_tools.h"

#include "engine/core/scene_tree.h"
#include "src/dev/bullet_arch_probe.h"
#include "src/dev/spatial_hash_test.h"
#include "src/dev/test_native.h"

namespace vx {

DevTools& DevTools::instance() {
  // Made on the first call, so it exists whenever registration happens.
  static DevTools tools;
  return tools;
}

void DevTools::add(std::string name, Factory make) { tools_[std::move(name)] = std::move(make); }

bool DevTools::has(std::string_view name) const { return tools_.find(name) != tools_.end(); }

std::vector<std::string> DevTools::names() const {
  std::vector<std::string> out;
  for (const auto& [name, make] : tools_) out.push_back(name);
  return out;
}

bool DevTools::start(SceneTree& tree, std::string_view name, std::string* error) const {
  auto it = tools_.find(name);
  // An empty factory is treated like an unknown name, because calling an empty std::function
  // throws.
  std::unique_ptr<Node> tool = it != tools_.end() && it->second ? it->second() : nullptr;
  if (!tool) {
    if (error) *error = "no tool '" + std::string(name) + "'";
    return false;
  }
  // Ownership passes to the tree here.
  tree.root()->add_child(std::move(tool));
  return true;
}

void register_dev_tools() {
  // The main-loop tools arrive here with the probes and self-checks that are tools.
  DevTools& tools = DevTools::instance();
  tools.add(BulletArchProbe::TOOL, [] { return std::make_unique<BulletArchProbe>(); });
  tools.add(NativeCheck::TOOL, [] { return std::make_unique<NativeCheck>(); });
  tools.add(SpatialHashCheck::TOOL, [] { return std::make_unique<SpatialHashCheck>(); });
}

}  // namespace vx
