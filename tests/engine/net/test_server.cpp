/*
 * Runs the HTTP and WebSocket servers that the network tests talk to, each on a free local port
 * with a thread of its own. A constructor opens the port, queues the accept loop and starts the
 * thread; the loop then gives each connection its own coroutine, and the path or the text command
 * it receives decides how the server behaves. Tests look in from their own thread, through atomics
 * for the counters and a mutex for the lists. A destructor stops the thread before the state it
 * uses is freed.
 */
#include "tests/engine/net/test_server.h"

#include "tests/support/test_pki.h"

// <utility> first: Boost 1.74's awaitable header uses std::exchange without including it.
#include <utility>

#include <atomic>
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
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vx::nettest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

// The engine's test servers present the DNS-only certificate, so a client that dials
// 127.0.0.1 can be shown refusing a name that is not on it.
std::unique_ptr<ssl::context> server_tls() {
  const test_support::TestPki& pki = test_support::TestPki::get();
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
  ctx->use_certificate_chain(asio::buffer(pki.dns_only_cert_pem));
  ctx->use_private_key(asio::buffer(pki.key_pem), ssl::context::pem);
  return ctx;
}

// Splits "/file?size=5&nolength" into size = "5" and nolength = "". A target without a question
// mark gives an empty map, a repeated key keeps its last value, and percent codes are left as they
// are.
std::map<std::string, std::string> query_of(std::string_view target) {
  std::map<std::string, std::string> out;
  const size_t q = target.find('?');
  if (q == target.npos) return out;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    out[std::string(pair.substr(0, eq))] =
        eq == pair.npos ? std::string() : std::string(pair.substr(eq + 1));
    // After the last pair there is no ampersand, and the empty view ends the loop.
    rest = amp == rest.npos ? std::string_view() : rest.substr(amp + 1);
  }
  return out;
}

// A key that is absent or has no value gives the default; otherwise the value must begin with a
// number, or std::stoll throws.
long long query_int(const std::map<std::string, std::string>& q, const char* key, long long def) {
  auto it = q.find(key);
  return it == q.end() || it->second.empty() ? def : std::stoll(it->second);
}

void note_max(std::atomic<int>& max, int value) {
  int seen = max.load();
  // A failed exchange loads the current maximum into seen. If value is 3 and another thread has
  // just raised 1 to 2, the loop tries again against 2; if that thread stored 4, it stops and
  // leaves the 4.
  while (value > seen && !max.compare_exchange_weak(seen, value)) {
  }
}

// The server's own thread: runs its io_context until the server object goes.
// The TLS context comes first so it outlives the io_context, whose destruction frees the
// streams of connections still open.
struct Runner {
  std::unique_ptr<ssl::context> tls;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  void listen() {
    // Port 0 lets the system pick a free one, so servers can run side by side; port() reads back
    // which one it was.
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(ep.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(ep);
    // From here on the system queues connections, so a client may connect before the thread has
    // reached its first accept.
    acceptor.listen();
  }
  // io.run() returns as soon as it has nothing to do, so the accept loop must be queued before
  // this is called.
  void run() {
    thread = std::thread([this] { io.run(); });
  }
  void stop() {
    // Waiting coroutines are not finished but left where they are; the join makes sure that none
    // is still running when the members are freed.
    io.stop();
    if (thread.joinable()) thread.join();
  }
  int port() const { return acceptor.local_endpoint().port(); }
};

}  // namespace

// The acceptor closes on return, so nobody listens on the port any more. Nothing reserves the
// number afterwards, so it is meant for immediate use.
int closed_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// --- HTTP ---

