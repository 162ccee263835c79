// The flight HUD's frame, stored state and world marks, asserted on the canvas calls of one
// redraw (the world: tests/support/hud_world.h).
#include "src/hud/combat_hud.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/os/os.h"
#include "engine/platform/handheld.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "src/core/ablate.h"
#include "src/core/diag.h"
#include "src/core/touch.h"
#include "src/ship/ship_part.h"
#include "tests/support/hud_world.h"

namespace vx {
namespace {

using Kind = CanvasCallKind;

// Corner brackets are eight 2-px lines each; the target's bracket among them.
int bracket_lines(const std::vector<CanvasCall>& calls, float alpha) {
  // Each line's width and alpha are compared within 1e-4. The tests pass 0.28 to count only plain
  // brackets, so a result of 16 means two of them.
  int n = 0;
  for (const CanvasCall& c : calls)
    n += c.kind == Kind::LINE && std::fabs(c.width - 2.0f) < 1e-4f &&
         std::fabs(c.color.a - alpha) < 1e-4f;
  return n;
}
// The instruments (radar, speed dial, panels) draw lines, rings and discs of their own; these
// pick the world marks out from among them: the crosshair's four strokes, the target's ring
// and the discs above the instrument row.
int crosshair_lines(const std::vector<CanvasCall>& calls) {
  // Width alone would not single out the crosshair, so the HUD colour at half alpha must match
  // too. That colour is compared exactly, not within a tolerance.
  int n = 0;
  for (const CanvasCall& c : calls)
    n += c.kind == Kind::LINE && std::fabs(c.width - 1.5f) < 1e-4f &&
         c.color == CombatHUD::alpha(CombatHUD::C_HUD, 0.5f);
  return n;
}
std::vector<const CanvasCall*> target_rings(const std::vector<CanvasCall>& calls) {
  // Other rings may share the 1.5 width, so the 0.4 alpha is what tells the target's ring apart.
  std::vector<const CanvasCall*> out;
  for (const CanvasCall* r : rings(calls, 1.5f))
    if (std::fabs(r->color.a - 0.4f) < 1e-4f) out.push_back(r);
  return out;
}
int mark_discs(const std::vector<CanvasCall>& calls) {
  // Only the disc's centre height is tested. On the 720-high view, a disc centred at y 540 or
  // lower counts as part of the instruments.
  int n = 0;
  for (const CanvasCall& c : calls) n += c.kind == Kind::CIRCLE && c.points[0].y < 540.0f;
  return n;
}

// Most of these checks read the HUD's fields straight after an emit, with no frame between, so the
// handlers must store their values at once.
TEST(CombatHud, SignalsOnlyStore) {
  HudWorld w;
  CombatHUD& h = *w.hud;
  EXPECT_EQ(h._ets, (std::array<int, 3>{4, 4, 4})) << "before any ets_changed";
  w.bus->ets_changed.emit(6, 3, 3);
  EXPECT_EQ(h._ets, (std::array<int, 3>{6, 3, 3}));

  w.bus->hud_banner.emit("WAVE 2");
  // At 60 frames a second this is two seconds, enough to show that no timer clears the banner.
  w.frame(120);
  EXPECT_EQ(h._banner, "WAVE 2") << "a banner stays until \"\"";
  w.bus->hud_banner.emit("");
  EXPECT_EQ(h._banner, "");

  // Seven radio lines: the oldest goes, each half translated and joined.
  for (int i = 0; i < 7; ++i) w.bus->radio_message.emit("Alpha", "line " + std::to_string(i), Color(1.0f));
  ASSERT_EQ(h._messages.size(), 6u);
  EXPECT_EQ(h._messages.front().text, "Alpha: line 1");

  // Escorts keep the pilot name they had when the list came; a freed ship is left out.
  CombatShip* a = w.ship_at(Vec3(0, 0, -100), Faction::FRIENDLY);
  a->pilot_name = "Hauler 1";
  w.bus->escort_set.emit({Weak<CombatShip>(a), Weak<CombatShip>()});
  // Renaming after the emit shows that the entry holds its own copy of the name and does not read
  // it through the ship.
  a->pilot_name = "renamed";
  ASSERT_EQ(h._escorts.size(), 1u);
  EXPECT_EQ(h._escorts[0].name, "Hauler 1");

  // Help marks: friendly ships other than the player's, once each.
  CombatShip* foe = w.ship_at(Vec3(0, 0, -200));
  // Four reports leave one mark: the repeat for the same ally, the foe and the player's own ship
  // are each turned away.
  w.bus->ship_critical.emit(Weak<CombatShip>(a));
  w.bus->ship_critical.emit(Weak<CombatShip>(a));
  w.bus->ship_critical.emit(Weak<CombatShip>(foe));
  w.bus->ship_critical.emit(Weak<CombatShip>(w.player));
  EXPECT_EQ(h._help_marks.size(), 1u);

  w.bus->dock_timer.emit(12.0f, 20.0f);
  w.bus->autopilot_changed.emit(true);
  w.bus->primary_changed.emit(1, nullptr);
  EXPECT_FLOAT_EQ(h._dock_total, 20.0f);
  EXPECT_TRUE(h._autopilot);
  // A change of primary stamps its flash with the HUD's present time. The secondary's stamp keeps
  // its starting value of -10, so the two flashes are independent.
  EXPECT_DOUBLE_EQ(h._wpn_flash_p, h._time);
  EXPECT_DOUBLE_EQ(h._wpn_flash_s, -10.0);
}

TEST(CombatHud, AnIncomingMissileIsListedAndBuzzedOnce) {
  Os os;
  ManualClock clock;
  os.set_feature("android", true);
  clock.set(1e9);
  HudWorld w;
  w.tree.set_os(&os);
  w.tree.set_clock(&clock);
  auto* platform = w.tree.services().provide(w.tree, std::make_unique<Platform>());
  auto handheld = std::make_unique<FakeHandheld>();
  // Ownership moves to the platform on the next line, so this plain pointer is kept to read the
  // recorded vibrations afterwards.
  FakeHandheld* fake = handheld.get();
  platform->set_handheld(std::move(handheld));
  w.tree.services().provide(w.tree, std::make_unique<Touch>());
  CombatShip* foe = w.spawn(Faction::HOSTILE, Vec3(0, 0, -400), {}, {"missile_aspect"});
  Projectile* m = w.bullets->spawn(w.weapon("missile_aspect"), foe,
                                   Transform(Mat3(1.0f), Vec3(0, 0, -390)), Vec3(0.0f));
  ASSERT_NE(m, nullptr);
  w.bus->incoming_missile.emit(Weak<Projectile>());
  EXPECT_TRUE(w.hud->_incoming.empty()) << "none is never listed";
  w.bus->incoming_missile.emit(Weak<Projectile>(m));
  clock.advance(1.0);  // past the handheld's own guard: only the HUD may keep a second out
  w.bus->incoming_missile.emit(Weak<Projectile>(m));
  EXPECT_EQ(w.hud->_incoming.size(), 1u);
  // Two reports of one missile give a single 45 entry. The buzz is tied to the missile being newly
  // listed, not to the signal arriving.
  EXPECT_EQ(fake->vibrations, (std::vector<int>{45}));
  // The tree holds plain pointers to these two locals. They were declared before the world and so
  // outlive it, but the tree is detached from them before anything is destroyed.
  w.tree.set_os(nullptr);
  w.tree.set_clock(nullptr);
}

TEST(CombatHud, ClockWindowAndSwitches) {
  HudWorld w;
  CombatHUD& h = *w.hud;
  // One slow frame, then 16 ms frames: the worst stays until the 2-second window passes.
  w.tree.advance(0.05);
  EXPECT_NEAR(h._worst_ms, 50.0, 1e-6);
  // This value climbs with time and drops back when the window ends, so the loop below detects the
  // end by seeing it fall under this start. The limit of 200 frames stops the loop if that never
  // happens.
  const double window_start = h._worst_t;
  int frames = 0;
  while (h._worst_t >= window_start && frames < 200) {
    w.tree.advance(0.016);
    ++frames;
  }
  EXPECT_NEAR(h._worst_ms, 16.0, 1e-6);
  // If the window stands at 0.05 after the slow frame, 1.95 / 0.016 is 121.875, so it closes on
  // frame 122. The small addend makes an exact multiple take one more frame.
  EXPECT_EQ(frames, int(std::ceil((2.0 - window_start) / 0.016 + 1e-9)));

  // off_hud: nothing drawn, the step and its clock run on.
  EXPECT_FALSE(w.redraw().empty());
  Diag::off.hud = true;
  const double t0 = h._time;
  w.frame(10);
  EXPECT_TRUE(w.redraw().empty());
  EXPECT_GT(h._time, t0);
  // The switch is global and would carry over into later tests. The checks above are EXPECTs,
  // which do not leave the test on failure, so this reset is still reached.
  Diag::off.hud = false;

  // hud_off: hidden and the clock stands still; back on, it shows again.
  w.ablate->hud_off = true;
  const double t1 = h._time;
  w.frame(10);
  EXPECT_FALSE(h.is_visible());
  // Unlike the switch above, which stops only the drawing, this one stops the step as well, so
  // time must be exactly equal after ten frames.
  EXPECT_DOUBLE_EQ(h._time, t1);
  w.ablate->hud_off = false;
  w.frame();
  EXPECT_TRUE(h.is_visible());
  EXPECT_EQ(h.size(), Vec2(1280, 720)) << "the HUD covers the view";
}

TEST(CombatHud, ADeadShipKeepsItsAimingMarksAndBrackets) {
  HudWorld w;
  CombatShip* t = w.ship_at(Vec3(0, 0, -200));
  w.ship_at(Vec3(20, 0, -150));
  w.select(t);
  w.bus->ship_critical.emit(Weak<CombatShip>(w.ship_at(Vec3(-30, 0, -100), Faction::FRIENDLY)));
  // The hull is lowered through the stored mark before any frame runs, because a mark whose ally
  // is not low on hull is dropped when drawn.
  w.hud->_help_marks.back().get()->hull = 10.0f;
  w.frame();
  const std::vector<CanvasCall> alive = w.redraw();
  EXPECT_EQ(crosshair_lines(alive), 4) << "the crosshair";
  // Three ships are in view, but the selected one has no plain bracket, which leaves two of eight
  // lines each.
  EXPECT_EQ(bracket_lines(alive, 0.28f), 16) << "two plain brackets";
  EXPECT_EQ(target_rings(alive).size(), 1u) << "the target ring";
  EXPECT_NE(text(alive, "LOW HP"), nullptr);
  // No frame runs between setting the flag and the redraw, so drawing must read the flag itself.
  // Death removes the target ring and the ally pin, and nothing else checked here.
  w.player->is_dead = true;
  const std::vector<CanvasCall> dead = w.redraw();
  EXPECT_EQ(crosshair_lines(dead), 4);
  EXPECT_EQ(bracket_lines(dead, 0.28f), 16);
  EXPECT_TRUE(target_rings(dead).empty());
  EXPECT_EQ(text(dead, "LOW HP"), nullptr);
  // No camera: nothing at all.
  w.player->is_dead = false;
  // The ship is alive again at this point, so an empty redraw can only come from the missing
  // camera.
  w.hud->_cam.reset();
  EXPECT_TRUE(w.redraw().empty());
}

TEST(CombatHud, LayoutAt1280x720) {
  const HudLayout l = hud_layout(1280, 720);
  EXPECT_EQ(l.radar, Vec2(640, 640));
  EXPECT_EQ(l.speed_dial, Vec2(425, 632));
  EXPECT_EQ(l.power_panel.pos, Vec2(720, 588));
  EXPECT_EQ(l.power_panel.size, Vec2(96, 122));
  EXPECT_EQ(l.target_panel.pos, Vec2(1030, 20));
  EXPECT_EQ(l.weapons_panel.pos, Vec2(14, 494));
  EXPECT_EQ(l.status_gauges.pos, Vec2(14, 558));
  EXPECT_FLOAT_EQ(l.radio_newest_baseline, 484);
  EXPECT_EQ(l.destroy_header, Vec2(1036, 152));
  EXPECT_FLOAT_EQ(l.missile_warning_baseline, 270);
  EXPECT_FLOAT_EQ(l.banner_baseline, 216);
  // Offsets from the edges hold at another size.
  const HudLayout big = hud_layout(1920, 1080);
  // The panel stays 250 from the right edge: 1280 - 250 is 1030 and 1920 - 250 is 1670. The radio
  // baseline stays 236 above the bottom, giving 484 and 844.
  EXPECT_EQ(big.target_panel.pos, Vec2(1670, 20));
  EXPECT_FLOAT_EQ(big.radio_newest_baseline, 844);
}

TEST(CombatHud, PanelAndBarPrimitives) {
  HudWorld w;
  // The corner cut shrinks on a low box: 10 px for 230 by 120, but 7 px for 100 by 20.
  EXPECT_FLOAT_EQ(CombatHUD::chamfer_of(Vec2(230, 120)), 10.0f);
  EXPECT_FLOAT_EQ(CombatHUD::chamfer_of(Vec2(100, 20)), 7.0f);
  const std::array<Vec2, 6> hex = CombatHUD::panel_outline(Vec2(5, 7), Vec2(230, 120));
  // Only the top right and bottom left corners are cut. The right edge is 5 + 230 = 235, so a cut
  // of 10 starts at x 225 and ends at y 17. The bottom left mirrors this from (15, 127) to (5,
  // 117).
  const std::array<Vec2, 6> want = {Vec2(5, 7),     Vec2(225, 7),   Vec2(235, 17),
                                    Vec2(235, 127), Vec2(15, 127), Vec2(5, 117)};
  EXPECT_EQ(hex, want);

  Canvas c;
  c.set_recording(true);
  w.hud->draw_panel(c, Vec2(5, 7), Vec2(230, 120), CombatHUD::C_HUD);
  ASSERT_GE(c.calls().size(), 2u);
  // Order matters here: the translucent fill comes first and the closed outline is laid over it.
  EXPECT_EQ(c.calls()[0].kind, Kind::POLYGON);
  EXPECT_EQ(c.calls()[0].points.size(), 6u);
  EXPECT_FLOAT_EQ(c.calls()[0].color.a, 0.62f);
  EXPECT_TRUE(c.calls()[1].closed);

  struct Case {
    float fraction;
    int fills;    // the fill and its top line
    float fill_w;
  };
  // The three cases are a fraction too small to draw, a plain half, and one above 1 that is held
  // to the full 100 px.
  for (const Case& k : {Case{0.003f, 0, 0.0f}, Case{0.5f, 2, 50.0f}, Case{1.7f, 2, 100.0f}}) {
    SCOPED_TRACE(k.fraction);
    c.clear();
    w.hud->draw_bar(c, Vec2(10, 10), Vec2(100, 8), k.fraction, CombatHUD::C_FRIEND, "HULL");
    const auto& calls = c.calls();
    EXPECT_EQ(count(calls, Kind::POLYGON), k.fills / 2);
    if (k.fills) {
      // The fill is the second call recorded, and its second point lies on its right end, so
      // subtracting the bar's left edge of 10 gives the width.
      EXPECT_FLOAT_EQ(calls[1].points[1].x - 10.0f, k.fill_w);
    }
    std::vector<float> notches;
    // Equal x at both ends selects vertical lines and skips the fill's horizontal top line.
    // Notches stand at each quarter of the width, 10 + 25, 10 + 50 and 10 + 75, even when the bar
    // is empty.
    for (const CanvasCall& n : calls)
      if (n.kind == Kind::LINE && n.points[0].x == n.points[1].x) notches.push_back(n.points[0].x);
    EXPECT_EQ(notches, (std::vector<float>{35, 60, 85}));
    ASSERT_NE(text(calls, "HULL"), nullptr);
    EXPECT_EQ(text(calls, "HULL")->points[0], Vec2(10, 6));
  }
}

TEST(CombatHud, OffScreenIndicatorTailAndDirection) {
  // The tail grows with the angle between two limits. It is 43 px at 1 rad; at that rate 0.2 rad
  // would give about 8.6 and pi about 135, but the results are held to 16 and 120.
  EXPECT_FLOAT_EQ(CombatHUD::indicator_tail(PI), 120.0f);
  EXPECT_NEAR(CombatHUD::indicator_tail(1.0f), 43.0f, 0.1f);
  EXPECT_FLOAT_EQ(CombatHUD::indicator_tail(0.2f), 16.0f);
  HudWorld w;
  // Straight behind the camera: an angle of pi, and the undefined direction points up.
  const CombatHUD::ScreenDir behind = CombatHUD::screen_dir(*w.cam, Vec3(0, 4, 100));
  EXPECT_NEAR(behind.angle, PI, 1e-3f);
  EXPECT_EQ(behind.s, Vec2(0, -1));
  // This point is level with the camera and beside it, so the angle is exactly a quarter turn.
  // Together with the point behind, it puts the camera at (0, 4, 14), looking along -z.
  const CombatHUD::ScreenDir right = CombatHUD::screen_dir(*w.cam, Vec3(50, 4, 14));
  EXPECT_NEAR(right.s.x, 1.0f, 1e-5f);
  EXPECT_NEAR(right.angle, PI * 0.5f, 1e-4f);

  // A target behind: the indicator on the 0.42 min(w, h) circle with its distance.
  CombatShip* t = w.ship_at(Vec3(0, 4, 300));
  w.select(t);
  const auto& calls = w.redraw();
  EXPECT_TRUE(target_rings(calls).empty()) << "no ring through the camera";
  // The distance is counted from the player's ship, not the camera: the camera at z 14 is only 286
  // away from this target.
  const CanvasCall* dist = text(calls, "300m");
  ASSERT_NE(dist, nullptr);
  // The circle's radius is 0.42 * 720 = 302.4, so the indicator sits at (640, 57.6) and its text
  // at (644, 43.6).
  const Vec2 b = Vec2(640, 360) + Vec2(0, -1) * (0.42f * 720.0f);
  EXPECT_NEAR(dist->points[0].x, b.x + 4.0f, 0.01f);
  EXPECT_NEAR(dist->points[0].y, b.y - 10.0f - 4.0f, 0.01f);
}

TEST(CombatHud, BracketsOnTheSixteenNearestButNeverTheTarget) {
  HudWorld w;
  CombatShip* t = nullptr;
  for (int i = 0; i < 20; ++i) {
    // A grid of five columns and four rows, each ship 10 deeper than the last, keeps the ships
    // apart on screen and gives every one a different distance.
    CombatShip* s = w.ship_at(Vec3(float(i % 5) * 12.0f - 24.0f, float(i / 5) * 8.0f - 12.0f,
                                   -100.0f - 10.0f * float(i)));
    if (i == 0) t = s;  // the nearest of all
  }
  w.select(t);
  const auto& calls = w.redraw();
  // Nineteen ships compete for sixteen brackets. The target is the nearest, so if it used up a
  // place before being left out, only 15 * 8 lines would remain.
  EXPECT_EQ(bracket_lines(calls, 0.28f), 16 * 8);
  const Vec2 tp = w.screen(t->world_position());
  for (const CanvasCall& c : calls) {
    if (c.kind == Kind::LINE && std::fabs(c.color.a - 0.28f) < 1e-4f) {
      EXPECT_GT(glm::length(c.points[0] - tp), 1.0f) << "a plain bracket on the target";
    }
  }

  struct Case {
    float d;
    float half;
  };
  // The middle case fits 700 / d, which gives 20 at 35. The same rule would give 70 at 10 and 7 at
  // 100, so those two cases show the limits of 40 and 8.
  for (const Case& k : {Case{10, 40}, Case{35, 20}, Case{100, 8}}) {
    SCOPED_TRACE(k.d);
    HudWorld one;
    CombatShip* s = one.ship_at(Vec3(0, 0, -k.d));
    const Vec2 p = one.screen(s->world_position());
    const auto& drawn = one.redraw();
    ASSERT_EQ(bracket_lines(drawn, 0.28f), 8);
    const CanvasCall* first = nullptr;
    for (const CanvasCall& c : drawn)
      if (c.kind == Kind::LINE && std::fabs(c.color.a - 0.28f) < 1e-4f) {
        first = &c;
        break;
      }
    EXPECT_NEAR(std::fabs(first->points[0].x - p.x), k.half, 1e-3f);
    // Each arm is 0.35 of the half-size, so 7 px for a half-size of 20.
    EXPECT_NEAR(glm::length(first->points[1] - first->points[0]), k.half * 0.35f, 1e-3f);
  }
}

TEST(CombatHud, CapitalSubsystemMarks) {
  struct Case {
    float d;
    bool marks;
    float alpha;
  };
  // The two distances lie on either side of the range limit: at 270 the subsystem marks are drawn
  // at half alpha, at 301 none are.
  for (const Case& k : {Case{270, true, 0.5f}, Case{301, false, 0.0f}}) {
    SCOPED_TRACE(k.d);
    HudWorld w;
    CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -k.d), {}, {}, false, &w.capital);
    auto part = [&](const char* type, Vec3 at, bool beam = false) {
      auto* p = cap->make_child<ShipPart>("Part");
      p->ship = cap;
      p->sub_type = type;
      p->is_beam_turret = beam;
      p->is_turret = beam;
      p->set_position(at);
      // Being a child of the ship is not enough: the part is also entered in the ship's own list.
      // A beam part is flagged as a turret as well.
      cap->_parts.push_back(p);
      return p;
    };
    ShipPart* engine = part("engine", Vec3(0, 0, 0));
    part("turret", Vec3(20, 0, 0), true);
    part("hangar", Vec3(-20, 0, 0));
    part("armor", Vec3(0, 10, 0))->is_armor = true;
    part("sensor", Vec3(0, -10, 0))->alive = false;
    engine->hp = engine->hp_max * 0.62f;
    // Selection comes after the parts are attached, so that the engine can become the subtarget.
    // The subtarget's label is drawn at size 13, the others at 11.
    w.select(cap);
    ASSERT_EQ(w.targets(w.player)->subtarget.get(), engine);
    const auto& calls = w.redraw();
    const CanvasCall* eng = text(calls, "ENGINE");
    if (!k.marks) {
      EXPECT_EQ(eng, nullptr);
      EXPECT_EQ(mark_discs(calls), 0);
      continue;
    }
    ASSERT_NE(eng, nullptr);
    EXPECT_EQ(eng->size, 13);
    EXPECT_NEAR(eng->color.a, k.alpha, 1e-4f);
    ASSERT_NE(text(calls, "62%"), nullptr);
    EXPECT_EQ(text(calls, "62%")->size, 11);
    // The beam flag decides this label: the part's type is still "turret".
    ASSERT_NE(text(calls, "LASER"), nullptr);
    EXPECT_EQ(text(calls, "LASER")->size, 11);
    EXPECT_NE(text(calls, "HANGAR"), nullptr);
    EXPECT_EQ(text(calls, "SENSOR"), nullptr) << "destroyed parts are not marked";
    // Five parts were attached. The engine, beam turret and hangar get discs; the armour and the
    // destroyed sensor do not.
    EXPECT_EQ(mark_discs(calls), 3) << "armour is no subsystem";
  }
}

