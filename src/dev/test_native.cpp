/*
 * Turns one probe of the extension into a single printed line; the ping and vadd texts are used
 * only when the probe reports it present.
 */
#include "src/dev/test_native.h"

#include "engine/core/scene_tree.h"
#include "src/core/diag.h"
#include "src/core/native_ext.h"
#include "src/dev/dev_scene.h"

namespace vx {

std::string NativeCheck::line(const NativeProbe& probe) {
  if (!probe.present) return "NATIVE_MISSING: NativeMath class not registered";
  return "NATIVE_OK ping=" + probe.ping + " vadd=" + probe.vadd;
}

void NativeCheck::on_start() {
  DevScene::say(line(probe_native_math()));
  tree()->quit(0);
}

}  // namespace vx
