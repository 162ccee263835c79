/*
 * Answers a back request according to the current scene's path: leave from the main menu, go to
 * the main menu from elsewhere. on_attach installs the route for the platform it runs on, and both
 * routes share at_main_menu and _go_menu. They differ in how they leave: Android quits the tree,
 * while the web route reports its answer in a page global that the trap reads.
 */
#include "src/core/web_back.h"

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "src/core/game_services.h"

namespace vx {

// One literal, evaluated as it stands: the trap takes no value from the game or the page.
const char* const BackHandler::TRAP_CODE =
    "(function () {\n"
    "  if (window.__vx_trap) return;\n"
    "  window.__vx_trap = true;\n"
    "  history.pushState({ vx: 1 }, \"\");\n"
    "  window.addEventListener(\"popstate\", function () {\n"
    "    window.__vx_handled = false;\n"
    "    try {\n"
    "      if (typeof window.__vx_back === \"function\") window.__vx_back();\n"
    "    } catch (e) {}\n"
    "    if (window.__vx_handled === true) history.pushState({ vx: 1 }, \"\");\n"
    "    else history.back();\n"
    "  });\n"
    "})();\n";

BackHandler::BackHandler() : Node("BackHandler") { set_pause_mode(PauseMode::ALWAYS); }

void BackHandler::on_attach() {
  SceneTree* t = tree();
  const Os* os = t ? t->os() : nullptr;
  Platform* platform = svc<Platform>();
  // installed_ keeps a second attach from connecting twice. With the Os or Platform absent it
  // stays false, so a later attach can still install.
  if (installed_ || !os || !platform) return;
  if (os->has_feature("android")) {
    installed_ = true;
    platform->back().set_quits_on_back(false);
    platform->back().requested.connect(this, [this] { _on_back(); });
  }
  if (os->has_feature("web")) {
    PageBridge& page = platform->page();
    PageCallback cb = page.make_callback(this, [this](const Dict& args) { _on_web_back(args); });
    if (!cb) return;  // no page to trap
    installed_ = true;
    // The callback is in place before the trap is run, so the first pop finds it.
    page.set_global("__vx_back", cb);
    page.evaluate(TRAP_CODE);
  }
}

bool BackHandler::at_main_menu() const {
  const SceneTree* t = tree();
  return t && t->current_scene_path() == MAIN_SCENE;
}

void BackHandler::_go_menu() {
  SceneTree* t = tree();
  if (!t) return;
  // The pause belongs to the tree and not to the scene, so the menu would open paused without
  // this.
  t->set_paused(false);
  t->go_to_scene(MAIN_SCENE);
}

void BackHandler::_on_back() {
  SceneTree* t = tree();
  if (!t) return;
  if (at_main_menu())
    t->quit(0);
  else
    _go_menu();
}

void BackHandler::_on_web_back(const Dict&) {
  Platform* platform = svc<Platform>();
  // Without an answer the false set by the trap stands, and the browser steps back.
  if (!platform) return;
  // The trap reads the answer as soon as this returns: false lets the browser leave the page.
  const bool handled = !at_main_menu();
  if (handled) _go_menu();
  platform->page().set_global("__vx_handled", Dict(handled));
}

}  // namespace vx
