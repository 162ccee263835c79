#pragma once
// FilmDecoder: decodes a film on a worker thread, a few pictures ahead of the one on screen.
// The pictures wait in a small bounded queue for the main thread; the sound goes straight
// into a PcmQueue that the audio device drains, so it keeps flowing while the main loop is
// busy. The main thread only takes what is ready: it never waits on the decoder.
//
// The picture queue is allowed past its bound (up to a hard limit) while the sound queue runs
// low, so a film that stores its sound well behind its pictures cannot hold the sound, and
// with it the film clock, waiting on pictures nobody has taken yet.
// Internal to engine/video: FilmPlayer owns one per play.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/pcm_queue.h"
#include "engine/video/theora_file.h"

namespace vx {

class FilmDecoder {
 public:
  // Pictures queued ahead of the one shown.
  static constexpr size_t AHEAD = 12;
  static constexpr size_t HARD_LIMIT = AHEAD * 4;

  // Starts decoding at once. sound may be null (a silent film, or no sound wanted).
  FilmDecoder(std::unique_ptr<TheoraFile> file, std::shared_ptr<PcmQueue> sound);
  // Stops the worker and waits for it (it wakes at once: it never blocks on anything else).
  ~FilmDecoder();
  FilmDecoder(const FilmDecoder&) = delete;
  FilmDecoder& operator=(const FilmDecoder&) = delete;

  const FilmInfo& info() const { return info_; }

  // The latest queued picture due by film time t, or null when none is; pictures due before it
  // were late and are handed back unshown (counted in dropped). Give taken pictures back with
  // recycle() once their planes are copied.
  std::unique_ptr<FilmFrame> take_due(double t, int* dropped = nullptr);
  void recycle(std::unique_ptr<FilmFrame> frame);

  // Time of the next queued picture; < 0 when the queue is empty.
  double next_time() const;
  size_t queued() const;
  // The worker has reached the end of the film (or where it breaks off).
  bool is_done() const;
  // The queue is at its hard limit and the worker waits for room.
  bool is_full() const;
  // Pictures decoded so far.
  int64_t decoded() const;

 private:
  void run();
  bool room_locked() const;

  std::unique_ptr<TheoraFile> file_;
  std::shared_ptr<PcmQueue> sound_;
  FilmInfo info_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::vector<std::unique_ptr<FilmFrame>> queue_;  // in time order
  std::vector<std::unique_ptr<FilmFrame>> spare_;
  bool quit_ = false;
  bool done_ = false;
  int64_t decoded_ = 0;
  std::thread worker_;
};

}  // namespace vx
