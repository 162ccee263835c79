// The flight HUD's mission rows: the missile warning and its tone, objective and scan-cluster
// marks, the directive, escort and destroy panels, radio lines, the docking timer and the
// centred texts, asserted on the canvas calls of one redraw (tests/support/hud_world.h). The
// signals are emitted straight on the bus, as the objectives, escorts and docking would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/hud/combat_hud.h"
#include "src/ship/scan_system.h"
#include "tests/support/hud_world.h"

namespace vx {
namespace {

using Kind = CanvasCallKind;

// Every string call of that text, in order (a shadowed text has its black copy first).
std::vector<const CanvasCall*> texts(const std::vector<CanvasCall>& calls, const std::string& s) {
  // The pointers refer into `calls`, so the caller must keep that vector alive while it reads
  // them. The tests below hold a redraw in a named variable for this, and pass a temporary only
  // where the result is used up within the same statement.
  std::vector<const CanvasCall*> out;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::STRING && c.text == s) out.push_back(&c);
  return out;
}
// The strings of that text in one font size.
int sized(const std::vector<CanvasCall>& calls, const std::string& s, int size) {
  // The size separates two uses of one string: a ship's name has size 12 on its mark in the view
  // and 13 on its card, so a count by size tells which of the two was drawn.
  int n = 0;
  for (const CanvasCall* c : texts(calls, s)) n += c->size == size;
  return n;
}
// The compare is exact, without a tolerance, so it suits layout positions made of whole pixels.
// Positions that depend on a text width or a projection are checked with EXPECT_NEAR instead.
bool has_text_at(const std::vector<CanvasCall>& calls, const std::string& s, Vec2 at) {
  for (const CanvasCall* c : texts(calls, s))
    if (c->points[0] == at) return true;
  return false;
}
// Alpha is left out, so a colour can be matched while its fade or pulse is checked separately.
bool same_rgb(Color a, Color b) {
  return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f &&
         std::fabs(a.b - b.b) < 1e-4f;
}
// Moves the HUD clock to t by one step of its own (nothing else in the world moves).
void clock_to(HudWorld& w, double t) { w.hud->on_frame(t - w.hud->_time); }

// A world with one hostile ship 1500 m ahead of the player (forward is -Z) that carries the
// missile weapon. It serves as the shooter of the test missiles and, in one test, as another ship
// for a missile to turn to.
struct MissileWorld : HudWorld {
  MissileWorld() { foe = spawn(Faction::HOSTILE, Vec3(0, 0, -1500), {}, {"missile_aspect"}); }
  // A missile at `at` homing at the player's ship; the launch announces it.
  Projectile* missile(Vec3 at) {
    // The player goes in as the homing target, and that is what keeps the missile in the HUD's
    // `_incoming` list: once the target is cleared or changed, the next HUD step drops it.
    Projectile* m = bullets->spawn(weapon("missile_aspect"), foe,
                                   Transform(Mat3(1.0f), at), Vec3(0.0f), player);
    EXPECT_NE(m, nullptr);
    // EXPECT_NE does not stop the test, so null is guarded here and handed back to the caller. The
    // position is set once more so that the distance is exactly that of `at`, because the expected
    // pitch and interval are worked out from it.
    if (m) m->set_position(at);
    return m;
  }
  CombatShip* foe = nullptr;
};

// The expected values lie on straight lines in the distance: pitch 1.5 - 0.65 * d / 700 and
// interval 0.1 + 0.75 * d / 700, with d held at 700 from there on. At 350 m that is 1.5 - 0.325 =
// 1.175 and 0.1 + 0.375 = 0.475 s, and 2000 m gives the same tone as 700 m.
TEST(CombatHudMission, MissileToneRisesAndQuickensAsTheNearestCloses) {
  struct Case {
    float d;
    double pitch, interval;
  };
  for (const Case& k : {Case{350, 1.175, 0.475}, Case{700, 0.85, 0.85}, Case{2000, 0.85, 0.85},
                        Case{0, 1.5, 0.1}}) {
    SCOPED_TRACE(k.d);
    MissileWorld w;
    ASSERT_NE(w.missile(Vec3(0, 0, -k.d)), nullptr);
    ASSERT_EQ(w.hud->_incoming.size(), 1u);
    // Anything the launch played is dropped, so that `played[0]` below is the warning tone.
    w.audio->played.clear();
    w.hud->on_frame(0.01);
    ASSERT_EQ(w.audio->count("missile_warn"), 1) << "the first missile sounds at once";
    EXPECT_NEAR(w.audio->played[0].pitch, k.pitch, 1e-6);
    EXPECT_DOUBLE_EQ(w.audio->played[0].db, -3.0);
    // The timer holds the full interval after the tone, not the interval less the 0.01 s of this
    // step.
    EXPECT_NEAR(w.hud->_beep_t, k.interval, 1e-6);
    // This step ends about 1 ms before the tone is due and the next one, of 2 ms, passes it. At
    // 350 m the steps are 0.474 and 0.002 s against an interval of 0.475 s.
    w.hud->on_frame(k.interval - 0.001);
    EXPECT_EQ(w.audio->count("missile_warn"), 1);
    w.hud->on_frame(0.002);
    EXPECT_EQ(w.audio->count("missile_warn"), 2) << "again after the interval";
  }

  // The nearest of two sets the tone.
  MissileWorld w;
  // The farther missile is launched first, so taking the first in the list would give the 0.85 of
  // 900 m instead of 1.175. The two together still make a single sound in one step.
  w.missile(Vec3(0, 0, -900));
  w.missile(Vec3(0, 0, -350));
  w.audio->played.clear();
  w.hud->on_frame(0.01);
  ASSERT_EQ(w.audio->played.size(), 1u);
  EXPECT_NEAR(w.audio->played[0].pitch, 1.175, 1e-6);
}

TEST(CombatHudMission, MissilesDropOutAndSilenceTheTone) {
  MissileWorld w;
  // Four missiles on the player, of which three leave the list by different routes: a lost target,
  // a changed target and an inactive projectile. The fourth stays as the control.
  Projectile* decoyed = w.missile(Vec3(0, 0, -400));
  Projectile* retargeted = w.missile(Vec3(0, 0, -420));
  Projectile* spent = w.missile(Vec3(0, 0, -440));
  Projectile* live = w.missile(Vec3(0, 0, -460));
  w.hud->on_frame(0.01);
  ASSERT_EQ(w.hud->_incoming.size(), 4u);
  decoyed->homing_target.reset();  // a flare takes the target away
  retargeted->homing_target = w.foe;
  spent->active = false;
  w.hud->on_frame(0.01);
  ASSERT_EQ(w.hud->_incoming.size(), 1u);
  EXPECT_EQ(w.hud->_incoming[0].get(), live);
  // Losing some of the missiles does not reset the timer while one is left, so the rhythm of the
  // tone carries on.
  EXPECT_GT(w.hud->_beep_t, 0.0);

  // A dead ship hears no tone, and the next live frame sounds at once.
  w.player->is_dead = true;
  w.audio->played.clear();
  // A full second is longer than the longest interval, 0.85 s, so the silence comes from the dead
  // ship and not from a timer that is still running. The timer is also set to 0, which is why the
  // short step after revival sounds at once.
  w.hud->on_frame(1.0);
  EXPECT_DOUBLE_EQ(w.hud->_beep_t, 0.0);
  EXPECT_EQ(w.audio->count("missile_warn"), 0);
  w.player->is_dead = false;
  w.hud->on_frame(0.01);
  EXPECT_EQ(w.audio->count("missile_warn"), 1);

  // The list empties: the timer is reset; no ship at all empties it.
  live->active = false;
  w.hud->on_frame(0.01);
  EXPECT_TRUE(w.hud->_incoming.empty());
  EXPECT_DOUBLE_EQ(w.hud->_beep_t, 0.0);
  // A fresh missile puts an entry back into the list, so that its emptying below is due to the
  // missing player's ship.
  w.missile(Vec3(0, 0, -300));
  w.registry->set_player(nullptr);
  w.hud->on_frame(0.01);
  EXPECT_TRUE(w.hud->_incoming.empty());
  EXPECT_DOUBLE_EQ(w.hud->_beep_t, 0.0);
}

TEST(CombatHudMission, TheToneSoundsUndrawnButNotAblated) {
  MissileWorld w;
  w.missile(Vec3(0, 0, -500));
  w.audio->played.clear();
  // The drawing switched off: the step and its tone run on.
  Diag::off.hud = true;
  // The first step after the launch sounds at once, as the timer starts at 0. The drawing switch
  // stops only the canvas calls, which the empty redraw shows.
  w.hud->on_frame(0.01);
  EXPECT_EQ(w.audio->count("missile_warn"), 1);
  EXPECT_TRUE(w.redraw().empty());
  Diag::off.hud = false;
  // The HUD ablated: no step, so no tone however long the missile flies.
  w.ablate->hud_off = true;
  w.hud->on_frame(5.0);
  EXPECT_EQ(w.audio->count("missile_warn"), 1);
  w.ablate->hud_off = false;
  // Five seconds cover several intervals (about 0.64 s at 500 m), yet the count goes up by one: a
  // single step sounds at most one tone.
  w.hud->on_frame(5.0);
  EXPECT_EQ(w.audio->count("missile_warn"), 2);
}

// The words are shown while floor(6 t) is even, so they are on for a sixth of a second and off for
// the next. The clock values below are picked inside these beats, not on their edges.
TEST(CombatHudMission, MissileWarningBlinksWithItsCount) {
  MissileWorld w;
  w.missile(Vec3(0, 0, -500));
  clock_to(w, 0.1);  // floor(0.6) = 0: shown
  const std::vector<CanvasCall> one = w.redraw();
  const auto shown = texts(one, "! INCOMING MISSILE !");
  ASSERT_EQ(shown.size(), 2u) << "the shadow, then the words";
  EXPECT_EQ(shown[0]->color, rgb(0, 0, 0, 0.6f));
  EXPECT_EQ(shown[1]->color, CombatHUD::C_WARN);
  // The shadow lies 2 px to the right and 2 px below the words, and is drawn before them so that
  // the words cover it.
  EXPECT_EQ(shown[0]->points[0] - shown[1]->points[0], Vec2(2, 2));
  EXPECT_EQ(shown[1]->size, 26);
  EXPECT_FLOAT_EQ(shown[1]->points[0].y, 720 / 2 - 90);
  EXPECT_NEAR(shown[1]->points[0].x,
              640.0f - w.hud->text_width("! INCOMING MISSILE !", 26) * 0.5f, 1e-3f);
  clock_to(w, 0.2);  // floor(1.2) = 1: the off beat
  EXPECT_TRUE(texts(w.redraw(), "! INCOMING MISSILE !").empty());

  // A second missile swaps the text for the plural form with its count; the singular must be gone,
  // not drawn beside it.
  w.missile(Vec3(0, 0, -600));
  clock_to(w, 0.34);  // floor(2.04) = 2
  const std::vector<CanvasCall> two = w.redraw();
  EXPECT_EQ(texts(two, "! INCOMING MISSILES x2 !").size(), 2u);
  EXPECT_TRUE(texts(two, "! INCOMING MISSILE !").empty());
}

// Two targets are linked when they are less than 250 m apart, and links carry on through members:
// in the first case 0 and 400 are 400 m apart but joined through 200, while 660 is 260 m from 400
// and stands alone. Groups are numbered from 0 in the order of their first member.
TEST(CombatHudMission, ScanTargetsGroupByChainsUnder250Metres) {
  struct Case {
    const char* name;
    std::vector<Vec3> at;
    std::vector<int> groups;
  };
  const Case cases[] = {
      {"chain of three, and one 260 m on",
       {Vec3(0, 0, 0), Vec3(200, 0, 0), Vec3(400, 0, 0), Vec3(660, 0, 0)},
       {0, 0, 0, 1}},
      {"exactly 250 m apart", {Vec3(0, 0, 0), Vec3(0, 250, 0)}, {0, 1}},
      // The third links the first two only through the last, met late in the walk.
      {"joined through a later member",
       {Vec3(0, 0, 0), Vec3(600, 0, 0), Vec3(1000, 0, 0), Vec3(400, 0, 0), Vec3(200, 0, 0)},
       {0, 0, 1, 0, 0}},
      {"none", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<int> group;
    // The result has one group number per target, at the target's own index, and stays empty for
    // no targets.
    link_groups(k.at, ScanSystem::CLUSTER_LINK, group);
    EXPECT_EQ(group, k.groups);
  }

  // In the view: one mark per group, none for scanned, dead or arriving containers.
  HudWorld w;
  auto box = [&](Vec3 at) {
    CombatShip* s = w.ship_at(at, Faction::NEUTRAL);
    s->scannable = true;
    return s;
  };
  // Three boxes 200 m apart form one chain; the next box is 260 m from the last of them and so
  // makes the second group.
  for (float x : {-300.0f, -100.0f, 100.0f}) box(Vec3(x, 0, -1500));
  box(Vec3(360, 0, -1500));
  // The three excluded boxes stand more than 250 m from the others and from each other; this one
  // is about 316 m from its nearest neighbours at x = -100 and 100. If one were let in, it would
  // form a group of its own and raise the ring count above 2.
  box(Vec3(0, 300, -1500))->is_scanned = true;
  box(Vec3(0, -300, -1500))->warping_in = true;
  box(Vec3(0, 300, -1800))->is_dead = true;
  // The local `rings` hides the helper of the same name, hence the `vx::` in the loop. Only the
  // colour tells the scan marks from other rings of width 1.5.
  int rings = 0;
  for (const CanvasCall* r : vx::rings(w.redraw(), 1.5f))
    rings += same_rgb(r->color, rgb(0.55f, 0.95f, 0.8f));
  EXPECT_EQ(rings, 2);
}

TEST(CombatHudMission, ObjectiveMarksAndTheDestroyList) {
  HudWorld w;
  // Four ships carry the objective flag, and each differs in the one thing that decides about its
  // mark or card: plain hostile, selected, still arriving, and friendly.
  CombatShip* a = w.ship_at(Vec3(-40, 0, -300));
  a->pilot_name = "Raider A";
  a->is_objective_target = true;
  CombatShip* b = w.ship_at(Vec3(40, 0, -300));
  b->pilot_name = "Raider B";
  b->is_objective_target = true;
  CombatShip* arriving = w.ship_at(Vec3(0, 30, -300));
  arriving->pilot_name = "Raider C";
  arriving->is_objective_target = true;
  arriving->warping_in = true;
  CombatShip* friendly = w.ship_at(Vec3(0, -30, -300), Faction::FRIENDLY);
  friendly->pilot_name = "Flagged friend";
  friendly->is_objective_target = true;
  CombatShip* escort = w.ship_at(Vec3(0, 0, -200), Faction::FRIENDLY);
  escort->pilot_name = "Hauler 1";
  CombatShip* lost = w.ship_at(Vec3(10, 0, -220), Faction::FRIENDLY);
  lost->pilot_name = "Hauler 2";
  w.bus->escort_set.emit({Weak<CombatShip>(escort), Weak<CombatShip>(lost)});
  // The ship dies after the list was sent, so the HUD has to notice the loss at redraw; no second
  // signal tells it.
  lost->is_dead = true;
  w.select(b);

  const std::vector<CanvasCall> calls = w.redraw();
  // Mark labels (size 12) in the view: the unselected objective and the live escort only.
  EXPECT_EQ(sized(calls, "Raider A", 12), 1);
  EXPECT_EQ(sized(calls, "Raider B", 12), 0) << "the selected target gets no objective mark";
  EXPECT_EQ(sized(calls, "Hauler 1", 12), 1);
  EXPECT_EQ(sized(calls, "Hauler 2", 12), 0) << "a lost escort loses its mark";
  EXPECT_TRUE(texts(calls, "Raider C").empty()) << "still warping in: no mark, no card";
  EXPECT_TRUE(texts(calls, "Flagged friend").empty()) << "only hostiles are to destroy";
  // The same name is also on the destroy card in size 13, so the size picks the label of the mark.
  const CanvasCall* mark = nullptr;
  for (const CanvasCall* c : texts(calls, "Raider A"))
    if (c->size == 12) mark = c;
  // The ship stands at about 302.7 m, as the player is at the origin. 900 / 302.7 is about 3,
  // which is raised to the lower limit of 16, so the label belongs at q + (-16, -24) and the ring
  // has a radius of 22.
  const Vec2 q = w.screen(a->world_position());
  const float d = glm::length(a->world_position());
  const float r = std::clamp(900.0f / d, 16.0f, 80.0f);
  EXPECT_NEAR(mark->points[0].x, q.x - r, 1e-3f);
  EXPECT_NEAR(mark->points[0].y, q.y - r - 8.0f, 1e-3f);
  EXPECT_NEAR(mark->color.a, 0.95f, 1e-6f);
  int objective_rings = 0;
  for (const CanvasCall* ring : vx::rings(calls, 2.0f))
    objective_rings += std::fabs(ring->radius - (r + 6.0f)) < 1e-3f &&
                       same_rgb(ring->color, CombatHUD::C_HOSTILE);
  EXPECT_EQ(objective_rings, 1);

  // The destroy cards (size 13), in registry order, at w - 244.
  EXPECT_TRUE(has_text_at(calls, "Raider A", Vec2(1036 + 10, 164 + 16)));
  // Cards follow each other at 50 px, so the second one starts at y = 214. The selected ship has
  // its card although it has no mark.
  EXPECT_TRUE(has_text_at(calls, "Raider B", Vec2(1036 + 10, 164 + 50 + 16)));
  EXPECT_TRUE(has_text_at(calls, "DESTROY", Vec2(1036, 152)));

  // The escort cards: a live one with distance and bars, a lost one red and "DESTROYED".
  EXPECT_TRUE(has_text_at(calls, "PROTECT", Vec2(20, 132)));
  EXPECT_TRUE(has_text_at(calls, "Hauler 1", Vec2(30, 144 + 16)));
  EXPECT_TRUE(has_text_at(calls, "200m", Vec2(174, 144 + 16)));
  EXPECT_TRUE(has_text_at(calls, "HULL", Vec2(30, 144 + 33)));
  // Escort cards are 58 px apart, so the second one starts at y = 202 and its "DESTROYED" stands
  // at 240, in place of the bars.
  ASSERT_TRUE(has_text_at(calls, "Hauler 2", Vec2(30, 144 + 58 + 16)));
  EXPECT_EQ(texts(calls, "Hauler 2")[0]->color, CombatHUD::C_WARN);
  EXPECT_FALSE(has_text_at(calls, "HULL", Vec2(30, 144 + 58 + 33)));
  ASSERT_NE(text(calls, "DESTROYED"), nullptr);
  EXPECT_EQ(text(calls, "DESTROYED")->points[0], Vec2(30, 144 + 58 + 38));
  EXPECT_EQ(text(calls, "DESTROYED")->color, CombatHUD::C_WARN);

  // The player's ship dies: the cards stay, the marks go.
  w.player->is_dead = true;
  const std::vector<CanvasCall> dead = w.redraw();
  EXPECT_EQ(sized(dead, "Raider A", 12), 0);
  EXPECT_EQ(sized(dead, "Raider A", 13), 1);
  EXPECT_EQ(sized(dead, "Hauler 1", 13), 1);
  // Freed: the distances on the cards read 0.
  w.registry->set_player(nullptr);
  EXPECT_TRUE(has_text_at(w.redraw(), "0m", Vec2(174, 144 + 16)));
}

// Covers how loosely typed entries are read. State 2 is a failure and 1 is done, also when it
// comes as 1.0; any other value here, such as the string "done", counts as open. Text that is not
// a string reads as empty, and progress is added after three spaces only when it is a non-empty
// string.
TEST(CombatHudMission, DirectivesPanel) {
  HudWorld w;
  Dict list = Dict::array();
  list.push_back({{"text", "Protect the convoy"}, {"state", 2}});
  list.push_back({{"text", "Reach the gate"}, {"state", 1}});
  list.push_back({{"text", "Destroy the fighters"}, {"state", 0}, {"progress", "2/5"}});
  list.push_back({{"text", "Scan the wreck"}, {"state", "done"}, {"progress", ""}});
  list.push_back({{"text", 7}, {"state", 1.0}, {"progress", 3}});
  // An entry that is not a dictionary still takes a line of its own, with every field missing.
  list.push_back(Dict::array());
  w.bus->directive_updated.emit(list);
  ASSERT_EQ(w.hud->_directives, list) << "stored unchanged";

  struct Line {
    std::string text;
    Color color;
  };
  const Color done = rgb(0.5f, 1.0f, 0.6f);
  const Line want[] = {
      {"\xE2\x9C\x95  Protect the convoy", CombatHUD::C_WARN},
      {"\xE2\x97\x86  Reach the gate", done},
      {"\xE2\x97\x87  Destroy the fighters   2/5", CombatHUD::C_HUD},
      {"\xE2\x97\x87  Scan the wreck", CombatHUD::C_HUD},
      {"\xE2\x97\x86  ", done},  // wrong-typed text and progress count as missing
      {"\xE2\x97\x87  ", CombatHUD::C_HUD},
  };
  const std::vector<CanvasCall> calls = w.redraw();
  float widest = 0.0f;
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].text);
    const auto found = texts(calls, want[i].text);
    ASSERT_EQ(found.size(), 1u);
    // The baselines go down by 16 px from 46, so the sixth line is at 126.
    EXPECT_EQ(found[0]->points[0], Vec2(24, 46 + 16 * float(i)));
    EXPECT_EQ(found[0]->size, 12);
    EXPECT_EQ(found[0]->color, want[i].color);
    widest = std::max(widest, w.hud->text_width(want[i].text, 12));
  }
  ASSERT_NE(text(calls, "DIRECTIVES"), nullptr);
  EXPECT_EQ(text(calls, "DIRECTIVES")->points[0], Vec2(24, 24));
  // The panel: the first six-cornered polygon from (14, 8).
  const CanvasCall* panel = nullptr;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::POLYGON && c.points.size() == 6 && c.points[0] == Vec2(14, 8)) {
      panel = &c;
      break;
    }
  ASSERT_NE(panel, nullptr);
  // The width follows the widest line but is at least 120, plus 32 of margin. The height is 30
  // plus 16 for each line, so six lines put the lower edge at 8 + 30 + 96 = 134.
  const float wmax = std::max(120.0f, widest);
  EXPECT_NEAR(panel->points[3].x, 14 + wmax + 32, 1e-3f);
  EXPECT_NEAR(panel->points[3].y, 8 + 30 + 16 * 6, 1e-3f);
  EXPECT_NEAR(panel->color.a, 0.5f, 1e-6f);

  // One short line: the panel keeps its least width. An empty list hides it.
  w.bus->directive_updated.emit(Dict::array({{{"text", "Go"}}}));
  for (const CanvasCall& c : w.redraw())
    if (c.kind == Kind::POLYGON && c.points.size() == 6 && c.points[0] == Vec2(14, 8)) {
      EXPECT_NEAR(c.points[3].x, 14 + 120 + 32, 1e-3f);
    }
  w.bus->directive_updated.emit(Dict::array());
  EXPECT_EQ(text(w.redraw(), "DIRECTIVES"), nullptr);
}

