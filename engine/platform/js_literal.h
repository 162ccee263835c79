#pragma once
// The one way text enters code evaluated in the web page: as a JSON string literal, with
// quotes, backslashes, control characters and the two JavaScript line separators (U+2028,
// U+2029) escaped, so no text can end the literal and run as code.
#include <string>
#include <string_view>

namespace vx {

std::string js_string_literal(std::string_view utf8);

}  // namespace vx
