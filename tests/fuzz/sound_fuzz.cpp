// Sound files (effects, music and voice lines: MP3, Ogg Vorbis, WAV) decoded from bytes.
#include <cstdint>
#include <vector>

#include "engine/audio/sound_decoder.h"
#include "engine/audio/sound_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  auto s = vx::decode_sound(bytes, "fuzz");
  if (s && s->is_streamed()) {
    // A long file plays through the chunked decoder: read its start as the player would.
    vx::audio_detail::SoundDecoder decoder;
    if (decoder.open(s->encoded(), nullptr)) {
      std::vector<int16_t> chunk(size_t(4096) * size_t(decoder.channels()));
      for (int i = 0; i < 16 && decoder.read(chunk.data(), 4096) > 0; ++i) {
      }
    }
  }
  return 0;
}
