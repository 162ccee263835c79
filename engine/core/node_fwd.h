#pragma once
// Forward names for headers that only pass nodes around.
namespace vx {
class Node;
class SceneTree;
class WorldNode;

enum class PauseMode {
  INHERIT,      // as the parent (the root counts as PAUSABLE)
  PAUSABLE,     // stops while the tree is paused
  WHEN_PAUSED,  // runs only while the tree is paused
  ALWAYS,       // runs paused or not
  DISABLED,     // never runs
};
}  // namespace vx