struct HttpTestServer::Impl {
  Runner r;
  bool secure = false;
  // Guards received and replies, which the server's thread and the test's thread both use.
  mutable std::mutex mutex;
  std::vector<Received> received;
  std::map<std::string, std::pair<int, std::string>> replies;
  // Requests being answered right now, not open connections; InFlight keeps it and the maximum up
  // to date.
  std::atomic<int> in_flight{0};
  std::atomic<int> max_in_flight{0};
  std::atomic<int> cut_short{0};
  std::atomic<int> tls_refused{0};

  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      // redirect_error puts a failure into ec instead of throwing it inside the coroutine.
      tcp::socket sock = co_await r.acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      // Not awaited, so the loop goes straight back to accepting while this connection is served.
      asio::co_spawn(r.io, serve_socket(std::move(sock)), asio::detached);
    }
  }

  awaitable<void> serve_socket(tcp::socket sock) {
    if (!secure) {
      beast::tcp_stream stream(std::move(sock));
      co_await serve(stream);
      beast::error_code ec;
      // Closing the sending side marks the end of the stream, which is the only end a body without
      // a Content-Length has.
      stream.socket().shutdown(tcp::socket::shutdown_send, ec);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(std::move(sock), *r.tls);
    beast::error_code ec;
    co_await stream.async_handshake(ssl::stream_base::server,
                                    asio::redirect_error(use_awaitable, ec));
    if (ec) {
      // Counts handshakes that failed on this side, such as one broken off by a client that does
      // not accept the certificate.
      ++tls_refused;
      co_return;
    }
    co_await serve(stream);
    // The TLS goodbye lets the client tell a finished stream from one that was cut off.
    co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ec));
  }

  // Counts for as long as it lives, so every way out of a request, early returns included, takes
  // the count down again.
  struct InFlight {
    Impl& s;
    explicit InFlight(Impl& impl) : s(impl) { note_max(s.max_in_flight, ++s.in_flight); }
    ~InFlight() { --s.in_flight; }
  };

  template <class Stream>
  awaitable<void> serve(Stream& stream) {
    // Kept across requests: a read may take in the first bytes of the next request, and they must
    // still be there on the next round.
    beast::flat_buffer buffer;
    for (;;) {
      beast::error_code ec;
      http::request<http::string_body> req;
      co_await http::async_read(stream, buffer, req, asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      {
        // The lock ends before the next co_await. All connections share one thread, so a lock held
        // while waiting could block the coroutine that has to run next.
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back({std::string(req.method_string()), std::string(req.target()),
                            std::string(req[http::field::content_type]), req.body()});
      }
      // Lives to the end of this round, so the time spent on a timer and on sending the answer
      // counts too.
      InFlight counted(*this);
      const std::string target(req.target());
      const std::string path = target.substr(0, target.find('?'));
      const auto q = query_of(target);
      auto timer = asio::steady_timer(co_await asio::this_coro::executor);
      std::optional<std::pair<int, std::string>> reply;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied under the lock, so a later set_reply cannot change the text while it is being
        // sent. A reply set by a test wins over the built-in route of the same path.
        if (auto it = replies.find(path); it != replies.end()) reply = it->second;
      }

      if (!reply && (path == "/file" || path == "/cut")) {
        const bool cut = path == "/cut";
        const long long size = cut ? 1000 : query_int(q, "size", 1000);
        // The cut route promises 1000 bytes and sends 100, which the client must see as a lost
        // connection.
        const long long send = cut ? 100 : size;
        // At least 1, because a step of zero would keep the loop below from moving on.
        const long long chunk = std::max(1LL, query_int(q, "chunk", 16384));
        const long long gap = query_int(q, "gap", 0);
        const bool length = !cut && query_int(q, "nolength", 0) == 0;
        // The head is written by hand because these routes need a length that is wrong or left
        // out, where the library would fill in the right one.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        if (length || cut)
          head += "Content-Length: " + std::to_string(size) + "\r\n";
        else
          head += "Connection: close\r\n";
        head += "\r\n";
        co_await asio::async_write(stream, asio::buffer(head),
                                   asio::redirect_error(use_awaitable, ec));
        std::string piece;
        for (long long at = 0; at < send && !ec; at += chunk) {
          // The last piece may be shorter: 5000 bytes in steps of 700 go out as seven full pieces
          // and one of 100.
          const long long n = std::min(chunk, send - at);
          piece.resize(size_t(n));
          // The value depends on the offset in the whole body, not in the piece, so the reader can
          // check the data however it was divided.
          for (long long i = 0; i < n; ++i) piece[size_t(i)] = char(pattern_byte(size_t(at + i)));
          co_await asio::async_write(stream, asio::buffer(piece),
                                     asio::redirect_error(use_awaitable, ec));
          if (gap > 0 && !ec) {
            timer.expires_after(std::chrono::milliseconds(gap));
            co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
          }
        }
        // A write or wait that failed means the transfer ended before all was sent. A client's
        // departure is noticed only when a write fails, so the count can lag behind it.
        if (ec && !cut) ++cut_short;
        co_return;  // these routes end the connection
      }

      http::response<http::string_body> res{http::status::ok, req.version()};
      res.set(http::field::content_type, "text/plain");
      if (reply) {
        res.result(static_cast<http::status>(reply->first));
        res.set(http::field::content_type, "application/json");
        res.body() = reply->second;
      } else if (path == "/hello") {
        res.body() = "hello";
      } else if (path == "/echo") {
        res.body() = std::string(req.method_string()) + "\n" +
                     std::string(req[http::field::content_type]) + "\n" +
                     std::string(req[http::field::expect]) + "\n" + req.body();
      } else if (path == "/slow") {
        timer.expires_after(std::chrono::milliseconds(query_int(q, "ms", 1000)));
        // Only this coroutine waits; the thread goes on serving other requests, which is how
        // several can be in flight at once.
        co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
        res.body() = "slow";
      } else {
        res.result(http::status::not_found);
        res.body() = "not found";
      }
      res.keep_alive(req.keep_alive());
      // Works out Content-Length from the body, so it has to come after the body is set.
      res.prepare_payload();
      co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
      if (ec || !req.keep_alive()) co_return;
    }
  }
};

