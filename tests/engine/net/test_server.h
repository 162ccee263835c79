#pragma once
// Loopback servers for the network tests, each on its own thread and an ephemeral port on
// 127.0.0.1, so parallel test processes never collide. Library types stay in test_server.cpp.
//
// HttpTestServer routes:
//   /hello                      200 "hello"
//   /echo                       200 "<method>\n<content-type>\n<expect header>\n<body>"
//   /slow?ms=N                  waits N ms, then 200 "slow"
//   /file?size=N&chunk=C&gap=G  N body bytes (pattern_byte(i)) in chunks of C, G ms apart;
//                               &nolength=1 sends no Content-Length and closes at the end
//   /cut                        announces 1000 bytes, sends 100, hangs up
//   a path given to set_reply    that status and body (application/json)
//   anything else               404 "not found"
// With TLS both present test_support::TestPki's DNS-only certificate ("localhost", not
// 127.0.0.1).
// WsTestServer echoes every message with its kind, except text commands:
//   "cmd:close:<code>:<reason>"  closes with that code and reason
//   "cmd:big:<n>"                sends an n-byte binary message
//   "cmd:drop"                   drops the TCP connection without a close frame
//   "cmd:raw:<hex>"              sends those bytes as they are, then reads only the client's
//                                close frame and keeps TCP open until the client ends it
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nettest {

inline uint8_t pattern_byte(size_t i) { return uint8_t((i * 31 + 7) & 0xff); }

// A port on 127.0.0.1 that nothing listens on (bound, read, released).
int closed_port();

class HttpTestServer {
 public:
  explicit HttpTestServer(bool tls = false);
  ~HttpTestServer();
  int port() const;
  // http://127.0.0.1:<port><path>, or https://localhost:<port><path> with TLS.
  std::string url(const std::string& path) const;

  // Every request read so far, in the order they arrived (also those never answered).
  struct Received {
    std::string method, target, content_type, body;
  };
  std::vector<Received> received() const;
  int max_in_flight() const;  // most requests handled at the same time
  int cut_short() const;      // /file bodies that stopped because the client went away
  int tls_refused() const;    // TLS handshakes that failed (the client refused us)
  // A fixed answer for one path (the query is ignored), replacing the built-in routes there.
  void set_reply(const std::string& path, int status, std::string body);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class WsTestServer {
 public:
  enum class Mode { ECHOES, SILENT };  // SILENT accepts TCP and never answers
  explicit WsTestServer(bool tls = false, Mode mode = Mode::ECHOES);
  ~WsTestServer();
  int port() const;
  // ws://127.0.0.1:<port><path>, or wss://localhost:<port><path> with TLS.
  std::string url(const std::string& path = "/") const;

  std::vector<std::string> targets() const;  // request targets of accepted handshakes
  int last_close_code() const;               // close code last received from a client, or -1
  int tls_refused() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::nettest
