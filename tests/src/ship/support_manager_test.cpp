// Resupply: the call and its refusals, docking and the charge across undockings, the recall,
// the cooldown, and the pod's end in every case, with the status and radio texts exactly.
#include "src/ship/support_manager.h"

#include "src/core/game_data.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct SupplyWorld : ShipWorld {
  explicit SupplyWorld(bool with_data = true) {
    if (with_data) tree.services().provide(tree, std::make_unique<GameData>());
    player = spawn_player();
    player->flight_external = true;  // the test places the ship itself
    sm = player->make_child<SupportManager>();
    bus->support_status.connect([this](const std::string& t) { statuses.push_back(t); });
    bus->radio_message.connect([this](const std::string& who, const std::string& text, Color) {
      radio.push_back(who + "|" + text);
    });
    bus->explosion.connect([this](Vec3 p, float scale, Vec3, Vec3) {
      flashes.push_back(p);
      EXPECT_FLOAT_EQ(scale, 6.0f);
    });
    bus->resupplied.connect([this] { ++resupplied; });
  }
  void seconds(float s) { step(int(std::lround(s / dt()))); }
  // Alongside the pod (or where it was) at the given speed.
  void alongside(float speed = 0.0f) {
    if (CombatShip* p = sm->pod()) player->set_position(p->world_position() + Vec3(10, 0, 0));
    player->velocity = Vec3(0, 0, -speed);
  }
  void away() { player->set_position(Vec3(0, 500, 0)); }
  std::string last_status() const { return statuses.empty() ? "<none>" : statuses.back(); }

  CombatShip* player = nullptr;
  SupportManager* sm = nullptr;
  std::vector<std::string> statuses, radio;
  std::vector<Vec3> flashes;
  int resupplied = 0;
};

TEST(SupportManager, TheCallBringsAnInvulnerableNeutralPodAhead) {
  SupplyWorld w;
  w.sm->request();
  CombatShip* pod = w.sm->pod();
  ASSERT_NE(pod, nullptr);
  EXPECT_EQ(pod->ship_kind, "cargo_container");
  EXPECT_EQ(pod->faction, Faction::NEUTRAL);
  EXPECT_EQ(pod->pilot_name, "Supply Pod");
  EXPECT_EQ(pod->find_child("AIPilot"), nullptr);
  EXPECT_TRUE(pod->invulnerable);
  EXPECT_EQ(pod->world_position(), Vec3(0, 12, -130));
  EXPECT_EQ(w.flashes, (std::vector<Vec3>{Vec3(0, 12, -130)}));
  EXPECT_EQ(w.audio->count("warp"), 1);
  EXPECT_EQ(w.last_status(), "Supply pod inbound — dock and hold to resupply");
  EXPECT_EQ(w.radio, (std::vector<std::string>{
                         "Logistics|Pod's on your nose, Alpha — pull up alongside and hold station."}));
  EXPECT_EQ(w.sm->state(), SupportManager::St::WAITING);
  // It can be targeted, but takes no damage.
  auto* tm = w.player->make_child<TargetManager>();
  tm->set_target(pod);
  EXPECT_EQ(tm->target.get(), pod);
  const float hull = pod->hull;
  pod->take_damage(50, 50, pod->world_position(), w.player);
  EXPECT_EQ(pod->hull, hull);
  // A second call while it is out.
  w.sm->request();
  EXPECT_EQ(w.last_status(), "Supply pod's already out — dock and hold");
  EXPECT_EQ(w.flashes.size(), 1u);
}

TEST(SupportManager, ThreeDockingsCompleteTheChargeAndEachUndockingResetsTheWait) {
  SupplyWorld w;
  w.player->hull = 20.0f;
  w.player->cm_count = 0;
  w.sm->request();
  const Weak<CombatShip> pod(w.sm->pod());
  for (int i = 0; i < 2; ++i) {
    w.alongside();
    w.seconds(2.0f);
    EXPECT_EQ(w.sm->state(), SupportManager::St::CHARGING);
    w.away();
    w.seconds(0.5f);
    EXPECT_EQ(w.sm->state(), SupportManager::St::WAITING);
    EXPECT_NEAR(w.sm->wait_left(), 45.0f - 0.5f + w.dt(), 0.05f);
    EXPECT_NE(std::find(w.statuses.begin(), w.statuses.end(), "Hold station to resume resupply"),
              w.statuses.end());
  }
  EXPECT_NEAR(w.sm->charge(), 4.0f - 2 * w.dt(), 0.05f);  // the docking steps charge nothing
  EXPECT_LT(w.player->hull, w.player->hull_max);
  w.alongside();
  w.seconds(1.1f);
  EXPECT_EQ(w.resupplied, 1);
  EXPECT_EQ(w.sm->state(), SupportManager::St::IDLE);
  EXPECT_EQ(w.player->hull, w.player->hull_max);
  EXPECT_EQ(w.player->cm_count, 3);
  EXPECT_EQ(w.sm->pod(), nullptr);
  EXPECT_FALSE(pod);  // freed at the end of its frame
  EXPECT_EQ(w.radio.back(), "Logistics|You're full up, Alpha — pod's pulling out. Good hunting.");
  EXPECT_EQ(w.flashes.size(), 2u);  // arrival and departure
  EXPECT_EQ(w.last_status(), "");
  // The texts on the way, in order of first appearance.
  EXPECT_NE(std::find(w.statuses.begin(), w.statuses.end(), "Docked — resupplying…"),
            w.statuses.end());
  EXPECT_NE(std::find(w.statuses.begin(), w.statuses.end(), "Resupplying… 50%"), w.statuses.end());
  EXPECT_NE(std::find(w.statuses.begin(), w.statuses.end(), "Resupply complete — topped off"),
            w.statuses.end());
}