HttpTestServer::HttpTestServer(bool tls) : impl_(std::make_unique<Impl>()) {
  impl_->secure = tls;
  // The context must exist before the thread starts, since each TLS connection is built on it.
  if (tls) impl_->r.tls = server_tls();
  impl_->r.listen();
  // Queued before run(), which would otherwise find nothing to do and end the thread at once.
  asio::co_spawn(impl_->r.io, impl_->accept_loop(), asio::detached);
  impl_->r.run();
}

HttpTestServer::~HttpTestServer() { impl_->r.stop(); }

int HttpTestServer::port() const { return impl_->r.port(); }

std::string HttpTestServer::url(const std::string& path) const {
  // TLS clients are given the name, because the certificate does not cover the numeric address.
  return (impl_->secure ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port()) +
         path;
}

std::vector<HttpTestServer::Received> HttpTestServer::received() const {
  // Returns a copy made under the lock, so the caller can read it while further requests come in.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}
int HttpTestServer::max_in_flight() const { return impl_->max_in_flight.load(); }
int HttpTestServer::cut_short() const { return impl_->cut_short.load(); }
int HttpTestServer::tls_refused() const { return impl_->tls_refused.load(); }
void HttpTestServer::set_reply(const std::string& path, int status, std::string body) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // The path is given without a query, since serve cuts the query off before it looks here. A
  // second call for the same path replaces the first reply.
  impl_->replies[path] = {status, std::move(body)};
}

// --- WebSocket ---

