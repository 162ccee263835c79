#pragma once
// The optional NativeMath extension: where the game looks for it, and the probe's answers.
//
// One search path only: the library named by VOXMERION_NATIVE when that is set, else
// libvoxmerion_native.so beside the executable; nowhere else (no system search path, so
// nothing outside the game's own folder is ever loaded by accident). --no-native skips it.
// A missing library is normal and silent; one that exists but cannot be loaded gets one line
// on stderr. Either way the passes that use it take their own compiled paths.
#include <memory>
#include <string>

#include "native/native_math.h"

namespace vx {

class Os;
struct NativeProbe;

inline constexpr const char* NATIVE_CLASS = "NativeMath";
inline constexpr const char* NATIVE_LIBRARY = "libvoxmerion_native.so";
inline constexpr const char* NATIVE_ENV = "VOXMERION_NATIVE";

// The path the game would load for an executable at exe_path, given the environment value
// (null when unset).
std::string native_library_path(const std::string& exe_path, const char* env_value);

// Loads the extension once at start; true when NativeMath is registered afterwards.
bool load_native_extension(const Os& os, bool disabled);

// A new NativeMath instance, or null without the extension.
std::unique_ptr<NativeMathApi> make_native_math();

// What the diagnostics probe reports: present, ping() and vadd(2.0, 3.0) as text.
NativeProbe probe_native_math();

}  // namespace vx
