#pragma once
// AudioBackend: what AudioDevice asks of the sound library. The device keeps the players, the
// pause rules, the distance fades, the listener and the end-of-stream signals in common code;
// a back end only turns voices on and off and mixes them, so headless runs (the null back
// end) exercise the same bookkeeping as the OpenAL one. Internal to engine/audio.
//
// A voice is one playing sound. Voices are numbered from 0 and reused after remove_voice.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/sound_stream.h"
#include "engine/math/math.h"

namespace vx::audio_detail {

struct VoiceParams {
  float gain = 1.0f;        // linear, distance fade included; the master bus is separate
  float pitch = 1.0f;       // > 0
  bool positional = false;  // false: at the listener, unpanned
  Vec3 position{0.0f};      // world space, when positional
  bool paused = false;      // held where it is (the tree is paused for this player)
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  virtual bool is_null() const = 0;
  virtual int rate() const = 0;
  virtual int channels() const = 0;

  // A free voice, or -1 when the library has no room for another.
  virtual int add_voice() = 0;
  virtual void remove_voice(int voice) = 0;
  // Starts stream at from_frame (cutting what the voice played). The stream's loop flag is
  // read now. false: it could not start (the voice stays silent).
  virtual bool start(int voice, const std::shared_ptr<SoundStream>& stream, int64_t from_frame,
                     const VoiceParams& params) = 0;
  virtual void stop(int voice) = 0;
  virtual void apply(int voice, const VoiceParams& params) = 0;
  // A queued stream's frames that have sounded since start; -1 for other kinds.
  virtual int64_t played_frames(int voice) const = 0;
  // Keeps a playing voice fed; dt is the time since the last call (only the null back end,
  // which has no mixer clock, uses it). true once when a one-shot has run out; the voice is
  // stopped then.
  virtual bool service(int voice, double dt) = 0;
  // After every voice was serviced (buffers of dead streams are freed here).
  virtual void end_update() {}

  virtual void set_master_gain(float gain) = 0;
  virtual void set_listener(const Transform& listener) = 0;

  // Loopback only: mixes frames into out (frames * channels() floats, interleaved).
  virtual bool render(float* out, int frames) { return false; }
};

std::unique_ptr<AudioBackend> make_null_backend();
// The OpenAL Soft back end: the default output device, or with loopback a device that mixes
// only when asked (render), at rate and channels (1 or 2). null, with the reason in error,
// when the library cannot open it.
std::unique_ptr<AudioBackend> make_openal_backend(bool loopback, int rate, int channels,
                                                  std::string* error);

}  // namespace vx::audio_detail
