#include "engine/net/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <strings.h>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/scene_tree.h"

namespace vx {

namespace {
std::atomic<int> g_max_in_flight{HttpClient::DEFAULT_MAX_IN_FLIGHT};

void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

// Everything the worker thread touches lives here, never in the client: the client may be freed
// at any moment on the main thread, and the worker only ever holds this record.
struct HttpClient::Transfer {
  // Fixed before the worker sees the transfer.
  ObjectId client;
  uint64_t serial = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string extra_ca_file;
  bool to_file = false;
  int64_t max_body = 0;  // bytes
  char errbuf[CURL_ERROR_SIZE] = {};

  // Progress, written by the worker and read by the main thread.
  std::atomic<int64_t> expected{-1};
  std::atomic<int64_t> received{0};

  // Guarded by the worker's mutex. The worker holds it while curl runs the write callbacks, so
  // a cancel that takes the mutex knows no write is half done and none will follow.
  FILE* file = nullptr;
  std::vector<uint8_t> body;
  SceneTree* tree = nullptr;  // where the answer goes; null while the client is outside a tree
  bool cancelled = false;
  bool write_failed = false;
  std::string too_large;  // why the body was refused, when it was over max_body
  bool finished = false;  // the answer is in `result`
  bool posted = false;    // ... and has been handed to the tree
  HttpResponse result;

  ~Transfer() {
    if (file) std::fclose(file);
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

// The one curl multi loop of the process. Clients share it through a shared_ptr, so the thread
// runs while any client exists and is joined when the last one goes: no thread outlives the
// game or runs during static destruction.
class HttpWorker {
 public:
  using Transfer = HttpClient::Transfer;

  static std::shared_ptr<HttpWorker> acquire() {
    static std::mutex mutex;
    static std::weak_ptr<HttpWorker> current;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<HttpWorker> worker = current.lock();
    if (!worker) {
      worker = std::make_shared<HttpWorker>();
      current = worker;
    }
    return worker;
  }

  HttpWorker() {
    ensure_curl();
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { run(); });
  }

  ~HttpWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
  }

  void start(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_);
  }

