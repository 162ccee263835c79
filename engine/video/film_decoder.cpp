/*
 * Runs the decoding loop on a worker and hands finished pictures to the main thread. Picture
 * buffers go round: from the spare list to the worker, into the queue, out through take_due and
 * back through recycle. mutex_ guards both lists, the flags and the count, while decoding itself
 * runs outside the lock.
 */
#include "engine/video/film_decoder.h"

#include <chrono>

namespace vx {

namespace {

// The sound counts as running low under this much queued ahead.
constexpr double SOUND_LOW_SECONDS = 0.25;

}  // namespace

FilmDecoder::FilmDecoder(std::unique_ptr<TheoraFile> file, std::shared_ptr<PcmQueue> sound)
    : file_(std::move(file)), sound_(std::move(sound)) {
  // Copied before the thread starts, so info() needs no lock.
  info_ = file_->info();
  worker_ = std::thread([this] { run(); });
}

FilmDecoder::~FilmDecoder() {
  {
    // Set under the lock, so the worker cannot miss it between its test and its wait.
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  room_.notify_all();
  worker_.join();
}

// The caller holds mutex_. From 12 to 47 queued pictures there is room only while sound is low: at
// a rate of 48000, under 12000 frames.
bool FilmDecoder::room_locked() const {
  if (queue_.size() < AHEAD) return true;
  if (queue_.size() >= HARD_LIMIT || !sound_) return false;
  return double(sound_->available_frames()) < SOUND_LOW_SECONDS * sound_->rate();
}

void FilmDecoder::run() {
  std::vector<int16_t> pcm;
  std::vector<int16_t>* sound_out = sound_ ? &pcm : nullptr;
  for (;;) {
    std::unique_ptr<FilmFrame> frame;
    {
      std::lock_guard lock(mutex_);
      if (quit_) break;
      if (!spare_.empty()) {
        frame = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    if (!frame) frame = std::make_unique<FilmFrame>();
    pcm.clear();
    const bool got = file_->next_frame(*frame, sound_out);
    // Pushed before the wait for room, and even when no picture came, so sound is not held up by a
    // full picture queue.
    if (sound_ && !pcm.empty())
      sound_->push(pcm.data(), int64_t(pcm.size()) / sound_->channels());
    if (!got) break;
    std::unique_lock lock(mutex_);
    // The sound queue is drained on the main thread, not signalled: look again now and then
    // whether it ran low.
    while (!quit_ && !room_locked()) room_.wait_for(lock, std::chrono::milliseconds(20));
    if (quit_) break;
    queue_.push_back(std::move(frame));
    ++decoded_;
  }
  // Reached on quitting as well as at the end; it lets a reader tell an ended sound from one that
  // ran dry.
  if (sound_) sound_->finish();
  std::lock_guard lock(mutex_);
  done_ = true;
}

// With pictures at 0.00, 0.04, 0.08 and 0.12 and t 0.09, the one at 0.08 is returned, two count as
// dropped and the last stays queued.
std::unique_ptr<FilmFrame> FilmDecoder::take_due(double t, int* dropped) {
  std::unique_ptr<FilmFrame> due;
  int late = 0;
  {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    while (n < queue_.size() && queue_[n]->time <= t) ++n;
    for (size_t i = 0; i < n; ++i) {
      if (due) {
        spare_.push_back(std::move(due));
        ++late;
      }
      due = std::move(queue_[i]);
    }
    queue_.erase(queue_.begin(), queue_.begin() + long(n));
  }
  if (due) room_.notify_one();
  if (dropped) *dropped = late;
  return due;
}

void FilmDecoder::recycle(std::unique_ptr<FilmFrame> frame) {
  if (!frame) return;
  std::lock_guard lock(mutex_);
  spare_.push_back(std::move(frame));
}

double FilmDecoder::next_time() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() ? -1.0 : queue_.front()->time;
}

size_t FilmDecoder::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

bool FilmDecoder::is_done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

// Once the worker is done it waits for nothing, so a long queue no longer counts as full.
bool FilmDecoder::is_full() const {
  std::lock_guard lock(mutex_);
  return !done_ && queue_.size() >= HARD_LIMIT;
}

int64_t FilmDecoder::decoded() const {
  std::lock_guard lock(mutex_);
  return decoded_;
}

}  // namespace vx
