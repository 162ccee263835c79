// The relay program itself on loopback, spoken to by the game's own WebSocket and HTTP clients
// over TLS with the throwaway test CA.
#include "tests/relay/relay_process.h"

namespace vx {
namespace {

using namespace relay_test;

// A bad command line and a bad file end differently: no certificate options at all gives exit code
// 2, while options that name unreadable files get past that check and give exit code 1. The relay
// started last shows that the same program does run once it is given what it needs.
TEST(RelayProgram, RefusesToStartWithoutItsOwnCertificate) {
  RelayProcess bare({});
  EXPECT_EQ(bare.wait_exit(), 2);
  EXPECT_NE(bare.output().find("--cert and --key are required"), std::string::npos)
      << bare.output();
  // Port 0 asks the system for a free port, so this run cannot fail merely because a port is
  // taken.
  RelayProcess missing({"--cert", "/nonexistent-vx/cert.pem", "--key", "/nonexistent-vx/key.pem",
                        "--listen", "127.0.0.1:0"});
  EXPECT_EQ(missing.wait_exit(), 1);
  EXPECT_NE(missing.output().find("certificate"), std::string::npos) << missing.output();

  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  EXPECT_GT(relay.port, 0);
}

// Each arrival is awaited before the next begins, which makes the ids predictable: the host is 1,
// the first player 2, the second 3. The later checks on "from" and "to" depend on that order.
TEST(RelayProgram, RoutesARoomOfAHostAndTwoPlayers) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  Pilot host, a, b;
  ASSERT_TRUE(arrive(host, relay, "room=KM4XQZ&role=host&name=Lead"));
  host.send({{"t", "room_meta"}, {"mission_id", "m02"}, {"mission_name", "Ember Run"},
             {"max", 4}, {"state", "lobby"}});
  ASSERT_TRUE(arrive(a, relay, "room=KM4XQZ&role=player&name=Ace&ship=fighter_assault"));
  ASSERT_TRUE(arrive(b, relay, "room=KM4XQZ&role=player&name=B%C3%A9a"));
  EXPECT_EQ((*a.find("welcome"))["id"], 2);
  EXPECT_EQ((*b.find("welcome"))["id"], 3);
  // The host's notices travel on its own connection and may lag behind the players' welcomes, so
  // the test waits for the last one expected before it compares the whole list.
  ASSERT_TRUE(pump_until({&host}, [&] { return host.count("peer_join") == 2; }));
  EXPECT_EQ(host.types(),
            (std::vector<std::string>{"welcome", "peers", "peers", "peer_join", "peers",
                                      "peer_join"}));

  // A forged "from" is overwritten; "to" reaches one peer; a player's "host_left" nobody.
  a.send({{"t", "host_left"}});
  a.send({{"t", "ready"}, {"value", true}, {"from", 1}});
  host.send({{"t", "pong"}, {"t0", 42}, {"to", 3}});
  // The two senders' frames may reach b in either order: wait for both.
  ASSERT_TRUE(pump_until({&host, &a, &b},
                         [&] { return host.find("ready") && b.find("ready") && b.find("pong"); }));
  EXPECT_EQ((*host.find("ready"))["from"], 2);
  EXPECT_EQ((*b.find("ready"))["from"], 2);
  EXPECT_EQ((*b.find("pong"))["from"], 1);

  // The host's binary reaches both players byte for byte; a player's reaches nobody (its
  // marker, sent after it, arrives with nothing before it).
  std::string packet(3000, '\0');
  // Multiplying by an odd number modulo 256 runs through every byte value: i = 0 gives 7, i = 1
  // gives 38, i = 9 gives 30. The packet therefore holds zero bytes and bytes that are not valid
  // text.
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = char((i * 31 + 7) & 0xff);
  host.send_bytes(packet);
  a.send_bytes("from a player");
  a.send({{"t", "mark"}});
  ASSERT_TRUE(pump_until({&host, &a, &b}, [&] {
    return a.binaries.size() == 1 && b.binaries.size() == 1 && b.find("mark") && host.find("mark");
  }));
  EXPECT_EQ(a.binaries[0], packet);
  ASSERT_EQ(b.binaries.size(), 1u);
  EXPECT_EQ(b.binaries[0], packet);
  EXPECT_TRUE(host.binaries.empty());
  EXPECT_EQ(host.count("host_left") + a.count("host_left") + b.count("host_left"), 0);
  EXPECT_EQ(host.count("pong"), 0) << "\"to\" 3 went to peer 3 alone";

