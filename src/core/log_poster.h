#pragma once
// LogPoster: how Diag sends one log line to the log server. Diag decides what is sent and
// when (only while diagnostics are on, never more than its cap at once); a poster only carries
// a POST out and says when it is over. The game's poster goes over engine/net's HttpClient;
// tests use a fake that keeps the posts and finishes them by hand.
#include <functional>
#include <string>

namespace vx {

struct LogPost {
  std::string url;
  std::string body;
  std::string content_type;
  double timeout = 0.0;  // seconds for the whole request; the poster gives up after it
};

class LogPoster {
 public:
  virtual ~LogPoster() = default;
  // Starts one POST. False when it cannot even start (done never runs then). Otherwise done
  // runs exactly once, on the main thread and never inside this call, when the request is
  // over whatever its outcome (answer, error or time-out). A poster that is destroyed drops
  // its running requests without calling done.
  virtual bool post(const LogPost& post, std::function<void()> done) = 0;
};

}  // namespace vx
