// Cost of the audio device's per-frame step and of mixing, with as many players as a busy
// mission keeps (12 effects, music, engine hum and afterburner, a few beam hums).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/sound_player.h"
#include "engine/audio/sound_player_3d.h"
#include "engine/core/scene_tree.h"

namespace {

using namespace vx;

// One 70 Hz cycle at 22050 samples per second is 315 samples, so 1890 samples hold exactly six and
// the loop joins without a jump. The peak of 12000 stays well inside the int16_t range.
std::shared_ptr<SoundStream> hum() {
  std::vector<int16_t> s(1890);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(12000 * std::sin(2 * PI * 70 * i / 22050.0));
  return SoundStream::from_pcm16({.samples = std::move(s), .loop = true});
}

struct Rig {
  SceneTree tree;
  AudioDevice* device;
  explicit Rig(AudioOutput out, int players) {
    device = tree.services().provide(tree,
                                     std::make_unique<AudioDevice>(AudioDeviceDesc{.output = out}));
    // The players share this one stream, so its samples are built once however many players there
    // are.
    auto stream = hum();
    for (int i = 0; i < players; ++i) {
      auto* p = tree.root()->make_child<SoundPlayer3D>();
      p->set_stream(stream);
      p->set_position(Vec3(float(i) * 10.0f, 0.0f, -50.0f));
      p->set_volume_db(-20);
      p->play();
    }
  }
};

void BM_DeviceUpdate(benchmark::State& state) {
  Rig rig(state.range(0) ? AudioOutput::LOOPBACK : AudioOutput::NONE, int(state.range(1)));
  float x = 0;
  for (auto _ : state) {
    // The listener moves 0.01 along x before each update, so no two updates see the same distances
    // to the players.
    rig.device->set_listener_transform(Transform::at(Vec3(x += 0.01f, 0, 0)));
    rig.device->update(1.0 / 60);
  }
}
BENCHMARK(BM_DeviceUpdate)->ArgsProduct({{0, 1}, {20, 64}});

void BM_LoopbackMixOneSecond(benchmark::State& state) {
  Rig rig(AudioOutput::LOOPBACK, int(state.range(0)));
  // Two floats for each of the 44100 frames asked for below, allocated here so that the loop times
  // no allocation.
  std::vector<float> out(44100 * 2);
  for (auto _ : state) {
    rig.device->render(out.data(), 44100);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LoopbackMixOneSecond)->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
