// Players through the loopback device: what comes out of the mixer, measured.
#include "engine/audio/sound_player.h"

#include <gtest/gtest.h>

#include "engine/audio/decibels.h"
#include "tests/engine/audio/audio_test_util.h"

namespace vx {
namespace {

using namespace audio_test;

// On a float scale with full level at 1.0 this is -100 dB (20 * log10(1e-5)). Silence is tested as
// a peak below it, not as exact zeros.
constexpr float SILENT = 1e-5f;

TEST(SoundPlayer, PitchScalesTheFrequency) {
  struct Case {
    float pitch;
    double hz;
  } cases[] = {{1.0f, 440}, {1.5f, 660}, {0.5f, 220}, {2.0f, 880}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    LoopbackRig rig;
    // The tone has to outlast the render at the fastest pitch: at 2.0 its 2 s are used up in 1 s,
    // still more than the 0.5 s rendered.
    SoundPlayer* p = rig.player(tone_stream(440, 2.0));
    p->set_pitch(c.pitch);
    p->play();
    Rendered r = rig.render(0.5);
    EXPECT_NEAR(dominant_frequency(r.channel(-1), r.rate, 100, 1500, 1), c.hz, 3);
  }
}

TEST(SoundPlayer, VolumeAndMasterBusScaleByDecibels) {
  // Measures one setting on a fresh rig, as the peak after the first 0.1 s. The players share a
  // stream and start before any frame is rendered, so their waves line up and their peaks add.
  auto level = [](float player_db, float master_db, int players = 1) {
    LoopbackRig rig;
    rig.device->set_master_volume_db(master_db);
    auto stream = tone_stream(440, 1.0);
    for (int i = 0; i < players; ++i) rig.player(stream, player_db)->play();
    Rendered r = rig.render(0.3);
    return peak(r.channel(0), size_t(0.1 * r.rate));
  };
  // The other levels are divided by this one, which cancels the tone's own amplitude and leaves
  // just the gains. The assert stops a silent mixer here, before it becomes a divisor near zero.
  const float reference = level(0, 0);
  ASSERT_GT(reference, 0.1f);
  struct Case {
    float player_db, master_db;
    int players;
    float expected;  // relative to one player at 0 dB
  } cases[] = {
      {-6, 0, 1, db_to_gain(-6)},  // about half
      {-12, 0, 1, db_to_gain(-12)},     {-20, 0, 1, 0.1f},
      {0, -6, 1, db_to_gain(-6)},        // the master bus scales every player...
      {-6, -6, 2, 2 * db_to_gain(-12)},  // ...and their sum
      {+6, 0, 1, db_to_gain(6)},         // louder than recorded too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.player_db) + " dB, master " + std::to_string(c.master_db) +
                 " dB, " + std::to_string(c.players) + " player(s)");
    // The tolerance is 2% of the expected ratio. Two players at -6 dB under a -6 dB master should
    // give 2 * 0.251 = 0.502, give or take 0.01.
    EXPECT_NEAR(level(c.player_db, c.master_db, c.players) / reference, c.expected,
                0.02 * c.expected);
  }
  // Minus infinity decibels means a gain of 0, and it has to silence the output from the player's
  // side and from the master's side alike.
  const float NEG_INF = -std::numeric_limits<float>::infinity();
  EXPECT_LT(level(NEG_INF, 0), SILENT);
  EXPECT_LT(level(0, NEG_INF), SILENT);
  EXPECT_NEAR(db_to_gain(-6), 0.501f, 0.001f);
}

TEST(SoundPlayer, PcmLoopRepeatsItsSpan) {
  // 0.2 s of 1000 Hz lead-in, then a 0.1 s span of 300 Hz that loops.
  std::vector<int16_t> samples = tone(1000, 0.2);
  // 300 Hz makes 30 whole cycles in 0.1 s, so the wrap joins without a jump that would spread into
  // the tone levels measured below.
  std::vector<int16_t> span = tone(300, 0.1);
  samples.insert(samples.end(), span.begin(), span.end());
  // The sound is mono, so samples and frames count alike. At 22050 Hz the lead-in is 4410 frames
  // and the loop runs from 4410 to 6615, the end of the data.
  const int64_t begin = int64_t(tone(1000, 0.2).size());
  auto stream = SoundStream::from_pcm16(
      {.samples = samples, .loop = true, .loop_begin = begin, .loop_end = int64_t(samples.size())});
  LoopbackRig rig(1);
  SoundPlayer* p = rig.player(stream);
  p->play();
  Rendered r = rig.render(1.5);
  std::vector<float> out = r.channel(0);
  const size_t rate = size_t(r.rate);
  // The lead-in plays once, first.
  EXPECT_GT(tone_level(out, r.rate, 1000, rate / 50, rate / 10), 0.2);
  // After it only the span sounds, and it repeats with the span's period.
  const size_t from = size_t(0.4 * r.rate), n = size_t(0.9 * r.rate);
  EXPECT_LT(tone_level(out, r.rate, 1000, from, n), 0.01);
  EXPECT_GT(tone_level(out, r.rate, 300, from, n), 0.2);
  // Each frame is compared with the one a period later. The window ends at 0.4 + 0.9 = 1.3 s and
  // its partner at 1.4 s, inside the 1.5 s rendered; a longer window or span needs a longer render
  // or the index runs past the buffer.
  const size_t period = size_t(0.1 * r.rate);
  double diff = 0, energy = 0;
  for (size_t i = from; i < from + n; ++i) {
    diff += std::pow(out[i] - out[i + period], 2);
    energy += std::pow(out[i], 2);
  }
  EXPECT_LT(diff / energy, 1e-3);
  EXPECT_TRUE(p->is_playing());
}

TEST(SoundPlayer, EndOfStreamOncePerOneShotAndNeverForALoop) {
  TempDir dir;
  const std::string wav = dir.file("half_second.wav");
  ASSERT_TRUE(write_sound(wav, Format::WAV, tone(440, 0.5), 22050));
  struct Case {
    const char* name;
    bool streamed;
    bool loop;
  } cases[] = {{"pcm one-shot", false, false},
               {"pcm loop", false, true},
               {"streamed one-shot", true, false},
               {"streamed loop", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file lasts 0.5 s, so a threshold of 0 makes it streamed and one of 10 s has it decoded
    // up front. The same file thus goes through both paths.
    auto stream = load_sound(wav, {.stream_longer_than = c.streamed ? 0.0 : 10.0});
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->is_streamed(), c.streamed);
    stream->set_looping(c.loop);
    LoopbackRig rig;
    SoundPlayer* p = rig.player(stream);
    int ends = 0;
    // Starts as true so that the one-shot check passes only if the signal came and the player
    // already counted as stopped inside the handler.
    bool playing_when_told = true;
    p->stream_ended.connect([&] {
      ++ends;
      playing_when_told = p->is_playing();
    });
    p->play();
    EXPECT_TRUE(p->is_playing());
    Rendered r = rig.render(0.4);
    EXPECT_EQ(ends, 0);
    EXPECT_GT(peak(r.channel(0)), 0.1f);
    // Brings the total to 2.0 s: a one-shot is long over, while a loop has gone through its 0.5 s
    // four times without a signal.
    r = rig.render(1.6);
    if (c.loop) {
      EXPECT_EQ(ends, 0);
      EXPECT_TRUE(p->is_playing());
      EXPECT_GT(peak(r.channel(0), r.frames() - 4096), 0.1f);  // still sounding at the end
      p->stop();
      // Rendering on after stop() gives a late signal the chance to show up before the count is
      // checked.
      rig.render(0.1);
      EXPECT_EQ(ends, 0);  // stop() is no end of stream
    } else {
      EXPECT_EQ(ends, 1);
      EXPECT_FALSE(playing_when_told);
      EXPECT_FALSE(p->is_playing());
      // This buffer starts at 0.4 s, so the sound ends 0.1 s into it; looking from 0.3 s leaves
      // 0.2 s of margin.
      EXPECT_LT(peak(r.channel(0), size_t(0.3 * r.rate)), SILENT);
      EXPECT_EQ(rig.device->active_voice_count(), 0u);
      p->play();  // each end is told once
      rig.render(1.0);
      EXPECT_EQ(ends, 2);
    }
  }
}

TEST(SoundPlayer, StreamedFileSoundsLikeTheDecodedOne) {
  // 3 s at 22050 Hz crosses many 8192-frame chunks; looping, the wrap goes through the
  // decoder's seek too. Both ways must give the same samples, for every format.
  TempDir dir;
  std::vector<int16_t> pcm = tone(523, 3.0);
  // The level climbs from 0.3 to 1.0 of the tone along the file, so a chunk from the wrong place
  // differs in loudness even where the phase happens to match.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(pcm[i] * (0.3 + 0.7 * i / pcm.size()));
  for (Format format : {Format::WAV, Format::OGG, Format::MP3}) {
    const std::string path = dir.file(std::string("long") + extension(format));
    ASSERT_TRUE(write_sound(path, format, pcm, 22050));
    for (bool loop : {false, true}) {
      SCOPED_TRACE(std::string(extension(format)) + (loop ? " looping" : " one-shot"));
      std::vector<float> out[2];
      for (int streamed = 0; streamed < 2; ++streamed) {
        // The 3 s file lies between the two thresholds: above 1 s it is streamed, below 10 s it is
        // decoded whole.
        auto stream = load_sound(path, {.stream_longer_than = streamed ? 1.0 : 10.0});
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->is_streamed(), bool(streamed));
        stream->set_looping(loop);
        LoopbackRig rig(1);
        rig.player(stream)->play();
        // Looping, 7 s crosses the wrap twice, at about 3 and 6 s, so the check at 6.5 s below
        // looks into the third pass.
        out[streamed] = rig.render(7.0).channel(0);
      }
      ASSERT_EQ(out[0].size(), out[1].size());
      float worst = 0;
      for (size_t i = 0; i < out[0].size(); ++i)
        worst = std::max(worst, std::fabs(out[0][i] - out[1][i]));
      // One 16-bit step is 1/32768, about 3e-5, so the two paths may differ by some three steps at
      // the worst frame.
      EXPECT_LT(worst, 1e-4f);
      EXPECT_GT(peak(out[1], 0, size_t(2.9 * 44100)), 0.2f);
      if (loop)
        EXPECT_GT(peak(out[1], size_t(6.5 * 44100)), 0.2f);
      else
        EXPECT_LT(peak(out[1], size_t(3.1 * 44100)), SILENT);
    }
  }
}

