// The flight HUD's instrument panels at 1280 x 720, asserted on the canvas calls of one redraw: the
// power pips, the radar blips and stalks, the speed dial's needle and texts, the weapon lines'
// change flash, the target panel, the status gauges, the glide and autopilot notices and the
// developer readout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/clock.h"
#include "engine/platform/perf_counters.h"
#include "src/ai/ai_pilot.h"
#include "src/core/dbg.h"
#include "src/core/touch.h"
#include "src/ship/scan_system.h"
#include "src/ship/ship_part.h"
#include "tests/support/hud_world.h"

namespace vx {
namespace {

using Kind = CanvasCallKind;

// The compare is strict and covers the whole vector, so for colours a difference in alpha counts
// as well.
bool near(Vec2 a, Vec2 b, float eps = 1e-3f) { return glm::length(a - b) < eps; }
bool near(Color a, Color b, float eps = 1e-4f) { return glm::length(a - b) < eps; }

// The first call of a kind whose first point is p.
const CanvasCall* at(const std::vector<CanvasCall>& calls, Kind kind, Vec2 p) {
  // Calls without points are skipped before their first point is read. The first match wins, so
  // where several calls of one kind start at the same place, only the earliest is seen.
  for (const CanvasCall& c : calls)
    if (c.kind == kind && !c.points.empty() && near(c.points[0], p)) return &c;
  return nullptr;
}
// The first string that starts with a prefix.
const CanvasCall* text_from(const std::vector<CanvasCall>& calls, const std::string& prefix) {
  // With a start position of 0, rfind tests only the beginning of the text and does not search
  // further in.
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::STRING && c.text.rfind(prefix, 0) == 0) return &c;
  return nullptr;
}
// The fill of a bar whose left end is at p: its width, or 0 without a fill.
float bar_fill(const std::vector<CanvasCall>& calls, Vec2 p) {
  // A fill is a polygon of four corners while the bar's back is a RECT, so the two are not
  // confused although they start at the same point. Corner 1 is the right end of the upper edge.
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::POLYGON && c.points.size() == 4 && near(c.points[0], p))
      return c.points[1].x - c.points[0].x;
  return 0.0f;
}

constexpr const char* MARK = "\xE2\x96\xB6 ";  // ▶ and a space
constexpr const char* TIMES = "\xC3\x97";      // ×

// The first case sends no signal and so checks the split the HUD starts with, 4-4-4. The trace
// number simply writes the three values as digits, such as 822.
TEST(CombatHudPanels, PowerPipsFollowTheSplit) {
  HudWorld w;
  const Vec2 A(730, 610);  // w/2 + 90, h - 110
  EXPECT_EQ(hud_layout(1280, 720).power_anchor, A);
  struct Case {
    std::array<int, 3> ets;
    bool send;
  };
  for (const Case& k : {Case{{4, 4, 4}, false}, Case{{8, 2, 2}, true}, Case{{1, 3, 8}, true}}) {
    SCOPED_TRACE(k.ets[0] * 100 + k.ets[1] * 10 + k.ets[2]);
    if (k.send) w.bus->ets_changed.emit(k.ets[0], k.ets[1], k.ets[2]);
    const auto& calls = w.redraw();
    for (int i = 0; i < 3; ++i) {
      // The columns stand 26 px apart, at x = 730, 756 and 782. Pips count upwards in steps of 8
      // px, from y = 682 for pip 0 to 626 for pip 7.
      const float x = A.x + 26.0f * float(i);
      for (int p = 0; p < 8; ++p) {
        const Vec2 top(x, A.y + 72.0f - 8.0f * float(p));
        // A lit pip is a polygon, an unlit one a plain RECT of 16 x 6 in the dim colour. Both are
        // looked up at the same corner, so a pip drawn twice or not at all fails one of the two
        // checks.
        const CanvasCall* lit = at(calls, Kind::POLYGON, top);
        bool unlit = false;
        for (const CanvasCall& c : calls)
          unlit |= c.kind == Kind::RECT && near(c.points[0], top) && c.points[1] == Vec2(16, 6) &&
                   near(c.color, rgb(0.14f, 0.17f, 0.2f, 0.55f));
        EXPECT_EQ(lit != nullptr, p < k.ets[size_t(i)]) << "column " << i << " pip " << p;
        EXPECT_EQ(unlit, p >= k.ets[size_t(i)]) << "column " << i << " pip " << p;
      }
    }
  }
  // (1, 3, 8): the weapons column's top pip at 626, the bottom one at 682; each pip darker on its
  // left, higher pips lighter.
  const auto& calls = w.redraw();
  // The first corner has the column's colour darkened by 0.2: 1.0, 0.8, 0.3 becomes 0.8, 0.64,
  // 0.24. Before that, a pip is lightened by 0.08 for each step up, which makes 0.56 for pip 7.
  const CanvasCall* bottom = at(calls, Kind::POLYGON, Vec2(782, 682));
  const CanvasCall* top = at(calls, Kind::POLYGON, Vec2(782, 626));
  ASSERT_NE(bottom, nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(near(bottom->color, rgb(0.8f, 0.64f, 0.24f, 0.95f)));
  const Color hi7 = CombatHUD::lighten(rgb(1.0f, 0.8f, 0.3f, 0.95f), 0.56f);
  EXPECT_TRUE(near(top->color, CombatHUD::darken(hi7, 0.2f)));
  ASSERT_NE(text(calls, "E"), nullptr);
  EXPECT_EQ(text(calls, "E")->points[0], Vec2(733, 616));
  // This "3" belongs to the third column (782 + 4), whose split is 8, so it is not a pip count;
  // the column with three pips is the middle one at 756.
  EXPECT_EQ(text(calls, "3")->points[0], Vec2(786, 702));
  EXPECT_EQ(text(calls, "PWR")->points[0], Vec2(728, 600));

  // "TAP ↻" only in touch mode, its baseline below the view's bottom edge.
  const std::string tap = "TAP \xE2\x86\xBB";
  EXPECT_EQ(text(calls, tap), nullptr) << "no touch service";
  // The hint needs both the service in the tree and its `active` flag, so the two are added one
  // after the other.
  Touch* touch = w.add<Touch>();
  EXPECT_EQ(text(w.redraw(), tap), nullptr) << "touch mode off";
  touch->active = true;
  const CanvasCall* hint = text(w.redraw(), tap);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->points[0], Vec2(730, 726));
  EXPECT_EQ(hint->size, 11);
  EXPECT_TRUE(near(hint->color, CombatHUD::C_DIM));
}

