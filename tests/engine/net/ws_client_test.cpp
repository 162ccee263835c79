/*
 * Drives WsClient against loopback WsTestServer instances and checks its states, message queue,
 * close codes and error text. Each test starts a server, opens a client on its url() and then
 * calls poll() repeatedly until a condition holds, since the client's progress is observed through
 * polling on the test's own thread. Commands sent as text messages make the server close, drop the
 * connection, or send raw or large frames. The server runs on another thread, so what it recorded
 * about a client is also waited for and not read just once after the client is done.
 */
#include "engine/net/ws_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/engine/net/test_server.h"
#include "tests/support/test_pki.h"

namespace vx {
namespace {

using nettest::WsTestServer;

// Polls like the main loop does, once a "frame", until done() or the time limit.
bool poll_until(WsClient& ws, const std::function<bool()>& done, double seconds = 10.0) {
  // The limit is wall time on the steady clock, so a slow machine gets fewer rounds but the same
  // number of seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the first poll(), so one that already holds returns true
  // without touching the client.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ws.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Returns false both when open() refuses the address and when the attempt ends in something other
// than OPEN. Waiting to leave CONNECTING, and only then testing for OPEN, makes a failed
// connection return at once instead of using up the whole time limit.
bool open_and_wait(WsClient& ws, const std::string& url) {
  if (!ws.open(url)) return false;
  return poll_until(ws, [&] { return ws.state() != WsState::CONNECTING; }) &&
         ws.state() == WsState::OPEN;
}

// Takes messages in queue order until next_message() returns nothing, which leaves the queue
// empty.
std::vector<WsMessage> drain(WsClient& ws) {
  std::vector<WsMessage> out;
  while (auto m = ws.next_message()) out.push_back(std::move(*m));
  return out;
}

TEST(WsClient, EchoKeepsKindAndArrivalOrder) {
  WsTestServer server;
  WsClient ws;
  // The escaped %20 must reach the server as written: the target compared below is the same
  // string, neither decoded nor escaped a second time.
  ASSERT_TRUE(ws.open(server.url("/?room=AB2CDE&role=host&name=Pilot%20One")));
  EXPECT_EQ(ws.state(), WsState::CONNECTING);
  EXPECT_FALSE(ws.send("too early")) << "nothing is queued before the socket opens";
  // Waits for any end of CONNECTING, so that a failure reaches the next assertion, which prints
  // the client's error.
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() != WsState::CONNECTING; }));
  ASSERT_EQ(ws.state(), WsState::OPEN) << ws.error();
  ASSERT_EQ(server.targets().size(), 1u);
  EXPECT_EQ(server.targets()[0], "/?room=AB2CDE&role=host&name=Pilot%20One");

  // Zero bytes at both ends and values above 0x7f show up any handling that stops at a terminator
  // or treats the data as text.
  const std::vector<uint8_t> packet = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x00};
  ASSERT_TRUE(ws.send("{\"t\":\"ping\",\"t0\":12}"));
  // The span overload sends a binary message, while the string calls around it send text; the echo
  // returns the kind the server saw.
  ASSERT_TRUE(ws.send(std::span<const uint8_t>(packet)));
  ASSERT_TRUE(ws.send("Ждём — «пилот»…"));
  // An empty message still counts as a message, so four are awaited below and the last has empty
  // data.
  ASSERT_TRUE(ws.send(""));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.pending_messages() == 4; }));
  const std::vector<WsMessage> got = drain(ws);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].kind, WsKind::TEXT);
  EXPECT_EQ(got[0].data, "{\"t\":\"ping\",\"t0\":12}");
  EXPECT_EQ(got[1].kind, WsKind::BINARY);
  EXPECT_EQ(got[1].data, std::string(packet.begin(), packet.end()));
  EXPECT_EQ(got[2].kind, WsKind::TEXT);
  EXPECT_EQ(got[2].data, "Ждём — «пилот»…");
  EXPECT_EQ(got[3].kind, WsKind::TEXT);
  EXPECT_EQ(got[3].data, "");
  EXPECT_FALSE(ws.next_message().has_value());
}

