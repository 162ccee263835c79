// The sound-effect service: the built-in bank sample by sample, the ring of players heard
// through the loopback device, the files that replace and add sounds, and the music volume.
#include "src/core/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/audio/sound_sink.h"
#include "engine//audio/decibels.h"
#include "src/core/sound_synth.h"
#include "src/ui/ui_kit.h"
#include "tests/src/core/sound_rig.h"

namespace vx {
namespace {

using namespace sound_test;

// The envelope as the sound design gives it, written out apart from the code under test.
double design_envelope(int64_t i, int64_t n, double attack) {
  double t = double(i) / double(n);
  return std::min(t < attack ? t / attack : 1.0, 4.0 * (1.0 - t));
}

TEST(SoundSynth, EnvelopeAndSampleConversion) {
  // The rows cover both ramps, the flat part and the points where they meet. Sample 1 of 1000 with
  // attack 0.005 is at t = 0.001, a fifth of the way up, hence 0.2.
  struct Env {
    int64_t i, n;
    double attack, want;
  } envs[] = {{0, 100, 0.2, 0.0},  {10, 100, 0.2, 0.5},  {20, 100, 0.2, 1.0},
              {75, 100, 0.2, 1.0}, {90, 100, 0.2, 0.4},  {99, 100, 0.2, 0.04},
              {1, 1000, 0.005, 0.2}, {50, 100, 0.0, 1.0}};
  for (const Env& e : envs) {
    SCOPED_TRACE(testing::Message() << "i=" << e.i << " n=" << e.n << " attack=" << e.attack);
    EXPECT_NEAR(synth::envelope(e.i, e.n, e.attack), e.want, 1e-12);
  }
  // Values are held to -1..1, scaled by 32767 and cut toward zero, not rounded: 0.5 gives 16383.5
  // and so 16383, and -0.00002 gives -0.66 and so 0. Full negative scale is -32767, which keeps
  // the two sides symmetrical.
  struct Pcm {
    double v;
    int16_t want;
  } pcms[] = {{0.0, 0},          {1.0, 32767},      {1.7, 32767},  {-1.0, -32767},
              {-3.0, -32767},    {0.5, 16383},      {-0.5, -16383}, {0.99999, 32766},
              {-0.00002, 0}};
  for (const Pcm& p : pcms) {
    SCOPED_TRACE(p.v);
    EXPECT_EQ(synth::to_pcm16(p.v), p.want);
  }
  // Exact products: 0.7 s is 15435 samples, not 15434.
  EXPECT_EQ(synth::sample_count(700), 15435);
  // Half samples are dropped: 0.35 s is 7717.5 samples and gives 7717.
  EXPECT_EQ(synth::sample_count(350), 7717);
  EXPECT_EQ(synth::sample_count(2000), 44100);
}

TEST(Audio, EverySynthesizedSoundHasItsLengthAndEnvelope) {
  // The kind decides how closely a sound is checked. A tone and the hum are rebuilt sample by
  // sample; noise and sweeps are only held under their envelope and above a least peak.
  enum Kind { TONE, NOISE, SWEEP, HUM };
  struct Row {
    const char* key;
    Kind kind;
    int64_t n;
    // hz and wave are read for tones only, so the 0 and SINE in the noise and sweep rows are
    // fillers. The hum's formula is written out in its own branch and takes only its length from
    // the row.
    double hz, amp;
    synth::Wave wave;
    double attack;
  };
  using W = synth::Wave;
  // n is the duration times 22050, cut to a whole sample: fire_primary's 80 ms is 1764, and warn's
  // 250 ms is 5512.5, cut to 5512. A sound added to the built-in bank needs a row here, or the key
  // count below no longer matches.
  const Row rows[] = {
      {"fire_primary", TONE, 1764, 660, 0.25, W::SAW, 0.4},
      {"fire_heavy", TONE, 3528, 180, 0.4, W::SQUARE, 0.5},
      {"fire_missile", SWEEP, 7717, 0, 0.4, W::SINE, 0.02},
      {"hit_shield", TONE, 2205, 900, 0.3, W::SINE, 0.3},
      {"hit_hull", NOISE, 2646, 0, 0.5, W::SINE, 0.005},
      {"explosion", NOISE, 15435, 0, 0.9, W::SINE, 0.005},
      {"lock_tick", TONE, 882, 1200, 0.15, W::SINE, 0.2},
      {"missile_warn", TONE, 1323, 440, 0.22, W::SQUARE, 0.15},
      {"lock_done", TONE, 3969, 1600, 0.4, W::SINE, 0.25},
      {"warn", TONE, 5512, 300, 0.5, W::SQUARE, 0.3},
      {"ui_click", TONE, 1102, 800, 0.2, W::SINE, 0.2},
      {"ui_hover", TONE, 661, 1400, 0.1, W::SINE, 0.12},
      {"warp", SWEEP, 13230, 0, 0.5, W::SINE, 0.02},
      {"beam_hum", HUM, 1890, 70, 0.5, W::SAW, 0.0},
  };
  Audio audio;
  EXPECT_EQ(audio.keys().size(), std::size(rows));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    ASSERT_TRUE(audio.is_synthesized(r.key));
    auto streams = audio.streams_of(r.key);
    ASSERT_EQ(streams.size(), 1u);
    const SoundStream& s = *streams[0];
    EXPECT_EQ(s.rate(), 22050);
    EXPECT_EQ(s.channels(), 1);
    ASSERT_EQ(s.frame_count(), r.n);
    const std::vector<int16_t>& x = s.samples();
    EXPECT_EQ(s.is_looping(), r.kind == HUM);

    if (r.kind == HUM) {
      // The loop spans the whole buffer. In 1890 frames the 70 Hz saw makes six whole cycles and
      // the 35 Hz sine three, so both meet their own start at the wrap.
      EXPECT_EQ(s.loop_begin(), 0);
      EXPECT_EQ(s.loop_end(), 1890);
      for (int64_t i = 0; i < r.n; ++i) {
        double saw = 2.0 * std::fmod(double(i) * 70.0 / 22050.0, 1.0) - 1.0;
        double v = (0.45 * saw + 0.4 * std::sin(2 * M_PI * i * 35.0 / 22050.0) +
                    0.15 * std::sin(2 * M_PI * i * 113.0 / 22050.0)) * 0.5;
        // The comparison is exact and the cast cuts toward zero, so a change in the order of the
        // factors can move a sample by one. The same holds for the tones below.
        ASSERT_EQ(x[size_t(i)], int16_t(v * 32767.0)) << "sample " << i;
      }
      // The hum has no envelope, so the checks below would fail on it: its first sample is -0.225
      // of full scale, not 0.
      continue;
    }

    // The envelope bounds every sample, and the sound fills it between attack and release.
    int peak_in_body = 0;
    // The bound is cut to an integer just as the samples are, so a sample lying exactly on the
    // envelope still passes. The peak is taken only where the envelope is 1, from the end of the
    // attack to t = 0.75.
    for (int64_t i = 0; i < r.n; ++i) {
      double env = design_envelope(i, r.n, r.attack);
      ASSERT_LE(std::abs(int(x[size_t(i)])), int(r.amp * env * 32767.0)) << "sample " << i;
      double t = double(i) / double(r.n);
      if (t >= r.attack && t <= 0.75) peak_in_body = std::max(peak_in_body, std::abs(int(x[size_t(i)])));
    }
    EXPECT_EQ(x.front(), 0);
    // The bound above would also pass a silent sound, so the peak must come close to the
    // amplitude. The share is lower for noise and sweeps, whose samples are not predicted here.
    // For the explosion it is 0.85 * 0.9 * 32767, so at least 25066.
    double fill = r.kind == TONE ? 0.95 : r.kind == NOISE ? 0.85 : 0.7;
    EXPECT_GE(peak_in_body, int(fill * r.amp * 32767.0));

    if (r.kind == TONE) {
      // The phase is the fraction of the current cycle: the saw climbs from -1 to 1 over it and
      // the square is +1 for its first half. At 180 Hz sample 61 has phase 0.498 and is high,
      // sample 62 has 0.506 and is low.
      for (int64_t i = 0; i < r.n; ++i) {
        double phase = std::fmod(double(i) * r.hz / 22050.0, 1.0);
        double w = r.wave == W::SINE  ? std::sin(2 * M_PI * phase)
                   : r.wave == W::SAW ? 2 * phase - 1
                                      : (phase < 0.5 ? 1.0 : -1.0);
        ASSERT_EQ(x[size_t(i)], int16_t(w * r.amp * design_envelope(i, r.n, r.attack) * 32767.0))
            << "sample " << i;
      }
    }
  }
}

TEST(Audio, TheSweepsRiseAndFall) {
  // The missile launch falls from 400 to 80 Hz, the warp rises from 120 to 900 Hz: compare
  // the tone in the first and the last stretch of each.
  Audio audio;
  // Measures one frequency over a fifth of the sound, starting at from_frac of its length. The
  // samples stay on the 16-bit scale, so a level means something only against another from the
  // same window, which also cancels the envelope.
  auto measure = [&](const char* key, double from_frac, double hz) {
    const auto& x = audio.streams_of(key)[0]->samples();
    std::vector<float> f(x.begin(), x.end());
    size_t n = f.size() / 5;
    return audio_test::tone_level(f, 22050, hz, size_t(from_frac * double(f.size())), n);
  };
  EXPECT_GT(measure("fire_missile", 0.05, 370), measure("fire_missile", 0.05, 110));
  EXPECT_GT(measure("fire_missile", 0.6, 140), measure("fire_missile", 0.6, 370));
  EXPECT_GT(measure("warp", 0.05, 190), measure("warp", 0.05, 800));
  EXPECT_GT(measure("warp", 0.6, 720), measure("warp", 0.6, 190));
}

TEST(Audio, TheCalmDroneIsTwoSecondsOfThreeSinesLooping) {
  std::vector<int16_t> d = synth::calm_drone();
  // Two seconds hold 220, 330 and 440 whole cycles of the three sines, so the end runs into the
  // start without a step.
  ASSERT_EQ(d.size(), 44100u);
  for (size_t i : {size_t(0), size_t(1), size_t(777), size_t(44099)}) {
    double x = 2 * M_PI * double(i) / 22050.0;
    double v = (std::sin(110 * x) + std::sin(165 * x) + std::sin(220 * x)) / 3.0 * 0.18;
    EXPECT_EQ(d[i], int16_t(v * 32767.0)) << i;
  }

  SoundRig rig;
  Audio* audio = rig.provide<Audio>();
  SoundPlayer* music = audio->music_player();
  EXPECT_FLOAT_EQ(music->volume_db(), -10.0f);
  audio->play_music_calm();
  ASSERT_TRUE(music->is_playing());
  // This copy keeps the first stream alive, so the last check cannot be fooled by a new stream
  // placed at the same address.
  auto first = music->stream();
  EXPECT_TRUE(first->is_looping());
  EXPECT_EQ(first->frame_count(), 44100);
  rig.render(2.5);  // past its length: it loops
  EXPECT_TRUE(music->is_playing());
  // Each sine carries a third of 0.18, and -10 dB is a gain of 0.316, so about 0.019 is expected
  // of each.
  const double want = 0.18 / 3.0 * db_to_gain(-10.0f);
  for (double hz : {110.0, 165.0, 220.0}) EXPECT_NEAR(rig.level(hz, 0.5), want, want * 0.2) << hz;
  audio->play_music_calm();
  EXPECT_NE(music->stream(), first);  // made anew at each call
}

TEST(Audio, TheThirteenthSoundCutsTheOldest) {
  SoundRig rig;
  // Thirteen one-second tones, each its own key, so each player is heard apart.
  const char* names[] = {"tone_a", "tone_b", "tone_c", "tone_d", "tone_e", "tone_f", "tone_g",
                         "tone_h", "tone_i", "tone_j", "tone_k", "tone_l", "tone_m"};
  // Steps of 110 Hz keep the low tones apart even with the pitch jitter: the first stays within
  // 285 to 315 Hz and the second within 389 to 431 Hz.
  auto hz = [](int k) { return 300.0 + 110.0 * k; };
  // The files must be there before the service is provided, since that is when it reads the
  // folder.
  for (int k = 0; k < 13; ++k) rig.write_tone(std::string("audio/sfx/") + names[k] + ".wav", hz(k), 1.0, 0.5);
  Audio* audio = rig.provide<Audio>();
  // Each play moves the ring on by one, so twelve of them bring it back to player 0, whose sound
  // is the oldest.
  for (int k = 0; k < 12; ++k) audio->play(names[k], 1.0, -20.0);
  EXPECT_EQ(audio->next_player(), 0);
  for (int i = 0; i < Audio::POLYPHONY; ++i) EXPECT_TRUE(audio->effect_player(i)->is_playing());
  // Read before the thirteenth play, which gives this player a pitch of its own; the old tone has
  // to be looked for at its old pitch.
  const float pitch_a = audio->effect_player(0)->pitch();
  EXPECT_GT(rig.level(hz(0) * pitch_a), 0.02);

  audio->play(names[12], 1.0, -20.0);
  EXPECT_EQ(audio->next_player(), 1);
  SoundPlayer* reused = audio->effect_player(0);
  EXPECT_EQ(reused->stream(), audio->streams_of("tone_m")[0]);
  audio_test::Rendered r = rig.render(0.1);
  auto mix = r.channel(0);
  EXPECT_LT(audio_test::tone_level(mix, r.rate, hz(0) * pitch_a), 0.005);  // the first is gone
  EXPECT_GT(audio_test::tone_level(mix, r.rate, hz(12) * reused->pitch()), 0.02);
  const float pitch_b = audio->effect_player(1)->pitch();
  EXPECT_GT(audio_test::tone_level(mix, r.rate, hz(1) * pitch_b), 0.02);  // the second plays on
}

TEST(Audio, PitchIsJitteredAndHeldInRangeAndVolumeIsPerCall) {
  SoundRig rig;
  Audio* audio = rig.provide<Audio>();
  // The jitter of up to 0.05 either way comes first and the limits 0.5 to 2 after it: 2.0 can only
  // go down, to 1.95, while 3.0 and 0.1 always end on a limit.
  struct Case {
    double pitch, db, lo, hi;
  } cases[] = {{1.0, -6.0, 0.95, 1.05}, {2.0, -12.0, 1.95, 2.0}, {3.0, 0.0, 2.0, 2.0},
               {0.5, -16.0, 0.5, 0.55}, {0.1, -3.0, 0.5, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    std::set<float> seen;
    for (int k = 0; k < 40; ++k) {
      // The slot is taken before the call, because play moves next_player on. Forty plays go round
      // the ring more than three times.
      int slot = audio->next_player();
      audio->play("lock_done", c.pitch, c.db);
      SoundPlayer* p = audio->effect_player(slot);
      ASSERT_TRUE(p->is_playing());
      EXPECT_GE(p->pitch(), float(c.lo) - 1e-6f);
      EXPECT_LE(p->pitch(), float(c.hi) + 1e-6f);
      EXPECT_FLOAT_EQ(p->volume_db(), float(c.db));
      seen.insert(p->pitch());
    }
    if (c.hi > c.lo) {
      EXPECT_GT(seen.size(), 10u);  // the jitter is there
    }
  }
  // Heard: pitch 2.0 doubles lock_done's 1600 Hz (up to the jitter below it).
  rig.render(0.5);
  int slot = audio->next_player();
  audio->play("lock_done", 2.0, 0.0);
  float p = audio->effect_player(slot)->pitch();
  // At pitch 2 the 0.18 s sound lasts only 0.09 s, so the stretch heard is shorter still. The 0.5
  // s rendered before it let the earlier plays run out, the slowest of which takes 0.36 s at pitch
  // 0.5.
  audio_test::Rendered r = rig.render(0.06);
  EXPECT_NEAR(audio_test::dominant_frequency(r.channel(0), r.rate, 2800, 3400, 5), 1600 * p, 15);
}

TEST(Audio, KeysOfFileNames) {
  // Only an underscore followed by nothing but digits up to the extension is dropped. So x_2a
  // stays whole, 7 has no underscore to cut at, and the case of the name is kept.
  struct Case {
    const char* file;
    const char* key;
  } cases[] = {{"explosion_2.mp3", "explosion"}, {"explosion.mp3", "explosion"},
               {"hit_shield.mp3", "hit_shield"}, {"asteroid_crack_2.ogg", "asteroid_crack"},
               {"a_b_10.wav", "a_b"},             {"x_2a.wav", "x_2a"},
               {"7.wav", "7"},                    {"Boom_3.WAV", "Boom"}};
  for (const Case& c : cases) EXPECT_EQ(Audio::key_of_file(c.file), c.key) << c.file;
}

TEST(Audio, FilesReplaceAndAddSoundsAndVariantsArePickedAtRandom) {
  SoundRig rig;
  rig.write_tone("audio/sfx/explosion.mp3", 200, 0.2);      // in the index
  rig.write_tone("audio/sfx/explosion_2.mp3", 250, 0.2);    // in the index
  rig.write_tone("audio/sfx/explosion_3.wav", 300, 0.2);    // found by listing only
  rig.write_tone("audio/sfx/hit_shield_2.wav", 900, 0.1);   // folds into hit_shield
  rig.write_tone("audio/sfx/ui_denied.ogg", 500, 0.1);      // a key only a file gives
  rig.write_tone("audio/sfx/Thud.WAV", 90, 0.1);            // upper-case extension counts
  rig.write_tone("audio/sfx/sub.wav/inner.wav", 90, 0.1);   // a folder: skipped
  rig.write_bytes("audio/sfx/notes.txt", "not a sound");
  rig.write_bytes("audio/sfx/broken.wav", "RIFF....WAVEjunk");

  testing::internal::CaptureStderr();
  Audio* audio = rig.provide<Audio>();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(audio_test::count_lines_with(log, "broken.wav"), 1) << log;
  EXPECT_TRUE(repeated_lines(log).empty()) << log;

  EXPECT_FALSE(audio->is_synthesized("explosion"));
  ASSERT_EQ(audio->streams_of("explosion").size(), 3u);
  // The variant found by listing comes after the two from the index.
  EXPECT_EQ(audio->streams_of("explosion")[2]->name(), "audio/sfx/explosion_3.wav");
  EXPECT_FALSE(audio->is_synthesized("hit_shield"));
  EXPECT_EQ(audio->streams_of("hit_shield").size(), 1u);
  EXPECT_EQ(audio->streams_of("ui_denied").size(), 1u);
  EXPECT_EQ(audio->streams_of("Thud").size(), 1u);
  EXPECT_TRUE(audio->is_synthesized("fire_primary"));  // no file of it
  EXPECT_FALSE(audio->has_key("broken"));
  EXPECT_FALSE(audio->has_key("notes"));
  EXPECT_FALSE(audio->has_key("inner"));
  EXPECT_FALSE(audio->has_key("sub"));

  std::set<const SoundStream*> picked;
  // With even picks among three variants, the chance that 60 plays miss one is below one in a
  // billion.
  for (int k = 0; k < 60; ++k) {
    int slot = audio->next_player();
    audio->play("explosion", 1.0, -6.0);
    picked.insert(audio->effect_player(slot)->stream().get());
  }
  EXPECT_EQ(picked.size(), 3u);

  // A key that is not in the bank plays nothing and takes no player.
  int slot = audio->next_player();
  audio->play("portal_open");
  EXPECT_EQ(audio->next_player(), slot);
}

TEST(Audio, LoopStreamIsOnlyForSynthesizedKeys) {
  SoundRig rig;
  rig.write_tone("audio/sfx/explosion.mp3", 200, 0.2);
  Audio* audio = rig.provide<Audio>();
  auto hum = audio->loop_stream("beam_hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_TRUE(hum->is_looping());
  EXPECT_EQ(hum->frame_count(), 1890);
  EXPECT_EQ(audio->loop_stream("explosion"), nullptr);  // files now
  EXPECT_EQ(audio->loop_stream("no_such_sound"), nullptr);

  // A caller's own player loops it for as long as it likes.
  SoundPlayer* beam = rig.tree.root()->make_child<SoundPlayer>();
  beam->set_stream(hum);
  beam->play();
  // The hum lasts 0.086 s, so one second takes it past its loop end eleven times.
  rig.render(1.0);
  EXPECT_TRUE(beam->is_playing());
  EXPECT_GT(rig.level(70, 0.2), 0.05);
}

TEST(Audio, MusicVolumeInDecibels) {
  Audio audio;
  // The volume is 20 log10 of the linear value, held to -80..0 dB: 0.5 gives -6.02, 0.00001 would
  // give -100 and stops at -80, and 2.0 stays at 0. Zero and negative values, which have no
  // logarithm, give the floor.
  struct Case {
    float linear, db;
  } cases[] = {{0.0f, -80.0f}, {1.0f, 0.0f}, {0.5f, -6.0206f}, {0.6f, -4.437f},
               {2.0f, 0.0f},   {-1.0f, -80.0f}, {0.00001f, -80.0f}};
  for (const Case& c : cases) {
    audio.set_music_volume(c.linear);
    EXPECT_NEAR(audio.music_player()->volume_db(), c.db, 1e-3) << c.linear;
  }
}

TEST(Audio, TheWidgetKitsHoverSoundPlaysThroughIt) {
  SoundRig rig;
  Audio* audio = rig.tree.services().provide(rig.tree, std::make_unique<Audio>(), "Audio");
  Node* screen = rig.tree.root()->make_child<Node>("Screen");
  play_sound(screen, "ui_hover", 1.0, -16.0);
  // Nothing has been played on this fresh service, so the kit's sound must be on player 0.
  SoundPlayer* p = audio->effect_player(0);
  ASSERT_TRUE(p->is_playing());
  EXPECT_EQ(p->stream(), audio->streams_of("ui_hover")[0]);
  EXPECT_FLOAT_EQ(p->volume_db(), -16.0f);
}

TEST(Audio, EffectsAreHeldWhilePausedAndTheDroneGoesOn) {
  SoundRig rig;
  rig.write_tone("audio/sfx/long_tone.wav", 600, 2.0);
  Audio* audio = rig.provide<Audio>();
  audio->play_music_calm();
  audio->play("long_tone", 1.0, 0.0);
  float p = audio->effect_player(0)->pitch();
  rig.tree.set_paused(true);
  rig.tree.advance(1.0 / 60.0);
  // Both levels come from one rendered stretch, so the silent effect and the sounding drone are
  // shown at the same moment.
  audio_test::Rendered r = rig.render(0.2);
  EXPECT_LT(audio_test::tone_level(r.channel(0), r.rate, 600 * p), 0.005);
  EXPECT_GT(audio_test::tone_level(r.channel(0), r.rate, 110), 0.01);
  rig.tree.set_paused(false);
  rig.tree.advance(1.0 / 60.0);
  // The tone is heard again without a new play call: pausing held it in place and did not stop it.
  // Its two seconds leave enough of it to measure after the pause.
  EXPECT_GT(rig.level(600 * p, 0.2), 0.1);
}

}  // namespace
}  // namespace vx
