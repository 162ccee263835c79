#pragma once
// The relay's checks on what peers send it, one named rule each: the WebSocket query keys and
// the fields of "room_meta". Everything here is pure (no sockets, no clock), so the room logic
// and its tests share one definition of "valid".
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vx::relay {

// The 32 symbols of room codes (no I, O, 0 or 1), as the game draws them.
inline constexpr std::string_view ROOM_CHARS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t ROOM_CODE_LENGTH = 6;
inline constexpr size_t MAX_NAME_CHARS = 20;
inline constexpr size_t MAX_ID_CHARS = 32;            // ship and mission ids
inline constexpr size_t MAX_MISSION_NAME_CHARS = 64;
inline constexpr const char* DEFAULT_NAME = "Pilot";

// Percent-decodes one query value; nullopt for a broken escape ("%4", "%zz"). '+' stays '+':
// the game encodes a space as %20.
std::optional<std::string> percent_decode(std::string_view text);

// Splits "path?a=1&b=2" into its path and decoded keys. The first of a repeated key counts.
// nullopt when a key or value has a broken escape.
struct Target {
  std::string path;
  std::map<std::string, std::string> query;
};
std::optional<Target> parse_target(std::string_view target);

// The opening request of a room socket, "/?room=CODE&role=ROLE&…", as both hubs take it: a
// decodable query on the root path, a well-formed room code and one of two roles. `status` is
// 0 when it reads, else the HTTP status of the refusal with its `reason`.
struct RoomTarget {
  int status = 0;
  std::string reason;
  std::string code;
  std::string role;
  std::map<std::string, std::string> query;
  // A query value, or "" when the key is absent.
  std::string value(const char* key) const;
};
RoomTarget read_room_target(std::string_view target, std::string_view role_a,
                            std::string_view role_b);

// Number of UTF-8 characters, or nullopt when the bytes are not well-formed UTF-8 (overlong
// forms, surrogates and code points past U+10FFFF count as malformed).
std::optional<size_t> utf8_length(std::string_view text);

bool is_room_code(std::string_view code);
// [a-z0-9_]{1,32}: ship ids and mission ids.
bool is_plain_id(std::string_view id);
// A callsign: well-formed UTF-8 with no control characters; white space trimmed at both ends;
// at most 20 characters after trimming; empty becomes "Pilot". nullopt (with *why) otherwise.
std::optional<std::string> clean_name(std::string_view raw, std::string* why);
// A free text shown in room lists (the mission name): well-formed UTF-8, no control
// characters, at most `max_chars` characters.
bool is_plain_text(std::string_view text, size_t max_chars);

}  // namespace vx::relay
