// FilmPlayer in a tree: headless (null renderer, null audio) its clock, position and signals
// work and nothing is uploaded; through the loopback device its sound is the film's tone and
// the film time follows the sound; bad films end at once. Waits are on the player's own state
// (is_buffering), with a generous bound only so a broken decoder cannot hang the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/core/scene_tree.h"
#include "engine/render/null_renderer.h"
#include "engine/video/film_player.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/engine/video/test_film.h"

namespace vx {
namespace {

using namespace film_test;

// Waits while the player's clock waits on its decoder; false past the bound.
bool wait_ready(const FilmPlayer& p) {
  for (int i = 0; i < 30000 && p.is_buffering(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !p.is_buffering();
}

struct Rig {
  SceneTree tree;
  FilmPlayer* player = nullptr;
  int finished = 0;
  explicit Rig(AudioOutput output, bool null_renderer = true) {
    if (null_renderer)
      tree.services().provide<Renderer>(tree, std::make_unique<NullRenderer>(), "Renderer");
    tree.services().provide(tree, std::make_unique<AudioDevice>(AudioDeviceDesc{.output = output}));
    player = tree.root()->make_child<FilmPlayer>();
    player->finished.connect([this] { ++finished; });
  }
  // Steps by dt until the film finishes (or max_steps); returns the steps taken.
  int run(double dt, int max_steps) {
    int steps = 0;
    while (finished == 0 && steps < max_steps) {
      if (!wait_ready(*player)) break;
      tree.advance(dt);
      ++steps;
    }
    return steps;
  }
};

TEST(FilmPlayer, HeadlessTheClockRunsToTheEndAndFinishedFiresOnce) {
  struct Case {
    const char* name;
    bool sound;
  } cases[] = {{"with sound (null audio clock)", true}, {"silent (frame clock)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(AudioOutput::NONE);
    FilmRecipe recipe;
    recipe.sound = c.sound;
    rig.player->set_source(FilmSource::from_bytes(make_film(recipe), "bars.ogv"));
    rig.player->play();
    EXPECT_TRUE(rig.player->is_playing());
    EXPECT_EQ(rig.player->info().width, 320);
    ASSERT_TRUE(rig.player->length().has_value());
    EXPECT_NEAR(*rig.player->length(), 2.0, 1e-9);
    // Nothing goes up to a GPU that is not there.
    EXPECT_EQ(rig.player->plane(0), nullptr);

    double last = 0.0;
    bool monotonic = true;
    rig.player->finished.connect([&] { last = rig.player->position(); });
    int steps = 0;
    while (rig.finished == 0 && steps < 2000) {
      ASSERT_TRUE(wait_ready(*rig.player));
      double before = rig.player->position();
      rig.tree.advance(1.0 / 60.0);
      monotonic = monotonic && rig.player->position() >= before;
      ++steps;
    }
    EXPECT_EQ(rig.finished, 1);
    EXPECT_TRUE(monotonic);
    EXPECT_FALSE(rig.player->is_playing());
    EXPECT_NEAR(last, 2.0, 0.1);
    EXPECT_EQ(rig.player->frames_shown() + rig.player->frames_dropped(), 60);
    EXPECT_EQ(rig.player->shown_index(), 59);
    for (int i = 0; i < 30; ++i) rig.tree.advance(1.0 / 60.0);
    EXPECT_EQ(rig.finished, 1);  // once only
  }
}

TEST(FilmPlayer, ABigStepDropsTheLatePicturesAndShowsTheOneDue) {
  Rig rig(AudioOutput::NONE);
  FilmRecipe recipe;
  recipe.sound = false;
  rig.player->set_source(FilmSource::from_bytes(make_film(recipe), "bars.ogv"));
  rig.player->play();
  // The decoder fills its queue of twelve while the film waits for its first picture; then
  // one frame of a thirtieth and one of a third of a second.
  auto wait_full = [&] {
    for (int i = 0; i < 30000 && rig.player->frames_ahead() < 12; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return rig.player->frames_ahead() >= 12;
  };
  ASSERT_TRUE(wait_full());
  rig.tree.advance(1.0 / 30.0);
  EXPECT_EQ(rig.player->shown_index(), 1);
  ASSERT_TRUE(wait_full());
  rig.tree.advance(0.34);
  EXPECT_EQ(rig.player->shown_index(), 11);  // due at 0.3667 s; 0 and 2..10 were late
  EXPECT_EQ(rig.player->frames_dropped(), 10);
  EXPECT_EQ(rig.player->frames_shown(), 2);
}

TEST(FilmPlayer, ABadFilmFinishesOnTheNextFrameAndStopSendsNothing) {
  FilmRecipe sound_only;
  sound_only.picture = false;
  std::vector<uint8_t> good = make_film(FilmRecipe{});
  struct Case {
    const char* name;
    FilmSource source;
  } cases[] = {
      {"no source", FilmSource{}},
      {"truncated", FilmSource::from_bytes({good.begin(), good.begin() + 2000}, "cut.ogv")},
      {"only Vorbis", FilmSource::from_bytes(make_film(sound_only), "sound.ogg")},
      {"missing file", FilmSource::packed(PackedFiles("/nonexistent"), "intro/intro.ogv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(AudioOutput::NONE);
    rig.player->set_source(c.source);
    testing::internal::CaptureStderr();
    rig.player->play();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(rig.finished, 0);
    rig.tree.advance(1.0 / 60.0);
    EXPECT_EQ(rig.finished, 1);
    rig.tree.advance(1.0 / 60.0);
    EXPECT_EQ(rig.finished, 1);
  }
  Rig rig(AudioOutput::NONE);
  rig.player->set_source(FilmSource::from_bytes(good, "bars.ogv"));
  rig.player->play();
  for (int i = 0; i < 10; ++i) rig.tree.advance(1.0 / 60.0);
  rig.player->stop();
  EXPECT_FALSE(rig.player->is_playing());
  EXPECT_EQ(rig.player->position(), 0.0);
  for (int i = 0; i < 200; ++i) rig.tree.advance(1.0 / 60.0);
  EXPECT_EQ(rig.finished, 0);
  // Freed while it plays: the decoder thread is stopped with it.
  rig.player->play();
  rig.tree.root()->remove_child(rig.player);
}

TEST(FilmPlayer, TheSoundIsTheFilmsToneAndTheFilmTimeFollowsIt) {
  Rig rig(AudioOutput::LOOPBACK, /*null_renderer=*/true);
  AudioDevice* device = rig.tree.svc<AudioDevice>();
  if (device->output() != AudioOutput::LOOPBACK) GTEST_SKIP() << "no loopback device here";
  rig.player->set_source(FilmSource::from_bytes(make_film(FilmRecipe{}), "bars.ogv"));
  rig.player->play();
  ASSERT_TRUE(rig.player->is_playing());
  audio_test::Rendered all;
  all.channels = device->channels();
  all.rate = device->mix_rate();
  const int block = all.rate / 10;
  std::vector<float> buf(size_t(block * all.channels));
  double rendered = 0.0;
  for (int i = 0; i < 12; ++i) {  // 1.2 s of the 2 s film
    ASSERT_TRUE(wait_ready(*rig.player));
    ASSERT_TRUE(device->render(buf.data(), block));
    all.data.insert(all.data.end(), buf.begin(), buf.end());
    rendered += 0.1;
    rig.tree.advance(0.0);  // the film reads its clock; the frame clock adds nothing
    // Rendering ahead of the decoder would leave gaps: the clock then lags, never leads.
    EXPECT_LE(rig.player->position(), rendered + 1e-6);
  }
  EXPECT_NEAR(rig.player->position(), rendered, 0.1);
  EXPECT_GE(rig.player->shown_index(), 30);
  std::vector<float> mono = all.channel(-1);
  // Past the first block the tone is steady.
  std::vector<float> tail(mono.begin() + block, mono.end());
  EXPECT_NEAR(audio_test::dominant_frequency(tail, all.rate, 300, 600), 440.0, 2.0);
  EXPECT_GT(audio_test::tone_level(tail, all.rate, 440.0), 0.2);
}

}  // namespace
}  // namespace vx
