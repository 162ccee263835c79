// The gallery's fire and aim, headless at a fixed step: the score, the hits rule, the target
// pick and the reticle, the converging guns, the foes' shots and torpedoes, the missiles, the
// HUD's layout and fades, input and the way out to the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/game/ship_spawner.h"
#include "src/hud/arcade_hud.h"
#include "src/mission/arcade_run.h"
#include "src/ship/camera_rig.h"
#include "src/ship/guided_missile_pilot.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

void expect_vec2(const Vec2& got, const Vec2& want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}
void expect_vec4(const Vec4& got, const Vec4& want, float tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

struct FireWorld : MissionWorld {
  // The block goes in as the record's arcade settings; by default it is empty. Spawns, objectives
  // and events are empty too, so nothing but the gallery itself acts in the mission.
  explicit FireWorld(Dict block = Dict::object()) {
    Dict record{{"id", "arcade_case"}, {"player_start", Dict::array({0, 0, 0})}, {"asteroids", false},
                {"spawns", Dict::array()}, {"objectives", Dict::array()}, {"events", Dict::array()}};
    record["arcade"] = block;
    open_record(record);
    arcade = runner ? runner->find<ArcadeRun>("Arcade") : nullptr;
    // The spawn timer is pushed out of reach before the first steps run, or the gallery could add
    // foes that upset the target picks and counts.
    if (arcade) arcade->_spawn_t = 1e9;  // only the foes a case places
    // The HUD is made in a deferred step, so hud() has nothing to return until these steps have
    // run.
    step(2);
  }
  CombatShip* player() const { return runner->player.get(); }
  CameraRig* cam() const { return runner->camera.get(); }
  ArcadeHUD* hud() const { return arcade->_hud.get(); }
  WeaponSystem* weapons() const { return player()->find<WeaponSystem>("WeaponSystem"); }
  // A still foe d metres along the camera's forward and s to its right, tracked.
  CombatShip* foe_at(float d, float s = 0.0f, const char* kind = "fighter_assault") {
    // Place and axes are read from the camera at the moment of the call. The right axis is
    // normalized so that s is in metres whatever the camera's scale, and a negative d puts the foe
    // behind the view.
    const Vec3 f = cam()->forward(), r = normalized(cam()->world_transform().basis[0]);
    return arcade->make_endless_foe(kind, cam()->world_position() + f * d + r * s, f, 0.0, false);
  }
  Vec2 screen_of(const CombatShip* s) const { return cam()->to_screen(s->world_position()); }
  ArcadeRun* arcade = nullptr;
};

// --- the score and the hits rule ---

TEST(ArcadeScore, KillsScoreByKindAndOnlyHostileShips) {
  FireWorld w;
  ASSERT_NE(w.arcade, nullptr);
  ASSERT_NE(w.hud(), nullptr) << "the HUD is built in the deferred set-up step";
  EventBus* bus = svc<EventBus>();
  ASSERT_NE(bus, nullptr);
  struct Case {
    const char* kind;
    Faction side;
    int points;
  };
  // The points add up to 10 + 10 + 20 + 20 + 120 + 120 + 0 = 300. The friendly case is the same
  // kind as one that scored, so only its side can explain the zero.
  const Case cases[] = {
      {"fighter_interceptor", Faction::HOSTILE, 10}, {"fighter_assault", Faction::HOSTILE, 10},
      {"fighter_heavy", Faction::HOSTILE, 20},       {"bomber", Faction::HOSTILE, 20},
      {"cap_corvette", Faction::HOSTILE, 120},       {"cap_destroyer", Faction::HOSTILE, 120},
      {"fighter_assault", Faction::FRIENDLY, 0},
  };
  int total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A ship of the mission's own groups, not one the gallery spawned: it scores the same.
    CombatShip* s = Spawner::spawn(w.runner, c.kind, c.side, Vec3(0.0f, 0.0f, -5000.0f), Dict{{"inert", true}});
    ASSERT_NE(s, nullptr);
    // Only the signal is sent; the ship isn't destroyed. The score therefore rests on the
    // announced kind and side, and the running total is checked after each kind so that a wrong
    // value shows at its own case.
    bus->ship_destroyed.emit(Weak<CombatShip>(s), Weak<CombatShip>(w.player()));
    total += c.points;
    EXPECT_EQ(w.arcade->_score, total);
  }
  bus->ship_destroyed.emit(Weak<CombatShip>(w.player()), Weak<CombatShip>());
  EXPECT_EQ(w.arcade->_score, total) << "the player's own ship never scores";
  EXPECT_EQ(w.hud()->score_label()->text(), "SCORE  " + std::to_string(total));
}