// The distance from the centre grows with the square root of the range: 3000 m gives 64 px and a
// quarter of that, 750 m, gives 32 px, not 16. Ahead is up on the screen and behind is down.
TEST(CombatHudPanels, RadarBlipsAndStalks) {
  const Vec2 C(640, 640);
  struct Case {
    const char* name;
    Vec3 at;
    Vec2 blip;
    // The stalk measures about 0.043 px per metre of height, upwards for a ship above. 30 m makes
    // 1.28 px, 15 m would make 0.64 and is not drawn, and 400 m would make about 17 and is held at
    // 10. The height does not move the blip: "far below" is at 32 px, just like 750 m on the
    // level.
    float stalk;  // screen y of the stalk's end minus the blip's; 0: none
  };
  const Case cases[] = {
      {"3000 m behind", Vec3(0, 0, 3000), C + Vec2(0, 64), 0.0f},
      {"750 m ahead", Vec3(0, 0, -750), C + Vec2(0, -32), 0.0f},
      {"30 m above", Vec3(750, 30, 0), C + Vec2(32, 0), -1.28f},
      {"15 m above", Vec3(-750, 15, 0), C + Vec2(-32, 0), 0.0f},
      {"far below", Vec3(0, -400, -750), C + Vec2(0, -32), 10.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HudWorld w;
    w.ship_at(k.at);
    const auto& calls = w.redraw();
    const CanvasCall* dot = nullptr;
    // The radius of 2.2 is what tells the blip from other circles in the redraw.
    for (const CanvasCall& c : calls)
      if (c.kind == Kind::CIRCLE && std::fabs(c.radius - 2.2f) < 1e-5f) dot = &c;
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(near(dot->points[0], k.blip)) << dot->points[0].x << ", " << dot->points[0].y;
    EXPECT_TRUE(near(dot->color, CombatHUD::C_HOSTILE));
    const CanvasCall* stalk = nullptr;
    // The stalk is found by its start on the blip and by the ship's colour at half alpha, as the
    // redraw has other lines too.
    for (const CanvasCall& c : calls)
      if (c.kind == Kind::LINE && near(c.points[0], k.blip) &&
          near(c.color, CombatHUD::alpha(CombatHUD::C_HOSTILE, 0.5f)))
        stalk = &c;
    if (k.stalk == 0.0f) {
      EXPECT_EQ(stalk, nullptr);
      continue;
    }
    ASSERT_NE(stalk, nullptr);
    EXPECT_NEAR(stalk->points[1].y - stalk->points[0].y, k.stalk, 1e-4f);
    EXPECT_FLOAT_EQ(stalk->points[1].x, stalk->points[0].x);
  }

  // In the player's own frame: turned 90 degrees left, a ship off to the world's -X is ahead. The
  // target gets the white ring; a capital is a 6 x 6 square.
  HudWorld w;
  // A quarter turn about +Y swings the nose from -Z to -X. World +Z is then to the left, so the
  // capital at (0, 0, 750) has to appear 32 px left of the centre.
  w.player->set_basis(basis_from_axis_angle(Vec3(0, 1, 0), PI * 0.5f));
  CombatShip* ahead = w.ship_at(Vec3(-750, 0, 0));
  CombatShip* cap = w.spawn(Faction::FRIENDLY, Vec3(0, 0, 750), {}, {}, false, &w.capital);
  w.select(ahead);
  const auto& calls = w.redraw();
  const CanvasCall* ring = nullptr;
  for (const CanvasCall* r : rings(calls, 1.5f))
    if (std::fabs(r->radius - 6.0f) < 1e-5f) ring = r;
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(near(ring->points[0], C + Vec2(0, -32)));
  EXPECT_TRUE(near(ring->color, rgb(1, 1, 1, 0.95f)));
  // (0, 0, 750) in the world is off the player's left wing now.
  const CanvasCall* square = nullptr;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::RECT && c.points[1] == Vec2(6, 6)) square = &c;
  ASSERT_NE(square, nullptr);
  // A RECT starts at its upper left corner, so half of its 6 px is taken off the blip's centre.
  EXPECT_TRUE(near(square->points[0], C + Vec2(-32, 0) - Vec2(3)));
  EXPECT_TRUE(near(square->color, CombatHUD::faction_color(cap->faction)));
}

