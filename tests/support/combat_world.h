#pragma once
// The weapon suites' preset of the shared game world: the ship preset's services (with a
// recording effects slot that keeps muzzle flashes, and no debug switch) plus the real weapon
// table, the projectile service, the VR and co-op stand-ins (co-op through a recording fake),
// and armed ships with their components as the ship factory attaches them. Frames are stepped
// at a fixed time, so a bank fires at most once per frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/combat/bolt_field.h"
#include "src/combat/lock_system.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/combat/weapon_system.h"
#include "src/core/game_data.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/xr_mode.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"

namespace vx {

struct CombatWorld : ShipWorld {
  CombatWorld() : ShipWorld(Bare{}) {
    fx = add_ship_services(std::make_unique<MuzzleEffects>(), false);
    Diag::off.weapons = false;
    data = add<GameData>();
    bullets = add<Bullets>();
    xr = add<XRMode>();
    net = add<Net>();
    auto ng = std::make_unique<RecordingNetGame>();
    netgame = ng.get();
    provide<NetGame>(std::move(ng), "NetGame");
    open_mission();

    // The weapon suites' variant of the shared fighter: larger, with thinner shields that
    // recharge at the record's default rate, the record's default handling, no flares, and no
    // weapon energy coming back (tests hand energy out themselves).
    fighter.display_name = ShipData().display_name;
    fighter.radius = 6.0f;
    fighter.accel = ShipData().accel;
    fighter.turn_rate = ShipData().turn_rate;
    fighter.shield_per_sector = 100.0f;
    fighter.shield_regen = ShipData().shield_regen;
    fighter.weapon_energy_regen = 0.0f;
    fighter.countermeasures = 0;
    capital = fighter;
    capital.id = "test_capital";
    capital.is_capital = true;
    capital.radius = 60.0f;
  }
  ~CombatWorld() { Diag::off.weapons = false; }

  // An armed ship in the scene, with "TargetManager" and "WeaponSystem" (and "LockSystem" for
  // the player) as the factory attaches them, then set up with the loadout.
  CombatShip* spawn(Faction side, Vec3 pos, const std::vector<std::string>& primaries,
                    const std::vector<std::string>& secondaries, bool player = false,
                    const ShipData* record = nullptr) {
    std::unique_ptr<CombatShip> made = CombatShip::create(record ? record : &fighter, side);
    made->set_position(pos);
    made->ship_kind = (record ? record : &fighter)->id;
    CombatShip* s = scene->add_child(std::move(made));
    if (player) {
      s->is_player = true;
      registry->set_player(s);
    }
    s->make_child<TargetManager>();
    s->make_child<WeaponSystem>()->setup(primaries, secondaries);
    if (player) s->make_child<LockSystem>();
    return s;
  }
  // A target ship with no weapons.
  CombatShip* target(Vec3 pos, Faction side = Faction::HOSTILE) { return spawn(side, pos, {}, {}); }

  static WeaponSystem* weapons(CombatShip* s) { return s->find<WeaponSystem>("WeaponSystem"); }
  static LockSystem* lock(CombatShip* s) { return s->find<LockSystem>("LockSystem"); }
  static TargetManager* targets(CombatShip* s) { return s->find<TargetManager>("TargetManager"); }
  const WeaponData* weapon(const char* id) const { return data->get_weapon(id); }

  // One frame of the fixed frame time (one physics step and one frame step).
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) tree.advance(dt);
  }

  BoltField* bolts() const { return scene->find<BoltField>("Bolts"); }
  int bolt_count() const { return bolts() ? bolts()->count : 0; }
  std::vector<Projectile*> pooled() const {
    std::vector<Projectile*> out;
    if (Node* root = scene->find_child("Projectiles"))
      for (const auto& c : root->children())
        if (auto* p = dynamic_cast<Projectile*>(c.get())) out.push_back(p);
    return out;
  }

  double dt = 1.0 / 60.0;  // the weapon suites' frame (hides GameWorld::dt)
  GameData* data = nullptr;
  MuzzleEffects* fx = nullptr;
  Bullets* bullets = nullptr;
  XRMode* xr = nullptr;
  Net* net = nullptr;
  RecordingNetGame* netgame = nullptr;
  ShipData capital;
};

}  // namespace vx