struct WsTestServer::Impl {
  Runner r;
  bool secure = false;
  Mode mode = Mode::ECHOES;
  mutable std::mutex mutex;
  std::vector<std::string> targets;
  // Declared after the runner, so these sockets are closed before the io_context they belong to is
  // destroyed.
  std::vector<tcp::socket> held;  // SILENT mode: accepted and left waiting
  // Stays at -1 until a close code has been seen.
  std::atomic<int> last_close{-1};
  std::atomic<int> tls_refused{0};

  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket sock = co_await r.acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      // The client gets its TCP connection, but its handshake is never answered, so only its own
      // time limit can end the wait.
      if (mode == Mode::SILENT) {
        held.push_back(std::move(sock));  // only this thread touches it
        continue;
      }
      asio::co_spawn(r.io, serve_socket(std::move(sock)), asio::detached);
    }
  }

  awaitable<void> serve_socket(tcp::socket sock) {
    if (!secure) {
      websocket::stream<beast::tcp_stream> ws(std::move(sock));
      co_await serve(ws);
      co_return;
    }
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(std::move(sock), *r.tls);
    beast::error_code ec;
    // The TLS handshake belongs to the layer below the WebSocket and has to be done before the
    // upgrade request can be read.
    co_await ws.next_layer().async_handshake(ssl::stream_base::server,
                                             asio::redirect_error(use_awaitable, ec));
    if (ec) {
      ++tls_refused;
      co_return;
    }
    co_await serve(ws);
  }

  // Puts the bytes (given in hex) on the connection as they are, for frames the library would
  // never send, then behaves as a broken peer: it reads only the client's close frame (for its
  // code) and never answers or hangs up; TCP stays open until the client ends it.
  template <class Lower>
  awaitable<void> send_raw(Lower& lower, const std::string& hex) {
    std::string bytes;
    // Two digits make one byte, so "8800" gives 0x88 and 0x00; an odd digit at the end is left
    // out.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    beast::error_code ec;
    co_await asio::async_write(lower, asio::buffer(bytes), asio::redirect_error(use_awaitable, ec));
    std::string in;
    char chunk[512];
    bool heard = false;
    while (!ec) {
      const size_t n = co_await lower.async_read_some(asio::buffer(chunk),
                                                      asio::redirect_error(use_awaitable, ec));
      // The frame may arrive in several reads, so the bytes are gathered until the eight needed
      // for the code are there.
      in.append(chunk, n);
      // A masked close frame with a code: 0x88, 0x80 | length, four mask bytes, the code.
      if (!heard && in.size() >= 8 && (uint8_t(in[0]) & 0x0f) == 0x8) {
        heard = true;
        // The code is sent high byte first, each byte XORed with its mask byte. With a mask
        // starting 0x11 0x22, the bytes 0x12 0xC8 give 0x03 and 0xEA, which is 1002.
        last_close = ((uint8_t(in[6]) ^ uint8_t(in[2])) << 8) | (uint8_t(in[7]) ^ uint8_t(in[3]));
      }
    }
  }

  template <class Ws>
  awaitable<void> serve(Ws& ws) {
    beast::error_code ec;
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    // Reads the upgrade request itself, rather than leaving it to the accept call, so that the
    // target can be recorded first.
    co_await http::async_read(ws.next_layer(), buffer, req,
                              asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      targets.emplace_back(req.target());
    }
    co_await ws.async_accept(req, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    buffer.clear();
    for (;;) {
      co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        // A close frame from the client, or the library's own "too big" close of ours.
        if (ws.reason().code != websocket::close_code::none) last_close = int(ws.reason().code);
        co_return;
      }
      const bool text = ws.got_text();
      std::string msg = beast::buffers_to_string(buffer.data());
      // The next read appends to the buffer, so this message has to be taken out first.
      buffer.consume(buffer.size());
      // Commands count only as text; the same bytes in a binary message are echoed like any other.
      if (text && msg.rfind("cmd:close:", 0) == 0) {
        const std::string rest = msg.substr(10);
        // "cmd:close:4001:bye" leaves "4001:bye", which gives code 4001 and the reason "bye".
        // Without the second colon the reason is empty.
        const size_t colon = rest.find(':');
        const int code = std::stoi(rest.substr(0, colon));
        const std::string why = colon == rest.npos ? std::string() : rest.substr(colon + 1);
        websocket::close_reason reason{uint16_t(code)};
        // A close frame has little room, so a longer reason is cut to what its buffer takes.
        reason.reason.assign(why.data(), std::min(why.size(), reason.reason.max_size()));
        co_await ws.async_close(reason,
                                asio::redirect_error(use_awaitable, ec));
        co_return;
      }
      if (text && msg.rfind("cmd:big:", 0) == 0) {
        const std::string big(size_t(std::stoll(msg.substr(8))), 'x');
        ws.binary(true);
        co_await ws.async_write(asio::buffer(big), asio::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        continue;
      }
      if (text && msg.rfind("cmd:raw:", 0) == 0) {
        // Writes to the layer below, TCP or TLS, so the bytes go out without WebSocket framing
        // around them.
        co_await send_raw(ws.next_layer(), msg.substr(8));
        co_return;
      }
      if (text && msg == "cmd:drop") {
        // Closes the TCP socket underneath, with no close frame and no TLS goodbye, so the client
        // sees the connection simply break off.
        beast::get_lowest_layer(ws).socket().close(ec);
        co_return;
      }
      // The echo keeps the kind of the message. It is set each time because a cmd:big answer
      // leaves the stream on binary.
      ws.text(text);
      co_await ws.async_write(asio::buffer(msg), asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
    }
  }
};

WsTestServer::WsTestServer(bool tls, Mode mode) : impl_(std::make_unique<Impl>()) {
  impl_->secure = tls;
  // Set before run(), as the accept loop reads the mode on its own thread without a lock.
  impl_->mode = mode;
  if (tls) impl_->r.tls = server_tls();
  impl_->r.listen();
  asio::co_spawn(impl_->r.io, impl_->accept_loop(), asio::detached);
  impl_->r.run();
}

WsTestServer::~WsTestServer() { impl_->r.stop(); }

int WsTestServer::port() const { return impl_->r.port(); }

std::string WsTestServer::url(const std::string& path) const {
  return (impl_->secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(port()) + path;
}

std::vector<std::string> WsTestServer::targets() const {
  // The server's thread adds to this list with each upgrade request, so the copy is made under the
  // lock.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->targets;
}

int WsTestServer::last_close_code() const { return impl_->last_close.load(); }
int WsTestServer::tls_refused() const { return impl_->tls_refused.load(); }

}  // namespace vx::nettest
