// Cutscenes inside a mission: the event action (controls, shield, HUD and camera, and one at a
// time), running one (at once without shots, the co-op message, the prop rock), and the group
// queries the director aims with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/render/camera.h"
#include "src/core/net.h"
#include "src/core/registry.h"
#include "src/cutscene/cutscene_director.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/player_controller.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Opens a small mission in a MissionWorld, calls the runner's cutscene methods directly and steps
// frames until the shots have run out. What happened is read from the runner's tree and the ship:
// a director child while one plays, then the HUD, camera and controls once it is gone. One-second
// shots are paired with 62 frames, two more than they last, so that the director has also been
// freed. This constant is 460 frames, just past the 456 that 7.6 s take.
constexpr int HANDED_OVER = 7 * 60 + 40;  // frames: past the intro's hand-over at 7.6 s

// Gives false for a missing layer as well as a hidden one.
bool hud_shown(const MissionRunner* r) {
  auto* layer = dynamic_cast<CanvasLayer*>(r->find_child("HUDLayer"));
  return layer && layer->is_visible();
}

// Null when the player's ship is gone or has no such component, so callers that dereference it
// rely on a living ship.
PlayerController* controls(const MissionRunner* r) {
  CombatShip* s = r->player.get();
  return s ? s->find<PlayerController>("PlayerController") : nullptr;
}

Dict one_shot(double seconds) {
  return Dict{{"shots", Dict::array({Dict{{"type", "hold"}, {"duration", seconds}, {"pos", Dict::array({0, 30, 90})}}})}};
}

// The list can hold empty entries, which are not counted.
size_t rocks(const Registry* reg) {
  size_t n = 0;
  for (AsteroidBody* b : reg->asteroids()) n += b != nullptr;
  return n;
}

// Counts directors by type, because find_child returns a single node and would not reveal a second
// one beside it.
int directors(const MissionRunner* r) {
  int n = 0;
  for (const auto& c : r->children()) n += dynamic_cast<CutsceneDirector*>(c.get()) != nullptr;
  return n;
}

TEST(MissionCutscenes, TheActionTakesTheShipForItsLengthAndASecondOneIsDropped) {
  // Both starting values are needed: a shield simply switched off at the end would pass with a
  // vulnerable ship and fail with a shielded one.
  for (bool shielded : {false, true}) {
    SCOPED_TRACE(shielded ? "a shielded ship" : "a vulnerable ship");
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "action"}});
    // The mission is not running until the intro hands over, and the action is tested on a ship
    // the player already controls.
    w.run(HANDED_OVER);
    ASSERT_TRUE(r->_running);
    CombatShip* ship = r->player.get();
    ship->invulnerable = shielded;
    // Set above zero so that the action's zeroing of the throttle can be seen.
    ship->in_throttle = 0.7f;

    r->_cutscene_action(one_shot(1.0));
    auto* director = dynamic_cast<CutsceneDirector*>(r->find_child("Cutscene"));
    ASSERT_NE(director, nullptr);
    EXPECT_TRUE(director->is_running());
    EXPECT_TRUE(ship->invulnerable);
    EXPECT_EQ(ship->in_throttle, 0.0f);
    EXPECT_FALSE(controls(r)->enabled);
    EXPECT_FALSE(hud_shown(r));
    EXPECT_FALSE(r->camera.get()->is_current());
    ASSERT_NE(director->camera(), nullptr);
    EXPECT_TRUE(director->camera()->is_current());

    // Half of the first cutscene's 60 frames, so the second request arrives while it is clearly
    // still playing.
    w.run(30);
    r->_cutscene_action(one_shot(5.0));  // dropped: the first plays on
    EXPECT_EQ(directors(r), 1);
    EXPECT_EQ(r->find_child("Cutscene"), director);

    // 30 + 32 = 62 frames since the first one began.
    w.run(32);
    EXPECT_EQ(r->find_child("Cutscene"), nullptr);
    EXPECT_EQ(directors(r), 0) << "freed after it finished";
    EXPECT_EQ(ship->invulnerable, shielded) << "the shield it had";
    EXPECT_TRUE(controls(r)->enabled);
    EXPECT_TRUE(hud_shown(r));
    EXPECT_TRUE(r->camera.get()->is_current());
    // Five seconds more, the length of the dropped cutscene, in case it had been queued and not
    // discarded.
    w.run(5 * 60);
    EXPECT_EQ(directors(r), 0) << "the dropped one never plays";
  }
  {
    SCOPED_TRACE("without a ship");
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "noship"}});
    w.drop_player();
    // With no ship to take over, the action does not even create a director.
    r->_cutscene_action(one_shot(1.0));
    EXPECT_EQ(r->find_child("Cutscene"), nullptr);
  }
}

