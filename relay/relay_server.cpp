/*
 * Runs both relay services as coroutines on one io_context. start() loads the TLS files, binds the
 * two sockets and spawns an accept_loop for each; nothing moves until run(). Every accepted socket
 * gets a session(), which does the TLS handshake, reads one HTTP request and either answers it and
 * ends or registers a Conn with the right hub and upgrades to a WebSocket. From then on the
 * session reads frames into the hub, while the hub sends through Conn's queue and its writer. The
 * hubs, the queues and the connection count are shared without locks, so they may be touched only
 * from the thread inside run().
 */
#include "relay/relay_server.h"

#include "relay/pad_site.h"

// <utility> first: Boost 1.74's awaitable header uses std::exchange without including it.
#include <utility>

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <exception>

// g++ 12 pairs the coroutine frames' own operator delete with the global operator new when it
// inlines Asio's awaitable frames, and warns falsely; the frames use Asio's allocator both ways.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vx::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

namespace {

constexpr size_t HTTP_HEADER_LIMIT = 8 * 1024;
constexpr size_t HTTP_BODY_LIMIT = 4 * 1024;  // the relay's requests carry no body

// The explicit cast is needed because a clock duration counts whole ticks; any fraction of a tick
// is cut off.
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(s));
}

// The hubs' clock. It is steady, so a change of the system time neither refills nor starves a
// sender's allowance; only differences between two readings mean anything.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void print_line(const std::string& line) {
  std::printf("RELAY %s\n", line.c_str());
  // Without the flush, lines would sit in stdio's buffer whenever stdout is a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

struct Conn;

struct RelayServer::Impl {
  ServerSettings settings;
  // The TLS context outlives the io_context, whose destruction frees the streams of
  // connections still open.
  std::unique_ptr<ssl::context> tls;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::acceptor pad_acceptor{io};
  // The hubs hold shared pointers to connections whose sockets belong to io. Declared after it,
  // they are destroyed before it.
  RoomHub hub;
  PadHub pad_hub;
  // Null until start() builds it, which happens before the pad's accept loop is spawned; session()
  // uses it unchecked.
  std::unique_ptr<PadSite> site;
  std::string public_host;
  // Sessions now running, both services together. Raised before a session is spawned and lowered
  // by its completion handler, however it ended.
  size_t live = 0;
  // Keeps the log to one line when the limit is reached and one when a later accept finds room
  // again.
  bool at_limit = false;

  explicit Impl(ServerSettings s)
      : settings(std::move(s)),
        hub(settings.hub, now_seconds, print_line),
        pad_hub(settings.pad, now_seconds, print_line) {}

  awaitable<void> accept_loop(tcp::acceptor& from, bool pad);
  awaitable<void> session(tcp::socket sock, bool pad);
};

// One connection; also the hub's sink for it. Frames wait in a byte-counted queue and one
// writer coroutine sends them in order once the WebSocket is up.
struct Conn : PeerSink, std::enable_shared_from_this<Conn> {
  struct Out {
    bool binary = false;
    std::string data;
  };

  RelayServer::Impl& srv;
  Ws ws;
  // Stays 0 until the hub accepts the peer, and for good when a second host is let in only to be
  // told to go.
  PeerKey key = 0;
  std::deque<Out> queue;
  // Bytes in the queue, the frame now being written included, since that one is taken off only
  // after its write.
  size_t queued = 0;
  bool accepted = false;      // the WebSocket handshake is done; the writer may run
  bool writing = false;
  bool close_wanted = false;  // the hub is done with this peer
  bool close_sent = false;
  bool dead = false;          // the socket is closed or broken; nothing more goes out
  websocket::close_reason reason;

  Conn(RelayServer::Impl& s, tcp::socket sock) : srv(s), ws(std::move(sock), *s.tls) {}

  void send_text(std::string text) override { push(Out{false, std::move(text)}); }
  void send_binary(std::string bytes) override { push(Out{true, std::move(bytes)}); }
  void close(int code, std::string why) override {
    // From here push() takes nothing more, but what is already queued still goes out ahead of the
    // close frame.
    close_wanted = true;
    reason.code = uint16_t(code);
    // A close frame has room for 123 bytes of reason, so a longer one is cut to fit.
    reason.reason.assign(why.data(), std::min(why.size(), reason.reason.max_size()));
    kick();
  }