TEST(SupportManager, TooFastAlongsideNeverDocksAndTheWaitRecallsThePod) {
  SupplyWorld w;
  w.player->hull = 20.0f;
  w.sm->request();
  for (int i = 0; i < int(44.0f / w.dt()); ++i) {
    w.alongside(15.0f);
    w.step();
  }
  EXPECT_EQ(w.sm->state(), SupportManager::St::WAITING);
  EXPECT_EQ(w.player->hull, 20.0f);
  w.away();
  w.seconds(1.1f);
  EXPECT_EQ(w.sm->state(), SupportManager::St::IDLE);
  EXPECT_NE(std::find(w.statuses.begin(), w.statuses.end(), "Supply pod recalled"),
            w.statuses.end());
  EXPECT_EQ(w.resupplied, 0);
  EXPECT_GT(w.sm->cooldown(), 24.0f);
  // 10.2 s into the cooldown: 14.8 s left, shown rounded up.
  w.seconds(10.2f);
  w.sm->request();
  EXPECT_EQ(w.last_status(), "Resupply not ready (15s)");
  EXPECT_EQ(w.sm->pod(), nullptr);
}

// Whole steps give whole percentages, and the pod finishes on the step the charge time is
// reached: 120 steps at 60 Hz are 2.0 s of 5, 40% (a float sum of the step lengths falls just
// short and read 39%).
TEST(SupportManager, ThePercentageCountsWholeSteps) {
  struct Case {
    int hz, steps;
    const char* status;
    bool done;
  } cases[] = {
      {60, 120, "Resupplying… 40%", false},
      {60, 299, "Resupplying… 99%", false},
      {60, 300, "Resupplying… 100%", true},
      {30, 60, "Resupplying… 40%", false},
      {30, 150, "Resupplying… 100%", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, " + std::to_string(c.steps) + " steps");
    SupplyWorld w;
    w.tree.set_ticks_per_second(c.hz);
    w.sm->request();
    w.alongside();
    w.step();  // the docking step charges nothing
    w.step(c.steps);
    std::string pct;
    for (const std::string& t : w.statuses)
      if (t.rfind("Resupplying… ", 0) == 0) pct = t;
    EXPECT_EQ(pct, c.status);
    EXPECT_EQ(w.resupplied, c.done ? 1 : 0);
    if (!c.done) {
      EXPECT_NEAR(w.sm->charge(), float(c.steps) / float(c.hz), 1e-5f);
    }
  }
}

TEST(SupportManager, WithoutWeaponsTheShipIsStillRepairedAndRefilled) {
  SupplyWorld w;  // the fixture's player has no weapon system
  w.player->hull = 1.0f;
  w.player->cm_count = 1;
  w.sm->request();
  w.alongside();
  w.seconds(5.2f);
  EXPECT_EQ(w.resupplied, 1);
  EXPECT_EQ(w.player->hull, w.player->hull_max);
  EXPECT_EQ(w.player->cm_count, 3);
}

TEST(SupportManager, TheEndOfThePodOrTheShipRemovesIt) {
  {  // the pod freed by something else
    SupplyWorld w;
    w.sm->request();
    w.sm->pod()->free_later();
    w.step(2);
    EXPECT_EQ(w.sm->state(), SupportManager::St::IDLE);
    EXPECT_NEAR(w.sm->cooldown(), 25.0f, 0.02f);
    EXPECT_EQ(w.last_status(), "");
  }
  {  // the ship dies
    SupplyWorld w;
    w.sm->request();
    const Weak<CombatShip> pod(w.sm->pod());
    w.player->is_dead = true;
    w.step();
    EXPECT_EQ(w.sm->pod(), nullptr);
    EXPECT_FALSE(pod);
    EXPECT_EQ(w.last_status(), "");
  }
  {  // no ship table: the spawn fails and nothing changes
    SupplyWorld w(false);
    testing::internal::CaptureStderr();
    w.sm->request();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.sm->pod(), nullptr);
    EXPECT_EQ(w.sm->state(), SupportManager::St::IDLE);
    EXPECT_EQ(w.sm->cooldown(), 0.0f);
    EXPECT_TRUE(w.statuses.empty());
  }
}

}  // namespace
}  // namespace vx
