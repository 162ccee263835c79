// The relay's rule for a text frame from a peer: under the size limit, a JSON object, a "t" of
// 1 to 16 characters that is none of the relay's own types, nested at most 32 deep. The first
// byte sets the limit (0 to 4064 bytes in steps of 16, so short inputs reach both sides of it;
// 255 the relay's default 64 KiB); the rest is the frame.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "relay/edge_checks.h"
#include "relay/frame_check.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vx::relay;
  if (size == 0) return 0;
  const size_t limit = data[0] == 255 ? 64 * 1024 : size_t(data[0]) * 16;
  const std::string_view frame(reinterpret_cast<const char*>(data + 1), size - 1);

  const TextFrame f = check_text_frame(frame, limit);
  check(frame_size_error(frame.size(), limit).empty() == (frame.size() <= limit));
  if (!f.ok()) {
    check(f.msg.is_null() && f.type.empty());
    // A frame refused for its content is refused under any limit, for the same reason.
    if (frame.size() <= limit) check(check_text_frame(frame, 64 * 1024).error == f.error);
    return 0;
  }
  check(frame.size() <= limit);
  check(f.msg.is_object());
  const auto t = f.msg.find("t");
  check(t != f.msg.end() && t->is_string() && t->get<std::string>() == f.type);
  const auto chars = utf8_length(f.type);
  check(chars && *chars >= 1 && *chars <= MAX_TYPE_CHARS);
  check(!is_relay_type(f.type));
  check(json_depth(frame) <= MAX_FRAME_DEPTH);
  // What passes goes on as JSON the next peer reads back the same (the hub adds "from").
  nlohmann::ordered_json out = f.msg;
  out["from"] = 2;
  const std::string text = out.dump();
  const auto back = nlohmann::ordered_json::parse(text, nullptr, false);
  check(!back.is_discarded() && back == out);
  return 0;
}
