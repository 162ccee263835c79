#include "engine/net/ws_client.h"

// <utility> first: Boost 1.74's awaitable header uses std::exchange without including it.
#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <type_traits>

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

struct WsUrl {
  bool secure = false;
  std::string host;         // without brackets for IPv6
  std::string port;         // decimal
  std::string host_header;  // as the Host header wants it: host, and the port when not default
  std::string target;       // path and query, starting with "/"
};

// ws[s]://host[:port][/path][?query]. Refuses user info, fragments, blanks and control
// characters: the host and target go into the request line and headers as they are.
bool parse_ws_url(std::string_view url, WsUrl& out, std::string& error) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) {
      error = "address has a blank or a character outside printable ASCII";
      return false;
    }
  }
  auto starts_with_ci = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower((unsigned char)url[i]) != prefix[i]) return false;
    return true;
  };
  std::string_view rest;
  if (starts_with_ci("wss://")) {
    out.secure = true;
    rest = url.substr(6);
  } else if (starts_with_ci("ws://")) {
    out.secure = false;
    rest = url.substr(5);
  } else {
    error = "address is not ws:// or wss://";
    return false;
  }
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == rest.npos ? std::string_view() : rest.substr(end);
  if (tail.find('#') != tail.npos) {
    error = "address has a fragment";
    return false;
  }
  if (authority.find('@') != authority.npos) {
    error = "address has user info";
    return false;
  }
  std::string_view host, port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == authority.npos) {
      error = "address has an unclosed [";
      return false;
    }
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        error = "address has junk after ]";
        return false;
      }
      port = after.substr(1);
      if (port.empty()) {
        error = "address has an empty port";
        return false;
      }
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != authority.npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) {
        error = "address has an empty port";
        return false;
      }
    }
  }
  if (host.empty()) {
    error = "address has no host";
    return false;
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != port.npos) {
      error = "address has a bad port";
      return false;
    }
    const int p = std::stoi(std::string(port));
    if (p < 1 || p > 65535) {
      error = "address has a port outside 1-65535";
      return false;
    }
  }
  out.host = std::string(host);
  const bool default_port = port.empty() || port == (out.secure ? "443" : "80");
  out.port = port.empty() ? (out.secure ? "443" : "80") : std::string(port);
  const std::string bracketed = host.find(':') != host.npos ? "[" + out.host + "]" : out.host;
  out.host_header = default_port ? bracketed : bracketed + ":" + out.port;
  out.target = tail.empty() ? "/" : (tail.front() == '?' ? "/" + std::string(tail) : std::string(tail));
  return true;
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// One connection attempt and its life. Everything below runs on the thread that calls poll(),
// inside io.poll(): handlers capture `this`, and they can only run while this object exists,
// because the io_context is one of its members and is destroyed with it (destroying it drops
// pending handlers without running them).
struct WsClient::Connection {
  struct Settings {
    size_t max_message_size;
    double handshake_timeout;
  };

  explicit Connection(Settings s) : settings(s) {}
  virtual ~Connection() = default;

  virtual void start(const WsUrl& url) = 0;
  virtual bool send(WsKind kind, std::string_view data) = 0;
  virtual void close(int code, std::string_view reason) = 0;
  // Ends the connection at once: the socket closes, state becomes CLOSED.
  virtual void fail(std::string why, int code) = 0;
  // While OPEN: whether the library began closing by itself (OPEN -> CLOSING if so).
  virtual bool notice_closing() = 0;
  // CLOSING took longer than the time-out.
  virtual void closing_timed_out() = 0;

  void poll() {
    if (io.stopped()) io.restart();
    io.poll();
    // A closing begun here may end at once (see notice_closing): give it the same poll.
    if (state == WsState::OPEN && notice_closing()) io.poll();
    if (now_seconds() <= deadline) return;
    if (state == WsState::CONNECTING)
      fail("handshake timed out", WsClient::CLOSE_ABNORMAL);
    else if (state == WsState::CLOSING)
      closing_timed_out();
  }

  // Declared first so it is destroyed last, after the sockets of the derived class.
  asio::io_context io;
  Settings settings;
  WsState state = WsState::CONNECTING;
  double deadline = 0.0;
  std::deque<WsMessage> inbox;
  int close_code = 0;
  std::string close_reason;
  std::string error;
};

