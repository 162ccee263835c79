// The VR cockpit panel through its canvas call record (sizes, places, colours and texts of the
// five blocks, the radio's four lines, the objectives' marks, nothing for a pilot that is not
// there) and its anchor on the fake headset (the head's place, not its turn).
#include "src/hud/vr_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas/canvas.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/view.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracking_origin.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/hud/vr_hud_anchor.h"
#include "tests/src/core/vr_world.h"
#include "tests/support/combat_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// All expected places below are fractions of this size, so it has to agree with the view's 1024 x
// 520.
constexpr float W = 1024.0f, H = 520.0f;
constexpr float FS = 26.0f;  // int(0.05 x 520)

// The panel in a view of the rig's size, over the weapon suites' player.
struct PanelWorld : CombatWorld {
  // The player is spawned before the panel is made, because a new panel takes the registry's
  // player at that moment. Without `secondaries` he carries guns alone, which is the "MSL   —"
  // case.
  PanelWorld(std::vector<std::string> secondaries = {}) {
    player = spawn(Faction::FRIENDLY, Vec3(0.0f), {"pulse_cannon"}, secondaries, true);
    view = scene->make_child<OffscreenView>("HUDViewport", IVec2(1024, 520));
    // The view takes ownership and `hud` is a borrowed pointer. The downcast holds because the
    // node is created as a VRHud in the same expression.
    hud = static_cast<VRHud*>(view->add_child(std::make_unique<VRHud>()));
    hud->fill_parent();
    frame();
    // The view lays its widgets out when it draws; a headless suite puts the panel there.
    if (hud->size() != Vec2(W, H)) hud->place(Vec2(0.0f), Vec2(W, H));
  }
  // Draws straight into the recording canvas, without going through the view. The result refers to
  // the canvas's own record, which the next redraw clears, so a CanvasCall pointer from an earlier
  // redraw must not be used after it.
  const std::vector<CanvasCall>& redraw() {
    canvas.clear();
    canvas.set_recording(true);
    hud->draw(canvas);
    return canvas.calls();
  }
  EventBus* bus() { return svc<EventBus>(); }
  // Null clears the selection. No frame runs here, so a test can change the ship afterwards and
  // draw with the selection still standing.
  void select(CombatShip* t) { targets(player)->set_target(t); }

  CombatShip* player = nullptr;
  OffscreenView* view = nullptr;
  VRHud* hud = nullptr;
  Canvas canvas;
};

// Matches the whole text and returns the first hit in drawing order, or null. "HULL" and "SHLD"
// can appear twice, once for the player and once for his target, so with a target selected they
// have to be told apart by x.
const CanvasCall* find_text(const std::vector<CanvasCall>& calls, const std::string& s) {
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::STRING && c.text == s) return &c;
  return nullptr;
}
// rfind with position 0 can match only at the start, which makes this a prefix test. "LOCK" thus
// finds both "LOCKED" and "LOCKING 45%", and a null result rules out both.
const CanvasCall* text_starting(const std::vector<CanvasCall>& calls, const std::string& s) {
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::STRING && c.text.rfind(s, 0) == 0) return &c;
  return nullptr;
}
// The alpha of `want` is ignored and `a` is compared instead, since one palette colour is drawn at
// several strengths: 1.0 for a value, 0.9 for its label, 0.5 for a dimmed line.
void expect_color(Color got, Color want, float a) {
  EXPECT_NEAR(got.r, want.r, 1e-5f);
  EXPECT_NEAR(got.g, want.g, 1e-5f);
  EXPECT_NEAR(got.b, want.b, 1e-5f);
  EXPECT_NEAR(got.a, a, 1e-5f);
}
// A failed ASSERT_NE leaves this helper but not the test that called it. The tolerance absorbs
// float rounding in the fractions.
void expect_at(const CanvasCall* c, float x, float y) {
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->points[0].x, x, 1e-3f) << c->text;
  EXPECT_NEAR(c->points[0].y, y, 1e-3f) << c->text;
}