  void push(Out out) {
    if (dead || close_wanted) return;
    // With the default of 4,194,304 bytes and 4,194,000 waiting, a frame of 304 still fits and one
    // of 305 ends the connection.
    if (queued + out.data.size() > srv.settings.send_queue_bytes) {
      print_line("closed a slow reader: over " + std::to_string(srv.settings.send_queue_bytes) +
                 " bytes waiting to be sent");
      // The hub may be looping over a room's members while it calls this, so only the socket is
      // closed here. Calling the hub's close() now would change that list under its loop.
      cut();
      return;
    }
    queued += out.data.size();
    queue.push_back(std::move(out));
    kick();
  }

  void kick() {
    if (!accepted || writing || dead) return;
    // Set before the spawn so that a second kick() cannot start another writer; a Beast WebSocket
    // stream allows one write at a time. While a writer runs, it picks up new frames and a wanted
    // close by itself.
    writing = true;
    asio::co_spawn(srv.io, write_loop(shared_from_this()), asio::detached);
  }

  // Closes the socket at once; pending reads and writes end with an error. The read loop then
  // tells the hub.
  void cut() {
    dead = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().close(ec);
  }

  // Holds a shared pointer to the connection, so the stream and the frame being written outlive
  // the session if it ends first.
  static awaitable<void> write_loop(std::shared_ptr<Conn> self) {
    beast::error_code ec;
    while (!self->dead) {
      if (self->queue.empty()) {
        if (self->close_wanted && !self->close_sent) {
          self->close_sent = true;
          co_await self->ws.async_close(self->reason, asio::redirect_error(use_awaitable, ec));
          if (ec) self->cut();
        }
        break;
      }
      // The frame stays at the front during the write because the buffer points into its string.
      // Frames pushed meanwhile go to the back, and a deque keeps references to its elements valid
      // through that.
      Out& out = self->queue.front();
      self->ws.binary(out.binary);
      co_await self->ws.async_write(asio::buffer(out.data),
                                    asio::redirect_error(use_awaitable, ec));
      if (self->dead) break;  // cut while the write waited; the queue is gone with it
      self->queued -= out.data.size();
      self->queue.pop_front();
      if (ec) self->cut();
    }
    // No frame can be stranded here: between finding the queue empty and this line the coroutine
    // waits only for a close, and by then push() refuses new frames.
    self->writing = false;
  }
};

