/*
 * Runs the relay program on loopback and talks to it over TLS as a game would. serving() starts it
 * on ports the system picks, and wait_listening() must succeed before a URL is built, because it
 * reads those ports from the program's output. Nothing arrives in the background: a Pilot receives
 * only while it is pumped, and http_get() steps a scene tree until its answer is there. The waits
 * with a time limit report failure through their result, so callers have to check it.
 */
#pragma once
// The relay program as a child process on loopback, and a game-side client of it on the game's
// own WebSocket, for the relay's process tests.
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

// POSIX leaves this declaration to the program; it hands the test's own environment on to the
// relay.
extern char** environ;

namespace vx::relay_test {

using Json = nlohmann::ordered_json;
using test_support::TestPki;

// The relay as a child process, its output in a file (a pipe nobody drains could stall it).
struct RelayProcess {
  int pad_port = 0;
  // -1 when there is no child to signal or wait for: the start failed, it was reaped, or another
  // object took it over.
  pid_t pid = -1;
  std::string out_path;
  int port = 0;
  // Stays -1 as well when a signal ended the program, as there is no exit status then.
  int exit_code = -1;

  explicit RelayProcess(std::vector<std::string> args) {
    // Tells apart several relays of one test process, as the process id does for tests running
    // side by side: vx_relay_out_4120_0, then vx_relay_out_4120_1.
    static int serial = 0;
    out_path = (std::filesystem::temp_directory_path() / ("vx_relay_out_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(serial++)))
                   .string();
    args.insert(args.begin(), VX_RELAY_EXE);
    // Holds pointers into the strings of args, so args must not change from here until the spawn;
    // posix_spawn finds the end by the null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after the open: descriptor 2 becomes a copy of 1, which by then is the file, so
    // errors land in output() too.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // A failed spawn leaves pid unspecified; -1 keeps the destructor from signalling some other
    // process.
    if (posix_spawn(&pid, VX_RELAY_EXE, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  static RelayProcess serving(std::vector<std::string> extra = {}) {
    const TestPki& pki = TestPki::get();
    // Port 0 lets the system choose free ports, so relays can run at the same time without
    // colliding.
    std::vector<std::string> args = {"--cert", pki.cert_file, "--key", pki.key_file,
                                     "--listen", "127.0.0.1:0", "--pad", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RelayProcess(args);
  }
  // Ownership of the child moves along: the source is left with pid -1, so its destructor does not
  // stop the relay. Declaring this also rules out copies.
  RelayProcess(RelayProcess&& o) noexcept
      : pad_port(o.pad_port),
        pid(std::exchange(o.pid, -1)),
        out_path(std::move(o.out_path)),
        port(o.port) {}
  ~RelayProcess() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      // Reaps the child before its output file is removed, so no zombie is left and nothing is
      // still writing.
      wait_exit();
    }
    if (!out_path.empty()) std::remove(out_path.c_str());
  }
  // Reads the file from the start on each call, so it also works while the relay is running.
  std::string output() const {
    std::ifstream in(out_path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits for "RELAY listening 127.0.0.1:PORT" and "PAD listening 127.0.0.1:PORT" (or for the
  // program to end).
  bool wait_listening() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      const std::string out = output();
      const size_t at = out.find("RELAY listening 127.0.0.1:");
      const size_t pad_at = out.find("PAD listening 127.0.0.1:");
      // Waits for the newline behind the pad's port as well: a half-written line could yield 744
      // for 7444.
      if (at != out.npos && pad_at != out.npos && out.find('\n', pad_at) != out.npos) {
        // 26 and 24 are the lengths of the two search texts, up to and including the colon; stoi
        // stops at the first character after the digits.
        port = std::stoi(out.substr(at + 26));
        pad_port = std::stoi(out.substr(pad_at + 24));
        return true;
      }
      int status = 0;
      // WNOHANG returns 0 at once while the program runs. Once it has ended, pid is cleared, as
      // the system may give the number to another process.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Can be called again: with the child already reaped it returns the stored code.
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
  // The target brings its own leading slash, as in "/?room=ABC234", whereas ws_url() takes the
  // bare query.
  std::string pad_url(const std::string& scheme, const std::string& target) const {
    return scheme + "://127.0.0.1:" + std::to_string(pad_port) + target;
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
    // Takes all waiting messages, not just one. Parsing does not throw: text that is not JSON is
    // stored as a discarded value.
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
  // The first match, or null. The pointer leads into texts and may dangle after the next pump().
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
inline bool pump_until(std::initializer_list<Pilot*> pilots, const std::function<bool()>& done,
                double seconds = 20.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so one that already holds succeeds without polling.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Pilot* p : pilots) p->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Opens the connection and waits for the relay's "welcome".
inline bool arrive(Pilot& p, const RelayProcess& relay, const std::string& query) {
  if (!p.ws.open(relay.ws_url(query))) return false;
  // A closed socket ends the wait too, so a refusal shows at once and not after 20 seconds; the
  // second find() then tells the two apart.
  return pump_until({&p}, [&] { return p.find("welcome") || p.ws.state() == WsState::CLOSED; }) &&
         p.find("welcome");
}

// One GET through the game's own HTTP client, trusting the test CA.
inline HttpResponse http_get(const std::string& url) {
  SceneTree tree;
  auto* client = tree.root()->make_child<HttpClient>();
  HttpResponse got;
  bool done = false;
  client->completed.connect([&](const HttpResponse& r) {
    got = r;
    done = true;
  });
  EXPECT_EQ(client->request({.url = url, .timeout = 10.0,
                             .extra_ca_file = TestPki::get().ca_file}),
            HttpError::NONE);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Longer than the request's own 10 second timeout, so the client can report that first. If
  // nothing completes, the response returned is a default one.
  while (!done && std::chrono::steady_clock::now() < end) {
    tree.advance(1.0 / 60.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return got;
}

// A failure comes back as text such as "status 404", so a failed comparison shows the reason.
inline std::string get_rooms(const RelayProcess& relay) {
  const HttpResponse r = http_get("https://127.0.0.1:" + std::to_string(relay.port) + "/rooms");
  return r.status == 200 ? std::string(r.text()) : "status " + std::to_string(r.status);
}

}  // namespace vx::relay_test
