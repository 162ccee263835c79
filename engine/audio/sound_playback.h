#pragma once
// SoundPlayback: the controls every sound player has: a stream, a volume in dB, a pitch
// scale, play, stop, a playing flag and an end-of-stream signal. It is not a node itself so
// that SoundPlayer (a plain Node) and SoundPlayer3D (a WorldNode) can share it.
//
// A player plays through the AudioDevice service of the tree it is in. Outside a tree, in a
// tree without a device, or without a stream, play() starts nothing and is_playing() stays
// false. Leaving the tree stops the sound (without `stream_ended`).
//
// Pause: the player's node pause mode decides. PAUSABLE players (the default, through INHERIT)
// are held where they are while the tree is paused and go on when it resumes; ALWAYS players
// keep sounding, such as the engine hum that fades out under the pause menu. is_playing()
// stays true while held.
#include <memory>

#include "engine/audio/sound_stream.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/math/math.h"

namespace vx {

class AudioDevice;

class SoundPlayback {
 public:
  virtual ~SoundPlayback();
  SoundPlayback(const SoundPlayback&) = delete;
  SoundPlayback& operator=(const SoundPlayback&) = delete;

  // Stops what plays (without `stream_ended`); the new stream plays at the next play().
  void set_stream(std::shared_ptr<SoundStream> stream);
  const std::shared_ptr<SoundStream>& stream() const { return stream_; }

  // dB: 0 is the stream as it is, -6 half the amplitude, -inf silent. Takes effect at once.
  void set_volume_db(float db);
  float volume_db() const { return volume_db_; }
  // 1 as recorded; 1.5 a fifth higher and 1.5 times as fast. Held above 0.01.
  void set_pitch(float scale);
  float pitch() const { return pitch_; }

  // Starts the stream from from_seconds, cutting whatever this player was playing.
  void play(double from_seconds = 0.0);
  // Stops without `stream_ended`.
  void stop();
  bool is_playing() const { return playing_; }
  // A queued stream's clock (a film follows its sound by it): how many of its frames have
  // sounded since play(); it stands still while the queue runs dry. -1 when nothing plays or
  // the stream is not queued.
  int64_t played_frames() const;

  // Once each time a one-shot plays to its end; never for a looping stream, nor on stop().
  // Emitted from the device's step, with is_playing() already false, so a listener may play
  // again at once.
  Signal<> stream_ended;

 protected:
  SoundPlayback() = default;
  virtual Node& playback_node() = 0;
  // Positional players answer true and tell where they are (world space) and how they fade:
  // full volume within near, near / distance beyond it, silent past far.
  virtual bool spatial(Vec3* position, float* near, float* far) const { return false; }
  // Called from on_detach of the node classes.
  void release_voice();

 private:
  friend class AudioDevice;
  std::shared_ptr<SoundStream> stream_;
  float volume_db_ = 0.0f;
  float pitch_ = 1.0f;
  bool playing_ = false;
  Weak<AudioDevice> device_;
};

}  // namespace vx
