// The relay's WebSocket query: the request target a peer opens with, percent-decoded, and the
// checks on its values (room code, callsign, ship and mission ids, free text, UTF-8).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "relay/edge_checks.h"

namespace {

using namespace vx::relay;

void check(bool ok) {
  if (!ok) std::abort();
}

std::string encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Everything the relay asks of a value it accepted.
void check_value(std::string_view v) {
  const auto chars = utf8_length(v);
  if (chars) {
    // Well-formed: one lead byte per character.
    size_t leads = 0;
    for (unsigned char c : v) leads += (c & 0xc0) != 0x80;
    check(*chars == leads);
    check(is_plain_text(v, *chars) == is_plain_text(v, *chars + 1));
  } else {
    check(!is_plain_text(v, v.size() + 1));
  }
  if (is_plain_text(v, v.size())) check(chars.has_value());

  std::string why;
  if (const auto name = clean_name(v, &why)) {
    const auto n = utf8_length(*name);
    check(n && *n >= 1 && *n <= MAX_NAME_CHARS);
    check(is_plain_text(*name, MAX_NAME_CHARS));
    check(name->front() != ' ' && name->back() != ' ');
    check(clean_name(*name, nullptr) == name);  // a clean name stays as it is
  } else {
    check(!why.empty());
  }
  if (is_room_code(v)) {
    check(v.size() == ROOM_CODE_LENGTH);
    for (char c : v) check(ROOM_CHARS.find(c) != std::string_view::npos);
  }
  if (is_plain_id(v)) {
    check(!v.empty() && v.size() <= MAX_ID_CHARS);
    for (unsigned char c : v) check(!is_control_byte(c) && c != '/' && c != '.' && c < 0x80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Decoding undoes encoding, whatever the bytes; text with no '%' decodes to itself.
  check(percent_decode(encode(text)) == std::string(text));
  if (text.find('%') == std::string_view::npos) check(percent_decode(text) == std::string(text));

  const auto target = parse_target(text);
  if (text.find('%') == std::string_view::npos) check(target.has_value());
  if (target) {
    check(target->path == text.substr(0, text.find('?')));
    // The decoded keys, encoded again, read back the same.
    std::string again = "/?";
    for (const auto& [k, v] : target->query) again += encode(k) + "=" + encode(v) + "&";
    const auto back = parse_target(again);
    check(back && back->path == "/" && back->query == target->query);
    for (const auto& [k, v] : target->query) check_value(v);
  }
  check_value(text);

  // Two well-formed halves make a well-formed whole, and their characters add up.
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  const auto a = utf8_length(text.substr(0, cut)), b = utf8_length(text.substr(cut));
  if (a && b) check(utf8_length(text) == *a + *b);
  return 0;
}
