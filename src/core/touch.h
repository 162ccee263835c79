#pragma once
// Touch: whether the game runs in touch mode (svc<Touch>()), and the shared analog input.
//
// Touch mode (`active`) means a phone, a tablet or a touch-screen browser: the on-screen touch
// controls show and many readers choose lighter effects and touch defaults. It is decided once
// at start ("forcetouch", Android or iOS, or a browser on a mobile device or a touch screen)
// and turned on later only by a real touch (activate_from_touch). Settings reads it when it
// starts, so Touch comes first.
//
// The analog fields are written by the touch controls and the phone pad and read by the
// player's controls, the camera and the guided-missile pilot; this service never writes them.
//
// In the browser (or with "forcetouch") a small "FS" button on canvas layer 120 switches
// fullscreen; it shows only on the main menu and only while windowed.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class Button;
class CanvasLayer;

class Touch : public Node {
 public:
  static constexpr int64_t BUZZ_GUARD_MS = 45;  // a buzz sooner than this after the last is dropped
  static constexpr int FULLSCREEN_LAYER = 120;
  static constexpr const char* MAIN_MENU = "scenes/ui/main_menu";
  static constexpr size_t LOGGED_AGENT_CHARS = 70;

  Touch();

  void on_attach() override;
  void on_start() override;
  void on_frame(double dt) override;

  // Vibrates for ms milliseconds: only on Android and iOS, only with the haptics option on,
  // and at most once per BUZZ_GUARD_MS.
  void buzz(int ms);
  // The first real touch in a run without touch mode turns it on (once): the browser gets its
  // fullscreen button, the player's controls free the mouse, and the moment is logged.
  void activate_from_touch();
  // The first call in touch mode asks the browser for fullscreen; every later call, and any
  // call outside touch mode, does nothing.
  void request_fullscreen_once();

  bool fullscreen_requested() const { return fullscreen_requested_; }
  // Null until built.
  Button* fullscreen_button() const;

  // Whether a browser's user agent names a phone or a tablet (ignoring case).
  static bool is_mobile_agent(std::string_view agent);

  bool active = false;    // touch mode
  bool remote = false;    // a phone pad steers the ship (the phone-pad service sets it)
  Vec2 move{0.0f};        // virtual stick (yaw, pitch), each -1..1
  float throttle = 0.0f;  // virtual throttle 0..1
  float zoom = 0.0f;      // pinch zoom 0..1

 private:
  bool is_browser() const;
  bool haptics_on() const;
  void build_fullscreen_button();
  void log_detection();

  int64_t last_buzz_ms_ = 0;
  bool fullscreen_requested_ = false;
  bool forced_ = false;
  Weak<CanvasLayer> fs_layer_;
  Weak<Button> fs_button_;
};

}  // namespace vx
