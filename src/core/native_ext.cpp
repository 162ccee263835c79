/*
 * Finds, loads and probes the optional math library. load_native_extension has to succeed before
 * make_native_math can give an instance; until then probe_native_math returns its default answer.
 */
#include "src/core/native_ext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/ext/extensions.h"
#include "engine/os/os.h"
#include "src/core/diag.h"

namespace vx {

std::string native_library_path(const std::string& exe_path, const char* env_value) {
  // An empty variable counts as unset.
  if (env_value && *env_value) return env_value;
  const std::filesystem::path dir = std::filesystem::path(exe_path).parent_path();
  return (dir / NATIVE_LIBRARY).string();
}

bool load_native_extension(const Os& os, bool disabled) {
  if (disabled) return false;
  if (Extensions::has(NATIVE_CLASS)) return true;
  const std::string path = native_library_path(os.executable_path(), std::getenv(NATIVE_ENV));
  // With an error code, exists reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;  // not shipped: the compiled paths run
  const ExtensionLoad r = Extensions::load(path);
  if (!r.ok) std::fprintf(stderr, "voxmerion: native math library not loaded: %s\n", r.error.c_str());
  // The result rests on the class being registered, not on r.ok: a library may load without
  // providing it.
  return Extensions::has(NATIVE_CLASS);
}

std::unique_ptr<NativeMathApi> make_native_math() {
  return Extensions::create<NativeMathApi>(NATIVE_CLASS);
}

NativeProbe probe_native_math() {
  NativeProbe p;
  std::unique_ptr<NativeMathApi> nm = make_native_math();
  if (!nm) return p;
  p.present = true;
  p.ping = nm->ping();
  char sum[32];
  std::snprintf(sum, sizeof sum, "%g", nm->vadd(2.0, 3.0));
  p.vadd = sum;
  return p;
}

}  // namespace vx