TEST(VRHud, BlocksSitWhereTheirFractionsPutThem) {
  PanelWorld w;
  // The speed is cut, not rounded: 87.9 must read "SPD 87".
  w.player->velocity = Vec3(0, 0, -87.9f);
  w.player->in_throttle = 1.4f;  // clamped
  w.player->ab_fuel = w.player->data->afterburner_fuel * 0.25f;
  const auto& calls = w.redraw();
  ASSERT_FALSE(calls.empty());
  // The backdrop over everything, first.
  EXPECT_EQ(calls[0].kind, CanvasCallKind::RECT);
  EXPECT_EQ(calls[0].points[0], Vec2(0.0f));
  EXPECT_EQ(calls[0].points[1], Vec2(W, H));
  expect_color(calls[0].color, rgb(0.02f, 0.04f, 0.06f), 0.42f);

  // In pixels: the block starts at (30.72, 26), its bars are 430.08 wide and 24.7 high. A label's
  // y is the top of its row plus the bar's height, so "HULL" lands at 50.7 and "SHLD", 1.5 lines
  // lower, at 89.7.
  const float px = 0.03f * W, py = 0.05f * H, pbw = 0.42f * W, bh = 0.95f * FS;
  const CanvasCall* hull = find_text(calls, "HULL");
  expect_at(hull, px, py + bh);
  EXPECT_EQ(hull->size, 20);
  expect_at(find_text(calls, "SHLD"), px, py + 1.5f * FS + bh);
  expect_at(find_text(calls, "AB"), px, py + 3.0f * FS + 0.8f * bh);
  const CanvasCall* spd = find_text(calls, "SPD 87   THR 100%");
  expect_at(spd, px, py + 4.7f * FS);
  EXPECT_EQ(spd->size, 26);
  // The afterburner bar: its track over 0.74 bw from 0.26 bw, a quarter of it filled.
  int ab_rects = 0;
  // The afterburner's rectangles are picked out by their top edge, y = 104. The order counts: the
  // first must be the track, 318.26 wide, and the second the fill, a quarter of that, 79.56.
  for (const CanvasCall& c : calls)
    if (c.kind == CanvasCallKind::RECT && std::fabs(c.points[0].y - (py + 3.0f * FS)) < 1e-3f) {
      EXPECT_NEAR(c.points[0].x, px + 0.26f * pbw, 1e-3f);
      EXPECT_NEAR(c.points[1].y, 0.8f * bh, 1e-3f);
      EXPECT_NEAR(c.points[1].x, ab_rects == 0 ? 0.74f * pbw : 0.25f * 0.74f * pbw, 1e-3f);
      ++ab_rects;
    }
  // Without this count the loop would pass even if no rectangle matched.
  EXPECT_EQ(ab_rects, 2);
  // Full hull: its value text 6 px right of the bar's end.
  expect_at(find_text(calls, "100%"), px + pbw + 6.0f, py + bh);

  // The right column starts at x = 593.92. With nothing selected its first line, at y = 52, is the
  // notice.
  expect_at(find_text(calls, "NO TARGET"), 0.58f * W, py + FS);
  const CanvasCall* guns = find_text(calls, "GUNS  Pulse Cannon");
  expect_at(guns, 0.58f * W, 0.32f * H);
  EXPECT_EQ(guns->size, 22);
  // The header is drawn although no objectives have been sent.
  const CanvasCall* obj = find_text(calls, "OBJECTIVES");
  expect_at(obj, 0.03f * W, 0.40f * H);
  EXPECT_EQ(obj->size, 22);
}