TEST(SoundPlayer, PausedTreeHoldsOrdinaryPlayersNotTheKeepPlayingOne) {
  LoopbackRig rig;
  SoundPlayer* ordinary = rig.player(tone_stream(440, 1.0, true));
  SoundPlayer* keeps = rig.player(tone_stream(1000, 1.0, true));
  keeps->set_pause_mode(PauseMode::ALWAYS);
  SoundPlayer* one_shot = rig.player(tone_stream(700, 0.3));
  int one_shot_ends = 0;
  one_shot->stream_ended.connect([&] { ++one_shot_ends; });
  for (SoundPlayer* p : {ordinary, keeps, one_shot}) p->play();
  // The three players have tones of their own, so one mixed buffer yields a level for each. Every
  // call also moves playback on by the given seconds, which the one-shot's timing below depends
  // on.
  auto levels = [&](double seconds) {
    std::vector<float> out = rig.render(seconds).channel(0);
    size_t skip = size_t(0.05 * 44100);  // past the change
    return std::array<double, 3>{tone_level(out, 44100, 440, skip),
                                 tone_level(out, 44100, 1000, skip),
                                 tone_level(out, 44100, 700, skip)};
  };
  auto running = levels(0.15);
  EXPECT_GT(running[0], 0.05);
  EXPECT_GT(running[1], 0.05);

  rig.tree.set_paused(true);
  rig.tree.advance(1.0 / 60);
  // The one-shot has 0.15 of its 0.3 s left here. A pause of 1 s is longer than that, so a player
  // that ran on silently would have ended and raised the count.
  auto paused = levels(1.0);
  EXPECT_LT(paused[0], 0.002);
  EXPECT_GT(paused[1], 0.05);
  EXPECT_LT(paused[2], 0.002);
  EXPECT_TRUE(ordinary->is_playing());
  EXPECT_EQ(one_shot_ends, 0);  // held, not ended

  rig.tree.set_paused(false);
  rig.tree.advance(1.0 / 60);
  // Now 0.25 s of the one-shot are used, leaving 0.05 s for the render below to run out.
  auto resumed = levels(0.1);
  EXPECT_GT(resumed[0], 0.05);
  EXPECT_GT(resumed[2], 0.05);  // the one-shot goes on where it was held...
  rig.render(0.3);
  EXPECT_EQ(one_shot_ends, 1);  // ...and ends after what was left of it
}

