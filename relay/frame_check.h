#pragma once
// The relay's rule for one frame a peer sends, before any room logic: its size, and for a text
// frame JSON nested at most 32 deep, an object whose "t" is a string of 1 to 16 characters and
// none of the types the relay speaks itself. "to" is the room's to check: only it knows the members. Pure (no
// sockets, no clock), so the hub, its tests and the fuzz target share one definition.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vx::relay {

inline constexpr size_t MAX_TYPE_CHARS = 16;
// The game's messages nest a few levels; the JSON library frees and writes a value by recursion,
// so a 64 KiB frame of nothing but '[' would run the relay out of stack.
inline constexpr size_t MAX_FRAME_DEPTH = 32;

// How deep arrays and objects nest in JSON text (brackets inside strings do not count).
size_t json_depth(std::string_view text);

// "welcome", "peers", "peer_join", "peer_leave", "host_changed", "host_left": a peer that sent
// one could forge a roster or a room's end.
bool is_relay_type(std::string_view type);

// Why a frame of `bytes` is refused under a limit of `max_bytes`; "" when it fits.
std::string frame_size_error(size_t bytes, size_t max_bytes);

struct TextFrame {
  std::string error;            // why it is dropped; "" when it passes
  nlohmann::ordered_json msg;   // the object, when it passes
  std::string type;             // its "t", when it passes
  bool ok() const { return error.empty(); }
};
TextFrame check_text_frame(std::string_view data, size_t max_bytes);

}  // namespace vx::relay
