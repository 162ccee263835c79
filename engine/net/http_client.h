#pragma once
// HttpClient: one HTTP request at a time, as a node that lives under whoever asked for it.
//
// The game's requests are small and few (log lines, a version manifest, a room list, a QR
// image, a model file, an update package), so the shape is "make a client, start a request,
// wait for `completed`, free the client".
//
// - Transfers run on one shared worker thread (curl multi). At most max_in_flight() run at
//   once; more wait their turn in the order they were started, and none is dropped. A time-out
//   counts from when the transfer really starts, not while it waits.
// - `completed` fires on the main thread at the start of a later frame (through the tree's
//   post_to_main), never inside the call that started the request. A client outside a tree
//   keeps its answer until it enters one. The client is idle again when `completed` fires, so a
//   listener may start the next request or free_later() the client.
// - A request that cannot be started says so at once: request() returns the reason and no
//   `completed` follows.
// - Freeing the client (or any node above it) or cancel() stops its transfer; nothing is
//   delivered after that, and a download file is not written to again once the call returns.
// - HTTPS checks the server's certificate chain against the system store and its host name;
//   there is no switch to turn either off.
// - An answer's body has a cap (HttpRequest::max_body): a few MB into memory by default, more
//   only into a file.
// What it does not do: follow redirects (a 3xx comes back as it is), retry, cache, keep
// cookies, or read response headers. Only http:// and https:// addresses are accepted.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vx {

class HttpWorker;

enum class HttpMethod { GET, POST };

// One code for "could not start" (returned by request()) and for how a transfer ended (in
// HttpResponse). Callers log it as a number, so the values stay put.
enum class HttpError {
  NONE = 0,               // an answer arrived; look at its status
  BAD_REQUEST = 1,        // start: not an http(s) address, a header with a line break, or a
                          // max_body out of range
  BUSY = 2,               // start: this client already runs a request
  FILE_OPEN_FAILED = 3,   // start: the download file could not be created
  RESOLVE_FAILED = 4,     // the host name did not resolve
  CONNECT_FAILED = 5,     // nobody answered on that address and port
  TLS_FAILED = 6,         // TLS handshake failed or the certificate was not trusted
  TIMED_OUT = 7,          // the time-out passed before the answer was complete
  CONNECTION_LOST = 8,    // the connection broke before the answer was complete
  FILE_WRITE_FAILED = 9,  // writing the download file failed (disk full, ...)
  FAILED = 10,            // anything else the transfer library reports
  BODY_TOO_LARGE = 11,    // the answer's body is longer than the request's max_body
};
const char* http_error_name(HttpError error);

// Every field has an initialiser, so designated initialisers may leave any of them out.
struct HttpRequest {
  HttpMethod method = HttpMethod::GET;
  std::string url = {};
  std::vector<std::string> headers = {};  // "Name: value", sent as given
  std::string body = {};                  // POST only; sent as it is
  double timeout = 0.0;              // seconds for the whole transfer; 0 = no limit
  // When set, the body goes straight into this file (created or truncated at start) instead of
  // into HttpResponse::body. A failed or stopped download leaves what arrived in the file.
  std::string download_path = {};
  // The most body bytes the answer may bring; 0 takes the default for where it goes. A longer
  // answer (announced or as it arrives) stops there and ends BODY_TOO_LARGE with the sizes in
  // its message, so a wrong or hostile server cannot fill memory or the disk. Into memory the
  // cap is at most HttpClient::MAX_MEMORY_BODY (a larger one is a BAD_REQUEST); a download to a
  // file may set any cap and has HttpClient::DEFAULT_DOWNLOAD_BODY unless told.
  int64_t max_body = 0;
  // Extra trust anchors (a PEM file) on top of the system store, for tests against a server
  // with a throwaway certificate authority. Connections made this way are never reused.
  std::string extra_ca_file = {};
};

struct HttpResponse {
  HttpError error = HttpError::NONE;
  int status = 0;             // HTTP status of the answer; 0 when none arrived
  std::vector<uint8_t> body;  // empty for downloads to a file and for BODY_TOO_LARGE
  std::string message;        // the library's words for a failure, for logs
  bool succeeded() const { return error == HttpError::NONE; }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
  }
};

class HttpClient : public Node {
 public:
  static constexpr int DEFAULT_MAX_IN_FLIGHT = 8;
  // Body caps in bytes (see HttpRequest::max_body): the default and the most into memory, and
  // the default for a download to a file (an update package fits).
  static constexpr int64_t MAX_MEMORY_BODY = int64_t(8) << 20;
  static constexpr int64_t DEFAULT_DOWNLOAD_BODY = int64_t(2) << 30;

  explicit HttpClient(std::string name = "HttpClient");
  ~HttpClient() override;

  // Starts the request; NONE when it runs, else why it could not start (nothing follows).
  HttpError request(const HttpRequest& request);
  // Stops the running transfer, if any; `completed` does not fire for it.
  void cancel();
  bool is_busy() const { return transfer_ != nullptr; }

  // Progress, readable every frame while the transfer runs: the body size the server announced
  // (-1 while unknown, or when it gives none) and the body bytes received so far. After
  // `completed` they keep the finished transfer's figures until the next request.
  int64_t body_size() const;
  int64_t received_bytes() const;

  Signal<const HttpResponse&> completed;

  // Transfers in flight across all clients (class-wide; at least 1). Waiting ones start as
  // running ones end.
  static void set_max_in_flight(int count);
  static int max_in_flight();

  void on_attach() override;
  void on_detach() override;

  struct Transfer;  // shared with the worker thread (http_client.cpp)

 private:
  friend class HttpWorker;
  void deliver(uint64_t serial, HttpResponse response);
  // An answer that reached the main thread while the client was out of a tree (it may finish
  // in the moment between request() and a detach); delivered once the client is back.
  bool has_held_ = false;
  uint64_t held_serial_ = 0;
  HttpResponse held_;

  // Declared before transfer_ so the transfer is let go of first; the last client to go stops
  // the worker thread.
  std::shared_ptr<HttpWorker> worker_;
  std::shared_ptr<Transfer> transfer_;
  uint64_t next_serial_ = 1;
  int64_t last_body_size_ = -1;
  int64_t last_received_ = 0;
};

}  // namespace vx
