#include "src/dev/weapon_fx_shot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/null_renderer.h"
#include "engine/render/renderer.h"
#include "src/combat/projectile.h"
#include "src/ship/combat_ship.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

TEST(WeaponFxShot, TheSlugIsAimedWhereTheTorpedoWillBe) {
  // mass_driver at 540 m/s from 90 m: 1/6 s of flight.
  const auto i = WeaponFxShot::intercept(Vec3(10.0f, 0.0f, -50.0f), Vec3(-27.0f, 0.0f, 0.0f), 540.0f);
  EXPECT_NEAR(i.flight_time, 1.0f / 6.0f, 1e-6f);
  expect_vec(i.gun, Vec3(10.0f, 0.0f, -140.0f));
  expect_vec(i.aim, Vec3(5.5f, 0.0f, -50.0f));
  expect_vec(i.dir, Vec3(-0.0499f, 0.0f, 0.9988f), 1e-4f);
}

TEST(WeaponFxShot, ModesAndTheirPictureNames) {
  struct Case {
    const char* word;
    WeaponFxShot::Mode mode;
    std::vector<std::string> endings;
  };
  using M = WeaponFxShot::Mode;
  const Case cases[] = {
      {"xyz", M::EXHAUST, {"_t070", "_t100", "_t140", "_t190"}},
      {"", M::EXHAUST, {"_t070", "_t100", "_t140", "_t190"}},
      {"beam", M::BEAM, {"_t030", "_t080", "_t150", "_t210"}},
      {"torp", M::TORP, {"_t090", "_t170"}},
      {"swarm", M::SWARM, {"_t050", "_t100", "_t160", "_t229"}},
      {"shield", M::SHIELD, {"_t006", "_t020", "_t038"}},
      {"wreck", M::WRECK, {"_t030", "_t120", "_t220"}},
      {"ribbon", M::RIBBON, {"_t090", "_t150", "_t220", "_t290"}},
      {"trail", M::TRAIL, {"_t080", "_t130", "_t190"}},
      {"dust", M::DUST, {}},
      {"sparks", M::SPARKS, {"_t005", "_t015", "_t030", "_t055"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(WeaponFxShot::mode_of(c.word), c.mode);
    std::vector<std::string> endings;
    for (double mark : WeaponFxShot::marks_of(c.mode))
      endings.push_back(DevScene::series_suffix(mark, SeriesNaming::HUNDREDTHS));
    EXPECT_EQ(endings, c.endings);
  }
}

// The clocks of the frames a window or a time picks, for frames of dt.
std::vector<double> window_frames(double dt, double centre, double until) {
  std::vector<double> hits;
  for (double clock = dt; clock < until; clock += dt)
    if (WeaponFxShot::in_window(clock, centre)) hits.push_back(clock);
  return hits;
}

TEST(WeaponFxShot, ClockWindowsAndSparkTimesOnFakeFrames) {
  // Shield at 60 fps: the second hits land on the frames at 0.15 and 0.1667 s only.
  const std::vector<double> shield = window_frames(1.0 / 60.0, WeaponFxShot::SHIELD_AGAIN_AT, 0.38);
  ASSERT_EQ(shield.size(), 2u);
  EXPECT_NEAR(shield[0], 0.15, 1e-9);
  EXPECT_NEAR(shield[1], 1.0 / 6.0, 1e-9);

  // Sparks: each on the first frame at or past its time; a frame that passes two fires both.
  struct Case {
    double dt;
    std::vector<int> frames_fired;  // per spark, the frame (1 = the first) that fired it
  };
  const Case cases[] = {{1.0 / 60.0, {1, 6, 14}}, {0.1, {1, 1, 3}}, {0.25, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    WeaponFxShot::SparkClock sparks;
    std::vector<int> fired;
    double clock = 0.0;
    for (int frame = 1; frame <= 40; ++frame) {
      clock += c.dt;
      for (int n = sparks.due(clock); n > 0; --n) fired.push_back(frame);
    }
    EXPECT_EQ(fired, c.frames_fired);
  }
}

// The whole scene, headless with a null renderer, in the dust mode at a fixed frame time: the
// pictures are taken where the clock lands in a window, named after the clock, and their own
// frames do not move it.
std::vector<std::string> dust_pictures(double dt) {
  const std::string folder = testing::TempDir() + "wfx_" + std::to_string(getpid()) + "_" +
                             std::to_string(int(1.0 / dt));
  std::filesystem::create_directories(folder);
  GameWorld w;
  w.start_game({"mode=dust", "out=" + folder + "/wfx"});
  Renderer* renderer =
      w.tree.services().provide<Renderer>(w.tree, std::make_unique<NullRenderer>(), "Renderer");
  EXPECT_TRUE(w.tree.go_to_scene(WeaponFxShot::PATH));
  std::vector<std::string> names;
  std::string out;
  for (int frame = 0; frame < 400 && !w.tree.quit_requested(); ++frame) {
    testing::internal::CaptureStdout();
    w.tree.advance(frame == 0 ? 0.0 : dt);
    renderer->draw(w.tree);
    out += testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(w.tree.quit_requested());
  EXPECT_NE(out.find("WFX DONE"), std::string::npos) << out;
  const std::string tag = "WFX WROTE " + folder + "/wfx_dust_";
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
    names.push_back(out.substr(at + tag.size(), 4));
    EXPECT_TRUE(std::filesystem::exists(folder + "/wfx_dust_" + names.back() + ".png"));
  }
  std::filesystem::remove_all(folder);
  return names;
}

TEST(WeaponFxShot, DustPicturesComeFromTheClockWindows) {
  EXPECT_EQ(dust_pictures(1.0 / 32.0), (std::vector<std::string>{"t118", "t121", "t200"}));
  EXPECT_EQ(dust_pictures(1.0 / 16.0), (std::vector<std::string>{"t118", "t200"}));
}

void collect_projectiles(const Node* n, std::vector<const Projectile*>& out) {
  if (auto* p = dynamic_cast<const Projectile*>(n); p && p->active) out.push_back(p);
  for (const auto& c : n->children()) collect_projectiles(c.get(), out);
}

TEST(WeaponFxShot, TheExhaustShotHomesOnlyWhenTheWeaponLocks) {
  struct Case {
    const char* weapon;
    bool homes;
  };
  for (const Case& c : {Case{"missile_heat", true}, Case{"mass_driver", false}}) {
    SCOPED_TRACE(c.weapon);
    GameWorld w;
    w.start_game({std::string("weapon=") + c.weapon, "out=" + testing::TempDir() + "wfx_exhaust"});
    ASSERT_TRUE(w.tree.go_to_scene(WeaponFxShot::PATH));
    testing::internal::CaptureStdout();
    // Eight frames of start, four more with the ships, then the shot and a few frames of flight.
    for (int frame = 0; frame < 18; ++frame) w.tree.advance(frame == 0 ? 0.0 : 1.0 / 60.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("unknown weapon"), std::string::npos);
    std::vector<const Projectile*> flying;
    collect_projectiles(w.tree.root(), flying);
    int homing_on_target = 0;
    for (const Projectile* p : flying)
      if (const CombatShip* t = p->homing_target.get(); t && t->pilot_name == "Target") ++homing_on_target;
    EXPECT_EQ(homing_on_target, c.homes ? 1 : 0);
    // A gun shot flies as a bolt: no pooled projectile carries it.
    if (!c.homes) {
      EXPECT_TRUE(flying.empty());
    }
  }
}

}  // namespace
}  // namespace vx
