#include "src/combat/lock_system.h"

#include <gtest/gtest.h>

#include "engine/os/os.h"
#include "engine/platform/handheld.h"
#include "engine/platform/platform.h"
#include "src/core/touch.h"
#include "tests/support/combat_world.h"
#include "tests/support/fake_xr.h"

namespace vx {
namespace {

// The player's ship at the origin, nose along -Z, one secondary of the given kind, and a
// hostile ship `distance` metres dead ahead facing the way given.
struct LockScene {
  explicit LockScene(std::vector<std::string> secondaries, float distance = 500.0f,
                     Vec3 target_nose = FORWARD) {
    // 1/64 s frames add up exactly, so "after 2 s" is an exact frame.
    w.dt = 1.0 / 64.0;
    player = w.spawn(Faction::FRIENDLY, Vec3(0), {}, std::move(secondaries), /*player=*/true);
    target = w.target(Vec3(0, 0, -distance));
    target->set_basis(facing(target_nose));
    w.targets(player)->set_target(target);
    lock = w.lock(player);
    w.bus->lock_progress.connect([this](Weak<CombatShip> t, float p) {
      events.push_back("progress");
      last_progress = p;
      last_target = t;
    });
    w.bus->lock_acquired.connect([this](Weak<CombatShip>) { events.push_back("acquired"); });
    w.bus->lock_lost.connect([this] { events.push_back("lost"); });
  }
  int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }

