// The relay program itself on loopback, spoken to by the game's own WebSocket and HTTP clients
// over TLS with the throwaway test CA.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/net/http_client.h"
#include "engine/net/ws_client.h"
#include "tests/support/test_pki.h"

extern char** environ;

namespace vx {
namespace {

using Json = nlohmann::ordered_json;
using test_support::TestPki;
namespace fs = std::filesystem;

// The relay as a child process, its output in a file (a pipe nobody drains could stall it).
struct RelayProcess {
  pid_t pid = -1;
  std::string out_path;
  int port = 0;
  int exit_code = -1;

  explicit RelayProcess(std::vector<std::string> args) {
    static int serial = 0;
    out_path = (fs::temp_directory_path() / ("vx_relay_out_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(serial++)))
                   .string();
    args.insert(args.begin(), VX_RELAY_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawn(&pid, VX_RELAY_EXE, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  static RelayProcess serving(std::vector<std::string> extra = {}) {
    const TestPki& pki = TestPki::get();
    std::vector<std::string> args = {"--cert", pki.cert_file, "--key", pki.key_file,
                                     "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RelayProcess(args);
  }
  RelayProcess(RelayProcess&& o) noexcept
      : pid(std::exchange(o.pid, -1)), out_path(std::move(o.out_path)), port(o.port) {}
  ~RelayProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      wait_exit();
    }
    if (!out_path.empty()) std::remove(out_path.c_str());
  }
  std::string output() const {
    std::ifstream in(out_path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits for "RELAY listening 127.0.0.1:PORT" (or for the program to end).
  bool wait_listening() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string out = output();
      const size_t at = out.find("RELAY listening 127.0.0.1:");
      if (at != out.npos && out.find('\n', at) != out.npos) {
        port = std::stoi(out.substr(at + 26));
        return true;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int wait_exit() {
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid = -1;
    return exit_code;
  }
  std::string ws_url(const std::string& query) const {
    return "wss://127.0.0.1:" + std::to_string(port) + "/?" + query;
  }
};

// One game client: its socket and everything it received, in order.
struct Pilot {
  WsClient ws;
  std::vector<Json> texts;
  std::vector<std::string> binaries;
  Pilot() {
    ws.set_extra_ca_file(TestPki::get().ca_file);
    ws.set_max_message_size(1 << 20);
  }
  void pump() {
    ws.poll();
    while (auto m = ws.next_message()) {
      if (m->kind == WsKind::TEXT)
        texts.push_back(Json::parse(m->data, nullptr, false));
      else
        binaries.push_back(std::move(m->data));
    }
  }
  int count(const std::string& type) const {
    int n = 0;
    for (const auto& t : texts) n += t.value("t", "") == type;
    return n;
  }
  const Json* find(const std::string& type) const {
    for (const auto& t : texts)
      if (t.value("t", "") == type) return &t;
    return nullptr;
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(t.value("t", ""));
    return out;
  }
  void send(const Json& j) { EXPECT_TRUE(ws.send(j.dump())); }
  void send_bytes(const std::string& b) {
    EXPECT_TRUE(ws.send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()),
                                                 b.size())));
  }
};

// Polls every pilot, as each game's main loop would, until done() (or a generous limit).
bool pump_until(std::initializer_list<Pilot*> pilots, const std::function<bool()>& done,
                double seconds = 20.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Pilot* p : pilots) p->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens the connection and waits for the relay's "welcome".
bool arrive(Pilot& p, const RelayProcess& relay, const std::string& query) {
  if (!p.ws.open(relay.ws_url(query))) return false;
  return pump_until({&p}, [&] { return p.find("welcome") || p.ws.state() == WsState::CLOSED; }) &&
         p.find("welcome");
}

std::string get_rooms(const RelayProcess& relay) {
  SceneTree tree;
  auto* client = tree.root()->make_child<HttpClient>();
  std::string body;
  bool done = false;
  client->completed.connect([&](const HttpResponse& r) {
    body = r.status == 200 ? std::string(r.text()) : "status " + std::to_string(r.status);
    done = true;
  });
  EXPECT_EQ(client->request({.url = "https://127.0.0.1:" + std::to_string(relay.port) + "/rooms",
                             .timeout = 10.0,
                             .extra_ca_file = TestPki::get().ca_file}),
            HttpError::NONE);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < end) {
    tree.advance(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return body;
}

TEST(RelayProgram, RefusesToStartWithoutItsOwnCertificate) {
  RelayProcess bare({});
  EXPECT_EQ(bare.wait_exit(), 2);
  EXPECT_NE(bare.output().find("--cert and --key are required"), std::string::npos)
      << bare.output();
  RelayProcess missing({"--cert", "/nonexistent-vx/cert.pem", "--key", "/nonexistent-vx/key.pem",
                        "--listen", "127.0.0.1:0"});
  EXPECT_EQ(missing.wait_exit(), 1);
  EXPECT_NE(missing.output().find("certificate"), std::string::npos) << missing.output();

  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  EXPECT_GT(relay.port, 0);
}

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
  ASSERT_TRUE(pump_until({&host}, [&] { return host.count("peer_join") == 2; }));
  EXPECT_EQ(host.types(),
            (std::vector<std::string>{"welcome", "peers", "peers", "peer_join", "peers",
                                      "peer_join"}));

  // A forged "from" is overwritten; "to" reaches one peer; a player's "host_left" nobody.
  a.send({{"t", "host_left"}});
  a.send({{"t", "ready"}, {"value", true}, {"from", 1}});
  host.send({{"t", "pong"}, {"t0", 42}, {"to", 3}});
  ASSERT_TRUE(pump_until({&host, &a, &b}, [&] { return host.find("ready") && b.find("pong"); }));
  EXPECT_EQ((*host.find("ready"))["from"], 2);
  EXPECT_EQ((*b.find("ready"))["from"], 2);
  EXPECT_EQ((*b.find("pong"))["from"], 1);

  // The host's binary reaches both players byte for byte; a player's reaches nobody (its
  // marker, sent after it, arrives with nothing before it).
  std::string packet(3000, '\0');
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

  const Json rooms = Json::parse(get_rooms(relay), nullptr, false);
  ASSERT_TRUE(rooms.is_object()) << get_rooms(relay);
  ASSERT_EQ(rooms["rooms"].size(), 1u);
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
  a.send_bytes("snapshot from the new host");
  ASSERT_TRUE(pump_until({&a, &b}, [&] { return b.binaries.size() == 1; }));
  EXPECT_EQ(b.binaries[0], "snapshot from the new host");
  EXPECT_EQ(b.count("host_left"), 0);
}

TEST(RelayProgram, ClosesAReaderThatStopsReadingAtTheQueueCap) {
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