// The needle sweeps 290 degrees clockwise from 125, with y pointing down on the screen. Rest is at
// the lower left, half speed is 125 + 145 = 270, straight up, and full speed ends at 415, which is
// 55, at the lower right.
TEST(CombatHudPanels, SpeedDial) {
  const Vec2 C(425, 632);
  const float R = 56.0f;
  const Color orange = rgb(1.0f, 0.65f, 0.2f);
  struct Case {
    const char* name;
    float speed, throttle, fuel;
    bool ab;
    // The share of top speed that the needle shows, held at 1. 35 m/s gives 0.5, so the scale ends
    // at 70, and 140 and 100 both rest at the end.
    float q;
    // Burning takes both the held control and fuel left. The last case holds the control with an
    // empty tank and must look like normal flight.
    bool burn;
  };
  const Case cases[] = {
      {"half speed points up", 35, 0.5f, 100, false, 0.5f, false},
      {"standing", 0, 0, 100, false, 0.0f, false},
      {"afterburner past the scale", 140, 1, 50, true, 1.0f, true},
      {"afterburner held, no fuel", 100, 1, 0, true, 1.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HudWorld w;
    CombatShip& s = *w.player;
    s.velocity = Vec3(0, 0, -k.speed);
    s.in_throttle = k.throttle;
    s.in_afterburner = k.ab;
    s.ab_fuel = k.fuel;
    const auto& calls = w.redraw();
    const CanvasCall* needle = nullptr;
    for (const CanvasCall& c : calls)
      if (c.kind == Kind::LINE && std::fabs(c.width - 2.5f) < 1e-5f) needle = &c;
    ASSERT_NE(needle, nullptr);
    // The tip is 52 px from the centre, 4 px short of the dial's radius.
    const float a = glm::radians(125.0f + 290.0f * k.q);
    EXPECT_TRUE(near(needle->points[0], C));
    EXPECT_TRUE(near(needle->points[1], C + Vec2(std::cos(a), std::sin(a)) * (R - 4.0f)))
        << needle->points[1].x << ", " << needle->points[1].y;
    EXPECT_TRUE(near(needle->color, k.burn ? orange : CombatHUD::C_HUD));
    // The number is not held to the scale as the needle is: at 140 m/s it reads 140.
    const CanvasCall* number = text(calls, std::to_string(int(k.speed)));
    ASSERT_NE(number, nullptr) << "the true speed";
    EXPECT_EQ(number->size, 26);
    EXPECT_NEAR(number->points[0].x, C.x - w.hud->text_width(number->text, 26) * 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(number->points[0].y, C.y + 2.0f);
    EXPECT_EQ(text(calls, "BURN") != nullptr, k.burn);
    // The burn arc is known by its radius, 65, and the speed arc by its width, 5. Standing still
    // draws no speed arc at all, rather than one of zero length.
    int burn_arcs = 0, speed_arcs = 0;
    for (const CanvasCall& c : calls) {
      burn_arcs += c.kind == Kind::ARC && std::fabs(c.radius - (R + 9.0f)) < 1e-4f;
      if (c.kind == Kind::ARC && std::fabs(c.width - 5.0f) < 1e-5f) {
        ++speed_arcs;
        EXPECT_NEAR(c.to - c.from, glm::radians(290.0f * k.q), 1e-4f) << "the speed arc";
      }
    }
    EXPECT_EQ(burn_arcs, k.burn ? 1 : 0);
    EXPECT_EQ(speed_arcs, k.q > 0.0f ? 1 : 0);
  }

  // The fixed texts, and a glide status; a record with no top speed divides by 1.
  HudWorld w;
  // A copy of the fighter's record, so that a top speed of 0 can be set without changing the
  // world's own record.
  ShipData slow = w.fighter;
  slow.max_speed = 0.0f;
  w.player->data = &slow;
  w.player->velocity = Vec3(0.5f, 0, 0);
  w.player->in_throttle = 0.734f;
  w.player->glide = true;
  const auto& calls = w.redraw();
  const CanvasCall* thr = text(calls, "THR 73%");
  ASSERT_NE(thr, nullptr);
  EXPECT_EQ(thr->points[0], C + Vec2(-22, -32));
  EXPECT_EQ(thr->size, 11);
  ASSERT_NE(text(calls, "m/s"), nullptr);
  EXPECT_EQ(text(calls, "m/s")->points[0], C + Vec2(-16, 20));
  const CanvasCall* glide = text(calls, "GLIDE");
  ASSERT_NE(glide, nullptr);
  EXPECT_FLOAT_EQ(glide->points[0].y, C.y + R + 22.0f);
  EXPECT_TRUE(near(glide->color, rgb(0.6f, 1.0f, 0.7f)));
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::LINE && std::fabs(c.width - 2.5f) < 1e-5f) {
      EXPECT_TRUE(near(c.points[1], C + Vec2(0, -(R - 4.0f)))) << "0.5 m/s of 1 is half way";
    }
}

TEST(CombatHudPanels, WeaponLinesFlashOnAChange) {
  HudWorld w;
  WeaponSystem* ws = w.weapons(w.player);
  ws->setup({"pulse_cannon"}, {"rocket_dumb"});
  w.player->cm_count = 3;
  // The ammo count is left off the end of `rocket`, because it changes with every shot while the
  // start of the line stays fit for a search by prefix.
  const std::string gun = "P  " + w.weapon("pulse_cannon")->display_name;
  const std::string rocket = "S  " + w.weapon("rocket_dumb")->display_name + "  " + TIMES;
  const Color blue = rgb(0.4f, 0.8f, 1.0f), amber = rgb(1.0f, 0.7f, 0.4f);
  // Finds a line whether or not it carries the highlight mark, so the caller can check the mark
  // itself on the text it gets back.
  auto line = [&](const std::vector<CanvasCall>& calls, const std::string& body) {
    const CanvasCall* c = text_from(calls, body);
    return c ? c : text_from(calls, MARK + body);
  };

  // Nothing flashes at the start.
  const auto& calm = w.redraw();
  ASSERT_NE(text(calm, gun), nullptr);
  EXPECT_EQ(text(calm, gun)->points[0], Vec2(24, 508));
  EXPECT_EQ(text(calm, gun)->size, 12);
  EXPECT_TRUE(near(text(calm, gun)->color, blue));
  // The expected count comes from the weapon system, so the test does not depend on how many
  // rockets the weapon record holds.
  const std::string ammo = rocket + std::to_string(ws->active_secondary_ammo());
  ASSERT_NE(text(calm, ammo), nullptr);
  EXPECT_EQ(text(calm, ammo)->points[0], Vec2(24, 524));
  const CanvasCall* cm = text(calm, std::string("CM ") + TIMES + "3");
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->points[0], Vec2(24, 540));
  EXPECT_EQ(cm->size, 11);

  // A primary change: marked, 16 and white, easing back; the secondary line stays calm.
  ws->cycle_primary();
  // The highlight falls from 1 to 0 over 1.3 s and the size is 12 plus four times its strength.
  // After 38 frames, 0.633 s, it is about 0.51, which gives size 14. At 73 frames it is 0.064 and
  // still marked, at 75 it is 0.038 and the mark is gone, and from 78 frames on it is 0.
  struct Step {
    int frames;  // after the change
    bool marked;
    int size;
  };
  int done = 0;
  for (const Step& k : {Step{0, true, 16}, Step{38, true, 14}, Step{73, true, 12},
                        Step{75, false, 12}, Step{80, false, 12}}) {
    SCOPED_TRACE(k.frames);
    // The table counts frames from the change, so only the difference to the previous step is run;
    // the first step runs none.
    w.frame(k.frames - done);
    done = k.frames;
    const auto& calls = w.redraw();
    const CanvasCall* p = line(calls, gun);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text, (k.marked ? MARK : "") + gun);
    EXPECT_EQ(p->size, k.size);
    // The same strength blends the colour, from white at the change back to the line's own blue.
    // With a single gun mounted the name stays the same, so the highlight follows the change
    // command and not a new name.
    const float fp = std::clamp(1.0f - float(k.frames) / 60.0f / 1.3f, 0.0f, 1.0f);
    EXPECT_TRUE(near(p->color, blue + (rgb(1, 1, 1) - blue) * fp, 1e-3f));
    const CanvasCall* sec = line(calls, rocket);
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->size, 12);
    EXPECT_EQ(sec->text.rfind(MARK, 0), std::string::npos);
  }

  // Every secondary shot restarts the secondary line's highlight.
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    // The ASSERT matters on the second pass: it shows that the launcher is ready again after the
    // 120 frames run below.
    ASSERT_EQ(ws->fire_secondary(), "fired");
    const auto& calls = w.redraw();
    const CanvasCall* sec = line(calls, rocket);
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->text, MARK + rocket + std::to_string(ws->active_secondary_ammo()));
    EXPECT_EQ(sec->size, 16);
    EXPECT_TRUE(near(sec->color, rgb(1, 1, 1)));
    // Two seconds outlast the 1.3 s highlight, so the line is back in its own amber before the
    // next shot starts the highlight anew.
    w.frame(120);
    EXPECT_TRUE(near(line(w.redraw(), rocket)->color, amber));
  }

  // A bank that answers no weapon has no line; no weapon system, no panel.
  ws->setup({}, {});
  // With both banks empty the countermeasure line remains, because it hangs on the weapon system
  // being there and not on its weapons.
  const auto& bare = w.redraw();
  EXPECT_EQ(line(bare, "P  "), nullptr);
  EXPECT_EQ(line(bare, "S  "), nullptr);
  EXPECT_NE(text_from(bare, "CM "), nullptr);
  // The removal is deferred, so a frame has to run before the redraw can find the ship without a
  // weapon system.
  ws->free_later();
  w.frame();
  EXPECT_EQ(text_from(w.redraw(), "CM "), nullptr);
}

