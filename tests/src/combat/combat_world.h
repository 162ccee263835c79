#pragma once
// A small mission for the weapon tests: the ship tests' services plus the real weapon table,
// the projectile service, the VR and co-op stand-ins (co-op through a recording fake), a
// recording effects slot that keeps muzzle flashes, and armed ships with their components as
// the ship factory attaches them. Frames are stepped at a fixed time, so a bank fires at
// most once per frame.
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
#include "tests/src/ship/ship_world.h"

namespace vx {

class MuzzleEffects : public Node, public ShipEffects {
 public:
  struct Flash {
    Vec3 pos;
    Color color;
  };
  MuzzleEffects() : Node("Effects") {}
  void hull_spark(const Vec3&, const Vec3&) override {}
  void hull_spark_source(CombatShip*, const Vec3&, const Vec3&) override {}
  void magma_plume(const Vec3&, const Vec3&) override {}
  void muzzle(const Vec3& pos, const Color& color, float) override {
    flashes.push_back({pos, color});
  }
  void beam_impact_burst(const Vec3& pos, const Color& color) override {
    bursts.push_back({pos, color});
  }
  void beam_scorch(const Vec3& pos, const Color& color, float size) override {
    scorches.push_back({pos, color});
    scorch_sizes.push_back(size);
  }
  std::vector<Flash> flashes;
  std::vector<Flash> bursts, scorches;  // beam spikes
  std::vector<float> scorch_sizes;
};

class RecordingNetGame : public NetGame {
 public:
  struct Launch {
    Weak<CombatShip> ship, target;
  };
  void on_missile_fired(CombatShip* ship, CombatShip* target) override {
    launches.push_back({ship, target});
  }
  std::vector<Launch> launches;
};

struct CombatWorld {
  CombatWorld() {
    reset_class_switches();
    Diag::off.weapons = false;
    bus = provide(std::make_unique<EventBus>());
    data = provide(std::make_unique<GameData>());
    state = provide(std::make_unique<GameState>());
    registry = provide(std::make_unique<Registry>());
    audio = tree.services().provide(tree, std::make_unique<RecordingAudio>(), "Audio");
    fx = tree.services().provide(tree, std::make_unique<MuzzleEffects>(), "Effects");
    bullets = provide(std::make_unique<Bullets>());
    xr = provide(std::make_unique<XRMode>());
    net = provide(std::make_unique<Net>());
    auto ng = std::make_unique<RecordingNetGame>();
    netgame = ng.get();
    tree.services().provide<NetGame>(tree, std::move(ng), "NetGame");
    tree.change_scene(std::make_unique<Node>("Mission"));
    tree.advance(0.0);
    scene = tree.current_scene();

    fighter.id = "test_fighter";
    fighter.radius = 6.0f;
    fighter.primary_slots = 3;
    fighter.max_speed = 70.0f;
    fighter.hull_hp = 200.0f;
    fighter.shield_per_sector = 100.0f;
    fighter.weapon_energy_max = 100.0f;
    fighter.weapon_energy_regen = 0.0f;  // tests hand out energy themselves
    capital = fighter;
    capital.id = "test_capital";
    capital.is_capital = true;
    capital.radius = 60.0f;
  }
  ~CombatWorld() {
    reset_class_switches();
    Diag::off.weapons = false;
  }

  template <class T>
  T* provide(std::unique_ptr<T> service) {
    return tree.services().provide(tree, std::move(service));
  }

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

  double dt = 1.0 / 60.0;
  SceneTree tree;
  EventBus* bus = nullptr;
  GameData* data = nullptr;
  GameState* state = nullptr;
  Registry* registry = nullptr;
  RecordingAudio* audio = nullptr;
  MuzzleEffects* fx = nullptr;
  Bullets* bullets = nullptr;
  XRMode* xr = nullptr;
  Net* net = nullptr;
  RecordingNetGame* netgame = nullptr;
  Node* scene = nullptr;
  ShipData fighter;
  ShipData capital;
};

}  // namespace vx
