/*
 * Builds sound streams from three sources: ready mono samples, a live queue, or encoded bytes from
 * memory or a file. Encoded sound is either decoded whole here or, past a length limit, kept as
 * bytes. Loading a file only gathers its bytes and passes them to the decoding path, where a sound
 * that fails a check is reported on stderr and comes back as null.
 */
#include "engine/audio/sound_stream.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/audio/sound_decoder.h"

namespace vx {

namespace {

uint64_t next_serial() {
  static uint64_t serial = 0;  // main thread only, like every stream operation
  return ++serial;
}

void warn(std::string_view name, const std::string& why) {
  // A string_view need not end in a zero byte, so its length is passed along with the pointer.
  std::fprintf(stderr, "audio: '%.*s' %s; it stays silent\n", int(name.size()), name.data(),
               why.c_str());
}

}  // namespace

SoundStream::SoundStream() : serial_(next_serial()) {}

std::shared_ptr<SoundStream> SoundStream::from_pcm16(PcmSound pcm, std::string name) {
  std::shared_ptr<SoundStream> s(new SoundStream());
  s->name_ = std::move(name);
  s->rate_ = pcm.rate > 0 ? pcm.rate : 22050;
  s->channels_ = 1;
  s->frames_ = int64_t(pcm.samples.size());
  s->samples_ = std::move(pcm.samples);
  s->looping_ = pcm.loop;
  // A negative loop end means the end of the sound. With 1000 frames, a loop from 200 to 5000
  // becomes 200 to 1000; one from 1200 is clamped to 1000, leaves an empty span and so becomes 0
  // to 1000.
  int64_t end = pcm.loop_end < 0 ? s->frames_ : std::min(pcm.loop_end, s->frames_);
  int64_t begin = std::clamp<int64_t>(pcm.loop_begin, 0, end);
  if (begin >= end) begin = 0, end = s->frames_;  // an empty span loops the whole sound
  s->loop_begin_ = begin;
  s->loop_end_ = end;
  return s;
}

std::shared_ptr<SoundStream> SoundStream::queued(std::shared_ptr<PcmQueue> queue,
                                                std::string name) {
  if (!queue) return nullptr;
  std::shared_ptr<SoundStream> s(new SoundStream());
  s->name_ = std::move(name);
  // Rate and channels are read before the move below, which leaves the local queue pointer null.
  s->rate_ = queue->rate();
  s->channels_ = queue->channels();
  s->queue_ = std::move(queue);
  return s;
}

std::shared_ptr<SoundStream> decode_sound(std::vector<uint8_t> bytes, std::string_view name,
                                          const SoundLoadOptions& options) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  audio_detail::SoundDecoder decoder;
  std::string error;
  if (!decoder.open(shared, &error)) {
    warn(name, "cannot be decoded (" + error + ")");
    return nullptr;
  }
  if (decoder.channels() > 2) {
    warn(name, "has " + std::to_string(decoder.channels()) + " channels (mono or stereo only)");
    return nullptr;
  }
  // This has to be asked of the header: libsndfile has already shortened the declared length to
  // fit the file, so the comparison of decoded and declared frames further down would not notice
  // the cut.
  if (decoder.header_claims_more_data()) {
    warn(name, "is cut short (its header claims more sound than the file holds)");
    return nullptr;
  }

  std::shared_ptr<SoundStream> s(new SoundStream());
  s->name_ = std::string(name);
  s->rate_ = decoder.rate();
  s->channels_ = decoder.channels();
  const int64_t declared = decoder.declared_frames();
  const int ch = s->channels_;

  if (declared > int64_t(options.stream_longer_than * s->rate_)) {
    // Long music: keep the bytes and decode while playing. Reading the first chunk here still
    // catches a file whose header parses but whose sound does not.
    std::vector<int16_t> probe(size_t(4096) * ch);
    if (decoder.read(probe.data(), 4096) <= 0) {
      warn(name, "holds no decodable sound");
      return nullptr;
    }
    s->frames_ = declared;
    // The decoder shares ownership of the same buffer, so keeping it for the stream copies no
    // bytes.
    s->encoded_ = std::move(shared);
  } else {
    const int64_t CHUNK = 16384;
    std::vector<int16_t>& out = s->samples_;
    out.reserve(size_t(std::max<int64_t>(declared, 0)) * ch);
    int64_t got = 0;
    for (;;) {
      // Makes room for a full chunk past what is decoded, as the read may fill all of it. For
      // 20000 frames the reads give 16384 and 3616; the short one ends the loop, and the buffer is
      // cut from 32768 frames to 20000.
      out.resize(size_t(got + CHUNK) * ch);
      int64_t n = decoder.read(out.data() + size_t(got) * ch, CHUNK);
      got += n;
      if (n < CHUNK) break;
    }
    out.resize(size_t(got) * ch);
    out.shrink_to_fit();
    if (got == 0) {
      warn(name, "holds no decodable sound");
      return nullptr;
    }
    // Only a shortfall is refused; when more frames decode than were declared, the decoded count
    // becomes the length.
    if (got < declared) {
      char why[128];
      std::snprintf(why, sizeof why, "is cut short (%lld of %lld frames decode)", (long long)got,
                    (long long)declared);
      warn(name, why);
      return nullptr;
    }
    s->frames_ = got;
  }
  s->loop_begin_ = 0;
  s->loop_end_ = s->frames_;
  return s;
}

std::shared_ptr<SoundStream> load_sound(const std::string& path, const SoundLoadOptions& options) {
  std::error_code ec;
  // With an error code passed in, a failed lookup does not throw but counts as a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    warn(path, "is missing");
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  } else {
    warn(path, "cannot be read");
    return nullptr;
  }
  return decode_sound(std::move(bytes), path, options);
}

}  // namespace vx
