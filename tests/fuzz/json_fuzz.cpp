// JSON files: missions, campaigns, translations, the save file, relay room lists.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/io/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vx::IoResult<vx::Dict> r = vx::parse_json(text, "fuzz.json");
  if (!r.ok) {
    if (r.error.empty() || !r.value.is_null()) std::abort();
    return 0;
  }
  // The typed getters the game reads with, on every top-level key.
  if (r.value.is_object())
    for (auto it = r.value.begin(); it != r.value.end(); ++it) {
      (void)vx::dict_int(r.value, it.key());
      (void)vx::dict_number(r.value, it.key());
      (void)vx::dict_bool(r.value, it.key());
      (void)vx::dict_string(r.value, it.key());
    }
  // What loads saves to text that loads back.
  if (!vx::parse_json(vx::dump_json(r.value)).ok) std::abort();
  return 0;
}
