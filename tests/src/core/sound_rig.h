#pragma once
// What the Audio, Music and Voice tests share: a tree whose packed data root is a per-test
// folder (empty until a test writes sound files into it), a loopback AudioDevice to hear what
// actually plays, and a way to collect what the services print on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "tests/engine/audio/audio_test_util.h"

namespace vx::sound_test {

using audio_test::Format;

struct SoundRig {
  audio_test::TempDir data;
  Os os;
  SceneTree tree;
  AudioDevice* device = nullptr;

  explicit SoundRig(AudioOutput output = AudioOutput::LOOPBACK) {
    os.set_data_root(data.path.string());
    os.set_user_dir((data.path / "user").string());
    tree.set_os(&os);
    tree.make_active();
    device = tree.services().provide(
        tree, std::make_unique<AudioDevice>(AudioDeviceDesc{.output = output,
                                                            .loopback_channels = 1}));
  }

  template <class T>
  T* provide() {
    return tree.services().provide(tree, std::make_unique<T>());
  }

  // Writes a sound file at a data path (folders made on the way); fails the test when
  // libsndfile cannot write that format.
  void write(const std::string& path, Format format, const std::vector<int16_t>& pcm,
             int rate = 22050) {
    std::filesystem::path full = data.path / path;
    std::filesystem::create_directories(full.parent_path());
    ASSERT_TRUE(audio_test::write_sound(full.string(), format, pcm, rate)) << path;
  }
  // A tone file; the format follows the extension of path.
  void write_tone(const std::string& path, double hz, double seconds, double amp = 0.5) {
    const std::string ext = std::filesystem::path(path).extension().string();
    Format f = ext == ".mp3" ? Format::MP3 : ext == ".ogg" ? Format::OGG : Format::WAV;
    write(path, f, audio_test::tone(hz, seconds, 22050, amp));
  }
  void write_bytes(const std::string& path, const std::string& bytes) {
    std::filesystem::path full = data.path / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
  }
  void make_folder(const std::string& path) {
    std::filesystem::create_directories(data.path / path);
  }

  audio_test::Rendered render(double seconds) {
    audio_test::Rendered r;
    r.channels = device->channels();
    r.rate = device->mix_rate();
    r.data.assign(size_t(seconds * r.rate) * size_t(r.channels), 0.0f);
    EXPECT_TRUE(device->render(r.data.data(), int(r.frames())));
    return r;
  }
  // The level of a tone in the next `seconds` of output.
  double level(double hz, double seconds = 0.1) {
    audio_test::Rendered r = render(seconds);
    return audio_test::tone_level(r.channel(0), r.rate, hz);
  }
};

// Lines that appear more than once in a log.
inline std::vector<std::string> repeated_lines(const std::string& log) {
  std::map<std::string, int> seen;
  std::istringstream in(log);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && ++seen[line] == 2) out.push_back(line);
  return out;
}

}  // namespace vx::sound_test
