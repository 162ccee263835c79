#pragma once
// ModelLoader: the service (by name "ModelLoader") that loads the medium tier of a model key,
// `models/<key>_med.glbdata`: self-contained binary glTF bytes, read from the packed data in
// native builds and fetched from the page's own origin in the web build. Each key is read or
// fetched and parsed at most once per run; the template (or the failure) stays cached and
// every requester gets its own instance, a node tree in no scene that it then owns.
//
// A fetch that has not completed after FETCH_TIMEOUT seconds ends as a failed one (logged,
// none to every waiting callback, cached, no retry): a request that never answers must not
// leave its key loading, and every later requester waiting, for the whole run.
//
// Log lines go through Diag's event log with the prefix "ML ". Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world_node.h"

namespace vx {

class Mesh;
class ModelTemplate;

class ModelLoader : public Node {
 public:
  static constexpr const char* ASSET_VER = "3";
  static constexpr double FETCH_TIMEOUT = 30.0;  // seconds

  // Receives a new instance of the key's medium model, or null.
  using Callback = std::function<void(std::unique_ptr<WorldNode>)>;

  // How a fetch ends: the transfer's result code (0 = an answer arrived), the HTTP status and
  // the body.
  using FetchDone = std::function<void(int result, int status, std::vector<uint8_t> body)>;
  // Starts a GET of url and returns the request node for the loader to hold as its child (it
  // frees it when the fetch ends or times out; freeing it must stop the transfer), or null when
  // the request cannot be started. done is called at most once, in a later frame. The default
  // runs on HttpClient; tests put a fake in.
  using Fetcher = std::function<std::unique_ptr<Node>(const std::string& url, FetchDone done)>;

  ModelLoader() : Node("ModelLoader") {}

  // empty key: null at once; 2. cached: an instance (or null) at once; 3. loading: cb
  // waits its turn; 4. else the load starts (native: read and parsed before this returns).
  void request_medium(const std::string& key, Callback cb);

  // The web build's fetch address of a key.
  std::string web_url(const std::string& key) const;

  // Tests and tools: take the web path with this origin (read from the page bridge at attach
  // in the web build), and this fetcher.
  void set_web(bool on, std::string origin = {});
  void set_fetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }

  bool is_cached(const std::string& key) const { return cache_.count(key) != 0; }
  bool is_loading(const std::string& key) const { return waiting_.count(key) != 0; }
  int fetches_started() const { return fetches_; }

  void on_attach() override;
  void on_frame(double dt) override;

  // Makes a node tree of a template with mesh nodes around shared meshes (also used for
  // low-tier files by the procedural meshes).
  struct Packed;
  static std::shared_ptr<const Packed> pack(std::shared_ptr<const ModelTemplate> model);
  static std::unique_ptr<WorldNode> instance_of(const Packed& packed);

 private:
  void start_fetch(const std::string& key);
  void fetch_done(const std::string& key, int result, int status, std::vector<uint8_t> body);
  void parse(const std::string& key, const std::vector<uint8_t>& bytes);
  void deliver(const std::string& key, std::shared_ptr<const Packed> packed);
  void log(const std::string& line);

  struct Fetch {
    Weak<Node> request;
    double age = 0.0;
  };
  std::map<std::string, std::shared_ptr<const Packed>> cache_;  // null: a cached failure
  std::map<std::string, std::vector<Callback>> waiting_;
  std::map<std::string, Fetch> fetching_;
  bool web_ = false;
  bool web_forced_ = false;
  std::string origin_;
  Fetcher fetcher_;
  int fetches_ = 0;
};

}  // namespace vx
