#pragma once
// RelayServer: the co-op relay's network side. TLS on one listening socket; GET "/" with an
// Upgrade becomes a WebSocket peer of the RoomHub, GET "/rooms" answers the room list, and
// every other request gets 404.
//
// One network thread runs everything (the hub included), so the hub needs no locks. Limits,
// each with the reason it logs when it bites:
// - connections open at once (over it, a new connection is closed before its handshake);
// - the handshake time-out (TLS and the HTTP request or WebSocket upgrade);
// - the idle time-out, with keep-alive pings at half of it, so a silent peer is noticed;
// - the bytes queued for one peer: a reader that falls that far behind is closed rather than
//   letting its backlog grow without end;
// - frame size and per-sender rates (in HubLimits).
// Nothing a peer sends ends the process: library errors end that connection only.
#include <cstddef>
#include <memory>
#include <string>

#include "relay/room_hub.h"

namespace vx::relay {

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 7443;  // 0: any free port (see local_port())
  std::string cert_file;  // PEM certificate chain
  std::string key_file;   // PEM private key
  size_t max_connections = 1000;
  double handshake_timeout = 10.0;  // seconds
  double idle_timeout = 60.0;       // seconds
  size_t send_queue_bytes = 4 * 1024 * 1024;
  HubLimits hub = {};
};

class RelayServer {
 public:
  explicit RelayServer(ServerSettings settings);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Loads the certificate and key and binds the socket; false with *why when either fails.
  bool start(std::string* why);
  int local_port() const;
  // Serves until stop() or until SIGINT/SIGTERM arrive (when catch_signals).
  void run(bool catch_signals);
  void stop();  // from any thread

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::relay