// Both limits belong to the worse colour: exactly 0.5 is already C_AB and exactly 0.22 is already
// C_WARN. The cases sit on each limit and one percent above it.
TEST(VRHud, HullColourTurnsAtHalfAndAtTwentyTwoPercent) {
  struct Case {
    float hf;
    Color want;
    const char* value;
  };
  const Case cases[] = {
      {0.51f, VRHud::C_OK, "51%"},
      {0.5f, VRHud::C_AB, "50%"},
      {0.23f, VRHud::C_AB, "23%"},
      {0.22f, VRHud::C_WARN, "22%"},
      {0.0f, VRHud::C_WARN, "0%"},
  };
  PanelWorld w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The hull is written directly and `is_dead` stays false, so the panel still draws at 0%; a
    // dead pilot would leave the record empty.
    w.player->hull = w.player->hull_max * c.hf;
    const auto& calls = w.redraw();
    const CanvasCall* value = find_text(calls, c.value);
    ASSERT_NE(value, nullptr);
    expect_color(value->color, c.want, 1.0f);
    expect_color(find_text(calls, "HULL")->color, c.want, 0.9f);
  }
}

// A selected ship that is dead must look the same as no selection. Distances are cut like the
// speed, so 300.6 reads "300m".
TEST(VRHud, TargetLineAndBarsOrNoTarget) {
  PanelWorld w;
  CombatShip* foe = w.target(Vec3(0, 0, -300.6f), Faction::HOSTILE);
  foe->pilot_name = "Viper Three";
  CombatShip* friend_ship = w.target(Vec3(40, 0, 0), Faction::FRIENDLY);
  friend_ship->pilot_name = "Blue Two";
  struct Case {
    CombatShip* t;
    bool dead;
    const char* line;
    Color col;
  };
  const Case cases[] = {
      {nullptr, false, nullptr, {}},
      {foe, false, "Viper Three   300m", VRHud::C_HOSTILE},
      {friend_ship, false, "Blue Two   40m", VRHud::C_OK},
      {foe, true, nullptr, {}},
  };
  const float tx = 0.58f * W, ty = 0.05f * H;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "none");
    w.select(c.t);
    // The flag is set after the selection and no frame follows, so the drawing itself has to
    // notice that the selected ship is dead. This case comes last because the foe stays dead.
    if (c.t) c.t->is_dead = c.dead;
    const auto& calls = w.redraw();
    const CanvasCall* none = find_text(calls, "NO TARGET");
    if (!c.line) {
      expect_at(none, tx, ty + FS);
      expect_color(none->color, VRHud::C_DIM, 0.5f);
      int hulls = 0;
      // The comparison adds 0 or 1. The player's own block contributes one "HULL", so a second
      // would mean that target bars were drawn beside the notice.
      for (const CanvasCall& k : calls) hulls += k.kind == CanvasCallKind::STRING && k.text == "HULL";
      EXPECT_EQ(hulls, 1) << "only the player's bars";
      continue;
    }
    EXPECT_EQ(none, nullptr);
    const CanvasCall* line = find_text(calls, c.line);
    expect_at(line, tx, ty + FS);
    EXPECT_EQ(line->size, 26);
    EXPECT_NEAR(line->width, 0.40f * W, 1e-3f) << "at most the block's width";
    expect_color(line->color, c.col, 1.0f);
    int hulls = 0, shields = 0;
    for (const CanvasCall& k : calls) {
      if (k.kind != CanvasCallKind::STRING) continue;
      // The x test keeps out the player's own label, which has the same text but stands at 30.72
      // instead of 593.92.
      if (k.text == "HULL" && std::fabs(k.points[0].x - tx) < 1e-3f) {
        ++hulls;
        EXPECT_NEAR(k.points[0].y, ty + 1.5f * FS + 0.95f * FS, 1e-3f);
      }
      if (k.text == "SHLD" && std::fabs(k.points[0].x - tx) < 1e-3f) {
        ++shields;
        EXPECT_NEAR(k.points[0].y, ty + 3.0f * FS + 0.95f * FS, 1e-3f);
        expect_color(k.color, VRHud::C_SHLD, 0.9f);
      }
    }
    EXPECT_EQ(hulls, 1);
    EXPECT_EQ(shields, 1);
  }
}

