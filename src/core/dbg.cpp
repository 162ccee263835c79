#include "src/core/dbg.h"

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"

namespace vx {

Dbg::Dbg() : Node("Dbg") {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

void Dbg::on_attach() {
  // Read as the service arrives, so the services after it (Diag's overlay) start from it.
  if (Os* os = tree()->os()) enabled = os->has_user_arg("dbgon");
}

void Dbg::on_start() {
  // A raw handler rather than on_input: the toggle has to work whatever the GUI takes.
  if (auto* input = svc<InputState>())
    input->router().add_raw_handler(this, [this](InputEvent& e) { handle_key(e); });
}

void Dbg::toggle() {
  enabled = !enabled;
  toggled.emit(enabled);
}

void Dbg::handle_key(const InputEvent& e) {
  if (e.kind != InputKind::KEY || !e.pressed || e.repeat) return;
  if (e.key == Key::F1 || e.key == Key::F3) toggle();
}

}  // namespace vx