  CombatWorld w;
  CombatShip* player = nullptr;
  CombatShip* target = nullptr;
  LockSystem* lock = nullptr;
  std::vector<std::string> events;
  float last_progress = -1.0f;
  Weak<CombatShip> last_target;
};

TEST(LockOn, HeatSeekerNeedsTheTail) {
  LockScene head_on({"missile_heat"}, 500.0f, Vec3(0, 0, 1));  // flying at the shooter
  head_on.w.frame(10);
  EXPECT_FLOAT_EQ(head_on.lock->progress, 0.0f);
  EXPECT_TRUE(head_on.events.empty());
  head_on.target->set_basis(facing(FORWARD));  // turned away
  head_on.w.frame();
  EXPECT_GT(head_on.lock->progress, 0.0f);
  EXPECT_EQ(head_on.count("progress"), 1);

  // An aspect missile locks from any side.
  LockScene aspect({"missile_aspect"}, 500.0f, Vec3(0, 0, 1));
  aspect.w.frame();
  EXPECT_GT(aspect.lock->progress, 0.0f);
}

TEST(LockOn, BuildsOverLockTimeWithRisingTicksThenHolds) {
  LockScene s({"missile_aspect"});  // lock_time 2.0
  s.w.frame(127);
  EXPECT_FALSE(s.lock->locked);
  EXPECT_NEAR(s.lock->progress, 127.0f / 128.0f, 1e-6f);
  s.w.frame();
  EXPECT_TRUE(s.lock->locked);
  EXPECT_EQ(s.lock->locked_target.get(), s.target);
  EXPECT_EQ(s.count("acquired"), 1);
  EXPECT_EQ(s.events.back(), "acquired");  // after that frame's progress
  // A tick every 0.12 s (each eighth frame here), rising from 0.8 toward 1.6 in pitch.
  std::vector<double> ticks;
  for (const auto& p : s.w.audio->played)
    if (p.key == "lock_tick") {
      ticks.push_back(p.pitch);
      EXPECT_DOUBLE_EQ(p.db, -16.0);
    }
  ASSERT_EQ(ticks.size(), 16u);
  EXPECT_NEAR(ticks.front(), 0.8 + 0.8 * 8.0 / 128.0, 1e-6);
  EXPECT_NEAR(ticks.back(), 1.6, 1e-6);
  EXPECT_EQ(s.w.audio->count("lock_done"), 1);

  s.w.frame(20);  // held: progress every frame, no more ticks or completions
  EXPECT_EQ(s.count("progress"), 148);
  EXPECT_FLOAT_EQ(s.last_progress, 1.0f);
  EXPECT_EQ(s.w.audio->count("lock_tick"), 16);
  EXPECT_EQ(s.count("acquired"), 1);

  // The lock feeds the launch.
  WeaponSystem* ws = s.w.weapons(s.player);
  EXPECT_EQ(ws->fire_secondary(s.lock->locked_target.get()), "fired");
  EXPECT_EQ(s.w.pooled().back()->homing_target.get(), s.target);
}

TEST(LockOn, CompletionBuzzesAHandheldOnce) {
  Os os;  // both outlive the tree that points at them
  ManualClock clock;
  os.set_feature("android", true);
  clock.set(1e9);  // far past the start, so the first buzz is not taken for a repeat
  LockScene s({"missile_aspect"});
  s.w.tree.set_os(&os);
  s.w.tree.set_clock(&clock);
  auto* platform = s.w.tree.services().provide(s.w.tree, std::make_unique<Platform>());
  auto handheld = std::make_unique<FakeHandheld>();
  FakeHandheld* fake = handheld.get();
  platform->set_handheld(std::move(handheld));
  s.w.tree.services().provide(s.w.tree, std::make_unique<Touch>());
  s.w.frame(127);
  EXPECT_TRUE(fake->vibrations.empty());
  s.w.frame(10);
  EXPECT_EQ(fake->vibrations, (std::vector<int>{35}));
}

TEST(LockOn, RangeOfTheSelectedWeapon) {
  struct Case {
    const char* weapon;
    float distance;
    bool builds;
  };
  const Case cases[] = {
      {"missile_heat", 1250.0f, false}, {"missile_heat", 1150.0f, true}, {"torpedo", 950.0f, false},
      {"torpedo", 850.0f, true},        {"missile_aspect", 0.5f, false},  // closer than a metre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.weapon) + " at " + std::to_string(c.distance));
    LockScene s({c.weapon}, c.distance);
    s.w.frame();
    EXPECT_EQ(s.lock->progress > 0.0f, c.builds);
  }
  const GameData data;
  EXPECT_FLOAT_EQ(LockSystem::lock_range(data.get_weapon("missile_heat")), 1200.0f);
  EXPECT_FLOAT_EQ(LockSystem::lock_range(data.get_weapon("torpedo")), 900.0f);
}

TEST(LockOn, OutsideTheConeNoLock) {
  LockScene s({"missile_aspect"});
  s.target->set_position(Vec3(400, 0, -400));  // 45° off the nose
  s.w.frame(5);
  EXPECT_FLOAT_EQ(s.lock->progress, 0.0f);
  s.target->set_position(Vec3(100, 0, -400));  // about 14°
  s.w.frame();
  EXPECT_GT(s.lock->progress, 0.0f);
}

TEST(LockOn, NewTargetWhileLockedLosesItThenStartsOver) {
  LockScene s({"missile_aspect"});
  s.w.frame(128);
  ASSERT_TRUE(s.lock->locked);
  CombatShip* other = s.w.target(Vec3(20, 0, -600));
  s.w.targets(s.player)->set_target(other);
  s.events.clear();
  s.w.frame();
  EXPECT_EQ(s.events, (std::vector<std::string>{"lost", "progress"}));
  EXPECT_FALSE(s.lock->locked);
  EXPECT_EQ(s.lock->locked_target.get(), nullptr);
  EXPECT_EQ(s.last_target.get(), other);
  EXPECT_FLOAT_EQ(s.last_progress, 1.0f / 128.0f);
}

TEST(LockOn, SelectingADumbfireLosesTheLockOnce) {
  LockScene s({"missile_aspect", "rocket_dumb"});
  s.w.frame(128);
  ASSERT_TRUE(s.lock->locked);
  s.events.clear();
  s.w.weapons(s.player)->select_secondary(1);
  s.w.frame(5);
  EXPECT_EQ(s.events, (std::vector<std::string>{"lost"}));
  EXPECT_FLOAT_EQ(s.lock->progress, 0.0f);
  // Back on the missile, the lock builds again from nothing.
  s.w.weapons(s.player)->select_secondary(0);
  s.w.frame();
  EXPECT_FLOAT_EQ(s.lock->progress, 1.0f / 128.0f);
}

TEST(LockOn, InVrTheConeFollowsTheRightController) {
  LockScene s({"missile_aspect"});
  FakeXrRuntime* fake = provide_fake_xr(s.w.tree);
  s.target->set_position(Vec3(500, 0, 0));  // off the right wing
  s.w.xr->active = true;
  s.w.xr->attach(s.player);
  fake->set_hand_tracked(RIGHT_HAND, true);
  fake->set_aim_pose(RIGHT_HAND, Transform(facing(RIGHT), Vec3(0.2f, -0.3f, -0.3f)));
  s.w.frame();
  EXPECT_GT(s.lock->progress, 0.0f);
  s.w.xr->active = false;
  s.w.frame();
  EXPECT_FLOAT_EQ(s.lock->progress, 0.0f);  // VR not active: the nose decides
  // A lost right hand leaves the nose to decide again.
  s.w.xr->active = true;
  fake->set_hand_tracked(RIGHT_HAND, false);
  s.w.frame();
  EXPECT_FLOAT_EQ(s.lock->progress, 0.0f);
}

TEST(LockOn, WeaponAndLockStepsReportTheirTime) {
  LockScene s({"missile_aspect"});
  Diag* diag = s.w.provide(std::make_unique<Diag>());
  diag->set_frame_enabled(false);  // no report periods: the sums keep adding up
  s.w.frame();
  EXPECT_EQ(diag->section_ms("wpn"), 0.0);  // profiling off
  Diag::PROFILING = true;
  s.w.frame(3);
  EXPECT_GT(diag->section_ms("wpn"), 0.0);
  EXPECT_GT(diag->section_ms("lock"), 0.0);
}

TEST(LockOn, DeadShipOrTargetStopsIt) {
  LockScene s({"missile_aspect"});
  s.w.frame(10);
  s.target->is_dead = true;
  s.w.frame();
  EXPECT_FLOAT_EQ(s.lock->progress, 0.0f);
  s.target->is_dead = false;
  s.w.targets(s.player)->set_target(s.target);
  s.player->is_dead = true;
  const size_t before = s.events.size();
  s.w.frame(3);
  EXPECT_EQ(s.events.size(), before);
}

}  // namespace
}  // namespace vx
