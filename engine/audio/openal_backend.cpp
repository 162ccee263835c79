// The OpenAL Soft back end. Sounds in memory are uploaded once per stream into a buffer that
// every voice playing them shares (loop spans through AL_SOFT_loop_points); long streams get
// a queue of small buffers per voice, refilled from their own decoder as they drain; queued
// streams use the same buffers, refilled from their PcmQueue with whatever it holds. Distance
// fades are the device's own (the distance model is off), so OpenAL only pans and mixes.
//
// Several devices may live in one process (tests, two games side by side), so every entry
// point first makes this back end's context current.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/sound_decoder.h"

namespace vx::audio_detail {

namespace {

// 4 x 8192 frames is about 0.75 s of 44.1 kHz sound queued: a long stall of the main loop
// does not drain it, and the device refills it every frame.
constexpr int STREAM_BUFFERS = 4;
constexpr int64_t STREAM_CHUNK = 8192;
// A queued stream's buffers are shorter: a film's sound should follow its pictures closely,
// and its decoder keeps the queue filled ahead anyway.
constexpr int64_t QUEUED_CHUNK = 4096;
// Source gains above 1 are allowed up to +24 dB (OpenAL holds them at 1 by default).
constexpr float MAX_SOURCE_GAIN = 16.0f;

ALenum al_format(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

// With no sound card, ALSA and OpenAL Soft each print a dozen lines of their own on stderr
// before AudioDevice prints its one; that one line is all a player needs. OpenAL Soft is hushed
// through its log level and ALSA through its error handler, once, before the first device
// opens. ALSA is reached by name because OpenAL Soft loads it itself and runs without it, so
// the game neither links nor needs it. A developer who sets ALSOFT_LOGLEVEL is chasing a sound
// fault and sees both libraries' lines again.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
void drop_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void quiet_sound_libraries() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("ALSOFT_LOGLEVEL")) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  // Kept open for the process: OpenAL Soft's own load then finds the same library, handler set.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&drop_alsa_error);
}

class OpenAlBackend final : public AudioBackend {
 public:
  ~OpenAlBackend() override {
    if (!context_) {
      if (device_) alcCloseDevice(device_);
      return;
    }
    make_current();
    for (Voice& v : voices_) {
      if (v.source) {
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        alDeleteSources(1, &v.source);
      }
      if (v.queue[0]) alDeleteBuffers(STREAM_BUFFERS, v.queue.data());
    }
    for (auto& [serial, cached] : buffers_) alDeleteBuffers(1, &cached.buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  bool open(bool loopback, int rate, int channels, std::string* error) {
    loopback_ = loopback;
    std::vector<ALCint> attrs;
    if (loopback) {
      auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
          alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
      render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
          alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
      if (!open_loopback || !render_) return fail(error, "no ALC_SOFT_loopback");
      device_ = open_loopback(nullptr);
      if (!device_) return fail(error, "the loopback device did not open");
      channels = channels == 1 ? 1 : 2;
      rate = rate > 0 ? rate : 44100;
      // Exact gains for measuring: no limiter, no head-related filtering, plain panning.
      attrs = {ALC_FORMAT_CHANNELS_SOFT,
               channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
               ALC_FORMAT_TYPE_SOFT,
               ALC_FLOAT_SOFT,
               ALC_FREQUENCY,
               rate,
               ALC_HRTF_SOFT,
               ALC_FALSE,
               ALC_OUTPUT_LIMITER_SOFT,
               ALC_FALSE};
    } else {
      quiet_sound_libraries();
      device_ = alcOpenDevice(nullptr);
      if (!device_) return fail(error, "no output device");
    }
    attrs.push_back(0);
    context_ = alcCreateContext(device_, attrs.data());
    if (!context_) return fail(error, "no context on the device");
    make_current();
    ALCint got_rate = rate;
    alcGetIntegerv(device_, ALC_FREQUENCY, 1, &got_rate);
    rate_ = got_rate > 0 ? got_rate : rate;
    channels_ = loopback ? channels : 2;
    loop_points_ = alIsExtensionPresent("AL_SOFT_loop_points") == AL_TRUE;
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    alGetError();
    return true;
  }

  bool is_null() const override { return false; }
  int rate() const override { return rate_; }
  int channels() const override { return channels_; }

  int add_voice() override {
    make_current();
    for (size_t i = 0; i < voices_.size(); ++i)
      if (!voices_[i].in_use && voices_[i].source) {
        voices_[i].in_use = true;
        return int(i);
      }
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || !source) return -1;
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_MAX_GAIN, MAX_SOURCE_GAIN);
    Voice v;
    v.source = source;
    v.in_use = true;
    voices_.push_back(std::move(v));
    return int(voices_.size() - 1);
  }

