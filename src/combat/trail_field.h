#pragma once
// TrailField: the batched engine-trail renderer, used when the native math extension is
// present. Without the extension it does nothing, which is all the shell does until the
// weapons item fills it in.
#include "engine/core/node.h"

namespace vx {

class TrailField : public Node {
 public:
  TrailField() : Node("TrailField") {}
};

}  // namespace vx