TEST(WsClient, ClosesWithACodeAndReconnects) {
  WsTestServer server;
  WsClient ws;
  ASSERT_TRUE(open_and_wait(ws, server.url()));

  // Our close: the peer hears the code, the handshake ends in CLOSED.
  ws.close(4000, "leaving");
  // The state changes inside close() itself, before any poll(), and from then on send() refuses.
  EXPECT_EQ(ws.state(), WsState::CLOSING);
  EXPECT_FALSE(ws.send("after close"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(ws.close_code(), 4000);
  // An ending we asked for is not a fault, so error() stays empty even though a close code is
  // reported.
  EXPECT_TRUE(ws.error().empty()) << ws.error();
  ASSERT_TRUE(poll_until(ws, [&] { return server.last_close_code() == 4000; }, 2.0));

  // The same client opens again and works, with nothing left over from before.
  ASSERT_TRUE(open_and_wait(ws, server.url()));
  // Opening again clears the 4000 left by the previous connection; 0 means no close has happened
  // yet.
  EXPECT_EQ(ws.close_code(), 0);
  ASSERT_TRUE(ws.send("again"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.pending_messages() == 1; }));
  EXPECT_EQ(ws.next_message()->data, "again");

  // The peer's close: its code and reason; what came before it stays readable.
  ASSERT_TRUE(ws.send("last words"));
  // The server handles messages in order, so the echo of "last words" goes out ahead of its close
  // frame.
  ASSERT_TRUE(ws.send("cmd:close:4001:room closed"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(ws.close_code(), 4001);
  EXPECT_EQ(ws.close_reason(), "room closed");
  // Reaching CLOSED does not empty the receive queue. Just one message is left, as the command
  // itself is not echoed.
  ASSERT_EQ(ws.pending_messages(), 1u);
  EXPECT_EQ(ws.next_message()->data, "last words");

  // A peer that just goes away: closed, abnormally, with a reason in error().
  ASSERT_TRUE(open_and_wait(ws, server.url()));
  ASSERT_TRUE(ws.send("cmd:drop"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(ws.close_code(), WsClient::CLOSE_ABNORMAL);
  EXPECT_FALSE(ws.error().empty());

  // Dropping a client mid-conversation, with frames still going out, is clean.
  auto busy = std::make_unique<WsClient>();
  ASSERT_TRUE(open_and_wait(*busy, server.url()));
  // Queues 50 x 10000 = 500,000 bytes and polls once, so the destructor is likely to run with
  // output still unsent.
  for (int i = 0; i < 50; ++i) busy->send(std::string(10000, 'a'));
  busy->poll();
  busy.reset();
}

TEST(WsClient, OverSizeMessagesEndTheConnection) {
  WsTestServer server;
  WsClient ws;
  // The cap holds in both directions: 1025 bytes are refused by send() with the connection left
  // open, while a received message of that size ends it.
  ws.set_max_message_size(1024);
  ASSERT_TRUE(open_and_wait(ws, server.url()));
  EXPECT_FALSE(ws.send(std::string(1025, 'o'))) << "outgoing ones are refused";
  ASSERT_TRUE(ws.send("cmd:big:1024"));  // exactly the cap: fine
  ASSERT_TRUE(poll_until(ws, [&] { return ws.pending_messages() == 1; }));
  EXPECT_EQ(ws.next_message()->data.size(), 1024u);

  ASSERT_TRUE(ws.send("cmd:big:1025"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(ws.close_code(), WsClient::CLOSE_TOO_BIG);
  EXPECT_EQ(ws.pending_messages(), 0u) << "nothing of it is delivered";
  EXPECT_NE(ws.error().find("larger"), std::string::npos) << ws.error();
  // The literal 1009 checks the number that went over the wire, apart from the client's own
  // constant.
  ASSERT_TRUE(poll_until(ws, [&] { return server.last_close_code() == 1009; }, 2.0))
      << "the peer is told why";
}

// Frames a server must never send, each from a peer that then keeps TCP open and never
// answers the client's close: the client turns CLOSING at once with the fault named, refuses
// to send, tells the peer the close code the fault calls for, and is CLOSED long before its
// closing time-out.
TEST(WsClient, BadFramesFromThePeerEndTheConnectionAtOnce) {
  // One row per kind of bad frame. The last field is only a fragment that error() must contain, so
  // the full wording may change as long as that word stays.
  struct Case {
    const char* name;
    std::string hex;  // the frame as it goes on the wire
    int code;         // the close code the client sends and reports
    const char* error;
  };
  // Two hex digits make one byte, so the 252 zeros of the long ping are 126 payload bytes, one
  // over the 125 that a control frame may carry.
  const Case cases[] = {
      {"reserved bit set", "c1026869", 1002, "reserved"},
      {"unknown opcode", "8300", 1002, "opcode"},
      {"masked frame from a server", "8182010203046a6b", 1002, "mask"},
      {"text that is not UTF-8", "8102c328", 1007, "payload"},
      {"ping longer than 125 bytes", "897e007e" + std::string(252, '0'), 1002, "control"},
      {"fragmented ping", "0900", 1002, "control"},
      {"continuation with nothing to continue", "80026869", 1002, "continuation"},
      {"close code that may not be sent", "880203e7", 1002, "close"},
      {"close frame of one byte", "880103", 1002, "close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each row starts with last_close_code() at -1, so a code heard in an
    // earlier row cannot satisfy the wait at the end of this one.
    WsTestServer server;
    WsClient ws;
    ws.set_handshake_timeout(60.0);  // so an end by the time-out shows as a failed wait below
    ASSERT_TRUE(open_and_wait(ws, server.url()));
    ASSERT_TRUE(ws.send("cmd:raw:" + c.hex));
    // Accepts any state but OPEN, because a single poll() may pass through CLOSING and reach
    // CLOSED.
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() != WsState::OPEN; }));
    EXPECT_FALSE(ws.error().empty()) << "the fault is named as the closing starts";
    EXPECT_FALSE(ws.send("after the fault"));
    // The 20 second limit is well below the 60 second time-out set above, so only a client that
    // ends by itself passes.
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }, 20.0))
        << "the peer keeps TCP open; the client must not wait for it";
    // Read again after CLOSED, so the end of the connection must not replace the first fault with
    // a more general message.
    EXPECT_NE(ws.error().find(c.error), std::string::npos) << ws.error();
    EXPECT_EQ(ws.close_code(), c.code);
    EXPECT_FALSE(ws.send("after the close"));
    ASSERT_TRUE(poll_until(ws, [&] { return server.last_close_code() == c.code; }, 5.0))
        << "the peer heard " << server.last_close_code();
  }
}

// A peer that closes properly but then never hangs up: the close is clean (its code, no
// error), ended by the closing time-out; and over TLS a bad frame ends the connection too.
TEST(WsClient, PeersThatKeepTcpOpenEndWithinTheClosingTimeOut) {
  {
    SCOPED_TRACE("close frame, then silence");
    WsTestServer server;
    WsClient ws;
    // The handshake time-out also limits the closing phase. It is short here because, unlike in
    // the bad-frame test, the time-out is what has to end the connection.
    ws.set_handshake_timeout(0.5);
    ASSERT_TRUE(open_and_wait(ws, server.url()));
    // The last two bytes hold the code, high byte first: 0x0fa1 is 4001.
    ASSERT_TRUE(ws.send("cmd:raw:88020fa1"));  // close 4001
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() != WsState::OPEN; }));
    EXPECT_FALSE(ws.send("after the close frame"));
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }, 20.0));
    EXPECT_EQ(ws.close_code(), 4001);
    // Running into the time-out after a proper close frame is not reported as an error, and the
    // peer's code is kept.
    EXPECT_TRUE(ws.error().empty()) << ws.error();
    ASSERT_TRUE(poll_until(ws, [&] { return server.last_close_code() == 4001; }, 5.0))
        << "the close is answered with the peer's code";
  }
  {
    SCOPED_TRACE("bad frame over TLS");
    WsTestServer server(/*tls=*/true);
    WsClient ws;
    // Without the test CA the TLS handshake would fail and the bad frame would never be reached.
    ws.set_extra_ca_file(test_support::TestPki::get().ca_file);
    ws.set_handshake_timeout(60.0);
    ASSERT_TRUE(open_and_wait(ws, server.url()));
    ASSERT_TRUE(ws.send("cmd:raw:8300"));
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() != WsState::OPEN; }));
    EXPECT_FALSE(ws.send("after the fault"));
    ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }, 20.0));
    EXPECT_FALSE(ws.error().empty());
    EXPECT_EQ(ws.close_code(), WsClient::CLOSE_PROTOCOL_ERROR);
    ASSERT_TRUE(poll_until(ws, [&] { return server.last_close_code() == 1002; }, 5.0));
  }
}

