/*
 * Pairs one phone with one game under a room code and passes their text frames across unchanged.
 * open() creates a room for a game or fills the phone's place in an existing one; text() charges
 * the sender's allowance, checks the frame against its side's message types and hands it to the
 * other sink; close() undoes the pairing. Peers are kept by key and rooms by code, each referring
 * to the other, so both maps have to change together. A room lasts as long as its game, which is
 * why room.game is looked up without a test.
 */
#include "relay/pad_hub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "relay/edge_checks.h"
#include "relay/frame_check.h"

namespace vx::relay {

using Json = nlohmann::ordered_json;

namespace {

bool is_finite_number(const Json& msg, const char* key) {
  const auto v = msg.find(key);
  return v != msg.end() && v->is_number() && std::isfinite(v->get<double>());
}

bool is_button_bits(const Json& msg) {
  const auto v = msg.find("h");
  if (v == msg.end() || !v->is_number_integer()) return false;
  // The parser stores non-negative integers as unsigned, so 0 to 3 from a frame pass here and
  // negative ones reach the signed test. A value written 1.0 is a float and is refused.
  if (v->is_number_unsigned()) return v->get<uint64_t>() <= 3;
  const int64_t n = v->get<int64_t>();
  return n >= 0 && n <= 3;
}

// [a-z_]{1,32}: the names of the game's input actions.
bool is_action_name(const Json& msg) {
  const auto v = msg.find("n");
  if (v == msg.end() || !v->is_string()) return false;
  const std::string& s = v->get_ref<const std::string&>();
  if (s.empty() || s.size() > MAX_ID_CHARS) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Returns "" for a valid message, else the reason to drop it. Extra keys are not examined, and
// since the frame is forwarded as it came, they reach the other side.
std::string check_from_phone(const std::string& type, const Json& msg) {
  if (type == "s") {
    if (!is_finite_number(msg, "x") || !is_finite_number(msg, "y") ||
        !is_finite_number(msg, "th"))
      return "s: x, y and th must be finite numbers";
    if (!is_button_bits(msg)) return "s: h must be an integer from 0 to 3";
    return "";
  }
  if (type == "a") return is_action_name(msg) ? "" : "a: n must match [a-z_]{1,32}";
  if (type == "ping") return is_finite_number(msg, "ts") ? "" : "ping: ts must be a finite number";
  return "t: not a type the phone sends";
}

std::string check_from_game(const std::string& type, const Json& msg) {
  if (type == "mode") {
    const auto m = msg.find("m");
    const bool ok = m != msg.end() && m->is_string() && (*m == "flight" || *m == "menu");
    return ok ? "" : "mode: m must be flight or menu";
  }
  if (type == "pong") return is_finite_number(msg, "ts") ? "" : "pong: ts must be a finite number";
  return "t: not a type the game sends";
}

}  // namespace

// The shared frame rules run first, so the side checks can rely on `msg` being an object and
// `type` being set.
std::string check_pad_frame(PadSide from, std::string_view data, size_t max_bytes) {
  const TextFrame frame = check_text_frame(data, max_bytes);
  if (!frame.ok()) return frame.error;
  return from == PadSide::PHONE ? check_from_phone(frame.type, frame.msg)
                                : check_from_game(frame.type, frame.msg);
}

PadHub::PadHub(PadLimits limits, RoomHub::Clock clock, RoomHub::Log log)
    : limits_(limits), clock_(std::move(clock)), log_(std::move(log)) {}

void PadHub::note(const std::string& line) const {
  if (log_) log_("pad: " + line);
}

Opened PadHub::open(std::string_view target, std::shared_ptr<PeerSink> sink) {
  const auto refuse = [](int status, std::string reason) {
    return Opened{.status = status, .reason = std::move(reason), .key = 0};
  };
  const RoomTarget opening = read_room_target(target, "host", "pad");
  if (opening.status != 0) return refuse(opening.status, opening.reason);
  const std::string& code = opening.code;
  const std::string& role = opening.role;

  auto room_it = rooms_.find(code);
  const PadSide side = role == "host" ? PadSide::GAME : PadSide::PHONE;
  if (side == PadSide::GAME) {
    // The code is the pairing secret: a second game must not take over a phone paired to
    // the first one.
    if (room_it != rooms_.end()) return refuse(409, "room code in use");
    if (rooms_.size() >= limits_.max_rooms) return refuse(503, "room limit reached");
  } else {
    // A phone can't create a room: the game has to be there first, and a second phone is turned
    // away while the first holds its place.
    if (room_it == rooms_.end()) return refuse(404, "no such room");
    if (room_it->second.phone != 0) return refuse(409, "a phone is already paired");
  }

  // 0 stands for "no phone" in a room and for a refused opening, so it must not be handed out as a
  // key.
  const PeerKey key = next_key_++;
  // The peer goes in before the presence message, which finds the game's sink through this map. It
  // starts with a full allowance.
  peers_[key] = Peer{.room = code, .side = side, .sink = std::move(sink),
                     .tokens = limits_.rate_frames, .at = clock_(), .over_rate = 0};
  // Creates the entry for a game and finds the existing one for a phone.
  Room& room = rooms_[code];
  (side == PadSide::GAME ? room.game : room.phone) = key;
  send_presence(room);
  if (side == PadSide::GAME) note("room " + code + " opened");
  return Opened{.status = Opened::ACCEPTED, .reason = "", .key = key};
}

// Tells the game whether a phone is present. It goes out when the game opens, when a phone joins
// and when a phone leaves; room.game must already be a known peer.
void PadHub::send_presence(const Room& room) {
  const std::string text = Json{{"t", "peers"}, {"pad", room.phone != 0}}.dump();
  peers_.at(room.game).sink->send_text(text);
}

bool PadHub::take_token(Peer& peer) {
  const double now = clock_();
  // The allowance refills with elapsed time and holds at most one second's worth. At 60 frames per
  // second, half a second adds 30, never going past 60. A clock that steps back adds nothing.
  peer.tokens = std::min(limits_.rate_frames,
                         peer.tokens + std::max(0.0, now - peer.at) * limits_.rate_frames);
  peer.at = now;
  if (peer.tokens < 1.0) {
    ++peer.over_rate;
    return false;
  }
  peer.tokens -= 1.0;
  return true;
}

Verdict PadHub::text(PeerKey key, std::string_view data) {
  auto it = peers_.find(key);
  if (it == peers_.end()) return Verdict{.kind = Verdict::DROPPED, .reason = "unknown peer"};
  Peer& peer = it->second;
  // Charged before the frame is checked, so malformed frames use up the allowance as well.
  if (!take_token(peer)) return Verdict{.kind = Verdict::DROPPED, .reason = "over the rate"};
  if (std::string why = check_pad_frame(peer.side, data, limits_.max_frame_bytes); !why.empty())
    return Verdict{.kind = Verdict::DROPPED, .reason = std::move(why)};
  const Room& room = rooms_.at(peer.room);
  const PeerKey other = peer.side == PadSide::GAME ? room.phone : room.game;
  // Only the phone's place can be empty, so this drop happens to frames from the game.
  if (other == 0) return Verdict{.kind = Verdict::DROPPED, .reason = "no phone in the room"};
  // Sends the original bytes rather than the parsed object written out again.
  peers_.at(other).sink->send_text(std::string(data));
  return Verdict{};
}

Verdict PadHub::binary(PeerKey key, std::string_view) {
  auto it = peers_.find(key);
  if (it == peers_.end()) return Verdict{.kind = Verdict::DROPPED, .reason = "unknown peer"};
  take_token(it->second);  // binary frames spend the allowance too
  return Verdict{.kind = Verdict::DROPPED, .reason = "binary: the pad speaks text"};
}

// Reports the peer's rate drops in one line as it leaves, instead of one line per dropped frame.
// The key must exist, and `p` is dead after the erase.
void PadHub::forget(PeerKey key) {
  const Peer& p = peers_.at(key);
  if (p.over_rate > 0) {
    char line[160];
    std::snprintf(line, sizeof line, "the %s of room %s dropped %llu frames over the rate",
                  p.side == PadSide::GAME ? "game" : "phone", p.room.c_str(),
                  static_cast<unsigned long long>(p.over_rate));
    note(line);
  }
  peers_.erase(key);
}

void PadHub::close(PeerKey key) {
  auto it = peers_.find(key);
  if (it == peers_.end()) return;
  // Copied, because forget() destroys the peer that owns this string and the code is still needed
  // to erase the room.
  const std::string code = it->second.room;
  Room& room = rooms_.at(code);
  if (it->second.side == PadSide::PHONE) {
    forget(key);
    // Cleared before the presence message, so the game is told that the phone is gone and the
    // place is free for another.
    room.phone = 0;
    send_presence(room);
    return;
  }
  if (room.phone != 0) {
    // The page reconnects on its own and finds the room again once the game is back.
    peers_.at(room.phone).sink->close(CLOSE_ROOM_GONE, "host_left");
    forget(room.phone);
  }
  forget(key);
  rooms_.erase(code);
  note("room " + code + " closed");
}

// An unknown key reads as 0, and so does a peer that has closed, since its count goes with its
// entry.
uint64_t PadHub::dropped_over_rate(PeerKey key) const {
  auto it = peers_.find(key);
  return it == peers_.end() ? 0 : it->second.over_rate;
}

}  // namespace vx::relay
