#pragma once
// BackRequest: the platform's go-back notification (the Android back button) as a signal, and
// the switch for the platform's own reaction to it, quitting the app. The game turns that off
// and decides itself: back to the main menu, or out of the game from there.
//
// The browser's back button is not here: it reaches the game through page code (a history
// trap run with PageBridge::evaluate that calls a PageCallback).
//
// Desktop has no back button: DesktopBackRequest never fires and ignores the switch.
// FakeBackRequest fires when a test says so and keeps what the switch was told.
#include <vector>

#include "engine/core/signal.h"

namespace vx {

class BackRequest {
 public:
  virtual ~BackRequest() = default;
  virtual bool available() const = 0;
  // Whether a back request also ends the program (the platform's own default: on).
  virtual void set_quits_on_back(bool on) = 0;

  // Emitted on the main thread, once per back request.
  Signal<> requested;
};

class DesktopBackRequest final : public BackRequest {
 public:
  bool available() const override { return false; }
  void set_quits_on_back(bool) override {}
};

class FakeBackRequest final : public BackRequest {
 public:
  bool available() const override { return true; }
  void set_quits_on_back(bool on) override {
    quits_on_back = on;
    switches.push_back(on);
  }
  void fire() { requested.emit(); }

  bool quits_on_back = true;
  std::vector<bool> switches;  // every value the switch was set to, in order
};

}  // namespace vx
