// The on-foot overlay asserted on the canvas calls of one redraw: a camera at the origin
// looking down -Z on a 1280 x 720 view (1920 x 1080 where the ring's size matters), over an
// analytic ground, a ball of 1000 m about (0, -1000, 0) with its zone current.
#include "src/hud/on_foot_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "src/control/on_foot_controller.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

using Kind = CanvasCallKind;
// The zone's centre lies this far below the world's origin, so the origin is on the surface and
// the camera's y is its altitude in metres.
constexpr double R = 1000.0;

// Sets up the zone, the registry, an optional camera and the overlay, then runs one step so that a
// test starts on a settled tree. Tests change the overlay's public fields and call redraw(); a
// step is needed in between only after something is freed or the view is resized.
struct FootWorld : GameWorld {
  explicit FootWorld(bool with_camera = true) {
    // SpaceScene::zone is static and outlives a test, so it is reset before this world writes its
    // own values into it.
    test_space::reset_space_scene();
    SpaceScene::zone.active = true;
    SpaceScene::zone.center = Vec3(0.0f, float(-R), 0.0f);
    add<Registry>();
    open_mission();
    tree.set_view_size(1280, 720);
    // Without a camera `cam` stays null. view() copes with that, but tests that use `cam` directly
    // need the default argument.
    if (with_camera) {
      cam = scene->make_child<Camera>("Cam");
      cam->make_current();
    }
    hud = scene->make_child<CanvasLayer>("HUDLayer", 1)->make_child<OnFootHUD>();
    // The ground function gives a distance from the zone's centre, not a height over the surface.
    // The same R for any direction makes the ball perfectly round.
    hud->set_ground([](const glm::dvec3&) { return R; });
    record.display_name = "Test Fighter";
    step();
  }
  // The destructor's body runs before the members and the base go, and it clears the static zone
  // so that the next test does not inherit an active one.
  ~FootWorld() { test_space::reset_space_scene(); }

  // The tree and the camera hold the view's size separately, so both are set: the overlay lays
  // itself out on one and the camera projects with the other. The step lets the overlay take up
  // the new size before a redraw.
  void view(int w, int h) {
    tree.set_view_size(w, h);
    if (cam) cam->set_viewport_size(Vec2(float(w), float(h)));
    step();
  }
  // The scene owns the ship. Ships with a record all point at the one `record` of this world and
  // so share its name; without a record `data` is null, which is the case for the fallback label.
  CombatShip* ship_at(Vec3 p, bool with_record = true) {
    auto* s = scene->make_child<CombatShip>("Ship");
    s->data = with_record ? &record : nullptr;
    s->set_position(p);
    return s;
  }
  // One redraw as the overlay stands, its calls recorded.
  const std::vector<CanvasCall>& redraw() {
    // The list handed back is the canvas's own, and this clear empties it at the next redraw.
    // References and pointers from an earlier redraw, those found by text() included, must not be
    // used after that.
    canvas.clear();
    canvas.set_recording(true);
    hud->draw(canvas);
    return canvas.calls();
  }

  Camera* cam = nullptr;
  OnFootHUD* hud = nullptr;
  ShipData record;
  Canvas canvas;
};