  // After this returns the worker neither writes the transfer's file nor posts its answer.
  void cancel(Transfer& t) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      t.cancelled = true;
      if (t.file) {
        std::fclose(t.file);
        t.file = nullptr;
      }
    }
    curl_multi_wakeup(multi_);
  }

  // The client entered a tree (or left one: tree is null). An answer that came while it was
  // outside goes to the new tree now.
  void rebind(Transfer& t, SceneTree* tree) {
    std::lock_guard<std::mutex> lock(mutex_);
    t.tree = tree;
    if (t.finished) post(t);
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      drop_cancelled(lock);
      const size_t cap = size_t(std::max(1, g_max_in_flight.load()));
      while (running_.size() < cap && !waiting_.empty()) {
        std::shared_ptr<Transfer> t = std::move(waiting_.front());
        waiting_.pop_front();
        if (t->cancelled) continue;
        curl_multi_add_handle(multi_, t->easy);
        running_.push_back(std::move(t));
      }
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      bool ended = false;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        finish(msg->easy_handle, msg->data.result);
        ended = true;
      }
      // A finished transfer frees a place: start the next waiting one without sleeping.
      if (ended && !waiting_.empty()) continue;
      lock.unlock();
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
      lock.lock();
    }
    for (const std::shared_ptr<Transfer>& t : running_) curl_multi_remove_handle(multi_, t->easy);
    running_.clear();
    waiting_.clear();
  }

  // Called with the lock held; lets go of it while curl lets go of the handles, because curl
  // waits for a name lookup still under way, and the main thread must not wait with it.
  void drop_cancelled(std::unique_lock<std::mutex>& lock) {
    auto is_cancelled = [](const std::shared_ptr<Transfer>& t) { return t->cancelled; };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), is_cancelled),
                   waiting_.end());
    auto split = std::stable_partition(running_.begin(), running_.end(),
                                       [](const std::shared_ptr<Transfer>& t) { return !t->cancelled; });
    if (split == running_.end()) return;
    std::vector<std::shared_ptr<Transfer>> dropped(std::make_move_iterator(split),
                                                   std::make_move_iterator(running_.end()));
    running_.erase(split, running_.end());
    lock.unlock();
    for (const std::shared_ptr<Transfer>& t : dropped) curl_multi_remove_handle(multi_, t->easy);
    dropped.clear();
    lock.lock();
  }

  static HttpError map_error(CURLcode code, const Transfer& t) {
    switch (code) {
      case CURLE_OK:
        return HttpError::NONE;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::RESOLVE_FAILED;
      case CURLE_COULDNT_CONNECT:
        return HttpError::CONNECT_FAILED;
      case CURLE_OPERATION_TIMEDOUT:
        return HttpError::TIMED_OUT;
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_INVALIDCERTSTATUS:
        return HttpError::TLS_FAILED;
      case CURLE_WRITE_ERROR:
        if (!t.too_large.empty()) return HttpError::BODY_TOO_LARGE;
        return t.write_failed ? HttpError::FILE_WRITE_FAILED : HttpError::FAILED;
      case CURLE_GOT_NOTHING:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_PARTIAL_FILE:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
        return HttpError::CONNECTION_LOST;
      default:
        return HttpError::FAILED;
    }
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = std::find_if(running_.begin(), running_.end(),
                           [easy](const std::shared_ptr<Transfer>& t) { return t->easy == easy; });
    curl_multi_remove_handle(multi_, easy);
    if (it == running_.end()) return;
    std::shared_ptr<Transfer> t = std::move(*it);
    running_.erase(it);
    if (t->cancelled) return;

    if (t->file) {
      // The answer is only handed over once the file is complete on disk.
      if (std::fclose(t->file) != 0) t->write_failed = true;
      t->file = nullptr;
    }
    HttpResponse& r = t->result;
    r.error = map_error(code, *t);
    if (r.error == HttpError::NONE && t->write_failed) r.error = HttpError::FILE_WRITE_FAILED;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    r.body = std::move(t->body);
    if (r.error == HttpError::BODY_TOO_LARGE) {
      r.message = t->too_large;
      r.body = {};
    } else if (r.error != HttpError::NONE) {
      r.message = t->errbuf[0] ? t->errbuf : curl_easy_strerror(code);
    }
    t->finished = true;
    post(*t);
  }

  // Under the mutex. The tree outlives the post: a tree frees its nodes before it goes, and
  // freeing the client takes this mutex to cancel, so the tree is alive while we hold it.
  void post(Transfer& t) {
    if (!t.tree || t.posted || t.cancelled) return;
    t.posted = true;
    ObjectId id = t.client;
    uint64_t serial = t.serial;
    t.tree->post_to_main(nullptr, [id, serial, r = std::move(t.result)]() mutable {
      // The id carries a generation, so a freed client resolves to nothing here.
      if (Object* o = ObjectTable::instance().resolve(id))
        static_cast<HttpClient*>(o)->deliver(serial, std::move(r));
    });
  }

  std::mutex mutex_;
  CURLM* multi_ = nullptr;
  std::deque<std::shared_ptr<Transfer>> waiting_;
  std::vector<std::shared_ptr<Transfer>> running_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

namespace {

// Whether the body would pass its cap with len more bytes; says why in t.too_large. An
// announced length over the cap stops the transfer at its first bytes.
bool passes_cap(HttpClient::Transfer& t, size_t len) {
  curl_off_t announced = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const int64_t got = t.received.load(std::memory_order_relaxed);
  const std::string cap = std::to_string(t.max_body);
  if (announced > t.max_body)
    t.too_large = "the answer's body is " + std::to_string(int64_t(announced)) +
                  " bytes, over the cap of " + cap;
  else if (got + int64_t(len) > t.max_body)
    t.too_large = "the answer's body runs past " + cap + " bytes, the cap (" +
                  std::to_string(got + int64_t(len)) + " bytes so far)";
  return !t.too_large.empty();
}

// Runs on the worker thread inside curl_multi_perform, so under the worker's mutex.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  const size_t len = size * count;
  if (t->cancelled) return 0;  // makes curl stop the transfer
  if (passes_cap(*t, len)) return 0;
  if (t->to_file) {
    if (!t->file || std::fwrite(data, 1, len, t->file) != len) {
      t->write_failed = true;
      return 0;
    }
  } else {
    t->body.insert(t->body.end(), data, data + len);
  }
  t->received.fetch_add(int64_t(len), std::memory_order_relaxed);
  return len;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  curl_off_t length = -1;
  if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    t->expected.store(int64_t(length), std::memory_order_relaxed);
  return t->cancelled ? 1 : 0;
}

// Adds the extra trust anchors to this connection's own store. The store is not shared: the
// request turns curl's store cache off whenever an extra file is given.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  auto* t = static_cast<HttpClient::Transfer*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, t->extra_ca_file.c_str()) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

bool is_http_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0]) {
    std::string s(scheme);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    ok = s == "http" || s == "https";
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return ok;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != s.npos; }

}  // namespace

