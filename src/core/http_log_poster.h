#pragma once
// HttpLogPoster: the game's LogPoster, over engine/net's HttpClient. Each post is one
// HttpClient made as a child of the owner (Diag), so the transfer lives and dies with the
// service: a POST with the post's content type, body and time-out; when the client reports
// `completed` (answer, error or time-out alike, the answer is never read) done runs and the
// client is freed at the end of that frame. A request the client refuses to start is freed at
// once and post() answers false.
//
// What it does not do: limit how many posts run at once (Diag holds the cap), retry, or read
// answers. Outside a tree the clients would never hear back (HttpClient delivers through the
// tree), so Diag makes this poster only once it is in one.
#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "src/core/log_poster.h"

namespace vx {

class HttpClient;
class Node;

class HttpLogPoster final : public LogPoster {
 public:
  explicit HttpLogPoster(Node* owner);
  // Stops the posts still running (done never runs for them) and frees their clients while
  // the owner is in a tree; otherwise the owner, which is going away, takes them with it.
  ~HttpLogPoster() override;

  bool post(const LogPost& post, std::function<void()> done) override;

  // Posts started and not yet over.
  int running() const;

 private:
  Weak<Node> owner_;
  std::vector<Weak<HttpClient>> clients_;
};

}  // namespace vx