TEST(CombatHudPanels, TargetPanel) {
  // The panel's upper left corner, 250 px from the right edge of the view; the offsets below count
  // from here.
  const Vec2 P(1030, 20);
  struct Case {
    // Closing speed is positive while the gap shrinks: 50 - 20 = 30. Fractions are cut towards
    // zero on both sides, so 29.7 reads 29 and -29.7 reads -29.
    float my_speed, its_speed;  // both along -Z, the target 300 m ahead
    const char* closing;
  };
  for (const Case& k :
       {Case{50, 20, "30"}, Case{20, 50, "-30"}, Case{50, 20.3f, "29"}, Case{20.3f, 50, "-29"}}) {
    SCOPED_TRACE(k.closing);
    HudWorld w;
    CombatShip* t = w.ship_at(Vec3(0, 0, -300));
    t->pilot_name = "Raider 4";
    w.player->velocity = Vec3(0, 0, -k.my_speed);
    t->velocity = Vec3(0, 0, -k.its_speed);
    w.select(t);
    const auto& calls = w.redraw();
    const CanvasCall* cls = text(calls, k.closing);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->points[0], P + Vec2(146, 56));
    EXPECT_EQ(cls->size, 12);
    ASSERT_NE(text(calls, "300 m"), nullptr);
    EXPECT_EQ(text(calls, "300 m")->points[0], P + Vec2(44, 56));
    EXPECT_EQ(text(calls, "DIST")->points[0], P + Vec2(12, 56));
    EXPECT_EQ(text(calls, "CLS")->points[0], P + Vec2(120, 56));
    const CanvasCall* name = text(calls, "Raider 4");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->points[0], P + Vec2(12, 19));
    EXPECT_TRUE(near(name->color, CombatHUD::C_HOSTILE));
    const CanvasCall* chip = text(calls, "ASSAULT");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->points[0], P + Vec2(17, 37));
    EXPECT_EQ(chip->size, 10);
    const CanvasCall* tab = at(calls, Kind::RECT, P + Vec2(12, 26));
    ASSERT_NE(tab, nullptr);
    // The tab is the text's width plus 5 px on either side, which is why the text starts at 17 and
    // the tab at 12.
    EXPECT_NEAR(tab->points[1].x, w.hud->text_width("ASSAULT", 10) + 10.0f, 1e-3f);
    EXPECT_EQ(text_from(calls, "SCAN"), nullptr) << "not scannable";
  }

  // The shield diamond: front up, rear down, left, right; a ship without sector shields shows four
  // faint triangles. The hull bar and a subsystem of a capital.
  HudWorld w;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -250), {}, {}, false, &w.capital);
  // The subsystem is built by hand and has to be in `_parts` before the ship is selected, since it
  // is the selection that makes it the subtarget.
  auto* part = cap->make_child<ShipPart>("Part");
  part->ship = cap;
  part->sub_id = "engine_2";
  part->sub_type = "engine";
  cap->_parts.push_back(part);
  // 62.5 % of the hit points, which the panel shows as 62.
  part->hp = part->hp_max * 0.625f;
  cap->hull = cap->hull_max * 0.5f;
  cap->shield_max = 150.0f;
  // The order is front, rear, left, right. Alpha is 0.12 + 0.88 * share of the maximum: 150 of 150
  // gives 1, 75 gives 0.56, and an empty sector keeps a faint 0.12.
  cap->shields = {150.0f, 75.0f, 0.0f, 150.0f};
  w.select(cap);
  // Guards the checks below: without this subtarget there would be no subsystem line to find.
  ASSERT_EQ(w.targets(w.player)->subtarget.get(), part);
  const Vec2 D = P + Vec2(40, 92);
  struct Sector {
    Vec2 u;
    float alpha;
  };
  const Sector sectors[] = {
      {Vec2(0, -1), 1.0f}, {Vec2(0, 1), 0.56f}, {Vec2(-1, 0), 0.12f}, {Vec2(1, 0), 1.0f}};
  const auto& calls = w.redraw();
  for (const Sector& k : sectors) {
    // Each triangle starts at its inner tip, 8 px from the diamond's centre. The midpoint of its
    // base is 20 px out and the base is 28 px long.
    const CanvasCall* tri = at(calls, Kind::POLYGON, D + k.u * 8.0f);
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->points.size(), 3u);
    // The sum of the two base corners is twice their midpoint, so the check holds whichever of the
    // two comes first.
    EXPECT_TRUE(near(tri->points[1] + tri->points[2], (D + k.u * 20.0f) * 2.0f));
    EXPECT_NEAR(glm::length(tri->points[1] - tri->points[2]), 28.0f, 1e-3f);
    EXPECT_NEAR(tri->color.a, k.alpha, 1e-5f);
    // Only red and green are compared here, as a Vec2 keeps the first two components; alpha was
    // checked above.
    EXPECT_TRUE(near(Vec2(tri->color), Vec2(CombatHUD::C_FRIEND)));
  }
  // The bar is 130 px wide and the hull is at one half.
  EXPECT_NEAR(bar_fill(calls, P + Vec2(80, 84)), 65.0f, 1e-3f);
  EXPECT_EQ(text(calls, "HULL")->points[0], P + Vec2(80, 80));
  const CanvasCall* sub = text(calls, "\xE2\x97\x88 engine_2 62%");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->points[0], P + Vec2(80, 110));
  EXPECT_EQ(sub->size, 11);
  EXPECT_TRUE(near(sub->color, CombatHUD::C_WARN));
  cap->shield_max = 0.0f;
  for (const Sector& k : sectors)
    EXPECT_NEAR(at(w.redraw(), Kind::POLYGON, D + k.u * 8.0f)->color.a, 0.12f, 1e-5f);

  // A subtarget of another ship is not this target's.
  w.select(w.ship_at(Vec3(0, 0, -200)));
  // Set by hand after the selection: the target is now the second ship while the part still
  // belongs to the capital, so the panel must not show it.
  w.targets(w.player)->subtarget = Weak<ShipPart>(part);
  EXPECT_EQ(text_from(w.redraw(), "\xE2\x97\x88"), nullptr);
}