TEST(ArcadeScore, HullForHitsAndFighterShields) {
  FireWorld w;
  const GameData* data = svc<GameData>();
  ASSERT_NE(data, nullptr);
  // The factor times the summed armour sections must give the hull wanted: 20 hits for 120 and 40
  // for 240, or 6 points a hit. Testing the product keeps the test valid when the ship's armour
  // figures change.
  for (auto [kind, hits, hull] : {std::tuple{"cap_corvette", 20, 120.0}, std::tuple{"cap_destroyer", 40, 240.0}}) {
    double armour = 0.0;
    for (const ArmorSection& s : data->get_ship(kind)->armor_sections) armour += s.hp;
    EXPECT_NEAR(w.arcade->hull_factor_for_hits(kind, hits) * armour, hull, 1e-6) << kind;
  }
  // A value set by hand tells the fallback apart from a computed factor. It must come back both
  // for zero hits and for a ship the data doesn't know, the cases in which there is nothing to
  // work a factor from.
  w.arcade->_block.cap_hull_scale = 0.3;
  EXPECT_DOUBLE_EQ(w.arcade->hull_factor_for_hits("cap_corvette", 0), 0.3);
  EXPECT_DOUBLE_EQ(w.arcade->hull_factor_for_hits("no_such_ship", 20), 0.3);
  CombatShip* f = w.foe_at(200.0f);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->shield_max, 8.0f);
  for (float s : f->shields) EXPECT_FLOAT_EQ(s, 2.0f);
}

// --- aiming ---

TEST(ArcadeAim, TheTargetIsTheFoeStrictlyWithinTheLockRadius) {
  FireWorld w;
  ArcadeRun* a = w.arcade;
  CombatShip* f = w.foe_at(300.0f);
  ASSERT_NE(f, nullptr);
  const Vec2 p = w.screen_of(f);
  // The aim is set and the pick called directly, with no step between, so neither the foe nor the
  // camera can move after p was measured. At 240 pixels the foe is out, at 239 it is in.
  a->_aim = p + Vec2(240.0f, 0.0f);
  a->_pick_target();
  EXPECT_EQ(a->_current_target.get(), nullptr) << "exactly target_lock_px away";
  a->_aim = p + Vec2(239.0f, 0.0f);
  a->_pick_target();
  EXPECT_EQ(a->_current_target.get(), f);
  ArcadeHUD::_Reticle* r = w.hud()->reticle();
  expect_vec2(r->aim, a->_aim, 1e-4f);
  ASSERT_TRUE(r->tgt.has_value());
  expect_vec2(*r->tgt, p, 1e-3f);
  EXPECT_GT(r->tgt_r, 0.0f);
  EXPECT_TRUE(r->lead.has_value()) << "a lead mark in front of the camera";

  // Behind the camera: never picked, bracketed or sent a missile.
  CombatShip* back = w.foe_at(-60.0f);
  ASSERT_NE(back, nullptr);
  // The foe in front is removed and a step run first, or it would be found in place of the one
  // behind.
  f->force_destroy();
  w.step(1);
  a->_aim = Vec2(640.0f, 360.0f);
  // With an unlimited radius, distance can't be what rules the ship out; only its place behind the
  // camera can.
  EXPECT_EQ(a->nearest_foe(a->_aim, std::numeric_limits<double>::infinity()), nullptr);
  a->_pick_target();
  EXPECT_EQ(a->_current_target.get(), nullptr);
  EXPECT_FALSE(r->tgt.has_value());
  EXPECT_FALSE(r->lead.has_value());
  Bullets* bullets = svc<Bullets>();
  const int before = bullets->active_count();
  // The count is compared across the call, so a missile launched with no target would show as one
  // more active projectile.
  a->fire_homing_missile();
  EXPECT_EQ(bullets->active_count(), before) << "no foe in front: nothing launched";
}

