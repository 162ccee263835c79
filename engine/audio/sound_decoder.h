#pragma once
// SoundDecoder: MP3, Ogg Vorbis or WAV (told apart by their bytes) read from memory through
// libsndfile's virtual I/O, so sound can come from a packed archive as easily as from a file.
// Internal to engine/audio: SoundStream decodes short sounds with it once, and the OpenAL back
// end keeps one per playing long stream to decode it chunk by chunk.
// What it does not do: resample, change channel counts or write anything.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::audio_detail {

class SoundDecoder {
 public:
  SoundDecoder();
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // false, with libsndfile's reason in error, when the bytes are no sound it can read.
  bool open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error);
  void close();
  bool is_open() const;

  int rate() const;
  int channels() const;
  // The length the header claims, in frames (MP3: from its frame headers).
  int64_t declared_frames() const;
  // Whether a WAV's data chunk claims more bytes than the file holds (the file was cut short;
  // libsndfile quietly shortens the length then).
  bool header_claims_more_data() const;

  // Up to `frames` whole frames of interleaved 16-bit samples into out; 0 at the end. Samples
  // of floating-point codecs are clipped, never wrapped.
  int64_t read(int16_t* out, int64_t frames);
  bool seek(int64_t frame);

  // Defined in the .cpp only; named here so libsndfile's I/O callbacks can reach it.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::audio_detail