TEST(SoundPlayer, PlaysWhileTreePausedWhenStartedDuringThePause) {
  LoopbackRig rig;
  rig.tree.set_paused(true);
  SoundPlayer* held = rig.player(tone_stream(440, 1.0, true));
  held->play();  // a pausable player asked to play under the pause waits for the resume
  EXPECT_LT(peak(rig.render(0.2).channel(0)), SILENT);
  rig.tree.set_paused(false);
  // No second play() is made: the request from the pause must have been kept.
  EXPECT_GT(peak(rig.render(0.2).channel(0)), 0.1f);
}

TEST(SoundPlayer, ManyPlayAtOnce) {
  LoopbackRig rig;
  constexpr int N = 24;
  std::vector<SoundPlayer*> players;
  for (int i = 0; i < N; ++i) {
    // At -30 dB the gain is 0.032, so even 24 peaks meeting add up to 0.76 and the mix stays below
    // full scale. The tones lie 50 Hz apart, from 300 to 1450 Hz, to be told apart.
    players.push_back(rig.player(tone_stream(300 + 50 * i, 1.0, true, 0.9), -30));
    players.back()->play();
  }
  EXPECT_EQ(rig.device->active_voice_count(), size_t(N));
  std::vector<float> out = rig.render(0.5).channel(-1);
  for (int i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(players[size_t(i)]->is_playing());
    EXPECT_GT(tone_level(out, 44100, 300 + 50 * i), 0.005);
  }
}

