#pragma once
// Dbg: the debug-mode switch (svc<Dbg>()). Debug mode shows the diagnostics overlay, the debug
// readouts of the HUD, ships and projectiles, and the developer debug panel; those listen to
// `toggled` or read `enabled`.
//
// It starts on when the user arguments hold "dbgon". F1 or F3 (a fresh press, not a key
// repeat) flips it; the key is left for others to see as well. The touch controls' debug
// button calls toggle() too.
#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vx {

struct InputEvent;

class Dbg : public Node {
 public:
  Dbg();

  void on_attach() override;
  void on_start() override;

  // Flips enabled and emits toggled with the new value.
  void toggle();
  // F1 or F3 pressed, not repeating: toggles. Never marks the event handled.
  void handle_key(const InputEvent& event);

  bool enabled = false;
  Signal<bool> toggled;
};

}  // namespace vx
