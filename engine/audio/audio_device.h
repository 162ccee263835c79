#pragma once
// AudioDevice: the game's sound output. One per game, a service node under the root; every
// SoundPlayer in the tree plays through it. It owns the master bus (a volume in dB over the
// mix of all sound), the listener, and the bookkeeping of every playing player: distance
// fades of positional players, holding ordinary players while the tree is paused, feeding
// long streams and sending end-of-stream signals.
//
// Outputs:
// - SPEAKERS: OpenAL Soft's default device (ALSOFT_DRIVERS=null runs it with no sound card);
//   when it cannot open, a warning and the null output instead;
// - NONE: the null output for headless runs: silent, but a one-shot still ends after its
//   length, so code waiting for an end of stream behaves as with sound;
// - LOOPBACK: OpenAL Soft mixing only when render() asks, for tests: no sound card and no
//   waiting in real time.
//
// The listener: the camera's world transform (position, and a basis whose -Z looks ahead and
// +Y is up). Either the owner of the camera calls set_listener_transform each frame, or
// set_listener_node hands the device a node that it follows by itself.
//
// The device runs its step in every pause state and after the game's nodes (a high frame
// priority), so positions and the listener are those of the frame just stepped.
// What it does not do: effects buses, reverb, Doppler, recording.
#include <memory>

#include "engine/core/node.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

namespace audio_detail {
class AudioBackend;
struct VoiceParams;
}  // namespace audio_detail
class SoundPlayback;

enum class AudioOutput { NONE, SPEAKERS, LOOPBACK };

struct AudioDeviceDesc {
  AudioOutput output = AudioOutput::SPEAKERS;
  int loopback_rate = 44100;  // LOOPBACK only
  int loopback_channels = 2;  // LOOPBACK only: 1 or 2
};

class AudioDevice : public Node {
 public:
  static constexpr int FRAME_PRIORITY = 1 << 20;

  explicit AudioDevice(const AudioDeviceDesc& desc = {});
  ~AudioDevice() override;

  // What actually opened (NONE after a failed SPEAKERS).
  AudioOutput output() const { return output_; }
  bool is_null() const { return output_ == AudioOutput::NONE; }
  int mix_rate() const;
  int channels() const;

  // The master bus in dB: 0 leaves every player as it is, -inf silences all; scales every player.
  void set_master_volume_db(float db);
  float master_volume_db() const { return master_db_; }

  void set_listener_transform(const Transform& listener);
  const Transform& listener_transform() const { return listener_; }
  // Follows node's global transform from now on, at every step; null stops following (the
  // listener stays where it was).
  void set_listener_node(const WorldNode* node);

  // LOOPBACK only: mixes `frames` frames into out (frames * channels() floats, interleaved),
  // stepping the device between short blocks as real time would, so streams stay fed and
  // end-of-stream signals fire during the call. false, out untouched, on other outputs.
  bool render(float* out, int frames);

  // The device's step: follows the listener node, applies volumes, fades and pause, feeds
  // streams, then emits the end-of-stream signals of players that ran out. on_frame calls it;
  // dt only paces the null output.
  void update(double dt);

  // Players holding a voice now (playing, or held by a pause).
  size_t active_voice_count() const { return entries_.size(); }

  void on_frame(double dt) override { update(dt); }

 private:
  friend class SoundPlayback;
  struct Entry {
    ObjectId owner;
    SoundPlayback* playback;  // valid while owner resolves: playbacks leave before they die
    int voice;
  };
  bool start_voice(SoundPlayback& playback, int64_t from_frame);
  void stop_voice(SoundPlayback& playback);
  void refresh_voice(SoundPlayback& playback);
  int64_t played_frames(const SoundPlayback& playback);
  Entry* find_entry(const SoundPlayback& playback);
  audio_detail::VoiceParams params_for(SoundPlayback& playback) const;

  std::unique_ptr<audio_detail::AudioBackend> backend_;
  AudioOutput output_ = AudioOutput::NONE;
  float master_db_ = 0.0f;
  Transform listener_;
  Weak<WorldNode> listener_node_;
  std::vector<Entry> entries_;
  std::vector<ObjectId> ended_;
  std::vector<ObjectId> ending_;  // ended_ as it is being announced; both keep their storage
  bool warned_full_ = false;
};

}  // namespace vx