namespace {

// Sends one answer and ends the TLS session. The answer is taken by value, so it lives in the
// coroutine's frame for as long as the write needs it.
template <class Stream>
awaitable<void> respond(Stream& stream, unsigned version, HttpAnswer answer) {
  http::response<http::string_body> res{http::status(answer.status), version};
  res.set(http::field::content_type, answer.content_type);
  res.set(http::field::cache_control, "no-store");
  for (const auto& [name, value] : answer.headers) res.set(name, value);
  res.keep_alive(false);
  res.body() = std::move(answer.body);
  // Sets Content-Length from the body, so the body must be in place first.
  res.prepare_payload();
  beast::error_code ec;
  co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
  // The TLS shutdown tells the client that the answer is complete and was not cut off on the way.
  if (!ec) co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
}

template <class Stream>
awaitable<void> respond(Stream& stream, unsigned version, http::status status, std::string body,
                        const char* type) {
  HttpAnswer answer;
  answer.status = int(status);
  answer.content_type = type;
  answer.body = std::move(body);
  co_await respond(stream, version, std::move(answer));
}

HttpAnswer not_allowed() {
  HttpAnswer out;
  out.status = 405;
  out.content_type = "text/plain";
  out.headers.emplace_back("Allow", "GET");
  out.body = "only GET\n";
  return out;
}

// "HOST:PORT", or "[V6]:PORT".
std::string address_text(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

awaitable<void> RelayServer::Impl::accept_loop(tcp::acceptor& from, bool pad) {
  for (;;) {
    beast::error_code ec;
    tcp::socket sock = co_await from.async_accept(asio::redirect_error(use_awaitable, ec));
    // stop() closes the acceptors, and this ends the loop.
    if (ec == asio::error::operation_aborted || !from.is_open()) co_return;
    if (ec) continue;  // e.g. out of descriptors for a moment: the next accept may work
    if (live >= settings.max_connections) {
      if (!at_limit) print_line("connection limit reached: closing new connections");
      at_limit = true;
      sock.close(ec);
      continue;
    }
    if (at_limit) print_line("below the connection limit again");
    at_limit = false;
    ++live;
    // An exception that leaves a session arrives here and is logged, rather than passing out of
    // io.run() and ending the service for everyone.
    asio::co_spawn(io, session(std::move(sock), pad), [this](std::exception_ptr e) {
      --live;
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        print_line(std::string("connection ended by an error: ") + ex.what());
      }
    });
  }
}

// One connection from TLS handshake to hang-up. The order is fixed: the hub decides before the
// upgrade, so a refusal can still be a plain HTTP status, and frames are read only once the hub
// has given a key.
awaitable<void> RelayServer::Impl::session(tcp::socket sock, bool pad) {
  auto conn = std::make_shared<Conn>(*this, std::move(sock));
  Ws& ws = conn->ws;
  beast::tcp_stream& lowest = beast::get_lowest_layer(ws);
  beast::error_code ec;
  // One deadline for the TLS handshake and the request together, not one for each. It also covers
  // the writing of a plain HTTP answer.
  lowest.expires_after(seconds(settings.handshake_timeout));
  co_await ws.next_layer().async_handshake(ssl::stream_base::server,
                                           asio::redirect_error(use_awaitable, ec));
  if (ec) co_return;

  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.header_limit(HTTP_HEADER_LIMIT);
  parser.body_limit(HTTP_BODY_LIMIT);
  co_await http::async_read(ws.next_layer(), buffer, parser,
                            asio::redirect_error(use_awaitable, ec));
  if (ec) co_return;
  http::request<http::string_body> req = parser.release();
  const std::string target(req.target());
  const std::string path = target.substr(0, target.find('?'));
  const bool is_get = req.method() == http::verb::get;

  if (pad && (!is_get || !websocket::is_upgrade(req))) {
    HttpAnswer answer = is_get ? site->answer(target) : not_allowed();
    co_await respond(ws.next_layer(), req.version(), std::move(answer));
    co_return;
  }
  if (!pad && (!is_get || !websocket::is_upgrade(req) || path != "/")) {
    if (is_get && path == "/rooms")
      co_await respond(ws.next_layer(), req.version(), http::status::ok, hub.rooms_json(),
                       "application/json");
    else
      co_await respond(ws.next_layer(), req.version(), http::status::not_found, "not found\n",
                       "text/plain");
    co_return;
  }

  // The hub may send its first messages inside this call, before the WebSocket exists. They wait
  // in the queue, because kick() does nothing until accepted is set.
  const Opened opened = pad ? pad_hub.open(target, conn) : hub.open(target, conn);
  if (opened.status != Opened::ACCEPTED) {
    co_await respond(ws.next_layer(), req.version(), http::status(opened.status),
                     opened.reason + "\n", "text/plain");
    co_return;
  }
  conn->key = opened.key;
  // The WebSocket stream has time-outs of its own, set below; the old deadline left running would
  // end a healthy connection.
  lowest.expires_never();
  websocket::stream_base::timeout timeouts{seconds(settings.handshake_timeout),
                                           seconds(settings.idle_timeout),
                                           /*keep_alive_pings=*/true};
  ws.set_option(timeouts);
  // A pad frame over its limit is dropped by the hub and the connection goes on; only one
  // far past it (which no phone sends) ends the connection here.
  const size_t read_max = pad ? 16 * settings.pad.max_frame_bytes : settings.hub.max_frame_bytes;
  // With the defaults, a pad frame of 2,000 bytes is read and left to the hub, while one of 20,000
  // is over 16 * 1024 = 16,384 and ends the loop.
  ws.read_message_max(read_max);
  const auto hub_close = [&](PeerKey key) {
    if (pad)
      pad_hub.close(key);
    else
      hub.close(key);
  };
  co_await ws.async_accept(req, asio::redirect_error(use_awaitable, ec));
  if (ec) {
    // The hub has counted this peer since open(), so a failed upgrade must take it out again, or
    // its room would keep a member that never arrives.
    hub_close(conn->key);
    conn->dead = true;
    co_return;
  }
  conn->accepted = true;
  // Starts the writer on whatever the hub queued during open().
  conn->kick();

  beast::flat_buffer frame;
  for (;;) {
    co_await ws.async_read(frame, asio::redirect_error(use_awaitable, ec));
    if (ec) break;
    const std::string data = beast::buffers_to_string(frame.data());
    frame.consume(frame.size());
    // A refused second host belongs to no room. Its frames are read and thrown away, which keeps
    // the read going until the closing handshake ends it.
    if (conn->key == 0) continue;
    if (pad && ws.got_text())
      pad_hub.text(conn->key, data);
    else if (pad)
      pad_hub.binary(conn->key, data);
    else if (ws.got_text())
      hub.text(conn->key, data);
    else
      hub.binary(conn->key, data);
  }
  if (ec == websocket::error::message_too_big)
    print_line("closed a peer: frame over " + std::to_string(read_max) + " bytes");
  else if (ec == beast::error::timeout)
    print_line("closed a peer: idle for " + std::to_string(int(settings.idle_timeout)) + " s");
  // Harmless when the hub itself ended this peer: RoomHub, for one, ignores a key it no longer
  // knows.
  hub_close(conn->key);
  // A writer still at work may be sending the last frames or the close, so it is left to finish;
  // it keeps the connection alive itself.
  if (!conn->dead && !conn->writing) conn->cut();
}

RelayServer::RelayServer(ServerSettings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {}

// Defined here because the unique_ptr can destroy Impl only where Impl is a complete type.
RelayServer::~RelayServer() = default;

// The accept loops are spawned last, so a failed start leaves none behind. `why` must point to a
// string, as every failure writes to it.
bool RelayServer::start(std::string* why) {
  Impl& s = *impl_;
  try {
    s.tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                       ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    s.tls->use_certificate_chain_file(s.settings.cert_file);
    s.tls->use_private_key_file(s.settings.key_file, ssl::context::pem);
    if (SSL_CTX_check_private_key(s.tls->native_handle()) != 1) {
      *why = "the key does not match the certificate";
      return false;
    }
  } catch (const std::exception& e) {
    *why = std::string("cannot load the certificate or key: ") + e.what();
    return false;
  }
  const auto listen = [&](tcp::acceptor& acceptor, const std::string& host, int port) {
    try {
      const tcp::endpoint ep(asio::ip::make_address(host), uint16_t(port));
      acceptor.open(ep.protocol());
      // On POSIX systems this lets a restarted relay bind its port while old connections are still
      // in TIME_WAIT.
      acceptor.set_option(asio::socket_base::reuse_address(true));
      acceptor.bind(ep);
      acceptor.listen();
      return true;
    } catch (const std::exception& e) {
      *why = "cannot listen on " + address_text(host, port) + ": " + e.what();
      return false;
    }
  };
  if (!listen(s.acceptor, s.settings.host, s.settings.port) ||
      !listen(s.pad_acceptor, s.settings.pad_host, s.settings.pad_port))
    return false;
  // Must follow the bind: with port 0 the real port is known only now, and the QR link needs it.
  s.public_host = s.settings.public_host.empty()
                      ? address_text(s.settings.pad_host, pad_port())
                      : s.settings.public_host;
  s.site = std::make_unique<PadSite>(s.public_host);
  if (s.site->page_policy().empty()) {
    *why = "the built-in pairing page lacks its style or script block";
    return false;
  }
  asio::co_spawn(s.io, s.accept_loop(s.acceptor, false), asio::detached);
  asio::co_spawn(s.io, s.accept_loop(s.pad_acceptor, true), asio::detached);
  return true;
}

// Asks the socket itself, so it holds the real port when the setting was 0. Valid only after a
// successful start(), since a socket that is not open has no endpoint and the call throws.
int RelayServer::local_port() const { return impl_->acceptor.local_endpoint().port(); }

int RelayServer::pad_port() const { return impl_->pad_acceptor.local_endpoint().port(); }

const std::string& RelayServer::public_host() const { return impl_->public_host; }

void RelayServer::run(bool catch_signals) {
  Impl& s = *impl_;
  asio::signal_set signals(s.io);
  if (catch_signals) {
    signals.add(SIGINT);
    signals.add(SIGTERM);
    signals.async_wait([this](const beast::error_code& ec, int) {
      // A cancelled wait reports an error and must not count as a signal.
      if (!ec) stop();
    });
  }
  s.io.run();
}

void RelayServer::stop() {
  Impl& s = *impl_;
  // Posted, so that the acceptors are touched only on the network thread. Called before run(), it
  // takes effect once run() begins.
  asio::post(s.io, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.pad_acceptor.close(ec);
    // run() returns without waiting for open sessions; their coroutines and sockets are freed when
    // Impl is destroyed.
    s.io.stop();
  });
}

}  // namespace vx::relay