  // With exceptions turned off, a broken reply parses to a discarded value, so the next line fails
  // with the reply printed instead of throwing.
  const Json rooms = Json::parse(get_rooms(relay), nullptr, false);
  ASSERT_TRUE(rooms.is_object()) << get_rooms(relay);
  ASSERT_EQ(rooms["rooms"].size(), 1u);
  // Three peers are connected but "players" is 2, since the host is not counted.
  EXPECT_EQ(rooms["rooms"][0], (Json{{"code", "KM4XQZ"}, {"mission_id", "m02"},
                                     {"mission_name", "Ember Run"}, {"host_name", "Lead"},
                                     {"players", 2}, {"max", 4}, {"state", "lobby"}}));
}

TEST(RelayProgram, TurnsAwayAFifthPlayerAndASecondHost) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  Pilot host, players[4], fifth, thief;
  ASSERT_TRUE(arrive(host, relay, "room=TT7WWW&role=host&name=Lead"));
  for (Pilot& p : players) ASSERT_TRUE(arrive(p, relay, "room=TT7WWW&role=player&name=P"));
  EXPECT_FALSE(arrive(fifth, relay, "room=TT7WWW&role=player&name=Late"));
  EXPECT_EQ(fifth.ws.state(), WsState::CLOSED);
  EXPECT_TRUE(fifth.texts.empty());

  // The thief's connection is opened directly because the test looks at what it hears on the way
  // out. Unlike the fifth player, who gets no text, it receives "host_left" and then close code
  // 4000.
  ASSERT_TRUE(thief.ws.open(relay.ws_url("room=TT7WWW&role=host&name=Thief")));
  ASSERT_TRUE(pump_until({&thief}, [&] { return thief.ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(thief.types(), std::vector<std::string>{"host_left"});
  EXPECT_EQ(thief.ws.close_code(), 4000);
  EXPECT_NE(get_rooms(relay).find("\"host_name\":\"Lead\""), std::string::npos);
}

TEST(RelayProgram, ALostHostEndsALobbyAndHandsOnABattle) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  {
    Pilot host, a;
    ASSERT_TRUE(arrive(host, relay, "room=LB2BYY&role=host&name=Lead"));
    ASSERT_TRUE(arrive(a, relay, "room=LB2BYY&role=player&name=Ace"));
    // This room never sent a "room_meta", so it is still in the lobby state and ends with its
    // host.
    host.ws.close();
    ASSERT_TRUE(pump_until({&host, &a}, [&] { return a.ws.state() == WsState::CLOSED; }));
    EXPECT_EQ(a.types().back(), "host_left");
  }
  Pilot host, a, b;
  ASSERT_TRUE(arrive(host, relay, "room=BT3BZZ&role=host&name=Lead"));
  host.send({{"t", "room_meta"}, {"mission_id", "m05"}, {"state", "in_progress"}});
  ASSERT_TRUE(arrive(a, relay, "room=BT3BZZ&role=player&name=Ace"));
  ASSERT_TRUE(arrive(b, relay, "room=BT3BZZ&role=player&name=Bo"));
  host.ws.close();
  ASSERT_TRUE(pump_until({&host, &a, &b},
                         [&] { return a.find("host_changed") && b.find("host_changed"); }));
  EXPECT_EQ(*b.find("host_changed"), (Json{{"t", "host_changed"}, {"id", 2}}));
  // The same kind of frame from a player would be dropped; its arrival at b proves that the relay
  // now treats a as the host.
  a.send_bytes("snapshot from the new host");
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.binaries.size() == 1; }));
  EXPECT_EQ(b.binaries[0], "snapshot from the new host");
  EXPECT_EQ(b.count("host_left"), 0);
}

TEST(RelayProgram, ClosesAReaderThatStopsReadingAtTheQueueCap) {
  // The cap is 256 KiB, so five waiting packets of 60 KiB (300 KiB) exceed it. The rate limits are
  // raised far out of the way; otherwise the host's flood would be dropped before it could fill
  // the queue.
  RelayProcess relay = RelayProcess::serving(
      {"--send-queue", "262144", "--rate-frames", "1000000", "--rate-bytes", "1e12"});
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  Pilot host, slow;
  ASSERT_TRUE(arrive(host, relay, "room=SL4WWW&role=host&name=Lead"));
  ASSERT_TRUE(arrive(slow, relay, "room=SL4WWW&role=player&name=Sleepy"));
  // From here on `slow` is never polled, so its socket buffers fill and the relay's queue for
  // it grows until the cap.
  const std::string packet(60 * 1024, 's');
  int sent = 0;
  // Each pass sends at most one packet, and a refused send is not counted. The loop ends when the
  // host hears that the reader has left; 5000 packets or 60 seconds bound it if that never
  // happens.
  ASSERT_TRUE(pump_until({&host}, [&] {
    if (host.find("peer_leave")) return true;
    if (sent < 5000 && host.ws.send(std::span<const uint8_t>(
                           reinterpret_cast<const uint8_t*>(packet.data()), packet.size())))
      ++sent;
    return false;
  }, 60.0)) << "sent " << sent;
  EXPECT_NE(relay.output().find("closed a slow reader"), std::string::npos) << relay.output();
  EXPECT_EQ(host.ws.state(), WsState::OPEN) << "the host itself stays";
}

}  // namespace
}  // namespace vx