  void remove_voice(int voice) override {
    if (!valid(voice)) return;
    stop(voice);
    voices_[size_t(voice)].in_use = false;  // the source is kept for the next voice
  }

  bool start(int voice, const std::shared_ptr<SoundStream>& stream, int64_t from_frame,
             const VoiceParams& params) override {
    if (!valid(voice) || !stream || (!stream->is_queued() && stream->frame_count() <= 0))
      return false;
    make_current();
    stop(voice);
    Voice& v = voices_[size_t(voice)];
    from_frame = std::clamp<int64_t>(from_frame, 0, std::max<int64_t>(stream->frame_count() - 1, 0));
    v.loop = stream->is_looping();
    v.channels = stream->channels();
    v.rate = stream->rate();
    if (stream->is_queued()) {
      if (!v.queue[0]) alGenBuffers(STREAM_BUFFERS, v.queue.data());
      alSourcei(v.source, AL_LOOPING, AL_FALSE);
      v.idle.assign(v.queue.begin(), v.queue.end());
      v.done_frames = 0;
      feed_queued(v, *stream->queue());  // may be nothing yet: service starts it later
    } else if (stream->is_streamed()) {
      v.decoder = std::make_unique<SoundDecoder>();
      if (!v.decoder->open(stream->encoded(), nullptr) || !v.decoder->seek(from_frame)) {
        v.decoder.reset();
        return false;
      }
      if (!v.queue[0]) alGenBuffers(STREAM_BUFFERS, v.queue.data());
      v.at_end = false;
      alSourcei(v.source, AL_LOOPING, AL_FALSE);
      int queued = 0;
      for (ALuint b : v.queue)
        if (fill(v, b)) {
          alSourceQueueBuffers(v.source, 1, &b);
          ++queued;
        }
      if (queued == 0) {
        v.decoder.reset();
        return false;
      }
    } else {
      ALuint buffer = buffer_for(stream);
      if (!buffer) return false;
      alSourcei(v.source, AL_BUFFER, ALint(buffer));
      alSourcei(v.source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
      alSourcei(v.source, AL_SAMPLE_OFFSET, ALint(from_frame));
    }
    v.stream = stream;
    v.playing = true;
    v.paused = false;
    v.applied = false;
    apply(voice, params);
    if (!params.paused) alSourcePlay(v.source);
    return true;
  }

  void stop(int voice) override {
    if (!valid(voice)) return;
    make_current();
    Voice& v = voices_[size_t(voice)];
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);  // also empties a stream's queue
    v.stream.reset();
    v.decoder.reset();
    v.playing = false;
    v.paused = false;
  }

