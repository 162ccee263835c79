/*
 * Runs ModelLoader against a private data folder and scene tree, with no real network. In web mode
 * a fake fetcher notes each URL and parks the completion callback, so a test decides when a fetch
 * ends and with what result, status and bytes. Without web mode the loader reads from the data
 * folder inside the request call. The tests then compare the order of the callbacks, the nodes
 * they received, the Diag log lines and the fetch count.
 */
#include "src/ship/model_loader.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "tests/src/ship/model_fixture.h"

namespace vx {
namespace {

// The request node a fake fetch hands the loader; the test answers it by hand.
struct FakeRequest : Node {
  FakeRequest() : Node("FakeRequest") {}
};

// Member order matters: members are destroyed in reverse, so the tree goes before the Os it points
// to and before the folder on disk.
struct LoaderWorld {
  LoaderWorld() {
    os.set_data_root(dir.root);
    tree.set_os(&os);
    diag = tree.services().provide(tree, std::make_unique<Diag>());
    loader = tree.services().provide(tree, std::make_unique<ModelLoader>());
  }
  void web() {
    loader->set_web(true, "https://play.example.test");
    // The URL is noted before the refusal check, so a refused fetch still counts in urls. A null
    // return tells the loader that nothing was started, and no callback is parked.
    loader->set_fetcher([this](const std::string& url, ModelLoader::FetchDone done) {
      urls.push_back(url);
      if (refuse) return std::unique_ptr<Node>();
      pending.push_back(std::move(done));
      auto req = std::make_unique<FakeRequest>();
      // The weak reference is taken before ownership passes to the loader, so a test can later see
      // whether the node was destroyed.
      requests.push_back(Weak<Node>(req.get()));
      return std::unique_ptr<Node>(std::move(req));
    });
  }
  int log_count(const std::string& text) const {
    int n = 0;
    // Matches substrings, so a log prefix is enough; a line counts once however often it holds the
    // text.
    for (const std::string& l : diag->lines()) n += l.find(text) != std::string::npos;
    return n;
  }
  DataDir dir;
  Os os;
  SceneTree tree;
  Diag* diag = nullptr;
  ModelLoader* loader = nullptr;
  std::vector<std::string> urls;
  std::vector<ModelLoader::FetchDone> pending;
  std::vector<Weak<Node>> requests;
  bool refuse = false;
};

// Records what each callback got, in order.
struct Answers {
  // The callback keeps a pointer to this object, so it must still exist when the loader answers.
  // Both lists grow together: got[i] is what request order[i] received.
  ModelLoader::Callback cb(int id) {
    return [this, id](std::unique_ptr<WorldNode> n) {
      order.push_back(id);
      got.push_back(std::move(n));
    };
  }
  std::vector<int> order;
  std::vector<std::unique_ptr<WorldNode>> got;
};

TEST(ModelLoader, WebFetchOnceForTwoRequestsSeparateInstancesEarlierFirst) {
  LoaderWorld w;
  w.web();
  Answers a;
  w.loader->request_medium("terran_fighter", a.cb(1));
  w.loader->request_medium("terran_fighter", a.cb(2));
  ASSERT_EQ(w.urls.size(), 1u);
  EXPECT_EQ(w.urls[0], "https://play.example.test/models/terran_fighter_med.glbdata?v=3");
  EXPECT_EQ(w.log_count("ML GET https://play.example.test/models/terran_fighter_med.glbdata?v=3"), 1);
  EXPECT_TRUE(a.order.empty());
  EXPECT_TRUE(w.loader->is_loading("terran_fighter"));
  // One answer settles both waiting requests: transfer result 0, HTTP status 200 and a valid
  // model.
  w.pending[0](0, 200, glb_bytes(box_corners(1, 2, 3)));
  ASSERT_EQ(a.order, (std::vector<int>{1, 2}));
  ASSERT_TRUE(a.got[0] && a.got[1]);
  EXPECT_NE(a.got[0].get(), a.got[1].get());
  EXPECT_EQ(a.got[0]->children().size(), 1u);
  EXPECT_NE(dynamic_cast<MeshNode*>(a.got[0]->children()[0].get()), nullptr);
  EXPECT_EQ(w.log_count("ML fetch terran_fighter -> result=0 code=200 bytes="), 1);
  EXPECT_EQ(w.log_count("ML parse terran_fighter: append="), 1);
  // A later request instances the cached template at once, with no new fetch.
  w.loader->request_medium("terran_fighter", a.cb(3));
  EXPECT_EQ(a.order.back(), 3);
  EXPECT_TRUE(a.got.back());
  EXPECT_EQ(w.loader->fetches_started(), 1);
}

TEST(ModelLoader, FailedFetchesAnswerNoneToAllAndAreNeverRetried) {
  struct Case {
    const char* name;
    int result, status;
    std::vector<uint8_t> body;
    bool refuse;
  };
  // Values run name, transfer result, HTTP status, body, refuse. The garbage body has 8 bytes,
  // less than the 12-byte header that glb_bytes writes.
  const std::vector<Case> cases = {
      {"404", 0, 404, {}, false},
      {"transfer error", 5, 0, {}, false},
      {"empty body", 0, 200, {}, false},
      {"garbage", 0, 200, {1, 2, 3, 4, 5, 6, 7, 8}, false},
      {"not started", 0, 0, {}, true},
  };
  for (const Case& c : cases) {
    LoaderWorld w;
    w.web();
    w.refuse = c.refuse;
    Answers a;
    w.loader->request_medium("corvane_bomber", a.cb(1));
    if (!c.refuse) {
      w.loader->request_medium("corvane_bomber", a.cb(2));
      ASSERT_EQ(w.pending.size(), 1u) << c.name;
      // Answers requests 1 and 2 together; a refused fetch parks no callback, so that case skips
      // this step.
      w.pending[0](c.result, c.status, c.body);
    } else {
      EXPECT_EQ(w.log_count("ML request() FAILED for https://"), 1) << c.name;
    }
    w.loader->request_medium("corvane_bomber", a.cb(3));
    for (const auto& g : a.got) EXPECT_EQ(g, nullptr) << c.name;
    EXPECT_EQ(a.order.back(), 3) << c.name;
    EXPECT_EQ(w.urls.size(), 1u) << c.name;
    // A failure is cached too, which is why request 3 is answered without a second URL.
    EXPECT_TRUE(w.loader->is_cached("corvane_bomber")) << c.name;
  }
}

TEST(ModelLoader, FetchThatNeverAnswersTimesOutLikeAFailure) {
  LoaderWorld w;
  w.web();
  Answers a;
  w.loader->request_medium("terran_corvette", a.cb(1));
  // The timeout counts from the start of the fetch, not from each request: the second joins 1
  // second before the limit, and the next 1.5 seconds carry both past it.
  w.tree.advance(ModelLoader::FETCH_TIMEOUT - 1.0);
  w.loader->request_medium("terran_corvette", a.cb(2));
  EXPECT_TRUE(a.order.empty());
  w.tree.advance(1.5);
  ASSERT_EQ(a.order, (std::vector<int>{1, 2}));
  EXPECT_EQ(a.got[0], nullptr);
  EXPECT_EQ(w.log_count("ML fetch terran_corvette -> TIMED OUT"), 1);
  // A zero-length advance runs the tree once more without adding time, before the node is checked.
  w.tree.advance(0.0);
  EXPECT_EQ(w.requests[0].get(), nullptr);  // the request node went, and its transfer with it
  // A late answer changes nothing; later requests get the cached failure, no new fetch.
  w.pending[0](0, 200, glb_bytes(box_corners(1, 1, 1)));
  w.loader->request_medium("terran_corvette", a.cb(3));
  // Three answers in total shows that the late completion did not call the first two callbacks
  // again.
  EXPECT_EQ(a.got.size(), 3u);
  EXPECT_EQ(a.got[2], nullptr);
  EXPECT_EQ(w.loader->fetches_started(), 1);
}

TEST(ModelLoader, NativeReadsWithinTheCallAndEmptyKeyLeavesNoEntry) {
  LoaderWorld w;
  // Same path under the data root as in the web URL, without the version query.
  w.dir.write("models/cargo_med.glbdata", glb_bytes(box_corners(2, 2, 2)));
  Answers a;
  w.loader->request_medium("cargo", a.cb(1));
  ASSERT_EQ(a.order.size(), 1u);
  EXPECT_TRUE(a.got[0]);
  w.loader->request_medium("spacemine", a.cb(2));  // no such file
  ASSERT_EQ(a.order.size(), 2u);
  EXPECT_EQ(a.got[1], nullptr);
  EXPECT_EQ(w.log_count("ML parse spacemine: EMPTY bytes"), 1);
  w.loader->request_medium("", a.cb(3));
  ASSERT_EQ(a.order.size(), 3u);
  EXPECT_EQ(a.got[2], nullptr);
  // An empty key is answered with null but leaves no cache entry, unlike the failed web fetches.
  EXPECT_FALSE(w.loader->is_cached(""));
}

}  // namespace
}  // namespace vx
