#pragma once
// Diag: diagnostics, profiling and the cost probes, reached as svc<Diag>().
//
// For now it holds only the debug panel's cost-probe switches, all off: each turns one part
// of the game's work off to see what it costs (ships, AI, missiles, bolts, HUD, trails,
// weapons). The event log, upload and profiling come with the diagnostics item.
#include <string>

#include "engine/core/node.h"

namespace vx {

class Diag : public Node {
 public:
  Diag() : Node("Diag") {}

  // One line of the diagnostics event log: stamped and printed with "[DIAG] ".
  // (The ring, the on-screen log and the upload come with the diagnostics item.)
  void event(const std::string& line);

  bool off_ship = false;
  bool off_ai = false;
  bool off_miss = false;
  bool off_bolt = false;
  bool off_hud = false;
  bool off_trail = false;
  bool off_wpn = false;
};

}  // namespace vx
