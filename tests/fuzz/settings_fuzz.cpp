// The settings file (settings.cfg in the user folder, which the player may edit by hand).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/io/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::IniFile ini;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ini.parse(text, "settings.cfg")) return 0;
  // Every typed read is safe, and whatever loads saves to a file that loads to the same.
  for (const std::string& section : ini.sections())
    for (const std::string& key : ini.keys(section)) {
      (void)ini.get_bool(section, key, false);
      (void)ini.get_int(section, key, 0);
      (void)ini.get_real(section, key, 0.0);
      (void)ini.get_string(section, key, "");
    }
  const std::string saved = ini.to_text();
  vx::IniFile back;
  if (!back.parse(saved)) std::abort();
  if (back.to_text() != saved) std::abort();
  return 0;
}