TEST(VRHud, WeaponLinesFollowTheSecondaryAndItsLock) {
  struct Case {
    const char* name;
    std::vector<std::string> secondaries;
    int ammo;  // -1 keeps the loadout's
    bool locked;
    float progress;
    const char* msl;
    Color msl_col;
    const char* lock_line;  // null: none
    Color lock_col;
  };
  const Case cases[] = {
      {"no secondary", {}, -1, false, 0.0f, "MSL   —", VRHud::C_DIM, nullptr, {}},
      {"no lock-on", {"rocket_dumb"}, -1, false, 0.0f, "MSL   Hammerhead Rocket  x40",
       VRHud::C_AB, nullptr, {}},
      {"empty, locking", {"missile_heat"}, 0, false, 0.456f, "MSL   Tracer (Heat)  x0",
       VRHud::C_WARN, "LOCKING 45%", VRHud::C_AB},
      {"locked", {"missile_heat"}, -1, true, 1.0f, "MSL   Tracer (Heat)  x20", VRHud::C_AB,
       "LOCKED", VRHud::C_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world per case, since the secondaries are fixed when the player is spawned.
    PanelWorld w(c.secondaries);
    WeaponSystem* ws = PanelWorld::weapons(w.player);
    // The first bank is the secondary on show. The -1 guard also keeps the case without a
    // secondary from indexing it.
    if (c.ammo >= 0) ws->banks[0].ammo = c.ammo;
    LockSystem* lock = PanelWorld::lock(w.player);
    // No frame runs between these writes and the redraw, so the lock system gets no step in which
    // to change them. Progress is cut to whole percent: 0.456 reads 45%.
    lock->locked = c.locked;
    lock->progress = c.progress;
    const auto& calls = w.redraw();
    const float x = 0.58f * W, y = 0.32f * H;
    const CanvasCall* msl = find_text(calls, c.msl);
    expect_at(msl, x, y + 1.25f * FS);
    // The placeholder line is smaller and half transparent, while a real weapon's line is full
    // size and opaque even at x0, where just the colour changes.
    const bool none = c.secondaries.empty();
    EXPECT_EQ(msl->size, none ? 22 : 26);
    expect_color(msl->color, c.msl_col, none ? 0.5f : 1.0f);
    const CanvasCall* lock_line = text_starting(calls, "LOCK");
    if (!c.lock_line) {
      EXPECT_EQ(lock_line, nullptr);
      continue;
    }
    ASSERT_NE(lock_line, nullptr);
    EXPECT_EQ(lock_line->text, c.lock_line);
    expect_at(lock_line, x, y + 2.4f * FS);
    EXPECT_EQ(lock_line->size, 20);
    expect_color(lock_line->color, c.lock_col, 1.0f);
  }
  // No weapon system at all: not even the guns line; no lock system: no lock line.
  PanelWorld w({"missile_heat"});
  // free_later needs a frame to take effect, hence the step before each look. The lock system goes
  // first, which shows that the missile line does not depend on it.
  PanelWorld::lock(w.player)->free_later();
  w.frame();
  EXPECT_EQ(text_starting(w.redraw(), "LOCK"), nullptr);
  EXPECT_NE(text_starting(w.redraw(), "MSL"), nullptr);
  PanelWorld::weapons(w.player)->free_later();
  w.frame();
  EXPECT_EQ(text_starting(w.redraw(), "GUNS"), nullptr);
  EXPECT_EQ(text_starting(w.redraw(), "MSL"), nullptr);
}

TEST(VRHud, ObjectiveMarksProgressAndAnEmptiedList) {
  PanelWorld w;
  Dict list = Dict::array();
  // State 0, 1 and 2 give the marks "[ ]", "[x]" and "[!]". Progress follows the text after three
  // spaces, and an absent or empty one adds nothing, not even the spaces.
  list.push_back({{"text", "Destroy the relay"}, {"state", 0}, {"progress", "2/5"}});
  list.push_back({{"text", "Protect the hauler"}, {"state", 1}});
  list.push_back({{"text", "Escort the medic"}, {"state", 2}, {"progress", ""}});
  list.push_back({{"text", 7}, {"state", "1"}, {"progress", 3}});  // wrong types: missing
  w.bus()->directive_updated.emit(list);
  const auto& calls = w.redraw();
  struct Want {
    const char* line;
    Color col;
  };
  const Want want[] = {{"[ ] Destroy the relay   2/5", VRHud::C_DIM},
                       {"[x] Protect the hauler", VRHud::C_OK},
                       {"[!] Escort the medic", VRHud::C_WARN},
                       {"[ ] ", VRHud::C_DIM}};
  // Rows are 29.9 apart from y = 241.8, so the four stand at 241.8, 271.7, 301.6 and 331.5. The
  // malformed entry still takes up its row.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].line);
    const CanvasCall* c = find_text(calls, want[i].line);
    expect_at(c, 0.03f * W, 0.40f * H + FS * (1.3f + 1.15f * float(i)));
    EXPECT_EQ(c->size, 23);
    EXPECT_NEAR(c->width, 0.55f * W, 1e-3f);
    expect_color(c->color, want[i].col, 1.0f);
  }
  // A new list replaces the old one, so an empty array must clear the marks and leave the header.
  w.bus()->directive_updated.emit(Dict::array());
  int strings_below_header = 0;
  for (const CanvasCall& c : w.redraw())
    strings_below_header += c.kind == CanvasCallKind::STRING && c.text.rfind("[", 0) == 0;
  EXPECT_EQ(strings_below_header, 0);
  EXPECT_NE(find_text(w.redraw(), "OBJECTIVES"), nullptr);
}