// The setting may hide only what is drawn. Picking the foe, aiming the guns and the trigger must
// all work as before while the reticle has no bracket and no lead mark.
TEST(ArcadeAim, NoMarkersStillPicksAndConvergesTheGuns) {
  FireWorld w(Dict{{"no_markers", true}});
  ArcadeRun* a = w.arcade;
  CombatShip* f = w.foe_at(250.0f, 30.0f);
  ASSERT_NE(f, nullptr);
  a->_aim = w.screen_of(f);
  a->_firing = true;
  w.step(1);
  EXPECT_EQ(a->_current_target.get(), f);
  EXPECT_FALSE(w.hud()->reticle()->tgt.has_value());
  EXPECT_FALSE(w.hud()->reticle()->lead.has_value());
  EXPECT_TRUE(w.weapons()->firing_primary);
  // The guns point at the spot under the reticle at the target's range.
  CombatShip* ship = w.player();
  // The range is measured from the ship, but the ray starts at the camera. The spot lies that far
  // along the ray, and the guns must point from the ship to it, which makes up for the offset
  // between the two.
  const float dist = glm::length(f->world_position() - ship->world_position());
  const Vec3 aim_point = w.cam()->ray_origin(a->_aim) + w.cam()->ray_direction(a->_aim) * dist;
  const Mat3 b = ship->world_transform().basis;
  // gun_aim_local is in the ship's axes, so each part is laid along the matching world axis. The
  // columns are normalized to keep any scale out of the direction.
  const Vec3 world_dir = normalized(b[0]) * ship->gun_aim_local.x + normalized(b[1]) * ship->gun_aim_local.y +
                         normalized(b[2]) * ship->gun_aim_local.z;
  expect_vec(world_dir, normalized(aim_point - ship->world_position()), 2e-3f);

  // Without a target they converge 700 m out; the trigger follows _firing.
  f->force_destroy();
  // A corner of the screen keeps the aim well off the centre, so guns that simply fired straight
  // ahead would fail the check below.
  a->_aim = Vec2(20.0f, 20.0f);
  a->_firing = false;
  w.step(1);
  EXPECT_EQ(a->_current_target.get(), nullptr);
  EXPECT_FALSE(w.weapons()->firing_primary);
  const Vec3 far_point = w.cam()->ray_origin(a->_aim) + w.cam()->ray_direction(a->_aim) * 700.0f;
  const Mat3 b2 = ship->world_transform().basis;
  const Vec3 dir2 = normalized(b2[0]) * ship->gun_aim_local.x + normalized(b2[1]) * ship->gun_aim_local.y +
                    normalized(b2[2]) * ship->gun_aim_local.z;
  expect_vec(dir2, normalized(far_point - ship->world_position()), 5e-3f);
}

// --- the foes' fire ---

TEST(ArcadeFire, AttackersShootAtThePlayerAndABomberLaunchesOneTorpedo) {
  FireWorld w(Dict{{"waves", true}});
  ArcadeRun* a = w.arcade;
  Bullets* bullets = svc<Bullets>();
  ASSERT_NE(bullets, nullptr);
  CombatShip* f = w.foe_at(200.0f);
  ASSERT_NE(f, nullptr);
  const int before = bullets->active_count();
  a->_attacker_fire(f);
  EXPECT_EQ(bullets->active_count(), before + 1);

  // The stage is begun after the single shot has been counted. Its torpedo should come from a
  // bomber, which the shooter's record confirms further down.
  a->begin_stage(ArcadeRun::ST_WAVE, 2);
  // Counted after the stage begins and before the step, so the difference is exactly what that one
  // step launched.
  const size_t torps = bullets->torpedoes.size();
  w.step(1);
  EXPECT_EQ(a->_banner_text, "INCOMING TORPEDO — SHOOT IT DOWN");
  EXPECT_EQ(w.hud()->banner_label()->text(), "INCOMING TORPEDO — SHOOT IT DOWN");
  // The wait is drawn from 5 to 8 s, and one step of 1/60 s may already have been taken off, which
  // lowers the floor to about 4.983.
  EXPECT_GE(a->_torp_cd, 5.0 - 1.0 / 60.0);
  EXPECT_LE(a->_torp_cd, 8.0);
  // Fatal on purpose: back() on an empty list must not be reached.
  ASSERT_EQ(bullets->torpedoes.size(), torps + 1) << "one torpedo per launch";
  Projectile* t = bullets->torpedoes.back().get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->homing_target.get(), w.player());
  EXPECT_EQ(t->shooter.get()->data->id, "bomber");
  // Thirty steps are half a second, far short of the shortest wait, so a second torpedo would mean
  // the cooldown was ignored.
  w.step(30);
  EXPECT_EQ(bullets->torpedoes.size(), torps + 1) << "the next waits 5 to 8 s";
}

