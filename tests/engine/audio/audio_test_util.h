/*
 * The playback tests build a LoopbackRig, add a player fed by tone_stream(), start it and call
 * render(), which mixes a stretch of sound on demand into a Rendered block. channel() separates
 * the interleaved samples, and peak(), tone_level() or dominant_frequency() measures them; the
 * latter two both run windowed() and then goertzel(). TempDir, write_sound() and read_bytes()
 * serve tests that need real files. The free functions are inline so that several test sources can
 * include this header.
 */
#pragma once
// Helpers for the audio tests: tones, fixture files written through libsndfile, a tree with a
// loopback device, and the measurements (peak, tone strength, dominant frequency).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/sound_player.h"
#include "engine/audio/sound_player_3d.h"
#include "engine/audio/sound_stream.h"
#include "engine/core/scene_tree.h"

namespace vx::audio_test {

inline std::vector<int16_t> tone(double hz, double seconds, int rate = 22050, double amp = 0.5) {
  std::vector<int16_t> s(size_t(seconds * rate));
  // Keep amp at or below 1, where the peak is 32767, the largest int16_t. The default 0.5 peaks
  // near 16384.
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = int16_t(std::lrint(amp * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
  return s;
}

inline std::shared_ptr<SoundStream> tone_stream(double hz, double seconds, bool loop = false,
                                                double amp = 0.5) {
  // The samples are made at 22050 and no rate is passed along, so hz is true only while the
  // descriptor's default rate is 22050 as well.
  return SoundStream::from_pcm16({.samples = tone(hz, seconds, 22050, amp), .loop = loop});
}

// A per-test folder for fixtures, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // GoogleTest gives null here outside a running test, so a TempDir must be created inside one,
    // not as a global.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("vx_audio_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
            std::to_string(::getpid()));
    // Process ids get reused, so a folder left by a run that crashed is emptied before use.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

enum class Format { WAV, OGG, MP3 };
inline const char* extension(Format f) {
  // Whatever is not WAV or OGG counts as MP3, here and in write_sound(); a new Format needs its
  // own case in both.
  return f == Format::WAV ? ".wav" : f == Format::OGG ? ".ogg" : ".mp3";
}

// Writes interleaved samples as a sound file; false when libsndfile cannot.
inline bool write_sound(const std::string& path, Format format, const std::vector<int16_t>& pcm,
                        int rate, int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format == Format::WAV   ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                : format == Format::OGG ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS)
                                        : (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  // Checked before sf_open(), so an unsupported combination leaves no file behind.
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // A frame is one sample per channel: 4410 stereo samples make 2205 frames.
  sf_count_t frames = sf_count_t(pcm.size() / size_t(channels));
  bool ok;
  if (format == Format::WAV) {
    ok = sf_writef_short(f, pcm.data(), frames) == frames;
  } else {
    // libsndfile 1.2.0 garbles stereo MP3 written from 16-bit samples; floats encode right.
    std::vector<float> fl(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) fl[i] = pcm[i] / 32768.0f;
    ok = sf_writef_float(f, fl.data(), frames) == frames;
  }
  // sf_close() stands on the left so that it runs even after a short write; the other way round, a
  // failed write would leave the file open.
  return sf_close(f) == 0 && ok;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  // A file that cannot be opened gives an empty result, just as an empty file does.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

inline int count_lines_with(const std::string& text, const std::string& needle) {
  int n = 0;
  // Counts hits, not lines: two on one line count twice, and overlaps count too, as the search
  // resumes one character on ("aa" in "aaa" gives 2).
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// One channel of a rendered block (or the channel mix with channel = -1).
struct Rendered {
  std::vector<float> data;  // interleaved
  int channels = 2;
  int rate = 44100;
  size_t frames() const { return data.size() / size_t(channels); }
  std::vector<float> channel(int c) const {
    std::vector<float> out(frames());
    for (size_t i = 0; i < out.size(); ++i) {
      if (c >= 0) {
        out[i] = data[i * channels + size_t(c)];
      } else {
        // The mix is the mean, so 0.4 and 0.2 give 0.3, while channels in opposite phase cancel
        // out.
        float sum = 0;
        for (int k = 0; k < channels; ++k) sum += data[i * channels + size_t(k)];
        out[i] = sum / float(channels);
      }
    }
    return out;
  }
};

inline float peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  // The end is clamped to the data. An empty range yields 0, the same as silence.
  for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

// s[from, from + n) under a Hann window, which keeps a strong neighbour from leaking into the
// frequency measured.
inline std::vector<double> windowed(const std::vector<float>& s, size_t from, size_t n) {
  // from is clamped first because the unsigned s.size() - from would wrap round otherwise. With
  // 100 samples and from = 120, from becomes 100 and n 0, giving an empty block.
  from = std::min(from, s.size());
  n = std::min(n, s.size() - from);
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i)
    w[i] = (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n))) * s[from + i];
  return w;
}

// Amplitude of the sine at hz in a windowed block (Goertzel; about A for a sine of amplitude A).
inline double goertzel(const std::vector<double>& w, int rate, double hz) {
  if (w.empty()) return 0.0;
  const double c = 2.0 * std::cos(2.0 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (double x : w) {
    double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude at hz, from the last two states alone. Rounding can push it slightly
  // below zero, hence the max() before the root. A windowed sine of amplitude 0.5 over 8000
  // samples has a magnitude near 1000, and 4 * 1000 / 8000 gives back 0.5.
  double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 4.0 * std::sqrt(std::max(power, 0.0)) / double(w.size());  // 4 = 2 / window mean
}

inline double tone_level(const std::vector<float>& s, int rate, double hz, size_t from = 0,
                         size_t n = SIZE_MAX) {
  return goertzel(windowed(s, from, n), rate, hz);
}

inline double dominant_frequency(const std::vector<float>& s, int rate, double lo, double hi,
                                 double step = 1.0) {
  std::vector<double> w = windowed(s, 0, SIZE_MAX);
  // Starting below zero lets even silence beat it, so a silent block returns lo. The answer is one
  // of the scanned frequencies, no finer than step, and a tie keeps the lower one.
  double best = lo, best_level = -1;
  for (double f = lo; f <= hi; f += step) {
    double l = goertzel(w, rate, f);
    if (l > best_level) best_level = l, best = f;
  }
  return best;
}

// A tree whose AudioDevice service mixes only when asked.
struct LoopbackRig {
  SceneTree tree;
  AudioDevice* device = nullptr;
  explicit LoopbackRig(int channels = 2, AudioOutput output = AudioOutput::LOOPBACK) {
    // The tree's services own the device, and the raw pointer is only good while the rig lives.
    // The same goes for players, which belong to the root.
    device = tree.services().provide(tree, std::make_unique<AudioDevice>(AudioDeviceDesc{
                                               .output = output, .loopback_channels = channels}));
  }
  template <class T = SoundPlayer>
  T* player(std::shared_ptr<SoundStream> stream, float volume_db = 0.0f) {
    T* p = tree.root()->make_child<T>();
    p->set_stream(std::move(stream));
    p->set_volume_db(volume_db);
    return p;
  }
  Rendered render(double seconds) {
    Rendered r;
    r.channels = device->channels();
    r.rate = device->mix_rate();
    // Frames are truncated before multiplying by the channels, so the buffer holds whole frames:
    // 0.2 s at 44100 in stereo is 8820 frames, 17640 floats.
    r.data.assign(size_t(seconds * r.rate) * size_t(r.channels), 0.0f);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(device->render(r.data.data(), int(r.frames())));
    return r;
  }
};

}  // namespace vx::audio_test
