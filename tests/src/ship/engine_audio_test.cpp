// Engine sound: the volume and pitch laws over speed and afterburner, the fades when paused,
// out of fuel and after death, read off the players on the null audio device.
#include "src/ship/engine_audio.h"

#include "engine/audio/sound_player.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct EngineWorld : ShipWorld {
  EngineWorld() {
    player = spawn_player();
    audio_node = scene->make_child<EngineAudio>();
  }
  // Long enough at 60 frames a second for every ease to settle.
  void settle(int frames = 240) {
    for (int i = 0; i < frames; ++i) audio_node->on_frame(1.0 / 60.0);
  }
  float engine_db() const { return audio_node->engine()->volume_db(); }
  float boost_db() const { return audio_node->afterburner()->volume_db(); }
  CombatShip* player = nullptr;
  EngineAudio* audio_node = nullptr;
};

TEST(EngineAudio, StartsQuietAndWithoutTheFileStaysSilentButTracks) {
  EngineWorld w;
  EXPECT_FLOAT_EQ(w.engine_db(), -40.0f);
  EXPECT_FLOAT_EQ(w.boost_db(), -60.0f);
  EXPECT_FALSE(w.audio_node->engine()->is_playing());  // no packed data in the tests
  EXPECT_FALSE(w.audio_node->afterburner()->is_playing());
}

TEST(EngineAudio, VolumeAndPitchFollowSpeedAndAfterburner) {
  struct Case {
    float speed;  // of the fixture class's 70 m/s
    bool boost;
    float fuel;
    float engine_db, engine_pitch, boost_db;
  } cases[] = {
      {0.0f, false, 100.0f, -34.0f, 0.85f, -60.0f},
      {35.0f, false, 100.0f, -22.0f, 0.985f, -60.0f},
      {70.0f, true, 100.0f, -10.0f, 1.12f, -5.0f},
      {140.0f, true, 0.0f, -10.0f, 1.12f, -60.0f},  // beyond top speed; no fuel: no roar
  };
  for (const Case& c : cases) {
    EngineWorld w;
    w.player->velocity = Vec3(0, 0, -c.speed);
    w.player->in_afterburner = c.boost;
    w.player->ab_fuel = c.fuel;
    w.settle();
    EXPECT_NEAR(w.engine_db(), c.engine_db, 0.01f) << c.speed;
    EXPECT_NEAR(w.audio_node->engine()->pitch(), c.engine_pitch, 1e-4f) << c.speed;
    EXPECT_NEAR(w.boost_db(), c.boost_db, 0.01f) << c.speed;
    EXPECT_FLOAT_EQ(w.audio_node->afterburner()->pitch(), 1.18f);
  }
}

TEST(EngineAudio, EasesAtFiveAndSevenPerSecond) {
  EngineWorld w;
  w.player->velocity = Vec3(0, 0, -70);
  w.player->in_afterburner = true;
  w.player->ab_fuel = 50.0f;
  w.audio_node->on_frame(0.1);
  EXPECT_NEAR(w.engine_db(), -40.0f + (-10.0f + 40.0f) * 0.5f, 1e-4f);
  EXPECT_NEAR(w.boost_db(), -60.0f + (-5.0f + 60.0f) * 0.7f, 1e-4f);
}

TEST(EngineAudio, PauseAndDeathFadeTheLoops) {
  EngineWorld w;
  w.player->velocity = Vec3(0, 0, -70);
  w.player->in_afterburner = true;
  w.player->ab_fuel = 50.0f;
  w.settle();
  w.tree.set_paused(true);
  EXPECT_TRUE(w.audio_node->can_run());  // it steps while paused
  w.settle();
  EXPECT_NEAR(w.engine_db(), -60.0f, 0.01f);
  EXPECT_NEAR(w.boost_db(), -60.0f, 0.01f);
  w.tree.set_paused(false);
  w.settle();
  EXPECT_NEAR(w.engine_db(), -10.0f, 0.01f);
  EXPECT_NEAR(w.boost_db(), -5.0f, 0.01f);
  w.player->is_dead = true;
  w.settle(600);
  EXPECT_NEAR(w.engine_db(), -60.0f, 0.01f);
  EXPECT_NEAR(w.boost_db(), -60.0f, 0.01f);
}

}  // namespace
}  // namespace vx