TEST(CombatHud, LockReticleAndTheLockMend) {
  HudWorld w;
  CombatShip* t = w.ship_at(Vec3(0, 0, -300));
  w.select(t);
  // At 300 away, 900 / 300 is 3, which the lower limit raises to 14.
  const float r = std::clamp(900.0f / 300.0f, 14.0f, 90.0f);
  w.bus->lock_progress.emit(Weak<CombatShip>(t), 0.25f);
  const auto& building = w.redraw();
  const CanvasCall* arc = nullptr;
  for (const CanvasCall& c : building)
    if (c.kind == Kind::ARC && c.width == 2.0f && c.color == rgb(1.0f, 0.8f, 0.3f)) arc = &c;
  ASSERT_NE(arc, nullptr);
  // The arc closes in as the lock builds: 14 + 40 - 8 is 46 at a quarter. At full progress it
  // would be 54 - 32 = 22, which is the r + 8 radius of the finished ring checked below.
  EXPECT_NEAR(arc->radius, (r + 40.0f) - 32.0f * 0.25f, 1e-4f);
  // The sweep starts at the top of the circle and covers the same share of a full turn as the
  // progress, here a quarter.
  EXPECT_NEAR(arc->from, -PI * 0.5f, 1e-6f);
  EXPECT_NEAR(arc->to - arc->from, TAU * 0.25f, 1e-5f);
  EXPECT_EQ(text(building, "LOCK"), nullptr);

  w.bus->lock_acquired.emit(Weak<CombatShip>(t));
  const auto& locked = w.redraw();
  ASSERT_NE(text(locked, "LOCK"), nullptr);
  EXPECT_EQ(text(locked, "LOCK")->color, CombatHUD::C_WARN);
  ASSERT_EQ(rings(locked, 2.5f).size(), 1u);
  EXPECT_FLOAT_EQ(rings(locked, 2.5f)[0]->radius, r + 8.0f);

  // A flare decoys a hostile missile: lock_lost, though the player's lock stands and the
  // lock-on goes on sending full progress. The full progress brings "LOCK" back.
  w.bus->lock_lost.emit();
  EXPECT_EQ(text(w.redraw(), "LOCK"), nullptr);
  w.bus->lock_progress.emit(Weak<CombatShip>(t), 1.0f);
  EXPECT_TRUE(w.hud->_lock_done);
  EXPECT_NE(text(w.redraw(), "LOCK"), nullptr);

  // Another target selected: the old lock draws nothing on it.
  w.select(w.ship_at(Vec3(10, 0, -200)));
  EXPECT_EQ(text(w.redraw(), "LOCK"), nullptr);
}

