#pragma once
// Pointer shapes: the GUI says which one a widget wants, the window shows it.
#include <cstdint>

namespace vx {

enum class CursorShape : uint8_t { ARROW, POINTING_HAND, IBEAM, MOVE };

}  // namespace vx
