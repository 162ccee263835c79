// Touch: detection at start and its log line, the fullscreen button, the first real touch,
// the one fullscreen request and the vibration guard.
#include "src/core/touch.h"

#include <gtest/gtest.h>

#include "engine/core/canvas_layer.h"
#include "engine/ui/controls.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

// Holds none of the mobile words, so a case that uses it and still turns active does so through
// another signal.
const char* const DESKTOP_AGENT = "Mozilla/5.0 (X11; Linux x86_64) Gecko/20100101 Browser/120";
const char* const IPAD_AGENT = "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1";

// A touch screen counts only together with the browser, and touch points only with a coarse
// pointer. In these cases the button is built wherever touch mode is on, except on android and
// ios.
TEST(TouchDetect, FirstMatchDecides) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> features;
    const char* agent;
    int touch_points;
    bool coarse;
    bool active;
    bool button;  // the fullscreen button is built at start
  } cases[] = {
      {"desktop", {}, {}, DESKTOP_AGENT, 0, false, false, false},
      {"desktop with a touch screen", {}, {"touchscreen"}, DESKTOP_AGENT, 0, false, false, false},
      {"forcetouch on desktop", {"forcetouch"}, {}, DESKTOP_AGENT, 0, false, true, true},
      {"android", {}, {"android"}, DESKTOP_AGENT, 0, false, true, false},
      {"ios", {}, {"ios"}, DESKTOP_AGENT, 0, false, true, false},
      {"browser on a desktop", {}, {"web"}, DESKTOP_AGENT, 0, false, false, false},
      {"browser on an iPad", {}, {"web"}, IPAD_AGENT, 0, false, true, true},
      {"agent words ignore case", {}, {"web"}, "some SILK reader", 0, false, true, true},
      {"touch points and a coarse pointer", {}, {"web"}, DESKTOP_AGENT, 1, true, true, true},
      {"touch points, fine pointer", {}, {"web"}, DESKTOP_AGENT, 1, false, false, false},
      {"browser, touch screen", {}, {"web", "touchscreen"}, DESKTOP_AGENT, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevTree g(c.args, c.features);
    // The page values have to be in place before start(), because detection reads them there.
    g.page->agent = c.agent;
    g.page->touch_points = c.touch_points;
    g.page->coarse = c.coarse;
    g.start();
    EXPECT_EQ(g.touch->active, c.active);
    EXPECT_EQ(g.touch->fullscreen_button() != nullptr, c.button);
  }
  for (const char* word : {"Android", "iPhone", "iPod", "Mobile", "Kindle", "Tablet", "BlackBerry",
                           "Opera Mini", "IEMobile", "webOS"}) {
    SCOPED_TRACE(word);
    // The text around the word matches nothing by itself, so each word is proved to be enough
    // alone.
    EXPECT_TRUE(Touch::is_mobile_agent(std::string("Mozilla/5.0 (") + word + ")"));
  }
}

TEST(TouchDetect, DetectionLineAtTheEndOfTheFirstFrame) {
  {
    DevTree g;
    g.start();
    // The line comes from the first frame and not from start(), so only the frame is captured. The
    // second frame must print nothing, which shows the line appears once.
    auto out = printed([&] { g.frame(16.0); });
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0],
              "[DIAG] TOUCH detect active=false os=Linux ts_avail=false mtp=0 coarse=false ua=");
    out = printed([&] { g.frame(16.0); });
    EXPECT_TRUE(out.empty());
  }
  {
    DevTree g({}, {"web", "touchscreen"});
    g.page->agent =
        "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0 Mobile Safari/537.36";
    g.page->touch_points = 5;
    g.page->coarse = true;
    g.start();
    auto out = printed([&] { g.frame(16.0); });
    ASSERT_FALSE(out.empty());
    // The agent is cut to its first 70 characters, here in the middle of "like".
    EXPECT_EQ(out[0],
              "[DIAG] TOUCH detect active=true os=Web ts_avail=true mtp=5 coarse=true "
              "ua=Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, li");
  }
}

TEST(TouchButton, ShowsOnTheMainMenuWhileWindowed) {
  DevTree g({"forcetouch"});
  g.start();
  Button* fs = g.touch->fullscreen_button();
  ASSERT_NE(fs, nullptr);
  auto* layer = dynamic_cast<CanvasLayer*>(fs->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), Touch::FULLSCREEN_LAYER);
  EXPECT_EQ(fs->text(), "FS");
  EXPECT_EQ(fs->tooltip(), "Fullscreen");
  EXPECT_FALSE(fs->can_take_focus());

  EXPECT_FALSE(fs->is_visible());  // no scene yet
  // A scene arrives at the end of a frame; the button follows in the next.
  g.open_scene("scenes/test/other");
  g.frame(16.0);
  EXPECT_FALSE(fs->is_visible());
  g.open_scene(Touch::MAIN_MENU);
  g.frame(16.0);
  EXPECT_TRUE(fs->is_visible());
  // A 44 px square 8 px in from the top right corner.
  EXPECT_EQ(fs->size(), Vec2(44, 44));
  // 52 is the 44 px width plus the 8 px margin.
  EXPECT_EQ(fs->rect_position(), Vec2(float(g.tree.view_width() - 52), 8.0f));

  Window& window = g.platform->window();
  fs->pressed.emit();
  EXPECT_TRUE(window.is_fullscreen());
  // A press also uses up the one automatic request, so request_fullscreen_once() will not switch
  // the window again later.
  EXPECT_TRUE(g.touch->fullscreen_requested());
  // Visibility is updated by a frame, not by the press, so the button needs one more frame to
  // hide.
  g.frame(16.0);
  EXPECT_FALSE(fs->is_visible());  // hidden while fullscreen
  // Fullscreen is left through the window here and not through the button, which shows that the
  // button follows the window's real state.
  window.set_fullscreen(false);
  g.frame(16.0);
  EXPECT_TRUE(fs->is_visible());
  // Two presses with no frame between them: the first enters fullscreen and the second leaves it,
  // so each press goes by the window's state at that moment.
  fs->pressed.emit();
  fs->pressed.emit();  // switches back
  EXPECT_FALSE(window.is_fullscreen());
}

