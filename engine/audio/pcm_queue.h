#pragma once
// PcmQueue: 16-bit sound that a decoder hands over piece by piece while it plays, for sound
// that is not a file of its own (a film's track lies in the same file as its pictures). The
// decoder pushes interleaved frames from any thread; the audio device pulls them on the main
// thread as its voice drains. finish() says nothing more will come, so the player can end once
// the last pushed frame has sounded.
//
// The queue holds what was pushed and not yet pulled; how far ahead the decoder runs is its
// own business (it bounds itself). What it does not do: resample, mix or change channel counts.
#include <cstdint>
#include <deque>
#include <mutex>

namespace vx {

class PcmQueue {
 public:
  // rate in Hz (> 0), channels 1 or 2 (others are taken as 1).
  PcmQueue(int rate, int channels);

  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Appends frames (frames * channels() samples). Ignored after finish().
  void push(const int16_t* samples, int64_t frames);
  void finish();
  // Up to max_frames frames into out; the frames taken.
  int64_t pull(int16_t* out, int64_t max_frames);

  bool is_finished() const;
  // Finished and everything pulled.
  bool is_drained() const;
  int64_t available_frames() const;
  int64_t pushed_frames() const;

 private:
  int rate_;
  int channels_;
  mutable std::mutex mutex_;
  std::deque<int16_t> samples_;
  int64_t pushed_ = 0;
  bool finished_ = false;
};

}  // namespace vx