// A line lives for 9 s and fades over its last two: alpha is (9 - age) / 2, at most 1. That gives
// 0.5 at 8 s and still 1 at 7 s.
TEST(CombatHudMission, RadioLinesStackFadeAndAgeWhileHidden) {
  HudWorld w;
  CombatHUD& h = *w.hud;
  const Color col = rgb(0.8f, 0.9f, 1.0f);
  w.bus->radio_message.emit("Alpha 2", "first", col);
  w.hud->on_frame(1.0);
  w.bus->radio_message.emit("Alpha 2", "second", col);
  w.bus->radio_message.emit("Alpha 2", "third", col);
  w.hud->on_frame(7.0);  // the first is 8 s old, the others 7
  const std::vector<CanvasCall> calls = w.redraw();
  const char* lines[] = {"Alpha 2: first", "Alpha 2: second", "Alpha 2: third"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i]);
    ASSERT_NE(text(calls, lines[i]), nullptr);
    // The newest line stands lowest, at y = 484, and older ones are pushed up by 16 px: 452, 468,
    // 484.
    EXPECT_EQ(text(calls, lines[i])->points[0], Vec2(24, 720 - 236 - 16 * (2 - i)));
  }
  EXPECT_NEAR(text(calls, lines[0])->color.a, 0.5f, 1e-5f);
  EXPECT_NEAR(text(calls, lines[2])->color.a, 1.0f, 1e-5f);

  // A seventh line within 9 s pushes the oldest out at once.
  for (int i = 0; i < 4; ++i) w.bus->radio_message.emit("Alpha 2", "more", col);
  // Three lines and four more make seven, one above the limit of six, so the oldest goes at once
  // whatever its age.
  ASSERT_EQ(h._messages.size(), 6u);
  EXPECT_EQ(h._messages.front().text, "Alpha 2: second");

  // Hidden, the lines still age; the first drawn frame after 9 s drops them.
  auto* layer = static_cast<CanvasLayer*>(h.parent());
  layer->set_visible(false);
  // The extra frame makes up for the cut to a whole number, so at least 2.5 s pass. "second" and
  // "third" are then past 9 s (7 + 2.5), while the four "more" lines are only about 2.5 s old and
  // stay.
  w.frame(int(2.5 / w.tree.physics_dt()) + 1);
  EXPECT_TRUE(w.hud->is_visible()) << "the HUD itself stays shown; its layer hides it";
  layer->set_visible(true);
  const std::vector<CanvasCall> later = w.redraw();
  EXPECT_EQ(text(later, "Alpha 2: second"), nullptr);
  EXPECT_EQ(texts(later, "Alpha 2: more").size(), 4u);
  EXPECT_EQ(h._messages.size(), 4u);
}