TEST(TouchActivate, OnceFromTheFirstRealTouch) {
  DevTree g;
  g.start();
  // This frame uses up the detection line, so the capture below holds only the activation line.
  printed([&] { g.frame(0.0); });
  auto* ship = g.tree.root()->make_child<CombatShip>("Player");
  ship->make_child<PlayerController>();
  // Activation is expected to reach the player's controls, so a registered player with a
  // controller must exist first.
  g.registry->set_player(ship);
  // Checked before the touch, since a visible cursor afterwards proves something only if it was
  // captured until then.
  EXPECT_EQ(g.input->cursor_mode(), CursorMode::CAPTURED);  // relative aim on a desktop

  auto out = printed([&] { g.touch->activate_from_touch(); });
  EXPECT_TRUE(g.touch->active);
  EXPECT_EQ(out, std::vector<std::string>{"[DIAG] TOUCH activated by real touch event"});
  // The controls free the pointer for the touch controls.
  EXPECT_EQ(g.input->cursor_mode(), CursorMode::VISIBLE);
  EXPECT_EQ(g.touch->fullscreen_button(), nullptr);  // desktop: no button

  // A second real touch changes nothing and prints nothing, so callers may report every touch.
  out = printed([&] { g.touch->activate_from_touch(); });
  EXPECT_TRUE(out.empty());

  // In the browser the first touch builds the button too; without a player nothing else.
  DevTree w({}, {"web"});
  w.start();
  // No frame has run in this tree: the button must exist as soon as the activation returns.
  printed([&] { w.touch->activate_from_touch(); });
  EXPECT_NE(w.touch->fullscreen_button(), nullptr);
}

TEST(TouchFullscreen, OneRequestInTouchModeOnly) {
  DevTree g({}, {"web"});
  g.start();
  Window& window = g.platform->window();
  g.touch->request_fullscreen_once();  // outside touch mode: nothing, and not used up
  EXPECT_FALSE(g.touch->fullscreen_requested());
  EXPECT_FALSE(window.is_fullscreen());
  // Touch mode is on from here, so the next request is the first one that counts.
  printed([&] { g.touch->activate_from_touch(); });
  g.touch->request_fullscreen_once();
  EXPECT_TRUE(g.touch->fullscreen_requested());
  EXPECT_TRUE(window.is_fullscreen());
  // Stands for a player leaving fullscreen; the second request must not force the window back.
  window.set_fullscreen(false);
  g.touch->request_fullscreen_once();
  EXPECT_FALSE(window.is_fullscreen());

  // Outside the browser the request is only marked.
  DevTree d({"forcetouch"});
  d.start();
  // Forced touch mode without the browser sets the flag but leaves the window alone, so the flag
  // does not prove that the window is fullscreen.
  d.touch->request_fullscreen_once();
  EXPECT_TRUE(d.touch->fullscreen_requested());
  EXPECT_FALSE(d.platform->window().is_fullscreen());
}

// Each case buzzes twice with a set gap. 30 ms is under the guard and drops the second buzz, while
// exactly 45 ms lets it through, so the limit itself is allowed. Off android and ios no vibration
// is sent, not even with a touch screen.
TEST(TouchBuzz, FortyFiveMillisecondGuardOnHandheldsOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> features;
    double gap_ms;
    size_t vibrations;
  } cases[] = {
      {"android, 30 ms apart", {"android"}, 30.0, 1},
      {"android, 50 ms apart", {"android"}, 50.0, 2},
      {"ios, 45 ms apart", {"ios"}, 45.0, 2},
      {"desktop", {}, 50.0, 0},
      {"desktop with a touch screen", {"touchscreen"}, 50.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevTree g({}, c.features);
    g.start();
    g.touch->buzz(20);
    // The clock takes seconds, so 45 ms becomes 0.045. The test moves it by hand and never waits.
    g.clock.advance(c.gap_ms / 1000.0);
    g.touch->buzz(35);
    EXPECT_EQ(g.handheld->vibrations.size(), c.vibrations);
    // The desktop cases record nothing, so the first entry may be read only when one is expected.
    // It is 20 in the other cases: the guard drops the later buzz and keeps the earlier one.
    if (c.vibrations > 0) {
      EXPECT_EQ(g.handheld->vibrations[0], 20);
    }
  }
}

}  // namespace
}  // namespace vx
