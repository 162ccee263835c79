#pragma once
// NativeCheck, the tool "test_native": whether the optional NativeMath extension is registered
// and answers. It prints "NATIVE_OK ping=<ping()> vadd=<vadd(2.0, 3.0)>" or
// "NATIVE_MISSING: NativeMath class not registered" (with --no-native, or without the
// library) and quits with 0 on its first frame. It asks the same probe as the diagnostics'
// start-up line, so the two never disagree.
#include <string>

#include "engine/core/node.h"

namespace vx {

struct NativeProbe;

class NativeCheck : public Node {
 public:
  static constexpr const char* TOOL = "test_native";

  NativeCheck() : Node("NativeCheck") {}
  static std::string line(const NativeProbe& probe);

  void on_start() override;
};

}  // namespace vx