TEST(CombatHudPanels, ScanStateOfTheTarget) {
  const Vec2 P(1030, 20);
  HudWorld w;
  // The ship has to be flagged scannable to get a scan row at all; the target panel test checks
  // that the row is missing otherwise.
  CombatShip* t = w.ship_at(Vec3(0, 0, -300), Faction::NEUTRAL);
  t->scannable = true;
  t->cargo_label = "Medical supplies";
  w.select(t);
  // No scanner on board: the bar stays empty.
  const auto& none = w.redraw();
  ASSERT_NE(text(none, "SCAN"), nullptr);
  EXPECT_EQ(text(none, "SCAN")->points[0], P + Vec2(12, 108));
  EXPECT_NE(at(none, Kind::RECT, P + Vec2(48, 102)), nullptr) << "the bar's back";
  // The back of the bar is drawn even without a scanner, and only the fill is missing, which
  // `bar_fill` reports as 0.
  EXPECT_EQ(bar_fill(none, P + Vec2(48, 102)), 0.0f);
  // Being scanned: it fills with the scanner's progress.
  auto* scan = w.player->make_child<ScanSystem>();
  for (float progress : {0.4f, 0.9f}) {
    // The fill is 150 px at full progress, so 0.4 gives 60 and 0.9 gives 135.
    scan->progress = progress;
    EXPECT_NEAR(bar_fill(w.redraw(), P + Vec2(48, 102)), 150.0f * progress, 1e-3f);
  }
  // Once the ship is scanned, its cargo label takes the place of the caption and bar, whatever
  // progress the scanner still holds.
  t->is_scanned = true;
  const auto& done = w.redraw();
  EXPECT_EQ(text(done, "SCAN"), nullptr);
  const CanvasCall* cargo = text(done, "SCANNED: Medical supplies");
  ASSERT_NE(cargo, nullptr);
  EXPECT_EQ(cargo->points[0], P + Vec2(12, 110));
  EXPECT_TRUE(near(cargo->color, rgb(0.4f, 0.85f, 1.0f)));
}