// Finds the first exact match, or null. It cannot tell one drawing from two, so tests for
// duplicates use texts() instead.
const CanvasCall* text(const std::vector<CanvasCall>& calls, const std::string& s) {
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::STRING && c.text == s) return &c;
  return nullptr;
}
int count(const std::vector<CanvasCall>& calls, Kind kind) {
  int n = 0;
  for (const CanvasCall& c : calls) n += c.kind == kind;
  return n;
}
int texts(const std::vector<CanvasCall>& calls, const std::string& s) {
  int n = 0;
  for (const CanvasCall& c : calls) n += c.kind == Kind::STRING && c.text == s;
  return n;
}
void expect_points(const CanvasCall& c, const std::vector<Vec2>& want) {
  // A failed ASSERT in a helper leaves only the helper: it keeps the loop from reading past the
  // shorter list, while the calling test goes on.
  ASSERT_EQ(c.points.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(c.points[i].x, want[i].x, 1e-3f);
    EXPECT_NEAR(c.points[i].y, want[i].y, 1e-3f);
  }
}
void expect_near(Vec2 got, Vec2 want, float eps = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

// The bar stays at 14 px up to 0.25 rad and at 90 px from PI on. The case 1.696 is halfway between
// those angles, (0.25 + 3.142) / 2, and expects the halfway length, (14 + 90) / 2 = 52.
TEST(OnFootHud, BarLengthByAngle) {
  struct Case {
    float angle, bar;
  } cases[] = {{0.0f, 14.0f}, {0.1f, 14.0f}, {0.25f, 14.0f}, {1.696f, 52.0f},
               {float(PI), 90.0f}, {4.0f, 90.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE("angle " + std::to_string(k.angle));
    EXPECT_NEAR(OnFootHUD::bar_length(k.angle), k.bar, 0.02f);
  }
}

// The arrow for a target straight behind on 1920 x 1080: up the screen, on a ring of 432 px,
// with the longest bar; the overlay follows the view's size from one frame to the next.
TEST(OnFootHud, ArrowStraightBehindOnTheRing) {
  FootWorld w;
  w.view(1920, 1080);
  EXPECT_EQ(w.hud->size(), Vec2(1920.0f, 1080.0f));
  // Exactly on the axis behind the camera the target has no sideways or upward part to take a
  // direction from, so this pins the fallback: straight up the screen.
  w.hud->pois.push_back({Vec3(0.0f, 0.0f, 50.0f), "hangar", "Hangar"});
  const auto& calls = w.redraw();

  // The ring's radius is 0.4 of the view's height, 0.4 x 1080 = 432, which puts the outer end of
  // the bar at (960, 108).
  const Vec2 base(960.0f, 540.0f - 432.0f);  // d = (0, -1)
  // The colour filter leaves out the crosshair's ticks. A hangar icon would add lines in the same
  // colour, so exactly one line means that no icon was drawn.
  std::vector<const CanvasCall*> lines, tris;
  for (const CanvasCall& c : calls) {
    if (c.kind == Kind::LINE && c.color == OnFootHUD::C_HANGAR) lines.push_back(&c);
    if (c.kind == Kind::POLYGON) tris.push_back(&c);
  }
  ASSERT_EQ(lines.size(), 1u) << "no icon, only the arrow's bar";
  EXPECT_FLOAT_EQ(lines[0]->width, 2.0f);
  expect_points(*lines[0], {base + Vec2(0.0f, 90.0f), base});
  // Tips along d, back corners at q - 0.2 z d +- 0.7 z d_perp with d_perp = (1, 0).
  ASSERT_EQ(tris.size(), 2u);
  // Here z is 11 at the outer end and 8 at the inner one: 0.2 x 11 = 2.2 and 0.7 x 11 = 7.7, then
  // 0.2 x 8 = 1.6 and 0.7 x 8 = 5.6. Both heads point outward, along d.
  expect_points(*tris[0], {base + Vec2(0, -11), base + Vec2(7.7f, 2.2f), base + Vec2(-7.7f, 2.2f)});
  const Vec2 tail = base + Vec2(0.0f, 90.0f);
  expect_points(*tris[1], {tail + Vec2(0, -8), tail + Vec2(5.6f, 1.6f), tail + Vec2(-5.6f, 1.6f)});
  const CanvasCall* label = text(calls, "Hangar");
  ASSERT_NE(label, nullptr);
  // The label sits 60 px further in than the bar's inner end, 90 + 60 = 150, and then 6 px up, at
  // y = 108 + 144 = 252.
  expect_near(label->points[0], base + Vec2(0.0f, 150.0f - 6.0f));
  EXPECT_EQ(label->size, 11);
  EXPECT_EQ(label->color, OnFootHUD::C_HANGAR);
  EXPECT_EQ(text(calls, "50m"), nullptr) << "an arrow carries no distance";
}

// Off to the side (in front but outside the view) and behind at a slant: the direction comes
// from the camera's right and up axes, the bar from the angle off the axis.
TEST(OnFootHud, ArrowsOffToTheSide) {
  FootWorld w;
  w.view(1920, 1080);
  // Screen y grows downward, so a target below the camera has a positive d.y and one above it a
  // negative d.y. The angle is measured from the view axis: 10 down and 10 behind is 135 degrees,
  // or 0.75 PI.
  struct Case {
    const char* name;
    Vec3 at;
    Vec2 d;
    float angle;
  } cases[] = {
      {"right, ahead of the view's edge", Vec3(10.0f, 0.0f, -1.0f), Vec2(1.0f, 0.0f),
       std::atan2(10.0f, 1.0f)},
      {"down, behind at a slant", Vec3(0.0f, -10.0f, 10.0f), Vec2(0.0f, 1.0f), 0.75f * float(PI)},
      {"left and up, level", Vec3(-10.0f, 10.0f, 0.0f), glm::normalize(Vec2(-1.0f, -1.0f)),
       0.5f * float(PI)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Assigning the whole list replaces the last case's target, so one arrow at a time is on the
    // canvas.
    w.hud->pois = {{k.at, "outpost", "X"}};
    const auto& calls = w.redraw();
    const CanvasCall* bar = nullptr;
    for (const CanvasCall& c : calls)
      if (c.kind == Kind::LINE && c.color == OnFootHUD::C_HANGAR) bar = &c;
    ASSERT_NE(bar, nullptr);
    const Vec2 base = Vec2(960.0f, 540.0f) + k.d * 432.0f;
    // The length comes from bar_length(), which BarLengthByAngle pins on its own; a failure here
    // therefore points at the angle or the direction.
    const float len = OnFootHUD::bar_length(k.angle);
    expect_points(*bar, {base - k.d * len, base});
    const CanvasCall* label = text(calls, "X");
    ASSERT_NE(label, nullptr);
    // The 60 px run along d, but the 6 px are straight up the screen whatever the arrow's
    // direction.
    expect_near(label->points[0], base - k.d * (len + 60.0f) + Vec2(0.0f, -6.0f), 1e-2f);
  }
}

TEST(OnFootHud, MarkersLabelsColoursAndDistances) {
  FootWorld w;
  // Own ship 20.9 m ahead and a bit right; it is also in the boardables and drawn once.
  CombatShip* own = w.ship_at(Vec3(3.0f, 0.0f, -20.68f));
  // These three are over 30 m away, so the "20m" looked up below can only belong to the own ship.
  CombatShip* named = w.ship_at(Vec3(-6.0f, 1.0f, -30.0f));
  CombatShip* bare = w.ship_at(Vec3(6.0f, 1.0f, -30.0f), false);
  CombatShip* gone = w.ship_at(Vec3(0.0f, 2.0f, -30.0f));
  w.hud->ship = Weak<WorldNode>(own);
  w.hud->boardables = {Weak<CombatShip>(own), Weak<CombatShip>(named), Weak<CombatShip>(bare),
                       Weak<CombatShip>(gone)};
  // free_later() only queues the ship; the step carries it out, and the Weak handle left in the
  // list must then be passed over.
  gone->free_later();
  w.step();
  const auto& calls = w.redraw();

  const Vec2 p = w.cam->to_screen(own->world_position());
  const CanvasCall* mine = text(calls, "MY SHIP");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(texts(calls, "MY SHIP"), 1);
  expect_near(mine->points[0], p + Vec2(15.0f, -6.0f));
  EXPECT_EQ(mine->size, 13);
  EXPECT_EQ(mine->color, OnFootHUD::C_SHIP);
  // The distance is sqrt(3 x 3 + 20.68 x 20.68) = 20.9, which rounding would show as 21m.
  const CanvasCall* dist = text(calls, "20m");
  ASSERT_NE(dist, nullptr) << "20.9 m truncates to 20m";
  expect_near(dist->points[0], p + Vec2(15.0f, 10.0f));
  EXPECT_EQ(dist->size, 11);
  EXPECT_EQ(dist->color, OnFootHUD::C_DIM);

  // The freed ship had the same record, so drawing it as well would make this count 2; the own
  // ship drawn again as a boardable would raise it too.
  EXPECT_EQ(texts(calls, "TEST FIGHTER"), 1) << "one named boardable; the freed one is skipped";
  EXPECT_EQ(text(calls, "TEST FIGHTER")->color, OnFootHUD::C_HANGAR);
  ASSERT_NE(text(calls, "SHIP"), nullptr) << "a ship without a record";
  EXPECT_EQ(text(calls, "SHIP")->color, OnFootHUD::C_HANGAR);
  // A ship's icon is a closed polyline. An outpost's is one too, but this test has no points of
  // interest, so the three are the own, the named and the bare ship.
  int ship_icons = 0;
  for (const CanvasCall& c : calls) ship_icons += c.kind == Kind::POLYLINE && c.closed;
  EXPECT_EQ(ship_icons, 3);

  // The own ship freed: no mark and no altitude, the rest as before.
  own->free_later();
  w.step();
  const auto& after = w.redraw();
  EXPECT_EQ(text(after, "MY SHIP"), nullptr);
  EXPECT_EQ(texts(after, "TEST FIGHTER"), 1);
  EXPECT_NE(text(after, "ON FOOT"), nullptr);
  // Searching back from position 0 can only match at the very start, so this asks whether the text
  // begins with "ALT".
  for (const CanvasCall& c : after) EXPECT_NE(c.text.rfind("ALT", 0), 0u) << c.text;
}

// Each kind of point of interest straight ahead (at the view's centre): its colour and its
// icon as a table of points.
TEST(OnFootHud, PointsOfInterestAndTheirIcons) {
  FootWorld w;
  // It also keeps the crosshair's calls off the canvas, so that the icon's calls can be checked by
  // index from calls[0].
  w.hud->mode = "flight";  // no crosshair over the icons
  const Vec2 p(640.0f, 360.0f);
  const Vec3 ahead(0.0f, 0.0f, -25.0f);

  w.hud->pois = {{ahead, "outpost", "Relay"}};
  {
    const auto& calls = w.redraw();
    ASSERT_EQ(count(calls, Kind::POLYLINE), 1);
    const CanvasCall& arrowhead = calls[0];
    EXPECT_TRUE(arrowhead.closed);
    EXPECT_FLOAT_EQ(arrowhead.width, 2.0f);
    EXPECT_EQ(arrowhead.color, OnFootHUD::C_HANGAR);
    // A notched arrowhead on a size of 9: 0.75 x 9 = 6.75 to the sides, 0.55 x 9 = 4.95 down to
    // the back corners and 0.18 x 9 = 1.62 to the notch.
    expect_points(arrowhead, {p + Vec2(0, -9), p + Vec2(6.75f, 4.95f), p + Vec2(0, 1.62f),
                              p + Vec2(-6.75f, 4.95f)});
    EXPECT_EQ(text(calls, "Relay")->color, OnFootHUD::C_HANGAR);
    EXPECT_NE(text(calls, "25m"), nullptr);
  }

  w.hud->pois = {{ahead, "hangar", "Hangar"}};
  {
    const auto& calls = w.redraw();
    ASSERT_GE(calls.size(), 3u);
    const CanvasCall& dome = calls[0];
    ASSERT_EQ(dome.kind, Kind::POLYLINE);
    EXPECT_FALSE(dome.closed);
    EXPECT_FLOAT_EQ(dome.width, 2.0f);
    ASSERT_EQ(dome.points.size(), 18u);
    // The half circle's centre is 0.35 x 9 = 3.15 px under the marker's point, and the base line
    // runs through it.
    const Vec2 o = p + Vec2(0.0f, 3.15f);
    expect_near(dome.points.front(), o + Vec2(-9.0f, 0.0f));
    expect_near(dome.points.back(), o + Vec2(9.0f, 0.0f));
    for (const Vec2& q : dome.points) {
      EXPECT_NEAR(glm::length(q - o), 9.0f, 1e-3f);
      EXPECT_LE(q.y, o.y + 1e-3f) << "the upper half";
    }
    ASSERT_EQ(calls[1].kind, Kind::LINE);
    EXPECT_FLOAT_EQ(calls[1].width, 2.0f);
    expect_points(calls[1], {p + Vec2(-9.0f, 3.15f), p + Vec2(9.0f, 3.15f)});
    ASSERT_EQ(calls[2].kind, Kind::LINE);
    EXPECT_FLOAT_EQ(calls[2].width, 1.5f);
    expect_points(calls[2], {o, p + Vec2(0.0f, -4.5f)});
  }

  w.hud->pois = {{ahead, "factory", "Works"}};
  {
    const auto& calls = w.redraw();
    ASSERT_GE(calls.size(), 5u);
    ASSERT_EQ(calls[0].kind, Kind::RECT_OUTLINE);
    EXPECT_FLOAT_EQ(calls[0].width, 2.0f);
    EXPECT_EQ(calls[0].color, OnFootHUD::C_FACTORY);
    // The second point of a rectangle call is its size, not its far corner: the body spans 8 px to
    // either side and from 0.8 px above the point to 7.2 px below.
    expect_points(calls[0], {p + Vec2(-8.0f, -0.8f), Vec2(16.0f, 8.0f)});
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("tooth " + std::to_string(i));
      // Three teeth share the 16 px roof, 5.33 px apiece, with the peak in the middle and 4.8 px
      // up. Tooth 1 starts at 640 - 8 + 5.33 = 637.33 and peaks at x = 640.
      const float x0 = p.x - 8.0f + float(i) * 16.0f / 3.0f;
      ASSERT_EQ(calls[1 + i].kind, Kind::POLYLINE);
      EXPECT_FLOAT_EQ(calls[1 + i].width, 1.5f);
      expect_points(calls[1 + i], {Vec2(x0, p.y - 0.8f), Vec2(x0 + 8.0f / 3.0f, p.y - 5.6f),
                                   Vec2(x0 + 16.0f / 3.0f, p.y - 0.8f)});
    }
    ASSERT_EQ(calls[4].kind, Kind::LINE);
    EXPECT_FLOAT_EQ(calls[4].width, 2.5f);
    expect_points(calls[4], {p + Vec2(4.4f, -5.6f), p + Vec2(4.4f, -11.2f)});
    EXPECT_EQ(text(calls, "Works")->color, OnFootHUD::C_FACTORY);
    EXPECT_EQ(text(calls, "25m")->color, OnFootHUD::C_DIM);
  }
}

TEST(OnFootHud, CrosshairAndFooterOnFoot) {
  FootWorld w;
  // The altitude line is drawn only while the own ship exists, so this test needs one.
  CombatShip* own = w.ship_at(Vec3(0.0f, 0.0f, 40.0f));  // behind: an arrow, not in the way
  w.hud->ship = Weak<WorldNode>(own);

  // The walker standing on the ground: its eye is the camera.
  const double eye = R + OnFootController::FOOT_LIFT + OnFootController::EYE;
  struct Case {
    const char* name;
    double height;  // of the camera over the zone centre
    const char* alt;
  } cases[] = {{"at the walker's eye", eye, "ALT 2m"},
               {"below the ground", R - 5.0, "ALT 0m"},
               {"high up", R + 120.99, "ALT 120m"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Heights count from the zone's centre, R below the origin: 1120.99 becomes y = 120.99 and
    // reads 120m, cut and not rounded. Below the ground the reading stops at 0.
    w.cam->set_position(Vec3(0.0f, float(k.height - R), 0.0f));
    const auto& calls = w.redraw();
    const CanvasCall* foot = text(calls, "ON FOOT");
    ASSERT_NE(foot, nullptr);
    expect_near(foot->points[0], Vec2(24.0f, 720.0f - 56.0f));
    EXPECT_EQ(foot->size, 16);
    EXPECT_EQ(foot->color, OnFootHUD::C_HUD);
    const CanvasCall* alt = text(calls, k.alt);
    ASSERT_NE(alt, nullptr);
    expect_near(alt->points[0], Vec2(24.0f, 720.0f - 36.0f));
    EXPECT_EQ(alt->size, 12);
    EXPECT_EQ(alt->color, OnFootHUD::C_DIM);
  }

  // The crosshair: a ring of 8 px in 24 steps and four ticks from 14 to 6 px, width 1.5.
  w.cam->set_position(Vec3(0.0f));
  const auto& calls = w.redraw();
  const Vec2 c(640.0f, 360.0f);
  int ticks = 0;
  for (const CanvasCall& k : calls) {
    // The colour keeps the bar of the own ship's arrow out of the count of ticks.
    if (k.kind != Kind::LINE || k.color != OnFootHUD::C_HUD) continue;
    EXPECT_FLOAT_EQ(k.width, 1.5f);
    EXPECT_NEAR(glm::length(k.points[0] - c), 14.0f, 1e-4f);
    EXPECT_NEAR(glm::length(k.points[1] - c), 6.0f, 1e-4f);
    ++ticks;
  }
  EXPECT_EQ(ticks, 4);
  const CanvasCall* ring = nullptr;
  for (const CanvasCall& k : calls)
    if (k.kind == Kind::ARC) ring = &k;
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->points[0], c);
  EXPECT_FLOAT_EQ(ring->radius, 8.0f);
  EXPECT_FLOAT_EQ(ring->width, 1.5f);
  EXPECT_NEAR(ring->to - ring->from, TAU, 1e-5f);
  EXPECT_EQ(ring->color, OnFootHUD::C_HUD);

  // No zone: "ON FOOT" alone.
  SpaceScene::zone.active = false;
  const auto& no_zone = w.redraw();
  EXPECT_NE(text(no_zone, "ON FOOT"), nullptr);
  for (const CanvasCall& k : no_zone) EXPECT_NE(k.text.rfind("ALT", 0), 0u) << k.text;
}

TEST(OnFootHud, PromptBox) {
  FootWorld w;
  w.hud->prompt_text = "[E] Board";
  const auto& calls = w.redraw();
  // The width is measured with the font the overlay is expected to use, so the box and the
  // centring are checked without a fixed number of pixels.
  const float tw = Font::default_font()->line_width("[E] Board", 20);
  ASSERT_GT(tw, 0.0f);
  const Vec2 start(640.0f - tw * 0.5f, 720.0f - 120.0f);
  const CanvasCall* box = nullptr;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::RECT) box = &c;
  ASSERT_NE(box, nullptr);
  // The text starts on a baseline at y = 600, and the box runs from 578 to 610: 22 px above it, 10
  // below and 14 on either side.
  expect_near(box->points[0], start - Vec2(14.0f, 22.0f));
  expect_near(box->points[1], Vec2(tw + 28.0f, 32.0f));
  EXPECT_EQ(box->color, rgb(0.05f, 0.1f, 0.08f, 0.55f));
  const CanvasCall* t = text(calls, "[E] Board");
  ASSERT_NE(t, nullptr);
  expect_near(t->points[0], start);
  EXPECT_EQ(t->size, 20);
  EXPECT_EQ(t->color, rgb(0.7f, 1.0f, 0.75f));
  // Compares addresses, so it is the position in the list that counts: the box drawn after the
  // text would cover it.
  EXPECT_EQ(&calls.back(), t) << "the prompt is drawn last, over the box";

  w.hud->prompt_text = "";
  EXPECT_EQ(count(w.redraw(), Kind::RECT), 0);
}

// Flight mode drops the crosshair and the footer but keeps markers and prompt. The two worlds live
// in separate blocks because the first one's destructor resets the shared zone, which must happen
// before the second sets it.
TEST(OnFootHud, FlightModeAndNoCamera) {
  {
    FootWorld w;
    w.hud->mode = "flight";
    w.hud->pois = {{Vec3(0.0f, 0.0f, -30.0f), "hangar", "Hangar"}};
    w.hud->prompt_text = "[E] Land";
    const auto& calls = w.redraw();
    EXPECT_NE(text(calls, "Hangar"), nullptr);
    EXPECT_NE(text(calls, "[E] Land"), nullptr);
    EXPECT_EQ(text(calls, "ON FOOT"), nullptr);
    EXPECT_EQ(count(calls, Kind::ARC), 0) << "no crosshair";
  }
  {
    FootWorld w(false);
    // A ship ahead, a factory behind and a prompt give the overlay something of each sort to draw,
    // so an empty list shows that the missing camera stops them all.
    CombatShip* own = w.ship_at(Vec3(0.0f, 0.0f, -20.0f));
    w.hud->ship = Weak<WorldNode>(own);
    w.hud->pois = {{Vec3(0.0f, 0.0f, 30.0f), "factory", "Works"}};
    w.hud->prompt_text = "[E] Board";
    w.step();
    ASSERT_EQ(Camera::current_in(&w.tree), nullptr);
    EXPECT_TRUE(w.redraw().empty()) << "no camera: nothing at all, the prompt included";
  }
}

}  // namespace
}  // namespace vx
