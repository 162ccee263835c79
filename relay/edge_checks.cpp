/*
 * Checks untrusted text byte by byte and returns either a usable value or a refusal. Request
 * targets are split first and percent-decoded second, then read_room_target tests path, room code
 * and role in that order and stops at the first failure. Names and free text go through one UTF-8
 * decoder, which count_chars drives, so lengths are in code points rather than bytes. Nothing is
 * kept between calls.
 */
#include "relay/edge_checks.h"

#include <cstdint>

namespace vx::relay {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the code point that starts at text[i]; advances i. -1 for a malformed sequence.
long next_code_point(std::string_view text, size_t& i) {
  // `i` must be inside the text. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9, which is above the
  // two-byte minimum 0x80; C0 AF gives 0x2F, below it, and is refused as overlong.
  const auto b0 = uint8_t(text[i]);
  int extra = 0;
  long cp = 0;
  long min = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xe0) == 0xc0) {
    extra = 1, cp = b0 & 0x1f, min = 0x80;
  } else if ((b0 & 0xf0) == 0xe0) {
    extra = 2, cp = b0 & 0x0f, min = 0x800;
  } else if ((b0 & 0xf8) == 0xf0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    // Stray continuation bytes (0x80 to 0xBF) and lead bytes from 0xF8 up end here. `i` stays put
    // on failure, so a caller must stop rather than loop on.
    return -1;
  }
  if (i + size_t(extra) >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    const auto b = uint8_t(text[i + size_t(k)]);
    if ((b & 0xc0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
  i += size_t(extra) + 1;
  return cp;
}

// Covers U+0000 to U+001F, DEL and U+0080 to U+009F. It has to see code points: a continuation
// byte such as 0x80 is an ordinary part of many letters.
bool is_control(long cp) { return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f); }

// Checks every character; counts them. nullopt on malformed UTF-8 or, when asked, a control
// character.
std::optional<size_t> count_chars(std::string_view text, bool refuse_control) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const long cp = next_code_point(text, i);
    if (cp < 0 || (refuse_control && is_control(cp))) return std::nullopt;
    ++n;
  }
  return n;
}

// ASCII white space alone, independent of the locale; a no-break space is not trimmed.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%41" gives 4 * 16 + 1 = 65, the letter A. Output is not scanned again, so "%2541" becomes
    // "%41". The bytes may be anything, including controls or broken UTF-8, which later checks
    // have to catch.
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<Target> parse_target(std::string_view target) {
  Target out;
  const size_t q = target.find('?');
  out.path = std::string(target.substr(0, q));
  if (q == target.npos) return out;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == rest.npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    // Decoding after the split lets an escaped '&' or '=' stay inside a key or value. In "a=1&&b"
    // the empty pair is skipped and b gets an empty value.
    auto key = percent_decode(pair.substr(0, eq));
    auto value = percent_decode(eq == pair.npos ? std::string_view() : pair.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    out.query.emplace(std::move(*key), std::move(*value));  // keeps the first
  }
  return out;
}

std::string RoomTarget::value(const char* key) const {
  const auto it = query.find(key);
  return it == query.end() ? std::string() : it->second;
}

RoomTarget read_room_target(std::string_view target, std::string_view role_a,
                            std::string_view role_b) {
  RoomTarget out;
  // Returns a copy of `out`, so a refusal may still carry the query, code or role read before it.
  const auto refuse = [&out](int status, std::string reason) {
    out.status = status;
    out.reason = std::move(reason);
    return out;
  };
  auto parsed = parse_target(target);
  if (!parsed) return refuse(400, "query: broken percent escape");
  if (parsed->path != "/") return refuse(404, "not found");
  // Must come before the value() calls, which look in out.query. An absent key reads as "" and
  // then fails the room or role test.
  out.query = std::move(parsed->query);
  out.code = out.value("room");
  if (!is_room_code(out.code))
    return refuse(400, "room: expected 6 symbols of the room alphabet");
  out.role = out.value("role");
  if (out.role != role_a && out.role != role_b)
    return refuse(400, "role: expected " + std::string(role_a) + " or " + std::string(role_b));
  return out;
}

std::optional<size_t> utf8_length(std::string_view text) { return count_chars(text, false); }

bool is_room_code(std::string_view code) {
  if (code.size() != ROOM_CODE_LENGTH) return false;
  for (char c : code)
    if (ROOM_CHARS.find(c) == ROOM_CHARS.npos) return false;
  return true;
}

bool is_plain_id(std::string_view id) {
  // Bytes and characters agree for an accepted id, since the loop admits ASCII alone.
  if (id.empty() || id.size() > MAX_ID_CHARS) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

std::optional<std::string> clean_name(std::string_view raw, std::string* why) {
  const auto fail = [&](const char* reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // Checked over the raw bytes first, so when the second count fails the cause can only be a
  // control character.
  if (!utf8_length(raw)) return fail("name: not UTF-8");
  size_t b = 0, e = raw.size();
  while (b < e && is_space(raw[b])) ++b;
  while (e > b && is_space(raw[e - 1])) --e;
  // Trimming precedes the control check: a trailing newline is dropped, while one in the middle of
  // the name is refused.
  const std::string_view name = raw.substr(b, e - b);
  const auto chars = count_chars(name, true);
  if (!chars) return fail("name: control character");
  if (*chars > MAX_NAME_CHARS) return fail("name: over 20 characters");
  return name.empty() ? std::string(DEFAULT_NAME) : std::string(name);
}

bool is_plain_text(std::string_view text, size_t max_chars) {
  // Nothing is trimmed here, so a tab or newline at either end refuses the text. Empty text
  // passes.
  const auto chars = count_chars(text, true);
  return chars && *chars <= max_chars;
}

}  // namespace vx::relay