TEST(VRHud, FiveRadioLinesKeepTheLastFourNewestOpaqueAtTheBottom) {
  PanelWorld w;
  // Five different colours, so a line that took its neighbour's colour when the oldest dropped out
  // would show.
  const Color cols[] = {rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1), rgb(1, 1, 0), rgb(0, 1, 1)};
  for (int i = 0; i < 5; ++i)
    w.bus()->radio_message.emit("Blue " + std::to_string(i), "line " + std::to_string(i), cols[i]);
  ASSERT_EQ(w.hud->_radio.size(), 4u);
  const auto& calls = w.redraw();
  EXPECT_EQ(text_starting(calls, "Blue 0"), nullptr) << "the oldest is pushed out";
  // Opacity climbs by 0.125 a line towards the newest. Row i holds message i + 1 because message 0
  // is gone; the rows run from y = 369.2 to 455, 28.6 apart.
  const float alphas[] = {0.625f, 0.75f, 0.875f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    const std::string s = "Blue " + std::to_string(i + 1) + ": line " + std::to_string(i + 1);
    SCOPED_TRACE(s);
    const CanvasCall* c = find_text(calls, s);
    expect_at(c, 0.03f * W, 0.66f * H + FS * (1.0f + 1.1f * float(i)));
    EXPECT_EQ(c->size, 22);
    EXPECT_NEAR(c->width, 0.94f * W, 1e-3f);
    expect_color(c->color, cols[i + 1], alphas[i]);
  }
  // Lines never expire with time.
  w.frame(60 * 60);
  EXPECT_EQ(w.hud->_radio.size(), 4u);
}

