// Target selection: the default subtarget, list cycling, distance picks, the reticle cone and
// the frame step, on ships of the fixture world around the player at the origin.
#include "src/ship/target_manager.h"

#include "engine/render/camera.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct TargetWorld : ShipWorld {
  TargetWorld() {
    player = spawn_player();
    tm = player->make_child<TargetManager>();
    capital = fighter;
    capital.id = "test_capital";
    capital.is_capital = true;
  }
  // A part listed on the capital as its build would list it.
  ShipPart* add_part(CombatShip* cap, const std::string& type, bool alive = true) {
    auto* p = cap->make_child<ShipPart>("Part");
    p->ship = cap;
    p->sub_type = type;
    p->is_armor = type == "armor";
    p->alive = alive;
    cap->_parts.push_back(p);
    return p;
  }
  CombatShip* player = nullptr;
  TargetManager* tm = nullptr;
  ShipData capital;
};

TEST(TargetManager, DefaultSubtargetPrefersALiveEngineThenAnyLiveSubsystem) {
  TargetWorld w;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -500), {}, &w.capital);
  w.add_part(cap, "armor");
  ShipPart* turret = w.add_part(cap, "turret");
  ShipPart* engine1 = w.add_part(cap, "engine");
  ShipPart* engine2 = w.add_part(cap, "engine");
  EXPECT_EQ(cap->get_subsystems(), (std::vector<ShipPart*>{turret, engine1, engine2}));

  w.tm->set_target(cap);
  EXPECT_EQ(w.tm->subtarget.get(), engine1);
  // Setting the same target again keeps a subtarget chosen meanwhile.
  w.tm->subtarget = turret;
  w.tm->set_target(cap);
  EXPECT_EQ(w.tm->subtarget.get(), turret);

  // Engines all destroyed: the first live subsystem; none alive: none.
  engine1->alive = engine2->alive = false;
  w.tm->clear();
  EXPECT_EQ(w.tm->target.get(), nullptr);
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);
  w.tm->set_target(cap);
  EXPECT_EQ(w.tm->subtarget.get(), turret);
  turret->alive = false;
  w.tm->clear();
  w.tm->set_target(cap);
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);

  // A fighter has no subtarget even with parts hung on it.
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(0, 0, -50));
  w.add_part(f, "engine");
  w.tm->set_target(f);
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);
}

TEST(TargetManager, CycleSubsystemWrapsAndStartsAtTheFirstEntry) {
  TargetWorld w;
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -500), {}, &w.capital);
  w.tm->cycle_subsystem();  // no target: nothing
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);
  w.tm->set_target(cap);
  w.tm->cycle_subsystem();  // no subsystems: nothing
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);

  w.add_part(cap, "armor");
  ShipPart* a = w.add_part(cap, "sensor");
  ShipPart* b = w.add_part(cap, "engine", false);  // destroyed parts stay in the list
  ShipPart* c = w.add_part(cap, "turret");
  w.tm->cycle_subsystem();  // the subtarget (none) is not listed: the first entry
  EXPECT_EQ(w.tm->subtarget.get(), a);
  w.tm->cycle_subsystem();
  EXPECT_EQ(w.tm->subtarget.get(), b);
  w.tm->cycle_subsystem();
  EXPECT_EQ(w.tm->subtarget.get(), c);
  w.tm->cycle_subsystem();
  EXPECT_EQ(w.tm->subtarget.get(), a);

  // A part of another ship is not in the list either.
  CombatShip* other = w.spawn(Faction::HOSTILE, Vec3(0, 0, 500), {}, &w.capital);
  w.tm->subtarget = w.add_part(other, "engine");
  w.tm->cycle_subsystem();
  EXPECT_EQ(w.tm->subtarget.get(), a);
}