namespace {

template <bool Secure>
struct Link final : WsClient::Connection {
  using Lower = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;
  using Stream = websocket::stream<Lower>;

  Link(Settings s, std::unique_ptr<ssl::context> tls)
      : Connection(s), tls_(std::move(tls)), resolver_(io), ws_(make_stream(io, tls_.get())) {}

  static Stream make_stream(asio::io_context& io, ssl::context* tls) {
    if constexpr (Secure)
      return Stream(io, *tls);
    else
      return Stream(io);
  }

  void start(const WsUrl& url) override {
    url_ = url;
    deadline = now_seconds() + settings.handshake_timeout;
    resolver_.async_resolve(url_.host, url_.port,
                            [this](beast::error_code ec, tcp::resolver::results_type results) {
                              on_resolve(ec, std::move(results));
                            });
  }

  void on_resolve(beast::error_code ec, tcp::resolver::results_type results) {
    if (state != WsState::CONNECTING) return;
    if (ec) return fail("name lookup failed: " + ec.message(), WsClient::CLOSE_ABNORMAL);
    beast::get_lowest_layer(ws_).async_connect(
        results, [this](beast::error_code ec, const tcp::endpoint&) { on_connect(ec); });
  }

  void on_connect(beast::error_code ec) {
    if (state != WsState::CONNECTING) return;
    if (ec) return fail("connect failed: " + ec.message(), WsClient::CLOSE_ABNORMAL);
    if constexpr (Secure) {
      SSL* ssl_handle = ws_.next_layer().native_handle();
      beast::error_code ip_ec;
      asio::ip::make_address(url_.host, ip_ec);
      bool named = true;
      if (!ip_ec) {
        // An address literal: the certificate must name that address; no SNI for it.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), url_.host.c_str()) == 1;
      } else {
        named = SSL_set_tlsext_host_name(ssl_handle, url_.host.c_str()) == 1 &&
                SSL_set1_host(ssl_handle, url_.host.c_str()) == 1;
      }
      if (!named) return fail("TLS setup failed for host " + url_.host, WsClient::CLOSE_ABNORMAL);
      ws_.next_layer().async_handshake(ssl::stream_base::client,
                                       [this](beast::error_code ec) { on_tls(ec); });
    } else {
      start_ws_handshake();
    }
  }

  void on_tls(beast::error_code ec) {
    if (state != WsState::CONNECTING) return;
    if (ec) {
      std::string why = "TLS handshake failed: " + ec.message();
      if constexpr (Secure) {
        const long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
        if (verify != X509_V_OK)
          why = std::string("certificate refused: ") + X509_verify_cert_error_string(verify);
      }
      return fail(why, WsClient::CLOSE_ABNORMAL);
    }
    start_ws_handshake();
  }

  void start_ws_handshake() {
    ws_.read_message_max(settings.max_message_size);
    ws_.auto_fragment(false);
    ws_.async_handshake(url_.host_header, url_.target,
                        [this](beast::error_code ec) { on_handshake(ec); });
  }

  void on_handshake(beast::error_code ec) {
    if (state != WsState::CONNECTING) return;
    if (ec) return fail("WebSocket handshake failed: " + ec.message(), WsClient::CLOSE_ABNORMAL);
    state = WsState::OPEN;
    read_next();
  }

