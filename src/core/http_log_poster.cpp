#include "src/core/http_log_poster.h"

#include <algorithm>
#include <utility>

#include "engine/core/node.h"
#include "engine/net/http_client.h"

namespace vx {

HttpLogPoster::HttpLogPoster(Node* owner) : owner_(owner) {}

HttpLogPoster::~HttpLogPoster() {
  for (const Weak<HttpClient>& weak : clients_) {
    HttpClient* client = weak.get();
    if (!client) continue;
    client->cancel();
    if (client->in_tree()) client->free_later();
  }
}

int HttpLogPoster::running() const {
  return int(std::count_if(clients_.begin(), clients_.end(), [](const Weak<HttpClient>& w) {
    HttpClient* c = w.get();
    return c && c->is_busy();
  }));
}

bool HttpLogPoster::post(const LogPost& post, std::function<void()> done) {
  Node* owner = owner_.get();
  if (!owner) return false;
  // Forget the clients that are gone, so the list stays as short as the posts in flight.
  std::erase_if(clients_, [](const Weak<HttpClient>& w) { return !w.is_alive(); });

  auto* client = owner->make_child<HttpClient>("LogUpload");
  HttpRequest request{.method = HttpMethod::POST, .url = post.url, .body = post.body,
                      .timeout = post.timeout};
  if (!post.content_type.empty()) request.headers.push_back("Content-Type: " + post.content_type);
  if (client->request(request) != HttpError::NONE) {
    // Never started: nothing will follow, so it goes now rather than at the end of the frame.
    std::unique_ptr<Node> gone = owner->remove_child(client);
    return false;
  }
  Weak<HttpClient> weak(client);
  client->completed.connect(client, [weak, done = std::move(done)](const HttpResponse&) {
    if (HttpClient* c = weak.get()) c->free_later();
    done();
  });
  clients_.push_back(weak);
  return true;
}

}  // namespace vx