const char* http_error_name(HttpError error) {
  switch (error) {
    case HttpError::NONE: return "none";
    case HttpError::BAD_REQUEST: return "bad request";
    case HttpError::BUSY: return "busy";
    case HttpError::FILE_OPEN_FAILED: return "download file could not be created";
    case HttpError::RESOLVE_FAILED: return "host name did not resolve";
    case HttpError::CONNECT_FAILED: return "could not connect";
    case HttpError::TLS_FAILED: return "TLS failed";
    case HttpError::TIMED_OUT: return "timed out";
    case HttpError::CONNECTION_LOST: return "connection lost";
    case HttpError::FILE_WRITE_FAILED: return "download file write failed";
    case HttpError::FAILED: return "failed";
    case HttpError::BODY_TOO_LARGE: return "body over the cap";
  }
  return "?";
}

HttpClient::HttpClient(std::string name) : Node(std::move(name)) {}

HttpClient::~HttpClient() {
  cancel();
  worker_.reset();
}

void HttpClient::set_max_in_flight(int count) { g_max_in_flight.store(std::max(1, count)); }
int HttpClient::max_in_flight() { return g_max_in_flight.load(); }

int64_t HttpClient::body_size() const {
  return transfer_ ? transfer_->expected.load(std::memory_order_relaxed) : last_body_size_;
}
int64_t HttpClient::received_bytes() const {
  return transfer_ ? transfer_->received.load(std::memory_order_relaxed) : last_received_;
}

HttpError HttpClient::request(const HttpRequest& req) {
  if (transfer_) return HttpError::BUSY;
  ensure_curl();
  if (!is_http_url(req.url)) return HttpError::BAD_REQUEST;
  for (const std::string& h : req.headers)
    if (has_line_break(h) || h.find(':') == std::string::npos) return HttpError::BAD_REQUEST;
  const bool to_file = !req.download_path.empty();
  if (req.max_body < 0 || (!to_file && req.max_body > MAX_MEMORY_BODY))
    return HttpError::BAD_REQUEST;

  auto t = std::make_shared<Transfer>();
  t->client = id();
  t->serial = next_serial_++;
  t->extra_ca_file = req.extra_ca_file;
  t->to_file = to_file;
  t->max_body = req.max_body > 0 ? req.max_body
                                 : to_file ? DEFAULT_DOWNLOAD_BODY : MAX_MEMORY_BODY;
  if (t->to_file) {
    t->file = std::fopen(req.download_path.c_str(), "wb");
    if (!t->file) return HttpError::FILE_OPEN_FAILED;
  }
  t->easy = curl_easy_init();
  if (!t->easy) return HttpError::FAILED;

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  // Addresses can come from outside (a manifest, a setting): never let one reach file:// or
  // any other protocol curl knows.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  if (req.timeout > 0.0)
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, long(req.timeout * 1000.0 + 0.5)));

  bool has_expect = false;
  for (const std::string& h : req.headers) {
    t->headers = curl_slist_append(t->headers, h.c_str());
    if (h.size() >= 7 && strncasecmp(h.c_str(), "Expect:", 7) == 0) has_expect = true;
  }
  // curl would otherwise hold a larger POST body back for a "100 Continue" that simple servers
  // never send, adding a second to every such request.
  if (!has_expect) t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  if (req.method == HttpMethod::POST) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
  }

  if (!req.extra_ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t.get());
    // Keep the widened trust to this one connection: no cached store, no pooled connection
    // that a later request without the extra file could pick up.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }

  t->tree = tree();
  if (!worker_) worker_ = HttpWorker::acquire();
  transfer_ = t;
  worker_->start(std::move(t));
  return HttpError::NONE;
}

void HttpClient::cancel() {
  if (!transfer_) return;
  if (worker_) worker_->cancel(*transfer_);
  last_body_size_ = -1;
  last_received_ = 0;
  transfer_.reset();
}

void HttpClient::on_attach() {
  if (has_held_) {
    has_held_ = false;
    tree()->post_to_main(this, [this, serial = held_serial_, r = std::move(held_)]() mutable {
      deliver(serial, std::move(r));
    });
    return;
  }
  if (transfer_ && worker_) worker_->rebind(*transfer_, tree());
}

void HttpClient::on_detach() {
  if (transfer_ && worker_) worker_->rebind(*transfer_, nullptr);
}

void HttpClient::deliver(uint64_t serial, HttpResponse response) {
  if (!transfer_ || transfer_->serial != serial) return;  // cancelled, or an older request
  if (!in_tree()) {
    has_held_ = true;
    held_serial_ = serial;
    held_ = std::move(response);
    return;
  }
  last_body_size_ = transfer_->expected.load(std::memory_order_relaxed);
  last_received_ = transfer_->received.load(std::memory_order_relaxed);
  transfer_.reset();
  completed.emit(response);
}

}  // namespace vx
