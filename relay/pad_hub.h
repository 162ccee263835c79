#pragma once
// PadHub: the phone-pad relay's rooms, without sockets, in the manner of RoomHub. A room pairs
// one game with one phone: the game opens it under its code ("/?room=CODE&role=host") and the
// phone joins it ("/?room=CODE&role=pad"); a second game or a second phone is refused.
//
// The game hears "peers" {"pad": bool} when it opens and whenever a phone comes or goes. Every
// other frame passes between the two byte for byte once it has passed the check for its
// direction (check_pad_frame); whatever fails it, and anything over the rate, is dropped. The
// game's going closes the room and its phone.
//
// Like RoomHub: single-threaded, and everything it sends leaves through the sinks inside the
// call that caused it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "relay/room_hub.h"

namespace vx::relay {

struct PadLimits {
  size_t max_rooms = 500;
  size_t max_frame_bytes = 1024;
  // Per sender, a burst of one second's worth passing. The phone sends its stick 30 times a
  // second and a game its mode and pongs, so four times a 60 Hz stream is far from a real pad.
  double rate_frames = 240.0;
};

enum class PadSide { GAME, PHONE };

// Why a text frame from this side is refused; "" when it may pass on unchanged.
// From the phone: "s" ("x", "y", "th" finite numbers, "h" an integer 0 to 3), "a" ("n" of
// [a-z_]{1,32}), "ping" ("ts" a finite number). From the game: "mode" ("m" "flight" or
// "menu"), "pong" ("ts" a finite number). Other fields ride along untouched.
std::string check_pad_frame(PadSide from, std::string_view data, size_t max_bytes);

class PadHub {
 public:
  static constexpr int CLOSE_ROOM_GONE = RoomHub::CLOSE_ROOM_GONE;  // the game left

  PadHub(PadLimits limits, RoomHub::Clock clock, RoomHub::Log log = {});

  // A WebSocket request target; as RoomHub::open. Refusals: 400 (bad query), 404 (a phone for
  // a room no game has opened, another path), 409 (a second game or phone), 503 (room limit).
  Opened open(std::string_view target, std::shared_ptr<PeerSink> sink);
  Verdict text(PeerKey peer, std::string_view data);
  Verdict binary(PeerKey peer, std::string_view data);  // the pad speaks text only: dropped
  void close(PeerKey peer);

  size_t room_count() const { return rooms_.size(); }
  size_t peer_count() const { return peers_.size(); }
  uint64_t dropped_over_rate(PeerKey peer) const;

 private:
  struct Peer {
    std::string room;
    PadSide side = PadSide::GAME;
    std::shared_ptr<PeerSink> sink;
    double tokens = 0.0, at = 0.0;
    uint64_t over_rate = 0;
  };
  struct Room {
    PeerKey game = 0, phone = 0;
  };

  bool take_token(Peer& peer);
  void send_presence(const Room& room);
  void forget(PeerKey key);
  void note(const std::string& line) const;

  PadLimits limits_;
  RoomHub::Clock clock_;
  RoomHub::Log log_;
  PeerKey next_key_ = 1;
  std::map<PeerKey, Peer> peers_;
  std::map<std::string, Room> rooms_;
};

}  // namespace vx::relay