TEST(VRHud, NoLivingPilotDrawsNothingAndPlayerSetReplacesHim) {
  PanelWorld w;
  EXPECT_EQ(w.hud->player.get(), w.player) << "the registry's player when made";
  w.player->is_dead = true;
  EXPECT_TRUE(w.redraw().empty()) << "not even the backdrop";
  // Spawned without the final `true` the fixture passes for its player, and the panel is expected
  // to switch to this ship on the event below.
  CombatShip* next = w.spawn(Faction::FRIENDLY, Vec3(5, 0, 0), {"mass_driver"}, {});
  w.bus()->player_set.emit(EventBus::Ship(next));
  EXPECT_EQ(w.hud->player.get(), next);
  EXPECT_NE(find_text(w.redraw(), "GUNS  Mass Driver"), nullptr);
  // The panel must cope with its ship being freed without any event: it then draws nothing, as for
  // a dead pilot.
  next->free_later();
  w.frame();
  EXPECT_TRUE(w.redraw().empty());
}

// --- the anchor ---

TEST(VRHudAnchor, FollowsTheHeadsPlaceButNotItsTurn) {
  VrWorld w;
  XRMode* xr = w.start();
  CombatShip* p = w.spawn_player();
  xr->attach(p);
  // The headset session is started and the player attached before the panel is asked for; the
  // anchor is fetched once this has succeeded.
  ASSERT_TRUE(xr->ensure_vr_hud());
  VRHudAnchor* anchor = xr->hud_anchor();
  ASSERT_NE(anchor, nullptr);
  // A turn of -42 degrees about the right axis leans the panel's top away from the pilot, so that
  // its face, basis column 2, points up and back at him: about (0, 0.67, 0.74).
  const Mat3 tilt = basis_from_axis_angle(RIGHT, glm::radians(-42.0f));
  // The seat lies inside the hull's mesh: a depth-tested panel below the eyes would be hidden.
  auto* quad = anchor->find<MeshNode>("HUDPanel");
  ASSERT_NE(quad, nullptr);
  auto m = std::dynamic_pointer_cast<SurfaceMaterial>(quad->active_material(0));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->state.depth_test);
  EXPECT_FALSE(m->state.depth_write);

  w.fake->set_head_pose(Transform::at(Vec3(0.0f, 0.1f, 0.0f)));
  w.frames(2);
  // The head's place is read back from the camera instead of being taken from the pose, so the
  // check compares camera and anchor in the terms the anchor works with.
  const Vec3 head = xr->camera()->transform().origin;
  expect_vec(anchor->transform().origin, head + Vec3(0.0f, -0.5f, -0.55f));
  expect_vec(anchor->transform().basis[1], tilt[1]);
  expect_vec(anchor->transform().basis[2], tilt[2]);

  // Turning the head leaves the panel where it is.
  const Transform before = anchor->transform();
  // Same place, new direction. Had the panel followed the turn, its right axis would have swung
  // from (1, 0, 0) to about (0.34, 0, -0.94), which the basis[0] check would catch.
  w.fake->set_head_pose(
      Transform(basis_from_axis_angle(UP, glm::radians(70.0f)), Vec3(0.0f, 0.1f, 0.0f)));
  w.frames(2);
  expect_vec(anchor->transform().origin, before.origin);
  expect_vec(anchor->transform().basis[0], before.basis[0]);

  // Leaning forward and down takes it along.
  w.fake->set_head_pose(Transform::at(Vec3(0.05f, 0.0f, -0.2f)));
  w.frames(2);
  const Vec3 leaned = xr->camera()->transform().origin;
  // From (0, 0.1, 0) to (0.05, 0, -0.2) is this difference. Checking it first proves that the head
  // really moved before the anchor is held to the same offset.
  expect_vec(leaned - head, Vec3(0.05f, -0.1f, -0.2f));
  expect_vec(anchor->transform().origin, leaned + Vec3(0.0f, -0.5f, -0.55f));

  // Without a camera it stays where it was last put.
  const Vec3 last = anchor->transform().origin;
  // The head moves again after the camera is dropped, so an anchor that still followed it would
  // leave `last`.
  anchor->cam.reset();
  w.fake->set_head_pose(Transform::at(Vec3(0.3f, 0.3f, 0.3f)));
  w.frames(2);
  expect_vec(anchor->transform().origin, last);
}

}  // namespace
}  // namespace vx
