/*
 * Turns one raw text frame into a parsed object and its type, or into an error text.
 * check_text_frame runs the cheap scans for size and depth before the recursive JSON work, then
 * tests the object and its "t"; the first failure wins and clears the partial result.
 */
#include "relay/frame_check.h"

#include <algorithm>

#include "relay/edge_checks.h"

namespace vx::relay {

bool is_relay_type(std::string_view t) {
  return t == "welcome" || t == "peers" || t == "peer_join" || t == "peer_leave" ||
         t == "host_changed" || t == "host_left";
}

std::string frame_size_error(size_t bytes, size_t max_bytes) {
  if (bytes <= max_bytes) return "";
  // A limit of 65536 reads "64 KiB"; 1000 reads "1000 bytes".
  if (max_bytes % 1024 == 0) return "frame over " + std::to_string(max_bytes / 1024) + " KiB";
  return "frame over " + std::to_string(max_bytes) + " bytes";
}

// Runs on text not yet known to be JSON, so unmatched closing brackets are ignored instead of
// wrapping the unsigned depth. "[[]{}]" gives 2.
size_t json_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

TextFrame check_text_frame(std::string_view data, size_t max_bytes) {
  TextFrame out;
  const auto fail = [&](std::string why) {
    out.error = std::move(why);
    out.msg = nullptr;
    out.type.clear();
    return std::move(out);
  };
  // Before the parse: a frame over the limit costs nothing more.
  if (std::string size = frame_size_error(data.size(), max_bytes); !size.empty())
    return fail(std::move(size));
  if (json_depth(data) > MAX_FRAME_DEPTH) return fail("nested over 32 deep");
  out.msg = nlohmann::ordered_json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (out.msg.is_discarded() || !out.msg.is_object()) return fail("not a JSON object");
  const auto t = out.msg.find("t");
  if (t == out.msg.end() || !t->is_string()) return fail("t: expected a string");
  out.type = t->get<std::string>();
  const auto chars = utf8_length(out.type);
  // Counts characters, not bytes.
  if (!chars || *chars < 1 || *chars > MAX_TYPE_CHARS) return fail("t: 1 to 16 characters");
  if (is_relay_type(out.type)) return fail("t: the relay's own type");
  return out;
}

}  // namespace vx::relay
