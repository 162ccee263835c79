#pragma once
// BackHandler: the global service that turns the platform's back request into a way home. It
// lives for the whole run and offers no operation of its own.
//
// On Android it listens to the platform's go-back notification (Platform::back) with the
// platform's own quit on back switched off, so that it alone decides: at the main menu the
// program ends; anywhere else the game is resumed and the main menu opens (_go_menu), a
// mission included, which abandons it.
//
// In the web build it puts a page callback bound to _on_web_back in the page global
// `__vx_back` and runs the history trap (TRAP_CODE): fixed page code that, once per page
// (guarded by `__vx_trap`), pushes one extra history entry and, on each pop of the history,
// sets `__vx_handled` to false, calls `__vx_back` (an error it raises is ignored), then pushes
// a fresh entry when the game took the request, or steps back once more so the browser leaves.
// _on_web_back leaves `__vx_handled` false at the main menu and sets it true elsewhere, after
// going to the menu. Nothing from outside enters the page code.
//
// The main menu is recognised by the current scene's path (MAIN_SCENE). A back request during
// the loading screen relies on that screen giving the master bus back as it leaves.
// Desktop has no back request: there the service installs nothing and touches no switch.
#include "engine/core/dict.h"
#include "engine/core/node.h"

namespace vx {

class BackHandler : public Node {
 public:
  static const char* const TRAP_CODE;

  BackHandler();
  void on_attach() override;

  // The platform's go-back notification (Android).
  void _on_back();
  // The page's back request (web): the callback in `__vx_back`.
  void _on_web_back(const Dict& args);

 private:
  bool at_main_menu() const;
  void _go_menu();

  bool installed_ = false;
};

}  // namespace vx
