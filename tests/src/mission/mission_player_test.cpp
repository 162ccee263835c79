// The player's ship of a mission: what is made with it, which ship and loadout, where it starts
// and which way it faces (start, look point, base, co-op place), a spawn that fails, and the
// missions without an intro.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/xr/head_camera.h"
#include "src/combat/weapon_system.h"
#include "src/control/surface_base.h"
#include "src/control/surface_mode.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/xr_mode.h"
#include "src/data/weapon_data.h"
#include "src/effects/shader_warmup.h"
#include "src/mission/mission_runner.h"
#include "src/ship/camera_rig.h"
#include "src/ship/engine_audio.h"
#include "src/ship/player_controller.h"
#include "src/util/space_scene.h"
#include "tests/support/fake_xr.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

// Looks at direct children and returns the first that is a T or derived from it, or null.
// Something deeper down is not found, so a match also shows where the node hangs.
template <class T>
T* child_of_type(const Node* n) {
  for (const auto& c : n->children())
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

TEST(MissionPlayer, TheShipWithItsCameraSoundAndSurfaceMode) {
  MissionWorld w;
  GameState* gs = w.tree.svc<GameState>();
  // The ship and its loadout are chosen before the mission opens, because the player's ship is
  // made from them during set-up.
  gs->selected_ship_id = "fighter_interceptor";
  gs->apply_default_loadout();
  const std::vector<std::string> guns = gs->loadout_primaries;
  // With an empty loadout the gun comparison below would pass without checking anything.
  ASSERT_FALSE(guns.empty());
  MissionRunner* r = w.open_record(Dict{{"id", "player"}, {"player_start", Dict::array({10, 20, -30})}});
  CombatShip* ship = r->player.get();
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->pilot_name, "Alpha 1");
  EXPECT_EQ(ship->ship_kind, "fighter_interceptor");
  EXPECT_EQ(ship->faction, Faction::FRIENDLY);
  EXPECT_TRUE(ship->is_player);
  EXPECT_EQ(ship->parent(), r);
  expect_vec(ship->world_position(), Vec3(10, 20, -30), 1e-4f);
  // No player_look is given, so the ship keeps the default heading along -Z.
  expect_vec(ship->forward_dir(), Vec3(0, 0, -1), 1e-5f);
  EXPECT_EQ(ship->in_throttle, 0.0f);
  EXPECT_FALSE(ship->invulnerable);
  EXPECT_TRUE(w.has_diag_line("MR player spawned fighter_interceptor"));
  const auto* ws = ship->find<WeaponSystem>("WeaponSystem");
  ASSERT_NE(ws, nullptr);
  ASSERT_EQ(ws->primaries.size(), guns.size());
  // Compared slot by slot: the mounted weapons keep the order of the loadout, not just its
  // contents.
  for (size_t i = 0; i < guns.size(); ++i) EXPECT_EQ(ws->primaries[i]->id, guns[i]);

  CameraRig* cam = r->camera.get();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->target.get(), ship);
  EXPECT_TRUE(cam->is_current());
  // The warm-up hangs under the camera, while the engine sound hangs under the runner and not
  // under the ship.
  EXPECT_NE(child_of_type<ShaderWarmup>(cam), nullptr);
  EXPECT_NE(child_of_type<EngineAudio>(r), nullptr);
  // The runner holds the surface mode through a more general type, so it is cast before its links
  // are read. It is made for a mission without a base too.
  auto* mode = dynamic_cast<SurfaceMode*>(r->surface.get());
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->stand_in_ship.get(), ship);
  EXPECT_EQ(mode->stand_in_camera.get(), cam);
  EXPECT_EQ(child_of_type<SurfaceBase>(r), nullptr) << "no base block";
  EXPECT_EQ(w.tree.svc<NetGame>()->stand_in_mission_root.get(), nullptr) << "offline";
}

TEST(MissionPlayer, InVrTheCockpitRigTakesTheView) {
  MissionWorld w;
  provide_fake_xr(w.tree);
  XRMode* xr = w.tree.svc<XRMode>();
  // Set before the mission opens, as the cockpit rig is attached during set-up, between the two
  // diagnostic lines checked below.
  xr->active = true;
  MissionRunner* r = w.open_record(Dict{{"id", "vr"}});
  ASSERT_NE(r->player.get(), nullptr);
  EXPECT_TRUE(w.has_diag_line("MR xr attach begin"));
  EXPECT_TRUE(w.has_diag_line("MR xr attach done"));
  ASSERT_NE(xr->camera(), nullptr);
  // The headset camera sits somewhere below the ship and so moves with it.
  EXPECT_TRUE(r->player.get()->is_ancestor_of(xr->camera()));
  w.run(2);
  EXPECT_TRUE(xr->camera()->is_current());
  EXPECT_FALSE(r->camera.get()->is_current());
  // A cutscene moves the VR view; the chase camera stays out of it afterwards.
  r->_play_cutscene(Dict{{"shots", Dict::array({Dict{{"duration", 0.5}}})}});
  // Enough frames for the half-second shot to end and its node to be gone. The point of interest
  // is the hand-back of the view after that, when the chase camera might be made current.
  w.run(40);
  EXPECT_EQ(r->find_child("Cutscene"), nullptr);
  EXPECT_FALSE(r->camera.get()->is_current());
}