// --- missiles ---

TEST(ArcadeMissiles, GuidedLaunchPausesTheGalleryUntilItsEnd) {
  FireWorld w;
  ArcadeRun* a = w.arcade;
  CombatShip* f = w.foe_at(300.0f);
  ASSERT_NE(f, nullptr);
  // A pilot that cannot make a missile refuses: the HUD comes back, nothing else changes.
  auto* refusing = a->make_child<GuidedMissilePilot>();
  // The hook stands in for making the missile, and returning null makes the launch fail on demand.
  refusing->make_missile = [](const WeaponData*, CombatShip*, const Transform&, const Vec3&) -> Projectile* {
    return nullptr;
  };
  a->_pilot = refusing;
  // The trigger is held before the launch so that its release can be seen even when the launch
  // fails.
  a->_firing = true;
  a->fire_guided_missile();
  EXPECT_FALSE(a->_piloting);
  EXPECT_FALSE(a->_firing) << "the trigger is released";
  EXPECT_TRUE(w.hud()->is_visible());

  // Clearing the hook lets the same pilot launch normally. That it is still the same object
  // afterwards shows that a refusal doesn't cost the gallery its pilot.
  refusing->make_missile = {};
  InputEvent rmb = mouse_button_event(MouseButton::RIGHT, true, w.screen_of(f));
  a->on_input(rmb);
  ASSERT_TRUE(a->_piloting);
  EXPECT_EQ(a->_pilot.get(), refusing) << "the pilot is kept";
  EXPECT_FALSE(w.hud()->is_visible());
  const Vec2 aim = a->_aim;
  InputEvent move = mouse_motion_event(Vec2(5.0f, 5.0f), Vec2(1.0f, 1.0f));
  // While the missile is flown the mouse belongs to it, so motion must leave the gallery's reticle
  // where it was.
  a->on_input(move);
  expect_vec2(a->_aim, aim, 1e-6f);
  // The end is called by hand in place of flying the missile to a hit; it must hand back control
  // and show the HUD.
  a->on_guided_end();
  EXPECT_FALSE(a->_piloting);
  EXPECT_TRUE(w.hud()->is_visible());
}

// --- the HUD ---

TEST(ArcadeHud, LayoutBannerAndTitle) {
  FireWorld w;
  ArcadeHUD* hud = w.hud();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->name(), "ArcadeHUD");
  EXPECT_EQ(hud->layer(), 15);
  EXPECT_EQ(hud->score_label()->font_size(), 26);
  EXPECT_EQ(hud->banner_label()->font_size(), 30);
  EXPECT_EQ(hud->hint_label()->font_size(), 14);
  EXPECT_EQ(hud->hint_label()->text(), "Hold LMB to fire   •   RMB = GUIDED missile (fly it in with the mouse)");
  EXPECT_EQ(hud->missile_button(), nullptr) << "no touch button without touch";
  expect_vec4(hud->menu_button()->offsets(), Vec4(16.0f, 16.0f, 136.0f, 16.0f + 46.0f), 1e-4f);
  EXPECT_FLOAT_EQ(hud->banner_label()->opacity(), 0.0f) << "transparent until the first banner";

  // A HUD of its own, stepped by hand, for the fades.
  auto* h = w.runner->make_child<ArcadeHUD>(true, [] {}, [] {});
  // The tree's own frame calls are switched off, so the times passed to on_frame are the only time
  // this HUD sees.
  h->set_frame_enabled(false);
  ASSERT_NE(h->missile_button(), nullptr);
  // Offsets count from the bottom right corner, so they are negative: the button is 144 wide and
  // 66 high, 24 from the right edge.
  expect_vec4(h->missile_button()->offsets(), Vec4(-168.0f, -140.0f, -24.0f, -74.0f), 1e-4f);
  EXPECT_EQ(h->hint_label()->text(), "Hold to fire   •   ◈ MSL = homing missile");
  EXPECT_EQ(h->title_label()->font_size(), 40);
  h->show_banner("ONE");
  // The title is 0.2 s into its fade here, at about 0.833, while the banner still holds at full.
  // Half a second later the banner is 2.3 s old and half faded.
  h->on_frame(1.8);
  EXPECT_FLOAT_EQ(h->banner_label()->opacity(), 1.0f);
  EXPECT_NEAR(h->title_label()->opacity(), 1.0f - 0.2f / 1.2f, 1e-5f) << "the title fades after 1.6 s over 1.2 s";
  h->on_frame(0.5);
  EXPECT_NEAR(h->banner_label()->opacity(), 0.5f, 1e-5f);
  // A new banner in the middle of a fade must restart both opacity and clock. After 1.7 s more it
  // is still full, though 4 s have passed since the first banner; at 2.9 s of its own it is gone.
  h->show_banner("TWO");
  EXPECT_FLOAT_EQ(h->banner_label()->opacity(), 1.0f);
  h->on_frame(1.7);
  EXPECT_FLOAT_EQ(h->banner_label()->opacity(), 1.0f) << "the new banner holds from its own moment";
  EXPECT_EQ(h->title_label(), nullptr) << "the title is gone after 2.8 s";
  h->on_frame(1.2);
  EXPECT_FLOAT_EQ(h->banner_label()->opacity(), 0.0f);
}

