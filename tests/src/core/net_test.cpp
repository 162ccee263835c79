// Net's answers the screens read, on the stand-in set up as a room's host or client.
#include "src/core/net.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Net, WhoSentAMessage) {
  Net client;
  client.stand_in_online = true;
  Net host;
  host.stand_in_online = host.stand_in_host = true;
  Net offline;
  struct Case {
    const char* what;
    Dict msg;
    bool client_hears_host, host_hears_host;
  };
  const Case cases[] = {
      {"from the host", Dict{{"t", "invite"}, {"from", 1}}, true, true},
      {"from another pilot", Dict{{"t", "invite"}, {"from", 3}}, false, false},
      {"no sender: a client takes it as the host's", Dict{{"t", "invite"}}, true, false},
      {"a sender that is no number", Dict{{"t", "invite"}, {"from", "1"}}, false, false},
      {"a sender written as a real", Dict{{"t", "invite"}, {"from", 1.0}}, true, true},
      {"not an object", Dict::array({1}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(client.from_host(c.msg), c.client_hears_host);
    EXPECT_EQ(host.from_host(c.msg), c.host_hears_host);
  }
  EXPECT_FALSE(offline.from_host(Dict{{"t", "invite"}}));
  EXPECT_EQ(Net::MAX_PLAYERS, 4);
  EXPECT_EQ(offline.self_name, "Pilot");
  EXPECT_EQ(offline.room, "");
  EXPECT_EQ(offline.my_id, Net::HOST_ID);
}

TEST(Net, ReadyFlags) {
  Net host;
  host.stand_in_online = host.stand_in_host = true;
  int states = 0, peers = 0;
  host.state_changed.connect([&] { ++states; });
  host.peers_changed.connect([&] { ++peers; });
  // Alone in the room: everyone (nobody) is ready, whatever the host's own flag.
  EXPECT_TRUE(host.players_ready());
  host.players = {{2, "Wolf", ""}, {7, "Nyx", ""}};
  host.ready_map = {{2, true}, {9, true}};  // 9 has left the roster
  EXPECT_FALSE(host.players_ready());
  EXPECT_TRUE(host.is_ready(2));
  EXPECT_FALSE(host.is_ready(7));  // no flag at all
  host.ready_map[7] = true;
  EXPECT_TRUE(host.players_ready());
  // The host's own flag: recorded, the flags of those still in the roster handed on.
  host.set_ready(true);
  EXPECT_TRUE(host.ready_self);
  EXPECT_TRUE(host.is_ready(Net::HOST_ID));
  EXPECT_FALSE(host.is_ready(9));
  ASSERT_EQ(host.stand_in_sent.size(), 1u);
  EXPECT_EQ(host.stand_in_sent[0],
            (Dict{{"t", "ready_state"}, {"r", {{"1", true}, {"2", true}, {"7", true}}}}));
  EXPECT_EQ(states, 1);
  EXPECT_EQ(peers, 1);

  // A client tells the host; offline only the field changes. Neither is "players ready".
  Net client;
  client.stand_in_online = true;
  client.set_ready(true);
  EXPECT_FALSE(client.players_ready());
  ASSERT_EQ(client.stand_in_sent.size(), 1u);
  EXPECT_EQ(client.stand_in_sent[0], (Dict{{"t", "ready"}, {"value", true}}));
  Net offline;
  offline.set_ready(true);
  EXPECT_TRUE(offline.ready_self);
  EXPECT_TRUE(offline.stand_in_sent.empty());
  EXPECT_FALSE(offline.players_ready());
}

}  // namespace
}  // namespace vx
