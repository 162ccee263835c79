#pragma once
// TrackingOrigin: where the tracked space sits in the world. The head camera and the hand
// controllers under it take the runtime's poses as their local transforms, so moving or
// turning the origin carries the whole tracked space along (a cockpit seat, a menu stand).
//
// Its runtime is the one of XrRuntimes named `runtime` ("OpenXR" unless set); tracked nodes
// find it through the nearest origin above them, or by that default name without one.
#include <string>

#include "engine/core/world_node.h"

namespace vx {

class XrRuntime;

class TrackingOrigin : public WorldNode {
 public:
  explicit TrackingOrigin(std::string name = "TrackingOrigin") : WorldNode(std::move(name)) {}
  std::string runtime = "OpenXR";
};

// The runtime a tracked node reads: null without the service or a runtime of that name.
XrRuntime* runtime_for(const Node& node);

}  // namespace vx
