// The player's weapon, targeting and wing keys, against the stand-in weapon system, the real
// TargetManager and AIPilot's stored orders.
#include <cmath>

#include "controls_world.h"
#include "src/combat/projectile.h"
#include "src/data/weapon_data.h"
#include "src/ship/guided_missile_pilot.h"
#include "src/ship/ship_part.h"
#include "src/ship/support_manager.h"

namespace vx {
namespace {

TEST(PlayerKeys, OneSecondaryShotPerPressAndThePrimaryWhileHeld) {
  ControlsWorld w;
  w.weapons->setup({"pulse_cannon", "heavy_blaster"}, {"rocket_dumb", "missile_heat", "swarm_pod"});
  const int rockets = w.weapons->banks[0].ammo;
  w.key(Key::CTRL, true);
  w.step(10);
  EXPECT_EQ(w.weapons->banks[0].ammo, rockets - 1);  // held: one shot
  w.key(Key::CTRL, false);
  w.step(30);  // past the rocket's cool-down
  w.press(Key::CTRL);
  EXPECT_EQ(w.weapons->banks[0].ammo, rockets - 2);

  w.key(Key::SPACE, true);
  w.step();
  EXPECT_TRUE(w.weapons->firing_primary);
  w.key(Key::SPACE, false);
  w.step();
  EXPECT_FALSE(w.weapons->firing_primary);

  w.tap(Key::PERIOD);
  w.tap(Key::COMMA);
  w.tap(Key::R);
  EXPECT_EQ(w.weapons->active_primary_bank, 1);
  EXPECT_EQ(w.weapons->active_bank, 2);

  const int cms = w.player->cm_count;
  w.tap(Key::X);
  EXPECT_EQ(w.player->cm_count, cms - 1);

  // "call_support" calls the supply pod of the sibling.
  auto* support = w.player->make_child<SupportManager>();
  w.tap(Key::B);
  EXPECT_NE(support->pod(), nullptr);
}

TEST(PlayerKeys, AShipWithoutWeaponsIgnoresTheCountermeasureKey) {
  ControlsWorld w(true, false);
  const int cms = w.player->cm_count;
  ASSERT_GT(cms, 0);
  w.tap(Key::X);
  EXPECT_EQ(w.player->cm_count, cms);
}

TEST(PlayerKeys, GuidedLaunch) {
  ControlsWorld w;
  w.weapons->setup({}, {"guided_missile"}, Dict{{"guided_missile", 0}});
  auto rounds = [&] { return w.weapons->banks[0].ammo; };
  auto ready = [&](int n) {  // n rounds and the rack's cool-down over
    w.weapons->banks[0].ammo = n;
    w.weapons->banks[0].cd = 0.0;
  };

  // Empty rack: a warning and nothing launched.
  w.tap(Key::CTRL);
  EXPECT_EQ(w.audio->count("warn"), 1);
  EXPECT_EQ(w.audio->played.back().pitch, 1.0);
  EXPECT_EQ(w.audio->played.back().db, -10.0);
  EXPECT_EQ(w.controls->guided_pilot(), nullptr);
  EXPECT_EQ(rounds(), 0);
  EXPECT_TRUE(w.controls->enabled);

  // No missile to be had (no projectile service here): the round is spent, control returns.
  ready(2);
  w.tap(Key::CTRL);
  ASSERT_NE(w.controls->guided_pilot(), nullptr);
  EXPECT_EQ(rounds(), 1);
  EXPECT_TRUE(w.controls->enabled);
  EXPECT_FALSE(w.controls->guided_pilot()->is_active());

  // A flight: the controls let go of the ship until the pilot hands back.
  GuidedMissilePilot* pilot = w.controls->guided_pilot();
  Weak<Projectile> made;
  pilot->make_missile = [&](const WeaponData* wd, CombatShip* shooter, const Transform& at,
                            const Vec3&) -> Projectile* {
    auto* p = w.scene->make_child<Projectile>();
    p->set_world_transform(at);
    p->active = true;
    p->velocity = at.forward() * 200.0f;
    made = p;
    return p;
  };
  w.player->in_turn = Vec3(0.5f);
  ready(1);
  w.tap(Key::CTRL);
  EXPECT_TRUE(pilot->is_active());
  EXPECT_FALSE(w.controls->enabled);
  EXPECT_EQ(w.player->in_turn, Vec3(0.0f));
  EXPECT_EQ(rounds(), 0);
  EXPECT_EQ(w.controls->guided_pilot(), pilot);  // one pilot, reused

  // While it flies, the controls are off and launch nothing (and the rack stays as it is).
  ready(1);
  w.tap(Key::CTRL);
  EXPECT_EQ(rounds(), 1);

  made->active = false;  // shot down
  w.step(200);
  EXPECT_FALSE(pilot->is_active());
  EXPECT_TRUE(w.controls->enabled);
  EXPECT_EQ(w.input->cursor_mode(), CursorMode::CAPTURED);
}

TEST(PlayerKeys, TargetNextEnemyTakesTheSightedShipThenMovesOn) {
  ControlsWorld w;
  CombatShip* ahead = w.spawn(Faction::HOSTILE, Vec3(0, 0, -300));
  CombatShip* behind = w.spawn(Faction::HOSTILE, Vec3(0, 0, 200));
  w.tap(Key::Q);
  EXPECT_EQ(w.tm->target.get(), ahead);
  w.tap(Key::Q);  // still the sighted one: the next hostile by distance
  EXPECT_EQ(w.tm->target.get(), behind);

  w.tap(Key::DELETE);
  EXPECT_EQ(w.tm->target.get(), nullptr);
  w.tap(Key::U);  // in the reticle
  EXPECT_EQ(w.tm->target.get(), ahead);
  // A target that starts warping out of reach of targeting is dropped by the frame's check.
  ahead->warping_in = true;
  w.step();
  EXPECT_EQ(w.tm->target.get(), nullptr);
}

TEST(PlayerKeys, TheSubtargetFollowsTheNose) {
  ControlsWorld w;
  ShipData cap_rec = w.fighter;
  cap_rec.is_capital = true;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -1000), {}, &cap_rec);
  auto add_part = [&](Vec3 local, bool alive = true) {
    auto* p = cap->make_child<ShipPart>("Part");
    p->ship = cap;
    p->sub_type = "turret";
    p->alive = alive;
    p->set_position(local);
    cap->_parts.push_back(p);
    return p;
  };
  ShipPart* far = add_part(Vec3(300, 0, 0));
  add_part(Vec3(1, 0, 0), false);  // destroyed, right on the bore
  w.tm->set_target(cap);
  w.tm->subtarget = far;
  w.step();
  EXPECT_EQ(w.tm->subtarget.get(), far);  // nothing live near the bore: the choice stays

