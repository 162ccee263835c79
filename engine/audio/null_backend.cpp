// The null back end: no library, no sound, but voices keep time. A one-shot ends when its
// length has passed at its pitch, so music rotation and anything else waiting for an end of
// stream behaves the same in headless runs as with speakers.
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
    if (!valid(voice) || !stream || stream->frame_count() <= 0) return false;
    Voice& v = voices_[size_t(voice)];
    v.stream = stream;
    v.loop = stream->is_looping();
    v.position = double(from_frame);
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
    std::shared_ptr<SoundStream> stream;
  };
  bool valid(int voice) const { return voice >= 0 && size_t(voice) < voices_.size(); }
  std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_null_backend() { return std::make_unique<NullBackend>(); }

}  // namespace vx::audio_detail
