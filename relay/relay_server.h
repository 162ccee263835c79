#pragma once
// RelayServer: the relay's network side, two services on two TLS listening sockets.
// - Co-op: GET "/" with an Upgrade becomes a WebSocket peer of the RoomHub, GET "/rooms"
//   answers the room list, and every other request gets 404.
// - Phone pad: GET "/" with an Upgrade becomes a peer of the PadHub; any other GET is PadSite's
//   (the pairing page and the QR image).
//
// One network thread runs everything (the hubs included), so the hubs need no locks. Limits,
// each with the reason it logs when it bites (both services alike):
// - connections open at once, both services together (over it, a new connection is closed
//   before its handshake);
// - the handshake time-out (TLS and the HTTP request or WebSocket upgrade);
// - the idle time-out, with keep-alive pings at half of it, so a silent peer is noticed;
// - the bytes queued for one peer: a reader that falls that far behind is closed rather than
//   letting its backlog grow without end;
// - frame size and per-sender rates (in HubLimits and PadLimits).
// Nothing a peer sends ends the process: library errors end that connection only.
#include <cstddef>
#include <memory>
#include <string>

#include "relay/pad_hub.h"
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
  // The phone pad's listener; port 0 picks a free one (see pad_port()).
  std::string pad_host = "127.0.0.1";
  int pad_port = 7444;
  // How a phone reaches the pad listener ("HOST" or "HOST:PORT"), for the QR code's link;
  // empty: the pad listener's own address.
  std::string public_host;
  PadLimits pad = {};
};

class RelayServer {
 public:
  explicit RelayServer(ServerSettings settings);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Loads the certificate and key and binds both sockets; false with *why when any fails.
  bool start(std::string* why);
  int local_port() const;
  int pad_port() const;
  const std::string& public_host() const;  // as the QR code's link has it
  // Serves until stop() or until SIGINT/SIGTERM arrive (when catch_signals).
  void run(bool catch_signals);
  void stop();  // from any thread

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::relay