TEST(SoundPlayer, FreedPlayersAndAGoneDeviceCrashNothing) {
  auto rig = std::make_unique<LoopbackRig>();
  SoundPlayer* a = rig->player(tone_stream(440, 1.0, true));
  SoundPlayer* b = rig->player(tone_stream(660, 1.0, true));
  a->play();
  b->play();
  // The player goes during the tree step that follows, not in this call, and the pointer must not
  // be used after that step.
  a->free_later();
  rig->tree.advance(1.0 / 60);
  EXPECT_EQ(rig->device->active_voice_count(), 1u);
  std::vector<float> out = rig->render(0.3).channel(0);
  EXPECT_LT(tone_level(out, 44100, 440), 0.002);
  EXPECT_GT(tone_level(out, 44100, 660), 0.05);

  // A player taken out of the tree stops; without a device or a stream nothing plays.
  std::unique_ptr<Node> taken = rig->tree.root()->remove_child(b);
  // The returned owner keeps the node alive outside the tree, so b may still be called here.
  EXPECT_FALSE(b->is_playing());
  EXPECT_EQ(rig->device->active_voice_count(), 0u);
  b->play();
  EXPECT_FALSE(b->is_playing());
  SoundPlayer* silent = rig->player(nullptr);
  silent->play();
  EXPECT_FALSE(silent->is_playing());

  // The device leaves before a player that is still playing.
  SoundPlayer* c = rig->player(tone_stream(440, 1.0, true));
  c->play();
  // Taking the node out hands over its ownership, and the reset then destroys the device while c
  // is in mid-sound. The calls after it check that c no longer reaches for the device.
  std::unique_ptr<Node> device = rig->tree.root()->remove_child(rig->device);
  device.reset();
  EXPECT_FALSE(c->is_playing());
  c->play();
  c->stop();
  c->set_volume_db(-3);
  EXPECT_FALSE(c->is_playing());
}

}  // namespace
}  // namespace vx