  void read_next() {
    ws_.async_read(buffer_, [this](beast::error_code ec, size_t) { on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (state == WsState::CLOSED) return;
    if (ec == websocket::error::closed) {
      // The peer closed (or answered our close): a clean end.
      finish_closed();
      return;
    }
    if (ec == websocket::error::message_too_big) {
      // The library has already sent the peer a close frame with "too big".
      return fail("a message larger than " + std::to_string(settings.max_message_size) +
                      " bytes arrived",
                  WsClient::CLOSE_TOO_BIG);
    }
    if (ec == websocket::condition::protocol_violation) {
      // The library has sent the peer the matching close code.
      std::string what = ec.message();
      if (!what.empty()) what[0] = char(std::tolower((unsigned char)what[0]));
      return fail("the server broke the WebSocket protocol: " + what,
                  ec == websocket::error::bad_frame_payload ? WsClient::CLOSE_BAD_DATA
                                                            : WsClient::CLOSE_PROTOCOL_ERROR);
    }
    // A failure already named (notice_closing) keeps its name over how the socket then ended.
    if (ec && refused_) return fail(error, close_code);
    if (ec) return fail("connection lost: " + ec.message(), WsClient::CLOSE_ABNORMAL);
    WsMessage m;
    m.kind = ws_.got_text() ? WsKind::TEXT : WsKind::BINARY;
    m.data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    inbox.push_back(std::move(m));
    read_next();
  }

  bool send(WsKind kind, std::string_view data) override {
    if (state != WsState::OPEN || close_pending_) return false;
    if (settings.max_message_size && data.size() > settings.max_message_size) return false;
    outbox_.push_back({kind, std::string(data)});
    if (!writing_) write_next();
    return true;
  }

  void write_next() {
    writing_ = true;
    ws_.text(outbox_.front().kind == WsKind::TEXT);
    ws_.async_write(asio::buffer(outbox_.front().data),
                    [this](beast::error_code ec, size_t) { on_write(ec); });
  }

  void on_write(beast::error_code ec) {
    writing_ = false;
    if (state == WsState::CLOSED) return;
    // The library aborts queued writes once it closes by itself; the read says how it ended.
    if (state == WsState::CLOSING && !close_pending_) return;
    if (ec) return fail("send failed: " + ec.message(), WsClient::CLOSE_ABNORMAL);
    outbox_.pop_front();
    if (!outbox_.empty())
      write_next();
    else if (close_pending_)
      start_close();
  }

  void close(int code, std::string_view reason) override {
    if (state == WsState::CONNECTING) {
      fail("closed before the connection opened", WsClient::CLOSE_ABNORMAL);
      return;
    }
    if (state != WsState::OPEN) return;
    state = WsState::CLOSING;
    deadline = now_seconds() + settings.handshake_timeout;
    close_pending_ = true;
    // A close reason travels in a control frame: at most 123 bytes of it fit.
    close_with_ = websocket::close_reason(uint16_t(code));
    reason = reason.substr(0, close_with_.reason.max_size());
    close_with_.reason.assign(reason.data(), reason.size());
    if (!writing_) start_close();
  }

  void start_close() {
    writing_ = true;  // a close counts as a write: nothing else may be sent meanwhile
    ws_.async_close(close_with_, [this](beast::error_code ec) {
      writing_ = false;
      if (state == WsState::CLOSED) return;
      if (ec && ec != websocket::error::closed)
        return fail("closing handshake failed: " + ec.message(), WsClient::CLOSE_ABNORMAL);
      finish_closed();
    });
  }

  // The library closes by itself, without ending the read, when the peer sends a close frame,
  // breaks the protocol or sends a message over the cap: it sends its own close frame and then
  // waits for the peer to hang up, which a broken peer may never do. The client turns CLOSING
  // at once, so send() refuses and the closing time-out counts from here.
  bool notice_closing() override {
    if (ws_.is_open()) return false;
    state = WsState::CLOSING;
    deadline = now_seconds() + settings.handshake_timeout;
    if (ws_.reason().code != websocket::close_code::none) return true;  // the peer's close
    // A frame we refuse. The connection has failed, so nothing more from the peer is wanted and
    // there is no reason to wait for it to hang up: ending our read side lets the library's
    // teardown finish now, and the read then ends with the library's own words for the fault.
    // Over TLS the teardown reports the cut instead, and the words below stay.
    refused_ = true;
    error = "the server sent a frame the client refuses";
    close_code = WsClient::CLOSE_PROTOCOL_ERROR;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_receive, ignored);
    return true;
  }

  void closing_timed_out() override {
    if (refused_) return fail(error, close_code);
    // Both close frames went, and only the peer's end of TCP is late: still a clean close.
    if (ws_.reason().code != websocket::close_code::none) return finish_closed();
    fail("closing handshake timed out", WsClient::CLOSE_ABNORMAL);
  }

  void finish_closed() {
    state = WsState::CLOSED;
    const websocket::close_reason& r = ws_.reason();
    close_code = r.code != websocket::close_code::none ? int(r.code) : WsClient::CLOSE_ABNORMAL;
    close_reason = std::string(r.reason.data(), r.reason.size());
    drop_socket();
  }

  void fail(std::string why, int code) override {
    if (state == WsState::CLOSED) return;
    state = WsState::CLOSED;
    error = std::move(why);
    close_code = code;
    drop_socket();
  }

  void drop_socket() {
    beast::error_code ignored;
    resolver_.cancel();
    beast::get_lowest_layer(ws_).socket().close(ignored);
    outbox_.clear();
  }

  std::unique_ptr<ssl::context> tls_;  // before the stream, which refers to it
  tcp::resolver resolver_;
  Stream ws_;
  WsUrl url_;
  beast::flat_buffer buffer_;
  struct Outgoing {
    WsKind kind;
    std::string data;
  };
  std::deque<Outgoing> outbox_;
  bool writing_ = false;
  bool close_pending_ = false;
  bool refused_ = false;  // the library failed the connection over a frame from the peer
  websocket::close_reason close_with_;
};

// The client side of TLS: system trust store, the optional extra anchors, TLS 1.2 or newer,
// and the peer's certificate checked. No option here turns checking off.
std::unique_ptr<ssl::context> make_tls_context(const std::string& extra_ca_file,
                                               std::string& error) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  beast::error_code ec;
  ctx->set_default_verify_paths(ec);
  if (ec) {
    error = "cannot read the system certificate store: " + ec.message();
    return nullptr;
  }
  if (!extra_ca_file.empty()) {
    ctx->load_verify_file(extra_ca_file, ec);
    if (ec) {
      error = "cannot read CA file " + extra_ca_file + ": " + ec.message();
      return nullptr;
    }
  }
  ctx->set_verify_mode(ssl::verify_peer, ec);
  return ctx;
}

}  // namespace

