#include "src/core/diag.h"

#include <cstdio>

#include "engine/core/scene_tree.h"

namespace vx {

void Diag::event(const std::string& line) {
  double t = tree() ? tree()->seconds_since_start() : 0.0;
  std::printf("[DIAG] %7.2f  %s\n", t, line.c_str());
  std::fflush(stdout);
}

}  // namespace vx
