#pragma once
// WsClient: one WebSocket connection (ws:// or wss://), driven by poll() from the main loop.
//
// The relay and phone-pad services call poll() once a frame, also while the game is paused,
// then read state() and drain next_message(). Nothing happens between polls: resolving,
// connecting, the TLS and WebSocket handshakes, reads and writes all advance inside poll(), on
// the calling thread, so there are no locks and no callbacks into game code.
//
//   open(url)   CLOSED/any -> CONNECTING; false at once (state CLOSED, error() says why) for an
//               address it cannot use. Opening again drops the current connection first, with
//               its unread messages.
//   poll()      CONNECTING -> OPEN when the handshake is done, -> CLOSED when it fails or takes
//               longer than the handshake time-out; OPEN -> CLOSED when the connection breaks;
//               OPEN -> CLOSING as soon as the peer's close frame or a frame the protocol
//               forbids arrives (error() names the fault at once; the peer is sent the close
//               code for it); CLOSING -> CLOSED when the close handshake ends (or takes longer
//               than the handshake time-out, also when the peer keeps TCP open).
//   close(code) OPEN -> CLOSING (frames already sent go out first); CONNECTING -> CLOSED.
//
// wss:// checks the server's certificate chain against the system store (plus an optional
// extra CA file, for tests) and its host name (or IP address). There is no switch to turn
// either check off. Received text frames must be UTF-8 (the library checks).
//
// What it leaves to the caller: reconnecting, keep-alive messages, and anything about the
// payloads. A message sent while the socket is not open is dropped (send() returns false);
// nothing is queued across connections.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vx {

enum class WsState { CONNECTING, OPEN, CLOSING, CLOSED };
enum class WsKind { TEXT, BINARY };

struct WsMessage {
  WsKind kind = WsKind::TEXT;
  std::string data;  // the frame's payload; bytes as they came for BINARY
};

class WsClient {
 public:
  static constexpr size_t DEFAULT_MAX_MESSAGE_SIZE = 1 << 20;
  static constexpr double DEFAULT_HANDSHAKE_TIMEOUT = 10.0;
  // Close codes of the WebSocket protocol that this class reports itself.
  static constexpr int CLOSE_NORMAL = 1000;
  static constexpr int CLOSE_PROTOCOL_ERROR = 1002;  // the peer broke the protocol
  static constexpr int CLOSE_ABNORMAL = 1006;        // ended without a close frame
  static constexpr int CLOSE_BAD_DATA = 1007;        // a text frame or reason was not UTF-8
  static constexpr int CLOSE_TOO_BIG = 1009;         // a message over the size cap arrived

  WsClient();
  ~WsClient();  // drops the connection at once, without a close handshake
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Settings read by the next open().
  // Incoming messages larger than this (bytes, after reassembly) close the connection with
  // CLOSE_TOO_BIG; nothing of such a message is delivered. Outgoing ones are refused.
  void set_max_message_size(size_t bytes) { max_message_size_ = bytes; }
  size_t max_message_size() const { return max_message_size_; }
  // Seconds from open() to OPEN, covering name lookup, connect and both handshakes; also the
  // limit for the closing handshake.
  void set_handshake_timeout(double seconds) { handshake_timeout_ = seconds; }
  double handshake_timeout() const { return handshake_timeout_; }
  // A PEM file of extra trust anchors, added to the system store. Empty: the system store only.
  void set_extra_ca_file(std::string path) { extra_ca_file_ = std::move(path); }
  const std::string& extra_ca_file() const { return extra_ca_file_; }

  bool open(std::string_view url);
  void poll();
  WsState state() const;

  // One text frame / one binary frame. False (and nothing sent) unless OPEN, or when the
  // payload is over the size cap.
  bool send(std::string_view text);
  bool send(std::span<const uint8_t> bytes);

  // Received frames in arrival order; they stay readable after the connection closes, until
  // the next open().
  std::optional<WsMessage> next_message();
  size_t pending_messages() const;

  // Starts the closing handshake with this code (1000, or 3000-4999; others send 1000) and a
  // reason, cut to the 123 bytes a close frame holds.
  void close(int code = CLOSE_NORMAL, std::string_view reason = {});

  // After CLOSED: the peer's close code and reason when it sent one; the code the client closed
  // with when the peer broke the protocol (CLOSE_PROTOCOL_ERROR, CLOSE_BAD_DATA) or sent an
  // over-size message (CLOSE_TOO_BIG); else CLOSE_ABNORMAL. 0 before the connection has closed.
  int close_code() const;
  const std::string& close_reason() const;
  // Why the last connection failed or ended abnormally; empty after a clean close.
  const std::string& error() const;

  struct Connection;  // the library side (ws_client.cpp)

 private:
  bool send_frame(WsKind kind, std::string_view data);

  std::unique_ptr<Connection> conn_;
  std::string open_error_;
  size_t max_message_size_ = DEFAULT_MAX_MESSAGE_SIZE;
  double handshake_timeout_ = DEFAULT_HANDSHAKE_TIMEOUT;
  std::string extra_ca_file_;
};

}  // namespace vx
