#pragma once
// RoomHub: the co-op relay's rooms, without sockets. The server (relay_server.h) turns each
// WebSocket into one peer here and hands over what it reads; tests drive it in process.
//
// A "host" connection opens a room under its code and is peer 1; each "player" joins one and
// gets the next id (2, 3, ...; never reused within a room). Text frames go on with "from" set
// to the sender's id, to the one peer named by "to" or else to every other member; binary
// frames go from the current host to every other member. The hub speaks "welcome", "peers",
// "peer_join", "peer_leave", "host_changed" and "host_left" itself and listens to "room_meta"
// (the host's room-list entry) and "perf"; neither of those two goes further.
//
// Order: everything the hub sends leaves through the peers' sinks inside the call that caused
// it, so a joining player's "welcome" and the roster ("peers", then "peer_join") are in every
// member's queue before any frame of that player.
//
// What it leaves to the server: transport limits (connections, time-outs, send queues) and
// closing sockets. Single-threaded: every call comes from the server's one network thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vx::relay {

// Where one peer's output goes. The hub calls these synchronously; a sink must not call back
// into the hub (a sink that must drop its peer closes its socket, and the server reports the
// end through RoomHub::close later).
class PeerSink {
 public:
  virtual ~PeerSink() = default;
  virtual void send_text(std::string text) = 0;
  virtual void send_binary(std::string bytes) = 0;
  // The hub is done with this peer: close with this WebSocket code and reason once the frames
  // already sent are out. Nothing more is sent, and the hub ignores the peer's later frames.
  virtual void close(int code, std::string reason) = 0;
};

using PeerKey = uint64_t;  // one per connection for the hub's lifetime; 0 is none

struct HubLimits {
  size_t max_rooms = 500;
  size_t max_frame_bytes = 64 * 1024;
  // Per sender; a burst of one second's worth passes. Excess frames are dropped and counted.
  // A host sends about 20 snapshots and a few dozen messages a second.
  double rate_frames = 400.0;            // frames per second
  double rate_bytes = 4.0 * 1024 * 1024;  // bytes per second
};

struct Opened {
  static constexpr int ACCEPTED = 101;
  int status = ACCEPTED;  // else the HTTP status of the refusal (400, 404, 409, 503)
  std::string reason;     // why it was refused, or why the hub closed it at once
  PeerKey key = 0;        // 0 when refused, or when the hub already closed it
};

struct Verdict {
  enum Kind { FORWARDED, CONSUMED, DROPPED };
  Kind kind = FORWARDED;
  std::string reason;  // why it was dropped
  bool dropped() const { return kind == DROPPED; }
};

class RoomHub {
 public:
  static constexpr int HOST_ID = 1;
  static constexpr int DEFAULT_MAX_PLAYERS = 4;  // until the host's "room_meta" says otherwise
  static constexpr int MAX_PLAYERS_CAP = 8;
  static constexpr size_t MAX_LISTED_ROOMS = 100;
  // WebSocket close codes the hub asks for.
  static constexpr int CLOSE_ROOM_GONE = 4000;  // the room closed, or its code was taken

  using Clock = std::function<double()>;       // seconds, monotonic
  using Log = std::function<void(const std::string&)>;

  RoomHub(HubLimits limits, Clock clock, Log log = {});

  // A WebSocket request target ("/?room=...&role=...&name=...&ship=..."). On ACCEPTED with a
  // key the peer is in its room and its first frames are already in its sink.
  Opened open(std::string_view target, std::shared_ptr<PeerSink> sink);
  Verdict text(PeerKey peer, std::string_view data);
  Verdict binary(PeerKey peer, std::string_view data);
  // The connection ended (unknown keys are ignored).
  void close(PeerKey peer);

  // {"rooms": [...]}: at most 100 rooms, oldest first, each with "code", "mission_id",
  // "mission_name", "host_name", "players" (not counting the host), "max" and "state".
  std::string rooms_json() const;

  size_t room_count() const { return rooms_.size(); }
  size_t peer_count() const { return peers_.size(); }
  // Frames of this peer dropped for the rate so far (0 for an unknown key).
  uint64_t dropped_over_rate(PeerKey peer) const;

 private:
  struct Bucket {
    double frames = 0.0, bytes = 0.0, at = 0.0;
  };
  struct Peer {
    std::string room;
    int id = 0;
    std::string name, ship;
    std::shared_ptr<PeerSink> sink;
    Bucket bucket;
    uint64_t over_rate = 0;
  };
  struct Room {
    uint64_t order = 0;
    PeerKey host = 0;
    std::vector<PeerKey> members;  // in join order, the first host included
    int next_id = HOST_ID + 1;
    std::string host_name;
    std::string mission_id, mission_name;
    int max = DEFAULT_MAX_PLAYERS;
    std::string state = "lobby";
  };

  Bucket full_bucket() const;
  bool take_from_bucket(Peer& peer, size_t bytes);
  static Verdict drop(std::string reason);
  void apply_meta(Room& room, const nlohmann::ordered_json& meta);
  void send_roster(Room& room);
  void send_all(Room& room, const std::string& text, PeerKey except = 0);
  void remove_member(Room& room, PeerKey key);
  void close_room(const std::string& code, const std::string& reason);
  void note(const std::string& line) const;

  HubLimits limits_;
  Clock clock_;
  Log log_;
  PeerKey next_key_ = 1;
  uint64_t next_order_ = 1;
  std::map<PeerKey, Peer> peers_;
  std::map<std::string, Room> rooms_;
};

}  // namespace vx::relay
