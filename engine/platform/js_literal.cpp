/*
 * Builds the quoted literal in one pass over the bytes, escaping the special ones and copying the
 * rest, other UTF-8 sequences included, unchanged.
 */
#include "engine/platform/js_literal.h"

#include <cstdio>

namespace vx {

std::string js_string_literal(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because where char is signed the byte 0xE2 would be negative and pass the c < 0x20
    // test below.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9: legal in JSON, line breaks in older JS.
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips two bytes of the sequence; the loop's ++i skips the third.
      i += 2;
      continue;
    }
    out.push_back(char(c));
  }
  out.push_back('"');
  return out;
}

}  // namespace vx