TEST(MissionPlayer, AnUnknownSelectedShipFliesTheAssaultFighter) {
  struct Case {
    const char* selected;
    const char* flown;
  };
  // An empty id is treated like an unknown one. The first case shows that a known id is not
  // replaced.
  for (const Case& c : {Case{"fighter_interceptor", "fighter_interceptor"}, Case{"no_such_ship", "fighter_assault"},
                        Case{"", "fighter_assault"}}) {
    SCOPED_TRACE(c.selected);
    MissionWorld w;
    w.tree.svc<GameState>()->selected_ship_id = c.selected;
    MissionRunner* r = w.open_record(Dict{{"id", "which"}});
    ASSERT_NE(r->player.get(), nullptr);
    EXPECT_EQ(r->player.get()->ship_kind, c.flown);
  }
}

TEST(MissionPlayer, TheHeadingFromTheLookPoint) {
  struct Case {
    const char* name;
    Dict look;
    Vec3 forward;
  };
  // From (5, 5, 5) to (100, 5, 5) is 95 m along +X. The second point is 0.005 m away toward +Z,
  // too close to give a heading, so the ship faces the default -Z and not +Z. A value that is no
  // position reads as (0, 0, 0), which lies along (-5, -5, -5) from the start.
  const Case cases[] = {
      {"toward +X", Dict::array({100, 5, 5}), Vec3(1, 0, 0)},
      {"the start itself", Dict::array({5, 5, 5.005}), Vec3(0, 0, -1)},
      {"not a position: the origin", Dict("east"), normalized(Vec3(-5, -5, -5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    MissionRunner* r = w.open_record(
        Dict{{"id", "look"}, {"player_start", Dict::array({5, 5, 5})}, {"player_look", c.look}});
    ASSERT_NE(r->player.get(), nullptr);
    expect_vec(r->player.get()->forward_dir(), c.forward, 1e-4f);
    expect_vec(r->player.get()->world_position(), Vec3(5, 5, 5), 1e-4f);
  }
}

TEST(MissionPlayer, CoopPlacesStandAbreastOfTheStart) {
  struct Case {
    int place;
    Vec3 offset;
  };
  // Odd places go right and even ones left, 55 m further out for each pair, and the odd ones also
  // sit 14 m higher. Place 3 is the second on the right: 2 x 55 = 110 across and 14 up.
  const Case cases[] = {{0, {0, 0, 0}}, {1, {55, 14, 0}}, {2, {-55, 0, 0}}, {3, {110, 14, 0}}, {4, {-110, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    expect_vec(MissionRunner::coop_offset(c.place, Vec3(1, 0, 0), Vec3(0, 1, 0)), c.offset, 1e-4f);
  }
  // Along the start heading's own right and up.
  expect_vec(MissionRunner::coop_offset(1, Vec3(0, 0, 1), Vec3(1, 0, 0)), Vec3(14, 0, 55), 1e-4f);

  // Online, the host keeps the start and hands the mission to co-op replication.
  MissionWorld w;
  Net* net = w.tree.svc<Net>();
  // Both flags are set before the mission opens, since set-up decides from them whether the
  // mission is handed over. The host has place 0, so its offset is zero.
  net->stand_in_online = true;
  net->stand_in_host = true;
  MissionRunner* r = w.open_record(Dict{{"id", "coop"}, {"player_start", Dict::array({0, 0, 50})}});
  ASSERT_NE(r->player.get(), nullptr);
  expect_vec(r->player.get()->world_position(), Vec3(0, 0, 50), 1e-4f);
  const NetGame* ng = w.tree.svc<NetGame>();
  EXPECT_EQ(ng->stand_in_mission_root.get(), r);
  EXPECT_EQ(ng->stand_in_own_ship_id, int64_t(r->player.get()->id().value));
}

TEST(MissionPlayer, AFailedSpawnLeavesTheMissionWithoutAPlayer) {
  MissionWorld w;
  // Removed before the mission opens, so that even the fallback ship cannot be made.
  w.drop_ship_table();
  MissionRunner* r = w.open_record(Dict{{"id", "noship"}});
  EXPECT_EQ(r->player.get(), nullptr);
  EXPECT_EQ(w.err_lines_with("MissionRunner: player spawn failed for ship 'fighter_assault'\n"), 1) << w.err;
  EXPECT_FALSE(w.has_diag_line("MR player spawned"));
  // What hangs on the ship is left out along with it: camera, engine sound, surface mode and
  // intro. Code that reads these members must expect null.
  EXPECT_EQ(r->camera.get(), nullptr);
  EXPECT_EQ(child_of_type<CameraRig>(r), nullptr);
  EXPECT_EQ(child_of_type<EngineAudio>(r), nullptr);
  EXPECT_EQ(r->surface.get(), nullptr);
  EXPECT_EQ(r->_intro, MissionRunner::Intro::NONE);
  EXPECT_NE(r->find_child("HUDLayer"), nullptr) << "the rest of the set-up goes on";
  // A long run, to show that the frames after set-up cope with a null player and that no delayed
  // intro starts.
  w.run(600);
  EXPECT_FALSE(r->_running) << "such a mission never begins running";
  EXPECT_FALSE(w.has_diag_line("intro"));
}

TEST(MissionPlayer, ABaseOverAnAtmospherePlanetStartsAboveItWithoutAnIntro) {
  struct Case {
    const char* name;
    Vec3 up;
    Vec3 forward;
  };
  // The heading is up crossed with world right. For world up that gives (0, 0, -1), and for the
  // tilted up (0, 0.707, -0.707). When up is world right itself the cross product is zero, so -Z
  // is used instead.
  const Case cases[] = {
      {"world up", Vec3(0, 1, 0), Vec3(0, 0, -1)},
      {"tilted", normalized(Vec3(0, 1, 1)), normalized(glm::cross(normalized(Vec3(0, 1, 1)), Vec3(1, 0, 0)))},
      {"along world right", Vec3(1, 0, 0), Vec3(0, 0, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    // A static value that is read while the mission opens. It is put back right after, so that
    // neither the later cases nor other tests inherit a tilted base.
    SurfaceBase::stand_in_up = c.up;
    const Dict base{{"ships", Dict::array({"fighter_assault"})}};
    MissionRunner* r = w.open_record(Dict{
        {"id", "base"},
        {"base", base},
        {"planets", Dict::array({Dict{{"pos", Dict::array({0, -3000, 0})}, {"radius", 1000}, {"no_zone", false}}})},
    });
    SurfaceBase::stand_in_up = UP;
    ASSERT_NE(SpaceScene::zone.planet.get(), nullptr);
    CombatShip* ship = r->player.get();
    ASSERT_NE(ship, nullptr);
    // The start lies on the line from the planet's centre through the base, at 1.32 times the
    // surface radius, which is 0.32 of that radius above the ground.
    const Vec3 start = SpaceScene::zone.center + c.up * (SpaceScene::zone.surface * 1.32f);
    expect_vec(ship->world_position(), start, 1e-2f);
    expect_vec(ship->forward_dir(), c.forward, 1e-4f);
    expect_vec(normalized(ship->world_transform().basis[1]), c.up, 1e-4f);
    auto* sb = child_of_type<SurfaceBase>(r);
    ASSERT_NE(sb, nullptr);
    // The base and the runner must share one surface mode; a second one would not know the ship
    // and camera given to the first.
    EXPECT_EQ(sb->stand_in_surface.get(), r->surface.get());
    EXPECT_EQ(sb->stand_in_block, base);
    EXPECT_EQ(r->_intro, MissionRunner::Intro::NONE);
    // An intro would hide the ship or hold the controls at some point. After 600 frames the ship
    // is visible and the controls are on.
    w.run(600);
    EXPECT_TRUE(ship->is_visible());
    EXPECT_TRUE(ship->find<PlayerController>("PlayerController")->enabled);
    EXPECT_FALSE(r->_running) << "a base mission never begins running";
  }
  // Without an atmosphere zone (a mission planet has none unless it asks) the block builds no
  // base and the intro plays.
  MissionWorld w;
  MissionRunner* r = w.open_record(Dict{
      {"id", "nobase"},
      {"base", Dict::object()},
      {"planets", Dict::array({Dict{{"pos", Dict::array({0, -3000, 0})}, {"radius", 1000}}})},
  });
  // The zone is static, so null here also shows that the one from the cases above did not carry
  // over into this mission.
  EXPECT_EQ(SpaceScene::zone.planet.get(), nullptr);
  EXPECT_EQ(child_of_type<SurfaceBase>(r), nullptr);
  // The intro is armed by set-up but has not started yet.
  EXPECT_EQ(r->_intro, MissionRunner::Intro::WAITING);
}

TEST(MissionPlayer, TheDemoAndTheArcadeHaveNoIntro) {
  {
    MissionWorld w({"demo"});
    MissionRunner* r = w.open_record(Dict{{"id", "demo"}});
    ASSERT_NE(r->player.get(), nullptr);
    EXPECT_TRUE(r->player.get()->invulnerable) << "the demo's ship is shielded";
    EXPECT_EQ(r->_intro, MissionRunner::Intro::NONE);
    // Time enough for a warp-in to start if one had been armed by mistake.
    w.run(60);
    EXPECT_FALSE(w.has_diag_line("intro warp-in start"));
    EXPECT_TRUE(r->player.get()->is_visible());
  }
  {
    MissionWorld w;
    MissionRunner* r = w.open_record(Dict{{"id", "gallery"}, {"arcade", Dict::object()}});
    ASSERT_NE(r->player.get(), nullptr);
    EXPECT_TRUE(r->player.get()->invulnerable) << "the gallery shields its ship";
    EXPECT_EQ(r->_intro, MissionRunner::Intro::NONE);
    // Checked without a single frame run: the gallery is running as soon as set-up ends, while a
    // base mission stays at false.
    EXPECT_TRUE(r->_running);
  }
}

}  // namespace
}  // namespace vx