WsClient::WsClient() = default;
WsClient::~WsClient() = default;

bool WsClient::open(std::string_view url) {
  conn_.reset();
  open_error_.clear();
  WsUrl parsed;
  if (!parse_ws_url(url, parsed, open_error_)) return false;
  const Connection::Settings settings{max_message_size_, handshake_timeout_};
  // Library exceptions (allocation, a broken system store) stop at this edge.
  try {
    if (parsed.secure) {
      std::unique_ptr<ssl::context> tls = make_tls_context(extra_ca_file_, open_error_);
      if (!tls) return false;
      conn_ = std::make_unique<Link<true>>(settings, std::move(tls));
    } else {
      conn_ = std::make_unique<Link<false>>(settings, nullptr);
    }
    conn_->start(parsed);
  } catch (const std::exception& e) {
    conn_.reset();
    open_error_ = std::string("cannot open: ") + e.what();
    return false;
  }
  return true;
}

void WsClient::poll() {
  if (!conn_) return;
  try {
    conn_->poll();
  } catch (const std::exception& e) {
    conn_->fail(std::string("network error: ") + e.what(), WsClient::CLOSE_ABNORMAL);
  }
}

WsState WsClient::state() const { return conn_ ? conn_->state : WsState::CLOSED; }

bool WsClient::send(std::string_view text) { return send_frame(WsKind::TEXT, text); }

bool WsClient::send(std::span<const uint8_t> bytes) {
  return send_frame(WsKind::BINARY, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool WsClient::send_frame(WsKind kind, std::string_view data) {
  if (!conn_) return false;
  try {
    return conn_->send(kind, data);
  } catch (const std::exception& e) {
    conn_->fail(std::string("send failed: ") + e.what(), WsClient::CLOSE_ABNORMAL);
    return false;
  }
}

std::optional<WsMessage> WsClient::next_message() {
  if (!conn_ || conn_->inbox.empty()) return std::nullopt;
  WsMessage m = std::move(conn_->inbox.front());
  conn_->inbox.pop_front();
  return m;
}

size_t WsClient::pending_messages() const { return conn_ ? conn_->inbox.size() : 0; }

void WsClient::close(int code, std::string_view reason) {
  if (!conn_) return;
  // Codes a client may send; anything else would make a strict peer drop us instead.
  const bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) ||
                        (code >= 3000 && code <= 4999);
  try {
    conn_->close(sendable ? code : CLOSE_NORMAL, reason);
  } catch (const std::exception& e) {
    conn_->fail(std::string("close failed: ") + e.what(), WsClient::CLOSE_ABNORMAL);
  }
}

int WsClient::close_code() const {
  return conn_ && conn_->state == WsState::CLOSED ? conn_->close_code : 0;
}

const std::string& WsClient::close_reason() const {
  static const std::string none;
  return conn_ ? conn_->close_reason : none;
}

const std::string& WsClient::error() const { return conn_ ? conn_->error : open_error_; }

}  // namespace vx
