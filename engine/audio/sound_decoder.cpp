#include "engine/audio/sound_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vx::audio_detail {

struct SoundDecoder::Impl {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::vector<float> scratch;
  sf_count_t pos = 0;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  SF_VIRTUAL_IO io{};
};

namespace {

SoundDecoder::Impl* self(void* user) { return static_cast<SoundDecoder::Impl*>(user); }

sf_count_t vio_length(void* user) { return sf_count_t(self(user)->bytes->size()); }

sf_count_t vio_seek(sf_count_t offset, int whence, void* user) {
  SoundDecoder::Impl* d = self(user);
  sf_count_t size = sf_count_t(d->bytes->size());
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = d->pos + offset;
  if (whence == SEEK_END) to = size + offset;
  d->pos = std::clamp<sf_count_t>(to, 0, size);
  return d->pos;
}

sf_count_t vio_read(void* out, sf_count_t count, void* user) {
  SoundDecoder::Impl* d = self(user);
  sf_count_t size = sf_count_t(d->bytes->size());
  sf_count_t n = std::clamp<sf_count_t>(size - d->pos, 0, count);
  if (n > 0) std::memcpy(out, d->bytes->data() + d->pos, size_t(n));
  d->pos += n;
  return n;
}

sf_count_t vio_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t vio_tell(void* user) { return self(user)->pos; }

}  // namespace

SoundDecoder::SoundDecoder() = default;
SoundDecoder::~SoundDecoder() { close(); }

bool SoundDecoder::open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error) {
  close();
  if (!bytes || bytes->empty()) {
    if (error) *error = "no bytes";
    return false;
  }
  impl_ = std::make_unique<Impl>();
  impl_->bytes = std::move(bytes);
  impl_->io = SF_VIRTUAL_IO{vio_length, vio_seek, vio_read, vio_write, vio_tell};
  impl_->file = sf_open_virtual(&impl_->io, SFM_READ, &impl_->info, impl_.get());
  if (!impl_->file) {
    if (error) *error = sf_strerror(nullptr);
    impl_.reset();
    return false;
  }
  if (impl_->info.channels <= 0 || impl_->info.samplerate <= 0) {
    if (error) *error = "no channels or no sample rate";
    close();
    return false;
  }
  return true;
}

void SoundDecoder::close() {
  if (impl_ && impl_->file) sf_close(impl_->file);
  impl_.reset();
}

bool SoundDecoder::is_open() const { return impl_ != nullptr; }
int SoundDecoder::rate() const { return impl_ ? impl_->info.samplerate : 0; }
int SoundDecoder::channels() const { return impl_ ? impl_->info.channels : 0; }
int64_t SoundDecoder::declared_frames() const { return impl_ ? int64_t(impl_->info.frames) : 0; }

bool SoundDecoder::header_claims_more_data() const {
  if (!impl_) return false;
  if ((impl_->info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return false;
  // libsndfile notes a data chunk larger than the file as "data : <claimed> (should be
  // <present>)" in its log and plays what is there.
  char log[4096] = {0};
  sf_command(impl_->file, SFC_GET_LOG_INFO, log, sizeof(log) - 1);
  const char* at = std::strstr(log, "data : ");
  if (!at) return false;
  long long claimed = 0, present = 0;
  if (std::sscanf(at, "data : %lld (should be %lld)", &claimed, &present) != 2) return false;
  return claimed > present;
}

int64_t SoundDecoder::read(int16_t* out, int64_t frames) {
  if (!impl_ || frames <= 0) return 0;
  // Read as floats and clip here: Vorbis and MP3 decode to floats that overshoot full scale
  // on loud material, and libsndfile's own conversion to 16 bits wraps those peaks into
  // full-scale clicks (its clipping switch does not reach the Vorbis decoder). 16-bit files
  // come back exactly, as libsndfile scales them by 1/32768.
  const size_t n_samples = size_t(frames) * size_t(impl_->info.channels);
  if (impl_->scratch.size() < n_samples) impl_->scratch.resize(n_samples);
  sf_count_t n = sf_readf_float(impl_->file, impl_->scratch.data(), sf_count_t(frames));
  if (n <= 0) return 0;
  const float* in = impl_->scratch.data();
  for (size_t i = 0, count = size_t(n) * size_t(impl_->info.channels); i < count; ++i) {
    // A float WAV can hold NaN, which no clamp catches and no integer can take: it plays as
    // silence. Infinities clip like any other overshoot.
    const float sample = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], -1.0f, 1.0f);
    out[i] = int16_t(std::min(std::nearbyint(sample * 32768.0f), 32767.0f));
  }
  return int64_t(n);
}

bool SoundDecoder::seek(int64_t frame) {
  if (!impl_) return false;
  return sf_seek(impl_->file, sf_count_t(std::max<int64_t>(frame, 0)), SEEK_SET) >= 0;
}

}  // namespace vx::audio_detail