// The seconds are rounded up and never go below 0, so 10.01 reads 11 and -2 reads 0. The low
// colours start at exactly 10 s and swap on floor(4 t): 0.1 gives 0, the red beat, and 0.3 gives
// 1, the orange one.
TEST(CombatHudMission, DockingTimerTurnsAndBlinksAtTenSeconds) {
  struct Case {
    float remaining;
    double clock;  // floor(4 t) even: the red beat of a low timer
    const char* caption;
    Color color;
  };
  const Case cases[] = {
      {10.01f, 0.1, "DOCKING \xE2\x80\x94 11 s", CombatHUD::C_FRIEND},
      {10.0f, 0.1, "DOCKING \xE2\x80\x94 10 s", rgb(1.0f, 0.3f, 0.2f)},
      {10.0f, 0.3, "DOCKING \xE2\x80\x94 10 s", rgb(1.0f, 0.55f, 0.2f)},
      {-2.0f, 0.3, "DOCKING \xE2\x80\x94 0 s", rgb(1.0f, 0.55f, 0.2f)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    HudWorld w;
    // The HUD shows the time as it was sent and does not count down itself: 10.01 s still reads 11
    // after the clock has moved on by 0.1 s.
    w.bus->dock_timer.emit(k.remaining, 40.0f);
    clock_to(w, k.clock);
    const std::vector<CanvasCall> calls = w.redraw();
    const CanvasCall* cap = text(calls, k.caption);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->color, k.color);
    EXPECT_EQ(cap->size, 22);
    EXPECT_NEAR(cap->points[0].y, 0.16f * 720, 1e-3f);
    // The bar's background: 240 x 9, centred, 10 px under the caption's baseline.
    bool bar = false;
    for (const CanvasCall& c : calls)
      bar |= c.kind == Kind::RECT && c.points[0] == Vec2(520, 0.16f * 720 + 10) &&
             c.points[1] == Vec2(240, 9);
    EXPECT_TRUE(bar);
  }
  HudWorld w;
  // A total of 0 hides the timer, even with 5 s remaining.
  w.bus->dock_timer.emit(5.0f, 0.0f);
  for (const CanvasCall& c : w.redraw()) EXPECT_NE(c.text.rfind("DOCKING", 0), 0u);
}