  ShipPart* near = add_part(Vec3(0, 0, 0));
  w.step();
  EXPECT_EQ(w.tm->subtarget.get(), near);
  // Cycling away lasts only until the next frame while the nose stays on a part.
  w.tm->subtarget = far;
  w.step();
  EXPECT_EQ(w.tm->subtarget.get(), near);
}

TEST(PlayerKeys, WingOrdersAndTheirAcknowledgements) {
  ControlsWorld w;
  struct Line {
    std::string speaker, text;
    Color color;
  };
  std::vector<Line> lines;
  w.bus->radio_message.connect([&](const std::string& s, const std::string& t, Color c) {
    lines.push_back({s, t, c});
  });

  // No wingmen: nothing is said.
  w.tap(Key::F6);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(w.audio->count("ui_click"), 0);

  CombatShip* mate = w.spawn(Faction::FRIENDLY, Vec3(20, 0, 0));
  auto* ai = mate->make_child<AIPilot>();
  ai->is_wingman = true;
  CombatShip* escort = w.spawn(Faction::FRIENDLY, Vec3(-20, 0, 0));
  auto* escort_ai = escort->make_child<AIPilot>();  // not a wingman
  CombatShip* enemy = w.spawn(Faction::HOSTILE, Vec3(0, 0, -400));
  w.step();

  struct Case {
    Key key;
    bool with_target;
    AIPilot::Order order;
    const char* ack;
  };
  const Case cases[] = {
      {Key::F5, false, AIPilot::Order::ATTACK_TARGET, "Engaging your target!"},
      {Key::F5, true, AIPilot::Order::ATTACK_TARGET, "Engaging your target!"},
      {Key::F6, true, AIPilot::Order::COVER_ME, "Covering you, lead."},
      {Key::F7, true, AIPilot::Order::FORM_UP, "Forming up."},
      {Key::F8, true, AIPilot::Order::ATTACK_SUBSYSTEM, "Targeting subsystems."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    if (c.with_target) {
      w.tm->set_target(enemy);
    } else {
      w.tm->clear();
    }
    lines.clear();
    w.tap(c.key);
    EXPECT_EQ(ai->order, c.order);
    const bool targeted = c.order == AIPilot::Order::ATTACK_TARGET ||
                          c.order == AIPilot::Order::ATTACK_SUBSYSTEM;
    EXPECT_EQ(ai->order_target.get(), targeted && c.with_target ? enemy : nullptr);
    EXPECT_EQ(escort_ai->order, AIPilot::Order::NONE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].speaker, "Alpha 2");
    EXPECT_EQ(lines[0].text, c.ack);
    EXPECT_EQ(lines[0].color, Color(0.4f, 0.8f, 1.0f, 1.0f));
    EXPECT_EQ(w.audio->played.back().key, "ui_click");
    EXPECT_EQ(w.audio->played.back().db, -12.0);
  }

  // Two orders in one frame: the first in the table wins, and only one line goes out.
  lines.clear();
  w.key(Key::F8, true);
  w.key(Key::F6, true);
  w.step();
  EXPECT_EQ(ai->order, AIPilot::Order::COVER_ME);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace vx
