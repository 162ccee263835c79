#pragma once
// Net: the co-op relay connection and lobby, reached as svc<Net>().
//
// For now it is the contract's stand-in: no socket is ever opened and no co-op mode is set on
// its own, so the game is offline. Every answer the screens read is a plain field here that a
// test may set (the mode, the room code, the roster, the ready flags), and the signals are the
// ones the connection will emit, which a test may emit itself. The co-op item fills the service
// in behind the same names.
//
// Who sent a message: the relay stamps each one it passes on with "from", the sender's peer id.
// A client takes a message without it as the host's, the host as nobody's (0); a "from" that is
// not a number is nobody's.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vx {

class Net : public Node {
 public:
  static constexpr int64_t HOST_ID = 1;  // every room's host has this peer id
  // The players a room takes besides its host; announced to the relay.
  static constexpr int MAX_PLAYERS = 4;

  // A pilot in the room's roster (the host is never in it).
  struct Peer {
    int64_t id = 0;
    std::string name;  // as the relay sent it; may be empty
    std::string ship;
  };

  Net() : Node("Net") {}

  // True while a co-op mode is set.
  bool is_online() const { return stand_in_online; }
  // True while this game is the host of a co-op room.
  bool is_host() const { return stand_in_online && stand_in_host; }
  // True while this game is a player in someone else's room.
  bool is_client() const { return stand_in_online && !stand_in_host; }

  // 0 for the host, 1 + the index in the player list for a player in it. Offline everyone is
  // the host.
  int player_index(int64_t peer_id) const { return 0; }

  // Sends the record as one text message to the relay when connected; dropped otherwise. The
  // stand-in is never connected: it keeps each record for tests.
  void send(const Dict& message) { stand_in_sent.push_back(message); }

  // Own ready flag. The host also records its flag and hands every flag on; a client tells the
  // host; offline only the field changes. state_changed in every mode.
  void set_ready(bool v) {
    ready_self = v;
    if (is_host()) {
      ready_map[HOST_ID] = v;
      broadcast_ready();
    } else if (is_client()) {
      send(Dict{{"t", "ready"}, {"value", v}});
    }
    state_changed.emit();
  }
  // The flag of that peer; false when it has none.
  bool is_ready(int64_t peer_id) const {
    auto it = ready_map.find(peer_id);
    return it != ready_map.end() && it->second;
  }
  // Hosting, and every roster player is ready (the host's own flag is not asked; an empty
  // roster is ready). False on a client and offline.
  bool players_ready() const {
    if (!is_host()) return false;
    for (const Peer& p : players)
      if (!is_ready(p.id)) return false;
    return true;
  }

  // The message's sender is the room's host (see the top for "from").
  bool from_host(const Dict& msg) const {
    if (!msg.is_object()) return false;
    const Dict* from = dict_find(msg, "from");
    if (!from) return is_client();
    if (!from->is_number()) return false;
    return dict_int(msg, "from", 0) == HOST_ID;
  }

  // --- state the screens read ---
  std::string room;              // the room code; "" while offline
  int64_t my_id = HOST_ID;       // own peer id; 0 on a client until the relay names it
  std::string self_name = "Pilot";  // own callsign
  std::vector<Peer> players;     // the roster as the relay last sent it
  std::map<int64_t, bool> ready_map;
  bool ready_self = false;

  // --- signals ---
  Signal<> state_changed;  // mode, connection or own id changed
  Signal<> peers_changed;  // roster or ready flags changed
  // A received message that Net hands on (invitations, the launch order, mission messages).
  Signal<const Dict&> message;
  Signal<const std::string&> room_closed;  // the room is gone ("host_left")

  // --- the stand-in's own ---
  bool stand_in_online = false;
  bool stand_in_host = false;      // online: host (true) or client
  std::vector<Dict> stand_in_sent;  // what send was given, in order

 private:
  // Host: flags of peers that left the roster are dropped, the rest handed on.
  void broadcast_ready() {
    Dict r = Dict::object();
    for (auto it = ready_map.begin(); it != ready_map.end();) {
      bool keep = it->first == HOST_ID;
      for (const Peer& p : players) keep = keep || p.id == it->first;
      if (!keep) {
        it = ready_map.erase(it);
        continue;
      }
      r[std::to_string(it->first)] = it->second;
      ++it;
    }
    send(Dict{{"t", "ready_state"}, {"r", r}});
    peers_changed.emit();
  }
};

}  // namespace vx