TEST(CombatHudMission, BannerWarningAndSupportStatus) {
  HudWorld w;
  w.bus->hud_banner.emit("WAVE 2");
  w.bus->hud_warn.emit("PROXIMITY");
  w.bus->support_status.emit("RESUPPLY INBOUND");
  clock_to(w, 0.25);
  // The pulses are computed from the HUD's own clock, so the expected alphas use the value it
  // really holds. At 0.25 s the banner has 0.45 + 0.55 * |sin 1|, about 0.91, and the warning 0.35
  // + 0.65 * |sin 2|, about 0.94.
  const double t = w.hud->_time;
  const std::vector<CanvasCall> calls = w.redraw();
  struct Case {
    const char* text;
    int size;
    float baseline;
    Color color;
    float alpha;
  };
  const Case cases[] = {
      {"WAVE 2", 30, 0.3f * 720, rgb(1.0f, 0.45f, 0.3f),
       0.45f + 0.55f * float(std::fabs(std::sin(4.0 * t)))},
      {"PROXIMITY", 34, 0.4f * 720, rgb(1.0f, 0.2f, 0.15f),
       0.35f + 0.65f * float(std::fabs(std::sin(8.0 * t)))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const auto found = texts(calls, k.text);
    ASSERT_EQ(found.size(), 2u) << "shadow and words";
    // The shadow pulses with its words, at 0.6 of their alpha.
    EXPECT_NEAR(found[0]->color.a, 0.6f * k.alpha, 1e-5f);
    EXPECT_TRUE(same_rgb(found[1]->color, k.color));
    EXPECT_NEAR(found[1]->color.a, k.alpha, 1e-5f);
    EXPECT_EQ(found[1]->size, k.size);
    EXPECT_NEAR(found[1]->points[0].y, k.baseline, 1e-3f);
    EXPECT_NEAR(found[1]->points[0].x, 640.0f - w.hud->text_width(k.text, k.size) * 0.5f, 1e-3f);
  }
  const CanvasCall* support = text(calls, "RESUPPLY INBOUND");
  ASSERT_NE(support, nullptr);
  // The support line starts at a fixed x, 80 px left of the centre, whatever its width.
  EXPECT_EQ(support->points[0], Vec2(640 - 80, 100));
  EXPECT_EQ(support->color, rgb(0.4f, 1.0f, 0.6f));

  // An empty string clears the text of its own signal only, so the warning, for which nothing is
  // sent, has to remain.
  w.bus->hud_banner.emit("");
  w.bus->support_status.emit("");
  const std::vector<CanvasCall> cleared = w.redraw();
  EXPECT_TRUE(texts(cleared, "WAVE 2").empty());
  EXPECT_EQ(text(cleared, "RESUPPLY INBOUND"), nullptr);
  EXPECT_EQ(texts(cleared, "PROXIMITY").size(), 2u);
}

TEST(CombatHudMission, TranslatedTextsFollowTheLanguage) {
  HudWorld w;
  const auto root = std::filesystem::path(testing::TempDir()) / "hud_mission_loc";
  std::filesystem::create_directories(root / "data/loc");
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before Loc reads it. The entries for "PROTECT" and "2/5" are traps: a "-" would appear if the
  // HUD translated texts that it has to draw as they are.
  std::ofstream(root / "data/loc/ru.json")
      << R"({"DIRECTIVES": "ЗАДАЧИ", "Reach the gate": "Добраться до врат", "WAVE 2": "ВОЛНА 2",)"
      << R"( "Raider": "Рейдер", "PROTECT": "-", "2/5": "-"})";
  w.os.set_data_root(root.string());
  w.use_os();
  // Loc's state is static and outlives a world, so it is reset before this test and again at its
  // end; otherwise texts loaded in one test could show up in another.
  Loc::_reset();
  CombatShip* foe = w.ship_at(Vec3(0, 0, -300));
  foe->pilot_name = "Raider";
  foe->is_objective_target = true;
  CombatShip* escort = w.ship_at(Vec3(0, 0, -200), Faction::FRIENDLY);
  escort->pilot_name = "Hauler 1";
  w.bus->escort_set.emit({Weak<CombatShip>(escort)});
  w.bus->directive_updated.emit(Dict::array({{{"text", "Reach the gate"}, {"progress", "2/5"}}}));
  w.bus->hud_banner.emit("WAVE 2");

  const std::vector<CanvasCall> en = w.redraw();
  EXPECT_NE(text(en, "DIRECTIVES"), nullptr);
  EXPECT_NE(text(en, "\xE2\x97\x87  Reach the gate   2/5"), nullptr);

  // No signal is sent again after the change: the HUD keeps the source texts and translates them
  // while drawing.
  w.state->language = "ru";
  const std::vector<CanvasCall> ru = w.redraw();
  EXPECT_NE(text(ru, "ЗАДАЧИ"), nullptr);
  EXPECT_NE(text(ru, "\xE2\x97\x87  Добраться до врат   2/5"), nullptr) << "progress as sent";
  EXPECT_EQ(texts(ru, "ВОЛНА 2").size(), 2u);
  EXPECT_EQ(sized(ru, "Рейдер", 12), 1) << "the objective mark's label";
  EXPECT_EQ(sized(ru, "Raider", 13), 1) << "the destroy card's name as it is";
  EXPECT_NE(text(ru, "PROTECT"), nullptr);

  w.state->language = "en";
  EXPECT_NE(text(w.redraw(), "DIRECTIVES"), nullptr) << "back in English at the next redraw";
  // The tree lets go of the OS object, which belongs to this world, before Loc is reset.
  w.tree.set_os(nullptr);
  Loc::_reset();
}

}  // namespace
}  // namespace vx
