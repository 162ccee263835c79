#pragma once
// Net: the co-op relay connection and lobby, reached as svc<Net>().
//
// For now it is the contract's stand-in: no co-op mode is ever set, so the game is offline.
// The answer is a field a test may set; the co-op item fills the service in behind the same
// names.
#include <cstdint>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"

namespace vx {

class Net : public Node {
 public:
  Net() : Node("Net") {}

  // True while a co-op mode is set.
  bool is_online() const { return stand_in_online; }
  // True while this game is the host of a co-op room.
  bool is_host() const { return stand_in_online && stand_in_host; }
  // 0 for the host, 1 + the index in the player list for a player in it. Offline everyone is
  // the host.
  int player_index(int64_t peer_id) const { return 0; }
  // Sends the record as one text message to the relay when connected; dropped otherwise. The
  // stand-in is never connected: it keeps each record for tests.
  void send(const Dict& message) { stand_in_sent.push_back(message); }

  bool stand_in_online = false;
  bool stand_in_host = false;      // online: host (true) or client
  std::vector<Dict> stand_in_sent;  // what send was given, in order
};

}  // namespace vx