TEST(CombatHud, AllyPins) {
  struct Case {
    float hull_at_report;
    bool pinned;
  };
  for (const Case& k : {Case{0.40f, true}, Case{0.48f, false}}) {
    SCOPED_TRACE(k.hull_at_report);
    HudWorld w;
    CombatShip* ally = w.ship_at(Vec3(10, 0, -120), Faction::FRIENDLY);
    ally->hull = ally->hull_max * k.hull_at_report;
    w.bus->ship_critical.emit(Weak<CombatShip>(ally));
    // The report itself only stores the mark. The hull is judged during the redraw, where 0.48 is
    // over the limit and the mark is removed.
    EXPECT_EQ(text(w.redraw(), "LOW HP") != nullptr, k.pinned);
    if (!k.pinned) {
      EXPECT_TRUE(w.hud->_help_marks.empty()) << "dropped at its first drawn frame";
      continue;
    }
    // These two values pin down the limit: 0.449 keeps the pin, while exactly 0.45 already removes
    // it.
    ally->hull = ally->hull_max * 0.449f;
    EXPECT_NE(text(w.redraw(), "LOW HP"), nullptr);
    ally->hull = ally->hull_max * 0.45f;
    EXPECT_EQ(text(w.redraw(), "LOW HP"), nullptr);
    ally->hull = ally->hull_max * 0.30f;
    EXPECT_EQ(text(w.redraw(), "LOW HP"), nullptr) << "back only with another report";
  }

  // A wingman on the radio twice, 3 s apart: one pin, gone 4.5 s after the second line.
  HudWorld w;
  CombatShip* wing = w.ship_at(Vec3(-10, 0, -120), Faction::FRIENDLY);
  wing->pilot_name = "Alpha 2";
  w.bus->radio_message.emit("Alpha 2", "On your wing.", Color(1.0f));
  w.frame(180);
  w.bus->radio_message.emit("Alpha 2", "Engaging.", Color(1.0f));
  w.bus->radio_message.emit("Nobody", "Static.", Color(1.0f));
  // The second line renews the wingman's mark instead of adding one, and a speaker matching no
  // ship gets none.
  ASSERT_EQ(w.hud->_speaker_marks.size(), 1u);
  EXPECT_NEAR(w.hud->_speaker_marks[0].expire, w.hud->_time + 4.5, 1e-9);
  int pins = 0;
  // The match is on the whole string, so a radio line such as "Alpha 2: Engaging." is not counted
  // as a pin.
  for (const CanvasCall& c : w.redraw()) pins += c.kind == Kind::STRING && c.text == "Alpha 2";
  EXPECT_EQ(pins, 1);
  // The mark lasts 4.5 s, or 270 frames. The checks fall at 269 and 271, so rounding in the summed
  // time at exactly 270 cannot decide the result.
  w.frame(269);
  EXPECT_NE(text(w.redraw(), "Alpha 2"), nullptr);
  w.frame(2);
  EXPECT_EQ(text(w.redraw(), "Alpha 2"), nullptr);
}

