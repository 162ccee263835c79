/*
 * Writes small sound files, loads them back and compares the resulting streams with the PCM they
 * came from. Files and in-memory bytes are decoded to 16-bit samples, or kept encoded when longer
 * than the streaming threshold. The rest covers what happens at the edges: samples beyond full
 * scale, damaged input, which must give null and a warning, and loop points outside the data. Each
 * test that needs files makes them in a temporary folder of its own.
 */
#include "engine/audio/sound_stream.h"

#include <gtest/gtest.h>

#include "tests/engine/audio/audio_test_util.h"

namespace vx {
namespace {

using namespace audio_test;

// Takes one channel out of interleaved samples and scales it to -1..1. With two channels, frame 3
// of channel 1 is s[3 * 2 + 1] = s[7].
std::vector<float> to_float(const std::vector<int16_t>& s, int channels = 1, int channel = 0) {
  std::vector<float> out(s.size() / size_t(channels));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = s[i * size_t(channels) + size_t(channel)] / 32768.0f;
  return out;
}

TEST(SoundStream, FixturesDecodeToTheirLengthAndTone) {
  TempDir dir;
  struct Case {
    Format format;
    int rate;
    int channels;
    int64_t slack;  // MP3 may differ by one frame of 1152 samples
  } cases[] = {
      {Format::WAV, 22050, 1, 0}, {Format::OGG, 22050, 1, 0}, {Format::MP3, 22050, 1, 1152},
      {Format::WAV, 44100, 2, 0}, {Format::OGG, 44100, 2, 0}, {Format::MP3, 44100, 2, 1152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(extension(c.format)) + " at " + std::to_string(c.rate) + " Hz, " +
                 std::to_string(c.channels) + " channel(s)");
    // Multiplying before dividing keeps the integer result exact: 22050 * 3 / 2 = 33075, the
    // length tone() must reach for the indexing below.
    const int64_t frames = c.rate * 3 / 2;  // 1.5 s
    // The channels get different tones, so swapped or mixed channels show up in the frequency
    // checks.
    std::vector<int16_t> left = tone(440, 1.5, c.rate), right = tone(880, 1.5, c.rate);
    std::vector<int16_t> pcm;
    for (int64_t i = 0; i < frames; ++i) {
      pcm.push_back(left[size_t(i)]);
      if (c.channels == 2) pcm.push_back(right[size_t(i)]);
    }
    std::string path =
        dir.file(std::string("tone") + std::to_string(c.channels) + extension(c.format));
    ASSERT_TRUE(write_sound(path, c.format, pcm, c.rate, c.channels));

    auto from_path = load_sound(path);
    auto from_bytes = decode_sound(read_bytes(path), "bytes");
    ASSERT_TRUE(from_path && from_bytes);
    EXPECT_FALSE(from_path->is_streamed());
    EXPECT_EQ(from_path->rate(), c.rate);
    EXPECT_EQ(from_path->channels(), c.channels);
    EXPECT_NEAR(double(from_path->frame_count()), double(frames), double(c.slack));
    // Loading by path and decoding the same bytes must agree sample for sample, even for the lossy
    // formats.
    EXPECT_EQ(from_bytes->samples(), from_path->samples());
    // No loop points were given, so the loop end falls back to the end of the sound.
    EXPECT_EQ(from_path->loop_end(), from_path->frame_count());

    auto l = to_float(from_path->samples(), c.channels, 0);
    EXPECT_NEAR(dominant_frequency(l, c.rate, 200, 1200, 2), 440, 3);
    EXPECT_NEAR(tone_level(l, c.rate, 440), 0.5, 0.05);
    if (c.channels == 2) {
      EXPECT_NEAR(dominant_frequency(to_float(from_path->samples(), 2, 1), c.rate, 200, 1200, 2),
                  880, 3);
    }

    // Past the streaming threshold the bytes are kept and decoded while playing.
    auto streamed = load_sound(path, {.stream_longer_than = 1.0});
    // At 1.5 s the sound is over the 1 s threshold. Its sample buffer stays empty, yet the length
    // must be known before anything is played.
    ASSERT_TRUE(streamed);
    EXPECT_TRUE(streamed->is_streamed());
    EXPECT_TRUE(streamed->samples().empty());
    EXPECT_NEAR(double(streamed->frame_count()), double(frames), double(c.slack));
  }
}

TEST(SoundStream, LoudLossyFilesClipInsteadOfWrapping) {
  // A full-scale tone comes back from Vorbis and MP3 with peaks past full scale; wrapped to
  // 16 bits they would turn into full-scale clicks (steps far above the tone's own).
  TempDir dir;
  std::vector<int16_t> loud = tone(440, 1.0, 22050, 1.0);
  for (Format f : {Format::OGG, Format::MP3}) {
    SCOPED_TRACE(extension(f));
    std::string path = dir.file(std::string("loud") + extension(f));
    ASSERT_TRUE(write_sound(path, f, loud, 22050));
    auto s = load_sound(path);
    ASSERT_TRUE(s);
    // At 22050 Hz a full-scale 440 Hz tone moves at most about 4100 per sample (2 * pi * 440 /
    // 22050 * 32767), while a wrapped peak jumps by nearly 65536. The limit of 16000 lies well
    // between the two.
    int max_step = 0;
    for (size_t i = 1; i < s->samples().size(); ++i)
      max_step = std::max(max_step, std::abs(int(s->samples()[i]) - int(s->samples()[i - 1])));
    EXPECT_LT(max_step, 16000);
  }
}

TEST(SoundStream, FloatWavSamplesOutsideFullScaleClipAndNanIsSilence) {
  TempDir dir;
  const std::string path = dir.file("float.wav");
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // Expected in the same order: NaN becomes 0, the infinities and the values past 1 stop at 32767
  // or -32768, and 0.5 becomes 0.5 * 32768 = 16384.
  const float in[] = {NAN, INFINITY, -INFINITY, 2.0f, -1e30f, 0.5f};
  ASSERT_EQ(sf_writef_float(f, in, 6), 6);
  // Closing finishes the header and flushes the data, so it has to come before the load.
  ASSERT_EQ(sf_close(f), 0);
  auto s = load_sound(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->samples(), (std::vector<int16_t>{0, 32767, -32768, 32767, -32768, 16384}));
}

TEST(SoundStream, BadFilesGiveNullAndOneWarning) {
  TempDir dir;
  std::vector<int16_t> pcm = tone(440, 1.0);
  std::string wav = dir.file("good.wav"), ogg = dir.file("good.ogg"), mp3 = dir.file("good.mp3");
  ASSERT_TRUE(write_sound(wav, Format::WAV, pcm, 22050));
  ASSERT_TRUE(write_sound(ogg, Format::OGG, pcm, 22050));
  ASSERT_TRUE(write_sound(mp3, Format::MP3, pcm, 22050));
  // Writes the first bytes of a good file under a new name and returns its path. The min() matters
  // because resize() with a larger count would pad the copy with zeros instead of leaving it
  // whole.
  auto cut = [&](const std::string& from, size_t keep, const std::string& name) {
    std::vector<uint8_t> b = read_bytes(from);
    b.resize(std::min(keep, b.size()));
    std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
  };
  std::vector<uint8_t> junk(3000);
  // Computed instead of random, so the bytes are the same on each run and a failure can be
  // repeated.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t((i * 7919) >> 3);
  std::string junk_path = dir.file("junk.ogg");
  {
    FILE* f = std::fopen(junk_path.c_str(), "wb");
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  // The cuts hit different stages: no bytes, a WAV header broken off at 30 bytes, and intact
  // headers that promise more audio than follows. A half file is refused, not played as a shorter
  // sound.
  const std::string paths[] = {
      dir.file("missing.mp3"),
      junk_path,
      cut(wav, 0, "empty.wav"),
      cut(wav, 30, "header_only.wav"),
      cut(wav, read_bytes(wav).size() / 2, "half.wav"),
      cut(ogg, read_bytes(ogg).size() / 2, "half.ogg"),
      cut(mp3, read_bytes(mp3).size() / 2, "half.mp3"),
      dir.path.string(),  // a folder
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    auto s = load_sound(path);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, nullptr);
    // Exactly one line per failure: none would hide the cause, and two would mean that several
    // layers report the same error.
    EXPECT_EQ(count_lines_with(err, "audio: "), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
  }
  // The same for bytes handed over from a packed archive.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(decode_sound(junk, "audio/sfx/junk.mp3"), nullptr);
  EXPECT_EQ(decode_sound({}, "audio/sfx/none.mp3"), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Both calls share this capture, hence two lines, and the pattern includes the start of the
  // given name to show that the warning says which sound failed.
  EXPECT_EQ(count_lines_with(err, "audio: 'audio/sfx/"), 2) << err;
}

TEST(SoundStream, PcmLoopSpanStaysInsideTheSamples) {
  struct Case {
    int64_t begin, end, want_begin, want_end;
  } cases[] = {
      {100, 900, 100, 900},
      {0, -1, 0, 1000},
      {-5, 5000, 0, 1000},
      {800, 200, 0, 1000},
  };
  // An end of -1 means the end of the sound, and bounds outside it are clamped, so -5..5000
  // becomes 0..1000. A reversed span such as 800..200 is not swapped but replaced by the whole
  // sound.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
    auto s = SoundStream::from_pcm16({.samples = std::vector<int16_t>(1000),
                                      .loop = true,
                                      .loop_begin = c.begin,
                                      .loop_end = c.end});
    EXPECT_EQ(s->loop_begin(), c.want_begin);
    EXPECT_EQ(s->loop_end(), c.want_end);
    EXPECT_TRUE(s->is_looping());
    // No rate was passed in, so this is the default.
    EXPECT_EQ(s->rate(), 22050);
  }
}

}  // namespace
}  // namespace vx