TEST(TargetManager, CyclingSortsByDistanceAndWrapsAtBothEnds) {
  TargetWorld w;
  // Spawned out of distance order, so the sort shows.
  CombatShip* far = w.spawn(Faction::HOSTILE, Vec3(300, 0, 0));
  CombatShip* near = w.spawn(Faction::HOSTILE, Vec3(0, 100, 0));
  CombatShip* neutral = w.spawn(Faction::NEUTRAL, Vec3(0, 0, 150));
  CombatShip* wing = w.spawn(Faction::FRIENDLY, Vec3(-200, 0, 0));
  w.spawn(Faction::HOSTILE, Vec3(0, 0, 50), [](CombatShip& s) { s.warping_in = true; });
  CombatShip* dead = w.spawn(Faction::HOSTILE, Vec3(0, 0, 60));
  dead->is_dead = true;

  struct Step {
    const char* what;
    void (TargetManager::*op)(int);
    int dir;
    CombatShip* expect;
  };
  const Step steps[] = {
      {"cycle from none: nearest", &TargetManager::cycle, 1, near},
      {"cycle", &TargetManager::cycle, 1, neutral},
      {"cycle", &TargetManager::cycle, 1, wing},
      {"cycle", &TargetManager::cycle, 1, far},
      {"forward from the farthest: nearest", &TargetManager::cycle, 1, near},
      {"back from the nearest: farthest", &TargetManager::cycle, -1, far},
      {"enemy from a listed target", &TargetManager::cycle_enemy, 1, near},
      {"enemy skips neutral and own side", &TargetManager::cycle_enemy, 1, far},
      {"enemy wraps", &TargetManager::cycle_enemy, 1, near},
      {"enemy back", &TargetManager::cycle_enemy, -1, far},
      {"friendly from a hostile: nearest friend", &TargetManager::cycle_friendly, 1, wing},
      {"friendly alone wraps to itself", &TargetManager::cycle_friendly, -1, wing},
  };
  for (const Step& s : steps) {
    (w.tm->*s.op)(s.dir);
    EXPECT_EQ(w.tm->target.get(), s.expect) << s.what;
  }
  w.tm->clear();
  w.tm->target_friendly();
  EXPECT_EQ(w.tm->target.get(), wing);
}

TEST(TargetManager, AnEmptyListChangesNothing) {
  TargetWorld w;
  CombatShip* wing = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
  w.tm->set_target(wing);
  w.tm->cycle_enemy();
  EXPECT_EQ(w.tm->target.get(), wing);
}

TEST(TargetManager, TargetByDistanceWrapsAlsoBelowZero) {
  TargetWorld w;
  w.tm->set_target(w.spawn(Faction::HOSTILE, Vec3(0, 0, 999), [](CombatShip& s) {
    s.warping_in = true;
  }));
  // No valid ship: the target (here one warping in) is cleared.
  w.tm->target_by_distance(0);
  EXPECT_EQ(w.tm->target.get(), nullptr);

  CombatShip* a = w.spawn(Faction::HOSTILE, Vec3(0, 0, -100));
  CombatShip* b = w.spawn(Faction::NEUTRAL, Vec3(0, 0, -200));
  CombatShip* c = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -300));
  const std::pair<int, CombatShip*> cases[] = {{0, a}, {1, b}, {2, c},  {3, a},
                                               {-1, c}, {-2, b}, {-4, c}, {7, b}};
  for (const auto& [i, expect] : cases) {
    w.tm->target_by_distance(i);
    EXPECT_EQ(w.tm->target.get(), expect) << "index " << i;
  }
}