TEST(WsClient, HandshakeThatNeverAnswersTimesOut) {
  // TCP connects normally here, so what runs out is the wait for the handshake's answer and not
  // the connect.
  WsTestServer silent(/*tls=*/false, WsTestServer::Mode::SILENT);
  WsClient ws;
  ws.set_handshake_timeout(0.3);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(ws.open(silent.url()));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }, 5.0));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The clock started before open(), so a shorter time would mean the client gave up early or
  // failed for some other reason.
  EXPECT_GE(took, 0.3);
  EXPECT_NE(ws.error().find("timed out"), std::string::npos) << ws.error();
  EXPECT_EQ(ws.close_code(), WsClient::CLOSE_ABNORMAL);

  // Nobody listening fails fast, long before the time-out.
  ws.set_handshake_timeout(10.0);
  ASSERT_TRUE(ws.open("ws://127.0.0.1:" + std::to_string(nettest::closed_port()) + "/"));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }, 5.0));
  EXPECT_NE(ws.error().find("connect failed"), std::string::npos) << ws.error();
}

TEST(WsClient, SecureEchoWithTheTestCa) {
  WsTestServer server(/*tls=*/true);
  WsClient ws;
  ws.set_extra_ca_file(test_support::TestPki::get().ca_file);
  ASSERT_TRUE(ws.open(server.url("/?room=QR7XYZ&role=host")));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() != WsState::CONNECTING; }));
  ASSERT_EQ(ws.state(), WsState::OPEN) << ws.error();
  ASSERT_TRUE(ws.send("{\"t\":\"s\",\"x\":0.5}"));
  const std::vector<uint8_t> snapshot = {9, 8, 7, 0, 255};
  ASSERT_TRUE(ws.send(std::span<const uint8_t>(snapshot)));
  ASSERT_TRUE(poll_until(ws, [&] { return ws.pending_messages() == 2; }));
  EXPECT_EQ(ws.next_message()->data, "{\"t\":\"s\",\"x\":0.5}");
  const WsMessage bin = *ws.next_message();
  EXPECT_EQ(bin.kind, WsKind::BINARY);
  EXPECT_EQ(bin.data, std::string(snapshot.begin(), snapshot.end()));
  ws.close();
  ASSERT_TRUE(poll_until(ws, [&] { return ws.state() == WsState::CLOSED; }));
  // close() without arguments sends the normal code.
  EXPECT_EQ(ws.close_code(), WsClient::CLOSE_NORMAL);
}

