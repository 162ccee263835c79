/*
 * Settles the touch flag when the node enters the tree, then lets the rest of the class act on it.
 * on_attach sets active from the launch argument, the platform or the browser page, and on_start,
 * which relies on that result, builds the fullscreen button and defers the log line. A later real
 * touch can still raise the flag through activate_from_touch, which then does the set-up on_start
 * skipped. The button is held by a weak handle that on_frame checks each frame, and
 * fullscreen_requested_ is shared by the button and the automatic request.
 */
#include "src/core/touch.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "src/core/settings.h"
#include "engine/ui/controls.h"
#include "src/core/diag.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"

namespace vx {

namespace {

// Every word has to be lower case, because is_mobile_agent searches for it in a lowered copy of
// the agent.
constexpr std::string_view MOBILE_AGENT_WORDS[] = {"android",    "iphone",     "ipad",     "ipod",
                                                   "mobile",     "silk",       "kindle",   "tablet",
                                                   "blackberry", "opera mini", "iemobile", "webos"};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for a negative value, which a byte above 0x7F
  // would be where char is signed.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first n characters of UTF-8 text (a cut never splits a character).
std::string first_chars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    // Steps over a lead byte, then over its continuation bytes (10xxxxxx). For "é!" and n = 1, i
    // goes to 1, skips the second byte of é to 2, and two bytes are returned.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return std::string(s.substr(0, i));
}

int64_t now_ms(const SceneTree& tree) { return std::llround(tree.seconds_since_start() * 1000.0); }

}  // namespace

Touch::Touch() : Node("Touch") { set_physics_enabled(false); }

bool Touch::is_mobile_agent(std::string_view agent) {
  const std::string ua = lower_ascii(agent);
  for (std::string_view word : MOBILE_AGENT_WORDS)
    if (ua.find(word) != std::string::npos) return true;
  return false;
}

bool Touch::is_browser() const { return tree()->os() && tree()->os()->has_feature("web"); }

void Touch::on_attach() {
  Os* os = tree()->os();
  if (!os) return;
  forced_ = os->has_user_arg("forcetouch");
  if (forced_) {
    active = true;
  } else if (os->has_feature("android") || os->has_feature("ios")) {
    active = true;
  } else if (os->has_feature("web")) {
    auto* platform = svc<Platform>();
    PageBridge* page = platform ? &platform->page() : nullptr;
    const bool mobile_page = page && (is_mobile_agent(page->user_agent()) ||
                                      (page->max_touch_points() >= 1 && page->coarse_pointer()));
    // A laptop with touch points but a fine pointer fails the page test, yet still gets touch mode
    // if the system reports a touch screen.
    active = mobile_page || os->has_feature("touchscreen");
  }
}

void Touch::on_start() {
  // A native Android or iOS run is active too but gets no button, unless it was forced.
  if (active && (is_browser() || forced_)) build_fullscreen_button();
  tree()->call_later(this, [this] { log_detection(); });
}

void Touch::log_detection() {
  auto* diag = svc<Diag>();
  if (!diag) return;
  Os* os = tree()->os();
  const bool browser = is_browser();
  auto* platform = svc<Platform>();
  PageBridge* page = browser && platform ? &platform->page() : nullptr;
  const std::string agent = page ? first_chars(page->user_agent(), LOGGED_AGENT_CHARS) : "";
  char line[320];
  std::snprintf(
      line, sizeof line, "TOUCH detect active=%s os=%s ts_avail=%s mtp=%d coarse=%s ua=%s",
      active ? "true" : "false", Diag::os_name(os).c_str(),
      os && os->has_feature("touchscreen") ? "true" : "false", page ? page->max_touch_points() : 0,
      page && page->coarse_pointer() ? "true" : "false", agent.c_str());
  diag->event(line);
}

bool Touch::haptics_on() const {
  // The option belongs to Settings, looked up at each buzz; a run without that service
  // vibrates.
  const auto* settings = svc<Settings>();
  return !settings || settings->haptics;
}

// A dropped buzz does not move the mark, so the guard counts from the last accepted one: after a
// buzz at 1000 ms, 1044 is dropped and 1045 passes. The mark starts at 0, so the first 45 ms of a
// run are silent as well.
void Touch::buzz(int ms) {
  Os* os = tree() ? tree()->os() : nullptr;
  if (!os || !(os->has_feature("android") || os->has_feature("ios"))) return;
  if (!haptics_on()) return;
  const int64_t now = now_ms(*tree());
  if (now - last_buzz_ms_ < BUZZ_GUARD_MS) return;
  last_buzz_ms_ = now;
  if (auto* platform = svc<Platform>()) platform->handheld().vibrate(ms);
}

void Touch::activate_from_touch() {
  if (active) return;
  active = true;
  // forced_ needs no test here: a forced run has been active since on_attach and returned above.
  if (is_browser()) build_fullscreen_button();
  if (auto* registry = svc<Registry>())
    if (CombatShip* player = registry->player())
      if (auto* controls = dynamic_cast<PlayerController*>(player->find_child("PlayerController")))
        controls->apply_mouse_mode();
  if (auto* diag = svc<Diag>()) diag->event("TOUCH activated by real touch event");
}

void Touch::request_fullscreen_once() {
  if (!active || fullscreen_requested_) return;
  // Set before the browser test, so the first call in touch mode uses up the request even outside
  // a browser.
  fullscreen_requested_ = true;
  if (is_browser())
    if (auto* platform = svc<Platform>()) platform->window().set_fullscreen(true);
}

Button* Touch::fullscreen_button() const { return fs_button_.get(); }

void Touch::build_fullscreen_button() {
  if (fs_button_) return;
  auto* layer = make_child<CanvasLayer>("FullscreenLayer", FULLSCREEN_LAYER);
  fs_layer_ = layer;
  auto* button = layer->make_child<Button>("FS", "FullscreenButton");
  button->set_tooltip("Fullscreen");
  button->set_focus_mode(FocusMode::NONE);
  button->set_font_size(18);
  // A 44 px square, 8 px in from the top right corner.
  button->set_anchors(1, 0, 1, 0);
  // Both anchors sit on the top right corner, so on a 1280 px wide parent the button spans x 1228
  // to 1272 and y 8 to 52.
  button->set_offsets(-52, 8, -8, 52);
  button->set_min_size(Vec2(44, 44));
  FlatStyle style;
  style.bg = Color(0.03f, 0.06f, 0.08f, 0.6f);
  style.border = Vec4(1);
  style.border_color = Color(0.4f, 1.0f, 0.7f, 0.6f);
  style.corner_radius = 6.0f;
  for (Button::State s : {Button::NORMAL, Button::HOVER, Button::PRESSED}) {
    button->set_style(s, style);
    button->set_font_color(s, Color(0.6f, 1.0f, 0.7f, 1.0f));
  }
  button->pressed.connect(this, [this] {
    // A press counts as the one request, so request_fullscreen_once cannot later undo the player's
    // own choice.
    fullscreen_requested_ = true;
    if (auto* platform = svc<Platform>()) {
      Window& window = platform->window();
      window.set_fullscreen(!window.is_fullscreen());
    }
  });
  fs_button_ = button;
  // Sets the visibility right away instead of leaving the new button in its default state until
  // the next frame.
  on_frame(0.0);
}

void Touch::on_frame(double) {
  Button* button = fs_button_.get();
  if (!button) return;
  auto* platform = svc<Platform>();
  const bool fullscreen = platform && platform->window().is_fullscreen();
  button->set_visible(tree()->current_scene() && tree()->current_scene_path() == MAIN_MENU &&
                      !fullscreen);
}

}  // namespace vx
