/*
 * Keeps interleaved samples in one deque behind one mutex. Pushes append at the back, pulls copy
 * from the front and erase what they copied, and finishing turns later pushes away while the
 * samples already held can still be pulled.
 */
#include "engine/audio/pcm_queue.h"

#include <algorithm>

namespace vx {

PcmQueue::PcmQueue(int rate, int channels)
    : rate_(rate > 0 ? rate : 44100), channels_(channels == 2 ? 2 : 1) {}

void PcmQueue::push(const int16_t* samples, int64_t frames) {
  if (!samples || frames <= 0) return;
  std::lock_guard lock(mutex_);
  if (finished_) return;
  samples_.insert(samples_.end(), samples, samples + frames * channels_);
  pushed_ += frames;
}

void PcmQueue::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

int64_t PcmQueue::pull(int16_t* out, int64_t max_frames) {
  if (!out || max_frames <= 0) return 0;
  std::lock_guard lock(mutex_);
  // Whole frames only: with 10 stereo samples held, a request for 8 frames takes 5, and an empty
  // queue gives 0 at once instead of waiting.
  int64_t frames = std::min<int64_t>(max_frames, int64_t(samples_.size()) / channels_);
  auto end = samples_.begin() + frames * channels_;
  std::copy(samples_.begin(), end, out);
  samples_.erase(samples_.begin(), end);
  return frames;
}

bool PcmQueue::is_finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool PcmQueue::is_drained() const {
  std::lock_guard lock(mutex_);
  return finished_ && samples_.empty();
}

int64_t PcmQueue::available_frames() const {
  std::lock_guard lock(mutex_);
  return int64_t(samples_.size()) / channels_;
}

int64_t PcmQueue::pushed_frames() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

}  // namespace vx