// --- input and the way out ---

TEST(ArcadeInput, PointerTouchAndTheWayOut) {
  FireWorld w;
  ArcadeRun* a = w.arcade;
  InputEvent e = mouse_motion_event(Vec2(100.0f, 120.0f), Vec2(1.0f, 0.0f));
  a->on_input(e);
  expect_vec2(a->_aim, Vec2(100.0f, 120.0f), 1e-6f);
  e = mouse_button_event(MouseButton::LEFT, true, Vec2(200.0f, 210.0f));
  a->on_input(e);
  EXPECT_TRUE(a->_firing);
  expect_vec2(a->_aim, Vec2(200.0f, 210.0f), 1e-6f);
  e = mouse_button_event(MouseButton::LEFT, false, Vec2(200.0f, 210.0f));
  a->on_input(e);
  EXPECT_FALSE(a->_firing);
  e = touch_event(0, Vec2(300.0f, 310.0f), true);
  a->on_input(e);
  EXPECT_TRUE(a->_firing);
  // A drag without a new press moves the aim and leaves the trigger held, which the step below
  // then passes on to the weapons.
  e = drag_event(0, Vec2(320.0f, 330.0f), Vec2(20.0f, 20.0f));
  a->on_input(e);
  expect_vec2(a->_aim, Vec2(320.0f, 330.0f), 1e-6f);
  w.step(1);
  EXPECT_TRUE(w.weapons()->firing_primary);

  // "‹ Menu" with a stand-in main menu.
  SceneRegistry::instance().add(ArcadeRun::MENU_SCENE, [] { return std::make_unique<Node>("MenuStub"); });
  // Paused first, to show that leaving lifts the pause; otherwise the menu would open in a halted
  // tree.
  w.tree.set_paused(true);
  w.hud()->menu_button()->pressed.emit();
  EXPECT_TRUE(a->_ended);
  EXPECT_FALSE(a->_firing);
  // No step has run since the press, so the weapon's own trigger must be released directly and not
  // left to the next update, which the ended gallery might not make.
  EXPECT_FALSE(w.weapons()->firing_primary);
  EXPECT_FALSE(w.tree.is_paused());
  e = mouse_motion_event(Vec2(1.0f, 1.0f), Vec2(0.0f));
  // Once ended, the gallery ignores input: the aim stays at the last drag position.
  a->on_input(e);
  expect_vec2(a->_aim, Vec2(320.0f, 330.0f), 1e-6f);
  // The change of scene is looked for only after a step, not straight after the press.
  w.step(1);
  EXPECT_EQ(w.tree.current_scene_path(), ArcadeRun::MENU_SCENE);
  ASSERT_NE(w.tree.current_scene(), nullptr);
  EXPECT_EQ(w.tree.current_scene()->name(), "MenuStub");
  const GameState* gs = svc<GameState>();
  if (gs) {
    EXPECT_EQ(gs->last_summary.size(), 0u) << "no summary is written";
  }
  SceneRegistry::instance().remove(ArcadeRun::MENU_SCENE);
}

}  // namespace
}  // namespace vx