TEST(TargetManager, NearestEnemyAndAttacker) {
  TargetWorld w;
  CombatShip* wing = w.spawn(Faction::FRIENDLY, Vec3(0, 0, -100));
  w.tm->set_target(wing);
  // Nobody faces the player: the target stays.
  CombatShip* away = w.spawn(Faction::HOSTILE, Vec3(0, 0, -400));  // nose along -Z, away
  w.tm->target_attacker();
  EXPECT_EQ(w.tm->target.get(), wing);
  // A hostile behind the player with its nose (-Z) on it is the attacker.
  CombatShip* attacker = w.spawn(Faction::HOSTILE, Vec3(0, 0, 600));
  w.step();  // the registry's side lists take in new ships at the next step
  w.tm->target_attacker();
  EXPECT_EQ(w.tm->target.get(), attacker);

  w.tm->target_nearest_enemy();
  EXPECT_EQ(w.tm->target.get(), away);
  away->is_dead = true;
  attacker->is_dead = true;
  w.tm->target_nearest_enemy();  // no enemy left: cleared
  EXPECT_EQ(w.tm->target.get(), nullptr);
}

TEST(TargetManager, ValidateAndTheFrameStep) {
  TargetWorld w;
  CombatShip* arriving = w.spawn(Faction::HOSTILE, Vec3(0, 0, -100), [](CombatShip& s) {
    s.warping_in = true;
  });
  // Neither cycled to nor kept by validate while it arrives; the frame step keeps it.
  w.tm->cycle(1);
  EXPECT_EQ(w.tm->target.get(), nullptr);
  w.tm->set_target(arriving);
  w.step();
  EXPECT_EQ(w.tm->target.get(), arriving);
  w.tm->validate();
  EXPECT_EQ(w.tm->target.get(), nullptr);

  // A dead capital is let go by the frame step; its subtarget stays until the part is freed.
  CombatShip* cap = w.spawn(Faction::HOSTILE, Vec3(0, 0, -500), {}, &w.capital);
  ShipPart* engine = w.add_part(cap, "engine");
  w.tm->set_target(cap);
  cap->is_dead = true;
  w.step();
  EXPECT_EQ(w.tm->target.get(), nullptr);
  EXPECT_EQ(w.tm->subtarget.get(), engine);
  engine->free_later();
  w.step();
  EXPECT_EQ(w.tm->subtarget.get(), nullptr);

  // A freed target becomes none.
  CombatShip* f = w.spawn(Faction::HOSTILE, Vec3(0, 0, -50));
  w.tm->set_target(f);
  f->free_later();
  w.step();
  EXPECT_FALSE(w.tm->target);
}

TEST(TargetManager, ReticlePicksTheShipClosestToTheLineOfSightInsideTheCone) {
  TargetWorld w;
  EXPECT_EQ(w.tm->reticle_target(nullptr), nullptr);
  auto* cam = w.scene->make_child<Camera>();
  cam->set_position(Vec3(0, 0, 10));  // looking along -Z
  // cos 0.94 and 0.92 off the axis at 100 m, one ship at the eye, one dead on the axis.
  auto at_cos = [](float c) { return Vec3(100.0f * std::sqrt(1 - c * c), 0, 10 - 100.0f * c); };
  CombatShip* inside = w.spawn(Faction::HOSTILE, at_cos(0.94f));
  w.spawn(Faction::HOSTILE, at_cos(0.92f));
  CombatShip* at_eye = w.spawn(Faction::HOSTILE, Vec3(0, 0, 10.05f));  // within 0.1 m
  EXPECT_EQ(w.tm->reticle_target(cam), inside);
  w.tm->target_in_reticle(cam);
  EXPECT_EQ(w.tm->target.get(), inside);

  inside->is_dead = true;
  EXPECT_EQ(w.tm->reticle_target(cam), nullptr);  // the 0.92 ship is outside the cone
  w.tm->target_in_reticle(cam);  // nothing found: the target stays
  EXPECT_EQ(w.tm->target.get(), inside);

  CombatShip* ahead = w.spawn(Faction::FRIENDLY, Vec3(1, 0, -900));
  EXPECT_EQ(w.tm->reticle_target(cam), ahead);
  // The owner itself is never picked, even dead ahead.
  at_eye->is_dead = true;
  cam->set_position(Vec3(0, 0, 50));
  w.player->set_position(Vec3(0, 0, 20));
  EXPECT_EQ(w.tm->reticle_target(cam), ahead);
}

}  // namespace
}  // namespace vx