TEST(MissionCutscenes, RunningOneEndsAtOnceWithoutShotsAndTellsClientsWhenMirrored) {
  struct Case {
    const char* name;
    bool online, host, mirror;
    bool sent;
  };
  const Case cases[] = {
      {"mirrored on a host", true, true, true, true},
      {"not mirrored on a host", true, true, false, false},
      {"mirrored on a client", true, false, true, false},
      {"mirrored offline", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w({"demo"});
    Net* net = w.tree.svc<Net>();
    net->stand_in_online = c.online;
    net->stand_in_host = c.host;
    MissionRunner* r = w.open_record(Dict{{"id", "mirror"}});
    // Opening the mission may have sent messages of its own, so the record starts empty here.
    net->stand_in_sent.clear();
    int done = 0;
    const Dict empty{{"shots", Dict::array()}};
    // Without shots the callback runs inside this call, so code that follows it must be ready for
    // the cutscene to be over already.
    r->_play_cutscene(empty, c.mirror, [&] { ++done; });
    EXPECT_EQ(done, 1) << "no shots: over before it returns";
    EXPECT_TRUE(r->camera.get()->is_current());
    bool sent = false;
    // Other messages may be present; only one whose "t" is "cut" counts, and it must carry the
    // configuration unchanged.
    for (const Dict& m : net->stand_in_sent)
      if (dict_string(m, "t") == "cut") {
        sent = true;
        EXPECT_EQ(m["cfg"], empty);
      }
    // Sending takes all three: online, host and mirrored. Each of the other rows lacks one or more
    // of them.
    EXPECT_EQ(sent, c.sent);
    w.run(2);
    EXPECT_EQ(directors(r), 0);
    EXPECT_EQ(done, 1) << "once";
  }
  {
    SCOPED_TRACE("while another plays");
    MissionWorld w({"demo"});
    MissionRunner* r = w.open_record(Dict{{"id", "busy"}});
    int first = 0, second = 0;
    r->_play_cutscene(one_shot(1.0), false, [&] { ++first; });
    r->_play_cutscene(one_shot(1.0), false, [&] { ++second; });
    // The refused request still calls back, so a caller waiting for its end is not left hanging;
    // only the first one's shots play.
    EXPECT_EQ(second, 1) << "returns at once";
    EXPECT_EQ(directors(r), 1);
    w.run(62);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(hud_shown(r)) << "the caller shows the HUD again";
  }
}

TEST(MissionCutscenes, ThePropRockIsAnOrdinaryRockForTheCutscenesLength) {
  struct Case {
    const char* name;
    Dict rock;
    bool field;
    float radius;
    Vec3 color, pos;
  };
  const Case cases[] = {
      {"defaults, under the field", Dict::object(), true, 24.0f, {0.9f, 0.22f, 0.16f}, {0, 0, 0}},
      {"given, under the runner",
       Dict{{"radius", 40}, {"color", Dict::array({0.2, 0.4, 0.6})}, {"pos", Dict::array({10, -20, -300})}},
       false, 40.0f, {0.2f, 0.4f, 0.6f}, {10, -20, -300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w({"demo"});
    Dict record{{"id", "rock"}};
    // A count of 0 still creates the field, which gives the prop rock a parent to go under.
    if (c.field) record["asteroids"] = Dict{{"count", 0}};
    MissionRunner* r = w.open_record(record);
    Registry* reg = w.tree.svc<Registry>();
    AsteroidManager* field = reg->asteroid_field.get();
    ASSERT_EQ(field != nullptr, c.field);
    const size_t rocks_before = rocks(reg);

    Dict cfg = one_shot(1.0);
    cfg["demo_rock"] = c.rock;
    r->_play_cutscene(cfg);
    // The loop keeps the last Asteroid it meets; the count below shows that just one rock was
    // added.
    Asteroid* rock = nullptr;
    for (AsteroidBody* b : reg->asteroids())
      if (auto* a = dynamic_cast<Asteroid*>(b)) rock = a;
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rocks(reg), rocks_before + 1) << "in the asteroid list";
    // The casts bring both branches to one type, which the conditional operator needs.
    EXPECT_EQ(rock->parent(), c.field ? static_cast<Node*>(field) : static_cast<Node*>(r));
    EXPECT_FLOAT_EQ(rock->radius, c.radius);
    expect_vec(Vec3(rock->rock_color()), c.color, 1e-5f);
    expect_vec(rock->world_position(), c.pos, 1e-3f);
    const Weak<Asteroid> wr(rock);
    // Two frames beyond the shot's 60, enough for the director to finish and be freed along with
    // its rock.
    w.run(62);
    EXPECT_EQ(wr.get(), nullptr) << "freed with the director";
  }
}

TEST(MissionCutscenes, GroupCentresAndRadii) {
  MissionWorld w({"demo"});
  MissionRunner* r = w.open_record(Dict{
      {"id", "groups"},
      {"player_start", Dict::array({0, 0, 100})},
      {"spawns", Dict::array({Dict{{"group", "wing"}, {"faction", "friendly"}, {"count", 2}, {"pos", Dict::array({0, 0, -50})}},
                              Dict{{"group", "big"}, {"ship", "fighter_assault"}, {"faction", "friendly"}, {"scale", 2.0},
                                   {"pos", Dict::array({300, 0, 0})}},
                              Dict{{"group", "later"}, {"spawn_on", "never"}, {"pos", Dict::array({7, 8, 9})}},
                              Dict{{"group", "nowhere"}, {"spawn_on", "never"}}})},
  });
  CombatShip* own = r->player.get();
  ASSERT_NE(own, nullptr);
  expect_vec(r->group_center("player"), own->world_position(), 1e-4f);
  // The radius from the ship's data is scaled by size_mul; the group "big" below does the same
  // with a scale of 2.
  EXPECT_FLOAT_EQ(r->group_radius("player"), own->data->radius * own->size_mul);

  const ShipGroup* wing = r->_groups.find("wing");
  ASSERT_NE(wing, nullptr);
  ASSERT_EQ(wing->ships.size(), 2u);
  const Vec3 a = wing->ships[0].get()->world_position(), b = wing->ships[1].get()->world_position();
  expect_vec(r->group_center("wing"), 0.5f * (a + b), 1e-4f);
  const CombatShip* big = r->_groups.find("big")->ships.at(0).get();
  EXPECT_FLOAT_EQ(r->group_radius("big"), big->data->radius * 2.0f);
  // Two ships give the radius of one: the distance between them is not added.
  EXPECT_FLOAT_EQ(r->group_radius("wing"), wing->ships[0].get()->data->radius);

  // The wing destroyed: its last centre stays, its radius is 0.
  const Vec3 last = r->group_center("wing");
  // A dead ship is left out although it is still in the group, so the centre moves from the
  // midpoint of the two to the survivor.
  wing->ships[0].get()->is_dead = true;
  expect_vec(r->group_center("wing"), b, 1e-4f);
  wing->ships[1].get()->free_later();
  // The ship goes only when a frame runs. After that no ship is left, and the centre last worked
  // out, at b, is what remains.
  w.run(1);
  expect_vec(r->group_center("wing"), b, 1e-4f);
  EXPECT_EQ(r->group_radius("wing"), 0.0f);
  EXPECT_NE(r->group_center("wing"), last);

  // Never spawned: the first definition's "pos", else the origin.
  expect_vec(r->group_center("later"), Vec3(7, 8, 9), 1e-6f);
  expect_vec(r->group_center("nowhere"), Vec3(0.0f), 1e-6f);
  EXPECT_EQ(r->group_radius("later"), 0.0f);
  // No such group.
  expect_vec(r->group_center("ghosts"), Vec3(0.0f), 1e-6f);
  EXPECT_EQ(r->group_radius("ghosts"), 0.0f);

  w.drop_player();
  expect_vec(r->group_center("player"), Vec3(0.0f), 1e-6f);
  // The player's group falls back to a radius of 8 without a ship, where the other groups give 0.
  EXPECT_EQ(r->group_radius("player"), 8.0f);
}

}  // namespace
}  // namespace vx