TEST(CombatHud, BoreSightFollowsATargetNearTheNose) {
  struct Case {
    const char* name;
    Vec3 target;
    float range;
  };
  // With no target, or one off the nose, the sight is set at 300. Otherwise it takes the target's
  // distance, held between 25 and 1200, as the close and far cases show.
  const Case cases[] = {
      {"none", Vec3(0.0f), 300.0f},
      {"ahead", Vec3(0, 0, -600), 600.0f},
      {"close", Vec3(0, 0, -10), 25.0f},
      {"far", Vec3(0, 0, -2000), 1200.0f},
      {"wide", Vec3(500, 0, -100), 300.0f},  // dot 0.196: off the nose
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HudWorld w;
    // Only the "none" case has both a range of 300 and a zero position. "wide" shares the range,
    // so the position must be tested too or its ship would never be placed.
    if (k.range != 300.0f || glm::length(k.target) > 0.0f) w.select(w.ship_at(k.target));
    const auto& calls = w.redraw();
    // The camera sits 4 above the ship's axis, so a point on that axis moves up or down the screen
    // with its range. That is how the stroke's height reveals which range was used.
    const Vec2 want = w.screen(Vec3(0, 0, -k.range));
    // This relies on the crosshair being drawn before everything else. If nothing was drawn, at()
    // throws instead of reading past the end.
    const CanvasCall& left = calls.at(0);  // the crosshair's first stroke, 7..18 px left
    EXPECT_NEAR(left.points[0].x, want.x - 7.0f, 1e-3f);
    EXPECT_NEAR(left.points[0].y, want.y, 1e-3f);
    EXPECT_NEAR(left.color.a, 0.5f, 1e-6f);
  }
}

}  // namespace
}  // namespace vx
