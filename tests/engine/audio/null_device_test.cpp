// The null output: silent, but it keeps time, so headless runs see the same ends of streams.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_device.h"
#include "tests/engine/audio/audio_test_util.h"

namespace vx {
namespace {

using namespace audio_test;

TEST(NullAudio, OneShotsEndAfterTheirLengthAtTheirPitch) {
  struct Case {
    float pitch;
    bool loop;
    double ends_after;  // seconds; < 0 never
  } cases[] = {{1.0f, false, 0.5}, {2.0f, false, 0.25}, {0.5f, false, 1.0}, {1.0f, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + (c.loop ? " loop" : " one-shot"));
    LoopbackRig rig(2, AudioOutput::NONE);
    ASSERT_TRUE(rig.device->is_null());
    EXPECT_FALSE(rig.device->render(nullptr, 0));
    SoundPlayer* p = rig.player(tone_stream(440, 0.5, c.loop));
    p->set_pitch(c.pitch);
    int ends = 0;
    double t = 0, ended_at = -1;
    p->stream_ended.connect([&] {
      ++ends;
      ended_at = t;
    });
    p->play();
    for (int frame = 1; frame <= 200; ++frame) {
      t = frame * 0.01;
      rig.tree.advance(0.01);
    }
    if (c.ends_after < 0) {
      EXPECT_EQ(ends, 0);
      EXPECT_TRUE(p->is_playing());
    } else {
      EXPECT_EQ(ends, 1);
      EXPECT_NEAR(ended_at, c.ends_after, 0.011);
      EXPECT_FALSE(p->is_playing());
    }
  }
}

TEST(NullAudio, EndTimingAndPauseHold) {
  LoopbackRig rig(2, AudioOutput::NONE);
  SoundPlayer* p = rig.player(tone_stream(440, 0.5));
  int ends = 0;
  p->stream_ended.connect([&] { ++ends; });
  p->play();
  for (int i = 0; i < 45; ++i) rig.tree.advance(0.01);  // 0.45 s
  EXPECT_EQ(ends, 0);
  rig.tree.set_paused(true);
  for (int i = 0; i < 100; ++i) rig.tree.advance(0.01);  // held for a second
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(p->is_playing());
  rig.tree.set_paused(false);
  for (int i = 0; i < 4; ++i) rig.tree.advance(0.01);
  EXPECT_EQ(ends, 0);
  for (int i = 0; i < 3; ++i) rig.tree.advance(0.01);  // past 0.5 s of playing time
  EXPECT_EQ(ends, 1);
}

TEST(SpeakerAudio, PlaysToTheEndInRealTime) {
  // The game's own path: OpenAL's mixer thread drains the voice in real time. Its null driver
  // stands in for a sound card (ctest runs each case in its own process, so this is read
  // before OpenAL starts; a driver chosen by whoever runs the tests is kept).
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  LoopbackRig rig(2, AudioOutput::SPEAKERS);
  if (rig.device->is_null()) GTEST_SKIP() << "no OpenAL output device here";
  EXPECT_FALSE(rig.device->render(nullptr, 0));
  SoundPlayer* p = rig.player(tone_stream(440, 0.2), -40);
  int ends = 0;
  p->stream_ended.connect([&] { ++ends; });
  p->play();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (ends == 0 && Clock::now() - start < std::chrono::seconds(5)) {
    rig.tree.advance(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ends, 1);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));  // about its length
}

}  // namespace
}  // namespace vx
