// Shader files (shaders/*.glsl and their mobile twins): the parser that splits the stages.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/render/shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto shader = vx::Shader::parse("shaders/fuzz.glsl", text);
  if (!shader) std::abort();
  if (!shader->ok() && shader->error().empty()) std::abort();
  return 0;
}