// A maximum below 1 is taken as 1, and the fill never passes the full 150 px. With both maxima at
// 0, an energy of 0.5 fills one half, 75 px, and a fuel of 2 fills the whole bar instead of twice
// its width.
TEST(CombatHudPanels, StatusGaugesDivideByAtLeastOne) {
  struct Case {
    float energy_max, fuel_max;
    float energy, fuel;
    float wpn_w, ab_w;  // fill widths of 150
  };
  for (const Case& k : {Case{100, 100, 50, 25, 75, 37.5f}, Case{0, 0, 0.5f, 2, 75, 150}}) {
    SCOPED_TRACE(k.energy_max);
    HudWorld w;
    // A copy of the record, so that each case can set its own limits.
    ShipData rec = w.fighter;
    rec.weapon_energy_max = k.energy_max;
    rec.afterburner_fuel = k.fuel_max;
    w.player->data = &rec;
    w.player->weapon_energy = k.energy;
    w.player->ab_fuel = k.fuel;
    w.player->hull = w.player->hull_max * 0.8f;
    const auto& calls = w.redraw();
    // The hull does not depend on the record's two limits, so 80 % gives 120 px in both cases.
    EXPECT_NEAR(bar_fill(calls, Vec2(64, 582)), 120.0f, 1e-3f) << "hull";
    EXPECT_NEAR(bar_fill(calls, Vec2(64, 604)), k.wpn_w, 1e-3f);
    EXPECT_NEAR(bar_fill(calls, Vec2(64, 624)), k.ab_w, 1e-3f);
    for (const char* caption : {"STATUS", "HULL", "WPN", "A/B"})
      EXPECT_NE(text(calls, caption), nullptr);
    EXPECT_EQ(text(calls, "A/B")->points[0], Vec2(24, 632));
    EXPECT_NE(at(calls, Kind::POLYGON, Vec2(250, 604)), nullptr) << "the own shield diamond";
  }
}

