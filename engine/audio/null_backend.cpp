// The null back end: no library, no sound, but voices keep time. A one-shot ends when its
// length has passed at its pitch, so music rotation and anything else waiting for an end of
// stream behaves the same in headless runs as with speakers. A queued stream sounds only what
// its queue has been given (its clock stands while the queue is dry) and ends once the queue is
// finished and drained.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_backend.h"

namespace vx::audio_detail {

namespace {

class NullBackend final : public AudioBackend {
 public:
  bool is_null() const override { return true; }
  int rate() const override { return 44100; }
  int channels() const override { return 2; }

  int add_voice() override {
    for (size_t i = 0; i < voices_.size(); ++i)
      if (!voices_[i].in_use) {
        voices_[i] = Voice{};
        voices_[i].in_use = true;
        return int(i);
      }
    voices_.push_back(Voice{});
    voices_.back().in_use = true;
    return int(voices_.size() - 1);
  }

  void remove_voice(int voice) override {
    if (valid(voice)) voices_[size_t(voice)] = Voice{};
  }

  bool start(int voice, const std::shared_ptr<SoundStream>& stream, int64_t from_frame,
             const VoiceParams& params) override {
    if (!valid(voice) || !stream || (!stream->is_queued() && stream->frame_count() <= 0))
      return false;
    Voice& v = voices_[size_t(voice)];
    v.stream = stream;
    v.loop = stream->is_looping();
    v.position = double(from_frame);
    v.due = v.position;
    v.playing = true;
    apply(voice, params);
    return true;
  }

  void stop(int voice) override {
    if (!valid(voice)) return;
    voices_[size_t(voice)].playing = false;
    voices_[size_t(voice)].stream.reset();
  }

  void apply(int voice, const VoiceParams& params) override {
    if (!valid(voice)) return;
    voices_[size_t(voice)].pitch = params.pitch;
    voices_[size_t(voice)].paused = params.paused;
  }

  bool service(int voice, double dt) override {
    if (!valid(voice)) return false;
    Voice& v = voices_[size_t(voice)];
    if (!v.playing || v.paused) return false;
    const SoundStream& s = *v.stream;
    if (s.is_queued()) return service_queued(voice, v, dt);
    v.position += dt * s.rate() * v.pitch;
    if (v.loop) {
      const double begin = double(s.loop_begin()), end = double(s.loop_end());
      if (v.position >= end) v.position = begin + std::fmod(v.position - begin, end - begin);
      return false;
    }
    if (v.position < double(s.frame_count())) return false;
    stop(voice);
    return true;
  }

  int64_t played_frames(int voice) const override {
    if (!valid(voice)) return -1;
    const Voice& v = voices_[size_t(voice)];
    if (!v.playing || !v.stream->is_queued()) return -1;
    return int64_t(v.position);
  }

  void set_master_gain(float) override {}
  void set_listener(const Transform&) override {}

 private:
  struct Voice {
    bool in_use = false;
    bool playing = false;
    bool paused = false;
    bool loop = false;
    float pitch = 1.0f;
    double position = 0.0;  // frames
    double due = 0.0;       // queued streams: frames the clock has reached
    std::shared_ptr<SoundStream> stream;
  };
  // Takes from the queue what the time passed would have sounded, so nothing piles up.
  bool service_queued(int voice, Voice& v, double dt) {
    PcmQueue& q = *v.stream->queue();
    v.due += dt * q.rate() * v.pitch;
    int64_t want = int64_t(v.due) - int64_t(v.position);
    while (want > 0) {
      scratch_.resize(size_t(std::min<int64_t>(want, 4096)) * size_t(q.channels()));
      int64_t got = q.pull(scratch_.data(), int64_t(scratch_.size()) / q.channels());
      if (got == 0) break;
      v.position += double(got);
      want -= got;
    }
    // Time that passed while the queue was dry is not owed later.
    v.due = v.position + (v.due - std::floor(v.due));
    if (!q.is_drained()) return false;
    stop(voice);
    return true;
  }
  bool valid(int voice) const { return voice >= 0 && size_t(voice) < voices_.size(); }
  std::vector<Voice> voices_;
  std::vector<int16_t> scratch_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_null_backend() { return std::make_unique<NullBackend>(); }

}  // namespace vx::audio_detail