TEST(WsClient, UntrustedServersAreRefused) {
  WsTestServer server(/*tls=*/true);
  struct Case {
    const char* name;
    std::string url;
    std::string ca_file;
  };
  // Each row spoils one condition. The first uses the name on the certificate but lacks trust in
  // its CA; the second trusts the CA but connects by address, which a DNS-only certificate does
  // not cover.
  const Case cases[] = {
      {"CA not in the system store", server.url(), ""},
      {"name not on the certificate",
       "wss://127.0.0.1:" + std::to_string(server.port()) + "/", test_support::TestPki::get().ca_file},
  };
  // Both rows share one server, whose tls_refused() keeps counting, so the expected total grows by
  // one per row.
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsClient ws;
    ws.set_extra_ca_file(c.ca_file);
    ASSERT_TRUE(ws.open(c.url));
    bool opened = false;
    ASSERT_TRUE(poll_until(ws, [&] {
      // Remembers an OPEN seen in any round, so a client that opened briefly and then closed is
      // still caught.
      opened = opened || ws.state() == WsState::OPEN;
      return ws.state() == WsState::CLOSED;
    }));
    EXPECT_FALSE(opened);
    EXPECT_NE(ws.error().find("certificate"), std::string::npos) << ws.error();
    ++refused;
    ASSERT_TRUE(poll_until(ws, [&] { return server.tls_refused() == refused; }, 2.0))
        << "the server saw the handshake fail";
  }
  EXPECT_TRUE(server.targets().empty()) << "no WebSocket request went out";
}

TEST(WsClient, AddressesItCannotUseAreRefusedAtOnce) {
  // Ports 0 and 65536 lie just outside the usable 1 to 65535. The line break matters because the
  // path goes into the request, where it would start a header line of its own.
  const char* bad[] = {
      "",
      "http://127.0.0.1/",
      "ws://",
      "ws://:80/",
      "ws://host:/",
      "ws://host:0/",
      "ws://host:65536/",
      "ws://host:8a/",
      "ws://ho st/",
      "ws://host/\r\nX-Evil: 1",
      "ws://user@host/",
      "ws://host/#frag",
      "ws://[::1/",
  };
  for (const char* url : bad) {
    SCOPED_TRACE(url);
    WsClient ws;
    // The refusal comes from open() itself, with no poll() needed, and the state never becomes
    // CONNECTING.
    EXPECT_FALSE(ws.open(url));
    EXPECT_EQ(ws.state(), WsState::CLOSED);
    EXPECT_FALSE(ws.error().empty());
  }
  WsClient ws;
  ws.set_extra_ca_file("/nonexistent-vx-dir/ca.pem");
  // The address is fine here; the unreadable CA file alone makes open() fail, before any
  // connection is tried.
  EXPECT_FALSE(ws.open("wss://localhost/"));
  EXPECT_NE(ws.error().find("CA file"), std::string::npos) << ws.error();
}

}  // namespace
}  // namespace vx
