#pragma once
// The material of the planet shaders. The shader files have no include of their own, and the
// planet shader must displace and colour the ground with exactly the noise the processor uses
// for ground_radius: so its text is put together here, shaders/lib/planet_noise.glsl in front of
// the shader's own file, parsed once per data root and path and shared.
#include <memory>
#include <string_view>

namespace vx {

class GlslMaterial;

namespace planet_shaders {

inline constexpr const char* PLANET = "shaders/planet";
inline constexpr const char* ATMO_SHELL = "shaders/atmo_shell";
inline constexpr const char* PLANET_TEX = "shaders/planet_tex";
inline constexpr const char* NOISE_LIB = "shaders/lib/planet_noise.glsl";

// A new material on the shader at `path` with the planet noise in front (its render state from
// the file). A missing file gives a material without a shader, as GlslMaterial::load does.
std::shared_ptr<GlslMaterial> load_with_noise(std::string_view path);

}  // namespace planet_shaders
}  // namespace vx