  void apply(int voice, const VoiceParams& p) override {
    if (!valid(voice)) return;
    Voice& v = voices_[size_t(voice)];
    if (!v.playing) return;
    make_current();
    const VoiceParams& was = v.params;
    if (!v.applied || was.gain != p.gain) alSourcef(v.source, AL_GAIN, p.gain);
    if (!v.applied || was.pitch != p.pitch) alSourcef(v.source, AL_PITCH, p.pitch);
    if (!v.applied || was.positional != p.positional) {
      alSourcei(v.source, AL_SOURCE_RELATIVE, p.positional ? AL_FALSE : AL_TRUE);
      if (!p.positional) alSource3f(v.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    if (p.positional && (!v.applied || was.position != p.position || !was.positional))
      alSource3f(v.source, AL_POSITION, p.position.x, p.position.y, p.position.z);
    v.params = p;
    v.applied = true;
    if (p.paused != v.paused) {
      v.paused = p.paused;
      ALint state = AL_STOPPED;
      alGetSourcei(v.source, AL_SOURCE_STATE, &state);
      if (p.paused && state == AL_PLAYING) alSourcePause(v.source);
      // A voice started while paused is still AL_INITIAL; either way play resumes it.
      if (!p.paused && (state == AL_PAUSED || state == AL_INITIAL)) alSourcePlay(v.source);
    }
  }

  bool service(int voice, double) override {
    if (!valid(voice)) return false;
    Voice& v = voices_[size_t(voice)];
    if (!v.playing || v.paused) return false;
    make_current();
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (v.stream->is_queued()) {
      PcmQueue& q = *v.stream->queue();
      ALint processed = 0;
      alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v.source, 1, &b);
        v.done_frames += v.queue_frames[slot_of(v, b)];
        v.idle.push_back(b);
      }
      feed_queued(v, q);
      if (state == AL_PLAYING) return false;
      ALint queued = 0;
      alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) {
        alSourcePlay(v.source);  // not started yet, or it ran dry and has more now
        return false;
      }
      if (!q.is_drained()) return false;
    } else if (v.decoder) {
      ALint processed = 0;
      alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(v.source, 1, &b);
        if (!v.at_end && fill(v, b)) alSourceQueueBuffers(v.source, 1, &b);
      }
      if (state == AL_STOPPED) {
        ALint queued = 0;
        alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
        if (queued > 0) {
          alSourcePlay(v.source);  // it ran dry during a stall; carry on where it is
          return false;
        }
      } else {
        return false;
      }
    } else if (state != AL_STOPPED) {
      return false;
    }
    stop(voice);
    return true;
  }

  int64_t played_frames(int voice) const override {
    if (!valid(voice)) return -1;
    const Voice& v = voices_[size_t(voice)];
    if (!v.playing || !v.stream->is_queued()) return -1;
    make_current();
    ALint state = AL_STOPPED, offset = 0, queued = 0, processed = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
      alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
      return v.done_frames + offset;
    }
    // A source that ran dry reports offset 0: everything still queued has sounded.
    alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
    int64_t played = v.done_frames;
    if (state == AL_STOPPED && queued > 0 && processed == queued)
      for (size_t i = 0; i < v.queue.size(); ++i)
        if (std::find(v.idle.begin(), v.idle.end(), v.queue[i]) == v.idle.end())
          played += v.queue_frames[i];
    return played;
  }

  void end_update() override {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (it->second.stream.expired()) {
        make_current();
        alDeleteBuffers(1, &it->second.buffer);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void set_master_gain(float gain) override {
    make_current();
    alListenerf(AL_GAIN, gain);
  }

  void set_listener(const Transform& t) override {
    make_current();
    Vec3 at = normalized(-t.basis[2]);
    Vec3 up = normalized(t.basis[1]);
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, t.origin.x, t.origin.y, t.origin.z);
    alListenerfv(AL_ORIENTATION, orientation);
  }

  bool render(float* out, int frames) override {
    if (!loopback_ || !render_ || frames <= 0) return false;
    make_current();
    render_(device_, out, frames);
    return true;
  }

 private:
  struct Voice {
    ALuint source = 0;
    bool in_use = false;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    bool at_end = false;  // the decoder has nothing more to give
    bool applied = false;
    int channels = 1;
    int rate = 0;
    VoiceParams params;
    std::shared_ptr<SoundStream> stream;
    std::unique_ptr<SoundDecoder> decoder;
    std::array<ALuint, STREAM_BUFFERS> queue{};
    // Queued streams: frames in each of queue's buffers, the buffers not on the source, and
    // the frames of buffers already played and taken back.
    std::array<int64_t, STREAM_BUFFERS> queue_frames{};
    std::vector<ALuint> idle;
    int64_t done_frames = 0;
  };
  struct Cached {
    std::weak_ptr<SoundStream> stream;
    ALuint buffer = 0;
  };

  static bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
  }
  bool valid(int voice) const { return voice >= 0 && size_t(voice) < voices_.size(); }

  void make_current() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  }

  // Decodes the next chunk of a stream into buffer; a looping stream wraps to its start
  // inside the chunk so the loop has no gap. false when nothing is left.
  bool fill(Voice& v, ALuint buffer) {
    scratch_.resize(size_t(STREAM_CHUNK) * v.channels);
    int64_t got = 0;
    bool wrapped_empty = false;
    while (got < STREAM_CHUNK) {
      int64_t n = v.decoder->read(scratch_.data() + size_t(got) * v.channels, STREAM_CHUNK - got);
      got += n;
      if (n > 0) {
        wrapped_empty = false;
        continue;
      }
      // At the end: a loop starts over, unless starting over gives nothing (an empty file).
      if (!v.loop || wrapped_empty || !v.decoder->seek(0)) {
        v.at_end = true;
        break;
      }
      wrapped_empty = true;
    }
    if (got == 0) return false;
    alBufferData(buffer, al_format(v.channels), scratch_.data(),
                 ALsizei(got * v.channels * int64_t(sizeof(int16_t))), v.rate);
    return true;
  }

  static size_t slot_of(const Voice& v, ALuint buffer) {
    for (size_t i = 0; i < v.queue.size(); ++i)
      if (v.queue[i] == buffer) return i;
    return 0;
  }

  // Hands the idle buffers whatever the queue holds now, up to a chunk each.
  void feed_queued(Voice& v, PcmQueue& q) {
    while (!v.idle.empty()) {
      scratch_.resize(size_t(QUEUED_CHUNK) * size_t(q.channels()));
      int64_t got = q.pull(scratch_.data(), QUEUED_CHUNK);
      if (got == 0) return;
      ALuint b = v.idle.back();
      v.idle.pop_back();
      alBufferData(b, al_format(q.channels()), scratch_.data(),
                   ALsizei(got * q.channels() * int64_t(sizeof(int16_t))), q.rate());
      v.queue_frames[slot_of(v, b)] = got;
      alSourceQueueBuffers(v.source, 1, &b);
    }
  }

  ALuint buffer_for(const std::shared_ptr<SoundStream>& stream) {
    const SoundStream& s = *stream;
    auto it = buffers_.find(s.serial());
    if (it != buffers_.end()) return it->second.buffer;
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    const auto& pcm = s.samples();
    alBufferData(buffer, al_format(s.channels()), pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)),
                 s.rate());
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    if (loop_points_ && (s.loop_begin() > 0 || s.loop_end() < s.frame_count())) {
      const ALint points[2] = {ALint(s.loop_begin()), ALint(s.loop_end())};
      alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
    }
    buffers_[s.serial()] = Cached{stream, buffer};
    return buffer;
  }

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  bool loopback_ = false;
  bool loop_points_ = false;
  int rate_ = 44100;
  int channels_ = 2;
  std::vector<Voice> voices_;
  std::unordered_map<uint64_t, Cached> buffers_;
  std::vector<int16_t> scratch_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_openal_backend(bool loopback, int rate, int channels,
                                                  std::string* error) {
  auto backend = std::make_unique<OpenAlBackend>();
  if (!backend->open(loopback, rate, channels, error)) return nullptr;
  return backend;
}

}  // namespace vx::audio_detail
