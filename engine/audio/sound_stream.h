#pragma once
// SoundStream: sound that players play. One stream is shared by every player that plays it
// (the effects bank hands the same stream to a ring of players), so streams are held by
// shared_ptr. Only the loop flag changes after a stream is made; a player reads it when it
// starts, so switching it affects the next play, not the one under way.
//
// Three kinds, one interface:
// - samples in memory: generated 16-bit PCM (with a forward loop span) and short decoded files;
// - encoded bytes decoded chunk by chunk while playing, for long music, so a three-minute track
//   costs its file size in memory rather than tens of megabytes of samples;
// - a PcmQueue that a decoder of ours feeds while it plays (a film's sound): its length is not
//   known ahead (frame_count() is 0), it never loops, and it plays from its start.
//
// Loading never throws and never crashes: a missing, undecodable or cut-short file gives null
// and one warning on stderr naming the file, and a player given null stays silent.
// What it does not do: resample, mix or play (AudioDevice), write sound files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/pcm_queue.h"

namespace vx {

// Generated sound: mono 16-bit samples at `rate`. With `loop` set the player runs from the first
// sample to loop_end, then repeats loop_begin..loop_end (end exclusive, in samples; loop_end < 0
// means the last sample). The span is clamped into the samples.
struct PcmSound {
  std::vector<int16_t> samples;
  int rate = 22050;
  bool loop = false;
  int64_t loop_begin = 0;
  int64_t loop_end = -1;
};

struct SoundLoadOptions {
  // Files longer than this (seconds) are decoded while they play instead of all at once.
  double stream_longer_than = 10.0;
};

class SoundStream {
 public:
  static std::shared_ptr<SoundStream> from_pcm16(PcmSound pcm, std::string name = "pcm");
  // Sound fed through queue while it plays; null for a null queue.
  static std::shared_ptr<SoundStream> queued(std::shared_ptr<PcmQueue> queue,
                                             std::string name = "queued");

  const std::string& name() const { return name_; }
  int rate() const { return rate_; }
  int channels() const { return channels_; }
  // Length in frames (a frame is one sample per channel). For a decoded-while-playing stream
  // this is what the file's header claims.
  int64_t frame_count() const { return frames_; }
  double length_seconds() const { return rate_ > 0 ? double(frames_) / rate_ : 0.0; }

  bool is_looping() const { return looping_; }
  void set_looping(bool loop) { looping_ = loop; }
  // Loop span in frames; decoded files loop over their whole length.
  int64_t loop_begin() const { return loop_begin_; }
  int64_t loop_end() const { return loop_end_; }

  bool is_streamed() const { return encoded_ != nullptr; }
  bool is_queued() const { return queue_ != nullptr; }
  // The feeding queue; null unless queued.
  const std::shared_ptr<PcmQueue>& queue() const { return queue_; }
  // Interleaved samples; empty for a streamed sound.
  const std::vector<int16_t>& samples() const { return samples_; }
  // The file's bytes; null unless streamed.
  const std::shared_ptr<const std::vector<uint8_t>>& encoded() const { return encoded_; }

  // Unique per stream for the whole run: the device keys its uploaded buffers by it, since an
  // address can be reused once a stream is gone.
  uint64_t serial() const { return serial_; }

 private:
  SoundStream();
  friend std::shared_ptr<SoundStream> decode_sound(std::vector<uint8_t>, std::string_view,
                                                   const SoundLoadOptions&);

  std::string name_;
  int rate_ = 0;
  int channels_ = 1;
  int64_t frames_ = 0;
  bool looping_ = false;
  int64_t loop_begin_ = 0;
  int64_t loop_end_ = 0;
  std::vector<int16_t> samples_;
  std::shared_ptr<const std::vector<uint8_t>> encoded_;
  std::shared_ptr<PcmQueue> queue_;
  uint64_t serial_ = 0;
};

// MP3, Ogg Vorbis or WAV from bytes (a packed file's contents); `name` is used in messages.
// Mono and stereo only.
std::shared_ptr<SoundStream> decode_sound(std::vector<uint8_t> bytes, std::string_view name,
                                          const SoundLoadOptions& options = {});
// The same from a file path.
std::shared_ptr<SoundStream> load_sound(const std::string& path,
                                        const SoundLoadOptions& options = {});

}  // namespace vx