TEST(CombatHudPanels, GlideAndAutopilotNotices) {
  HudWorld w;
  const std::string glide = "GLIDE \xE2\x80\x94 throttle off, press G to resume thrust";
  EXPECT_EQ(text(w.redraw(), glide), nullptr);
  w.player->glide = true;
  const auto& calls = w.redraw();
  const CanvasCall* line = text(calls, glide);
  ASSERT_NE(line, nullptr);
  const float tw = w.hud->text_width(glide, 16);
  // A width of 0 would let the centring check pass without proving anything, so the text has to
  // have a real width first.
  EXPECT_GT(tw, 100.0f);
  EXPECT_NEAR(line->points[0].x, 640.0f - tw * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(line->points[0].y, 430.0f);
  EXPECT_EQ(line->size, 16);
  // The pulse runs on the HUD's own clock, between 0.1 and 1, unlike the autopilot notice further
  // down.
  EXPECT_NEAR(line->color.a, 0.55f + 0.45f * std::sin(6.0f * float(w.hud->_time)), 1e-4f);
  // The strip behind the text reaches 10 px past it on either side and starts 16 px above the
  // baseline.
  const CanvasCall* strip = at(calls, Kind::RECT, line->points[0] + Vec2(-10, -16));
  ASSERT_NE(strip, nullptr);
  EXPECT_NEAR(strip->points[1].x, tw + 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(strip->points[1].y, 24.0f);

  // The autopilot notice pulses on the wall clock, 0.76 at its start.
  ManualClock clock;
  w.tree.set_clock(&clock);
  const std::string ap = "\xE2\x97\x86 AUTOPILOT";
  // The notice stays hidden until the bus reports the autopilot as on.
  EXPECT_EQ(text(w.redraw(), ap), nullptr);
  w.bus->autopilot_changed.emit(true);
  struct Case {
    double ms;
    float alpha;
  };
  // Alpha is 0.76 + 0.16 * sin(ms / 200). 100 pi ms is a quarter of the wave, the highest point at
  // 0.92, and 300 pi ms is the lowest at 0.6.
  for (const Case& k : {Case{0, 0.76f}, Case{PI * 100.0, 0.92f}, Case{PI * 300.0, 0.6f}}) {
    // The clock is set in seconds while the table holds milliseconds.
    clock.set(k.ms / 1000.0);
    const CanvasCall* notice = text(w.redraw(), ap);
    ASSERT_NE(notice, nullptr);
    EXPECT_NEAR(notice->color.a, k.alpha, 1e-4f);
    EXPECT_FLOAT_EQ(notice->points[0].y, 24.0f);
    EXPECT_NEAR(notice->points[0].x, 640.0f - w.hud->text_width(ap, 15) * 0.5f, 1e-3f);
  }
  // `clock` is destroyed before the world, being declared after it, so the tree must stop using it
  // first.
  w.tree.set_clock(nullptr);
}

TEST(CombatHudPanels, DebugReadout) {
  HudWorld w;
  // The readout is known by its size of 13 together with its green; neither is enough to name a
  // line of it, so the result is read by index, from top to bottom.
  auto lines = [&](const std::vector<CanvasCall>& calls) {
    std::vector<const CanvasCall*> out;
    for (const CanvasCall& c : calls)
      if (c.kind == Kind::STRING && c.size == 13 && near(c.color, rgb(0.4f, 1.0f, 0.5f)))
        out.push_back(&c);
    return out;
  };
  EXPECT_TRUE(lines(w.redraw()).empty()) << "no debug switch";
  Dbg* dbg = w.add<Dbg>();
  dbg->enabled = true;

  // Without a player's ship only the first three lines.
  w.hud->player.reset();
  auto shown = lines(w.redraw());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0]->text, "DEBUG  (F3 / DBG to hide)  colliders: green=shape  orange=hit volume");
  EXPECT_EQ(shown[0]->points[0], Vec2(20, 290));
  // The lines are 16 px apart from y = 290, so the third is at 322 and the seventh at 386.
  EXPECT_EQ(shown[2]->points[0], Vec2(20, 322));
  // One ship is still counted: only the HUD's own reference was cleared, and the player's ship
  // stays in the world.
  EXPECT_EQ(shown[1]->text, "FPS 0   ships 1   flares 0   bolts 0") << "no frame counter";
  // The frame rate is the frame counter's, over a whole second of the tree's clock.
  w.use_manual_clock();
  w.add<PerfCounters>();
  // 32 frames of 1/30 s make about 1.07 s, a little more than the whole second the counter needs,
  // so a rounding error in the sum cannot keep it from finishing.
  for (int i = 0; i < 32; ++i) {
    w.clock.advance(1.0 / 30.0);
    w.frame();
  }
  EXPECT_EQ(lines(w.redraw())[1]->text.rfind("FPS 30   ", 0), 0u) << lines(w.redraw())[1]->text;
  w.tree.set_clock(nullptr);
  EXPECT_EQ(shown[2]->text.rfind("frame 16.7 ms   worst/2s 17 ms", 0), 0u) << shown[2]->text;

  w.hud->player = Weak<CombatShip>(w.player);
  // Coordinates are rounded to the nearest metre, so 2.6 reads 3 and -1.5 reads -2, while the
  // throttle is cut: 0.555 reads 55 %, not 56.
  w.player->set_position(Vec3(2.6f, -1.5f, 10.2f));
  w.player->velocity = Vec3(0, 0, -42);
  w.player->in_throttle = 0.555f;
  w.player->ab_fuel = 80;
  w.player->cm_count = 2;
  shown = lines(w.redraw());
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_EQ(shown[3]->text, "spd 42  thr 55%  AB 80");
  // Only the start of this line is compared, as more text may follow it.
  EXPECT_EQ(shown[4]->text.rfind("hull 200/200  shield 100%  CM 2", 0), 0u) << shown[4]->text;
  EXPECT_EQ(shown[5]->text, "hit radius 5.4 m   pos (3, -2, 10)");
  EXPECT_EQ(shown[6]->text, "aim: relative   input: kbd/mouse");
  EXPECT_EQ(shown[6]->points[0], Vec2(20, 386));

  // A target: line 8, dead or not; line 9 and the label only on an AI-flown one.
  w.player->set_position(Vec3(0.0f));
  CombatShip* t = w.ship_at(Vec3(0, 0, -300));
  t->pilot_name = "Raider 4";
  w.select(t);
  // The ship is killed after it was selected, so the line has to come from the target that is
  // still held.
  t->is_dead = true;
  shown = lines(w.redraw());
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[7]->text, "target: Raider 4  300m  hitR 5.4");
  t->is_dead = false;
  // A pilot as a child of the ship is what makes it AI-flown; the ninth line and the label beside
  // the ship appear only now.
  auto* brain = t->make_child<AIPilot>();
  brain->skill = 0.7f;
  const auto& calls = w.redraw();
  shown = lines(calls);
  ASSERT_EQ(shown.size(), 9u);
  // The names are taken from the pilot itself, so the test holds whatever state and order it
  // starts in. The skill is shown with two decimals.
  EXPECT_EQ(shown[8]->text, "  brain: " + brain->state_name() + "   order: " + brain->order_name() +
                                "   skill 0.70");
  const Vec2 p = w.screen(t->world_position());
  const CanvasCall* state = nullptr;
  // The label is looked up by its place as well as its text, 14 px right of the ship and 10 px
  // above it; the order follows 16 px below.
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::STRING && c.text == brain->state_name() &&
        near(c.points[0], p + Vec2(14, -10)))
      state = &c;
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->size, 13);
  EXPECT_NE(at(calls, Kind::STRING, p + Vec2(14, 6)), nullptr) << "the order under it";
}

}  // namespace
}  // namespace vx
