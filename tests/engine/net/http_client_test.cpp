/*
 * Drives HttpClient against an HttpTestServer on the local machine and checks its answers,
 * failures, caps, cancelling and TLS trust. The transfer runs on another thread and its answer
 * arrives through the SceneTree, so a test has to keep advancing the tree, through run_until or
 * run_for, before anything is delivered. Answers records what the completed signal brings. In each
 * test the server is declared before the tree, so the clients in the tree are gone before the
 * server stops.
 */
#include "engine/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "engine/core/scene_tree.h"
#include "tests/engine/net/test_server.h"
#include "tests/support/test_pki.h"

namespace vx {
namespace {

using nettest::HttpTestServer;
namespace fs = std::filesystem;

// The time each step reports to the tree. The real sleep is about 2 ms, so the tree's clock does
// not follow the wall clock; the limits given to run_until are real seconds.
constexpr double FRAME = 1.0 / 60.0;

// Steps the tree like the main loop does (with a short real sleep, since the work happens on
// another thread) until done() or the time limit.
bool run_until(SceneTree& tree, const std::function<bool()>& done, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // done() is asked before the clock, so a condition that already holds needs no step, and one met
  // by the last step still counts even if the limit has passed meanwhile.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    tree.advance(FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The condition cannot come true, so this steps the tree for the full time; the false that
// run_until returns is expected and dropped.
void run_for(SceneTree& tree, double seconds) {
  run_until(tree, [] { return false; }, seconds);
}

// Collects what a client delivers.
struct Answers {
  // The three lists grow together: index i in each belongs to the same answer.
  std::vector<HttpResponse> got;
  std::vector<uint64_t> frames;
  std::vector<std::thread::id> threads;
  void listen(SceneTree& tree, HttpClient* client) {
    // The slot keeps this and a reference to the tree, so an Answers must stay where it is, and
    // alive, for as long as the client may still deliver.
    client->completed.connect([this, &tree](const HttpResponse& r) {
      got.push_back(r);
      frames.push_back(tree.frames());
      threads.push_back(std::this_thread::get_id());
    });
  }
};

// The process id keeps test processes running side by side from writing to one file.
std::string temp_path(const std::string& name) {
  return (fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))).string();
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector, so callers compare the size as well.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte is checked against its own offset, so a lost, doubled or swapped piece shows up. An
// empty vector passes: this says nothing about the length.
bool is_pattern(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != nettest::pattern_byte(i)) return false;
  return true;
}

TEST(HttpClient, GetAnswersOnTheMainThreadInALaterFrame) {
  HttpTestServer server;
  SceneTree tree;
  // The tree's root owns the client; the plain pointer is good for as long as the node stays in
  // the tree.
  auto* client = tree.root()->make_child<HttpClient>();
  Answers answers;
  answers.listen(tree, client);
  // A listener may start the next request at once: the client is idle when it hears.
  HttpError chained = HttpError::BAD_REQUEST;
  // One-shot, since the chained request is answered through the same signal: a lasting slot would
  // start another request with each answer, and the count would not stop at two.
  client->completed.connect(
      [&](const HttpResponse&) {
        EXPECT_FALSE(client->is_busy());
        chained = client->request({.url = server.url("/missing")});
      },
      CONNECT_ONE_SHOT);

  const uint64_t started = tree.frames();
  ASSERT_EQ(client->request({.url = server.url("/hello")}), HttpError::NONE);
  EXPECT_TRUE(client->is_busy());
  EXPECT_TRUE(answers.got.empty()) << "never inside the call that started it";

  // The first answer belongs to /hello, the second to the request chained from inside its
  // listener.
  ASSERT_TRUE(run_until(tree, [&] { return answers.got.size() == 2; }));
  EXPECT_EQ(chained, HttpError::NONE);
  // Delivered by a later advance of the tree (posted calls run as a frame begins, before its
  // count moves on, so a fast answer can read the same count as the request did).
  EXPECT_GE(answers.frames[0], started);
  // The transfer's own thread must not be the one that calls the listeners.
  EXPECT_EQ(answers.threads[0], std::this_thread::get_id());
  EXPECT_EQ(answers.got[0].error, HttpError::NONE);
  EXPECT_EQ(answers.got[0].status, 200);
  EXPECT_EQ(answers.got[0].text(), "hello");
  // A 404 is an answer, not a failure.
  EXPECT_EQ(answers.got[1].error, HttpError::NONE);
  EXPECT_EQ(answers.got[1].status, 404);
  EXPECT_EQ(answers.got[1].text(), "not found");
  EXPECT_FALSE(client->is_busy());
}

TEST(HttpClient, PostSendsBodyAndContentTypeAsGiven) {
  HttpTestServer server;
  SceneTree tree;
  auto* client = tree.root()->make_child<HttpClient>();
  Answers answers;
  answers.listen(tree, client);
  // Long enough that curl would otherwise wait for "100 Continue" first.
  const std::string line = "n0a1b2|   3.50  NET relay open " + std::string(2000, 'x');
  ASSERT_EQ(client->request({.method = HttpMethod::POST,
                             .url = server.url("/echo"),
                             .headers = {"Content-Type: text/plain;charset=UTF-8"},
                             .body = line}),
            HttpError::NONE);
  ASSERT_TRUE(run_until(tree, [&] { return !answers.got.empty(); }));
  EXPECT_EQ(answers.got[0].status, 200);
  // The echo route sends back the method, the content type, the Expect header and the body, each
  // on a new line. The empty third line therefore proves that no Expect header was sent.
  EXPECT_EQ(answers.got[0].text(), "POST\ntext/plain;charset=UTF-8\n\n" + line);
}

TEST(HttpClient, FailuresEndWithTheirCode) {
  HttpTestServer server;
  // A port that was bound for a moment and let go, so a connection to it is refused.
  const int nobody = nettest::closed_port();
  struct Case {
    const char* name;
    std::string url;
    double timeout;
    HttpError expect;
  };
  // The slow route would answer only after 5 s, well past its 0.3 s limit. The cut route announces
  // 1000 bytes and ends after 100. Cases with a timeout of 0.0 skip the timing checks below.
  const Case cases[] = {
      {"time-out", server.url("/slow?ms=5000"), 0.3, HttpError::TIMED_OUT},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(nobody) + "/", 0.0,
       HttpError::CONNECT_FAILED},
      {"body cut short", server.url("/cut"), 0.0, HttpError::CONNECTION_LOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    auto* client = tree.root()->make_child<HttpClient>();
    Answers answers;
    answers.listen(tree, client);
    const auto t0 = std::chrono::steady_clock::now();
    // NONE only says that the request got under way; the failure itself comes later, through the
    // signal.
    ASSERT_EQ(client->request({.url = c.url, .timeout = c.timeout}), HttpError::NONE);
    ASSERT_TRUE(run_until(tree, [&] { return !answers.got.empty(); }));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(answers.got[0].error, c.expect) << answers.got[0].message;
    EXPECT_FALSE(answers.got[0].message.empty());
    if (c.timeout > 0.0) {
      // A tenth of slack for clocks that differ a little: 0.3 s may be measured as 0.27 s.
      EXPECT_GE(took, c.timeout * 0.9);
      EXPECT_LT(took, 4.0) << "the server answers after 5 s; the time-out must come first";
    }
  }
}

TEST(HttpClient, DownloadGoesToTheFileWithProgress) {
  HttpTestServer server;
  struct Case {
    const char* name;
    const char* query;
    int64_t expect_size;  // what body_size() reports while it runs
  };
  // 300000 bytes in pieces of 16384 make 19 writes with 8 ms between them, some 150 ms in all.
  // Polling every 2 ms or so can then catch the download half done. Without a Content-Length the
  // total is unknown and body_size() reports -1.
  const Case cases[] = {
      {"announced size", "/file?size=300000&chunk=16384&gap=8", 300000},
      {"no size given", "/file?size=300000&chunk=16384&gap=8&nolength=1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    auto* client = tree.root()->make_child<HttpClient>();
    Answers answers;
    answers.listen(tree, client);
    const std::string path = temp_path("vx_net_download");
    ASSERT_EQ(client->request({.url = server.url(c.query), .download_path = path}),
              HttpError::NONE);
    bool saw_partial = false;
    int64_t last = 0;
    bool monotonic = true;
    ASSERT_TRUE(run_until(tree, [&] {
      // Once the answer is in, the counters are no longer sampled, so the checks below see only a
      // running transfer.
      if (!answers.got.empty()) return true;
      const int64_t got = client->received_bytes();
      monotonic = monotonic && got >= last;
      last = got;
      // Zero is left out because the size may not be known before the headers arrive, and the full
      // count because it is no longer partial.
      if (got > 0 && got < 300000) {
        saw_partial = true;
        EXPECT_EQ(client->body_size(), c.expect_size);
      }
      return false;
    }));
    EXPECT_TRUE(saw_partial) << "progress is readable while the download runs";
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(answers.got[0].error, HttpError::NONE) << answers.got[0].message;
    EXPECT_EQ(answers.got[0].status, 200);
    EXPECT_TRUE(answers.got[0].body.empty()) << "the body went to the file";
    // The counter keeps its final value after the answer has been delivered.
    EXPECT_EQ(client->received_bytes(), 300000);
    const std::vector<uint8_t> bytes = read_file(path);
    EXPECT_EQ(bytes.size(), 300000u);
    EXPECT_TRUE(is_pattern(bytes));
    fs::remove(path);
  }
}

TEST(HttpClient, BodiesPastTheirCapAreRefusedWithTheSize) {
  HttpTestServer server;
  // The memory cap also serves as the default when a request to memory leaves max_body at 0.
  const int64_t cap = HttpClient::MAX_MEMORY_BODY;
  const std::string over = std::to_string(cap + 1);
  struct Case {
    const char* name;
    std::string query;
    bool to_file;
    int64_t max_body;
    HttpError expect;
    std::string in_message;  // a size the refusal must name
  };
  // With an announced length the refusal names that length; without one it can only name the cap
  // that was passed. For example, 5000 bytes in pieces of 700 against a cap of 1000 go over it in
  // the second piece, at 1400, and the message has to contain 1000.
  const Case cases[] = {
      {"announced past the memory default", "/file?size=50000000&chunk=65536", false, 0,
       HttpError::BODY_TOO_LARGE, "50000000"},
      {"no length, runs past the memory default", "/file?size=" + over + "&nolength=1", false,
       0, HttpError::BODY_TOO_LARGE, std::to_string(cap)},
      {"exactly the cap", "/file?size=1000", false, 1000, HttpError::NONE, ""},
      {"one byte past a small cap", "/file?size=1001", false, 1000, HttpError::BODY_TOO_LARGE,
       "1001"},
      {"no length, past a small cap", "/file?size=5000&chunk=700&nolength=1", false, 1000,
       HttpError::BODY_TOO_LARGE, "1000"},
      {"a file may take more than memory", "/file?size=" + over, true, 0, HttpError::NONE, ""},
      {"a file's own cap", "/file?size=300000", true, 100000, HttpError::BODY_TOO_LARGE,
       "300000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    auto* client = tree.root()->make_child<HttpClient>();
    Answers answers;
    answers.listen(tree, client);
    // An empty download_path keeps the body in memory.
    const std::string path = c.to_file ? temp_path("vx_net_capped") : std::string();
    ASSERT_EQ(client->request({.url = server.url(c.query), .download_path = path,
                               .max_body = c.max_body}),
              HttpError::NONE);
    // Thirty seconds instead of ten, because some cases move a whole memory cap's worth of bytes.
    ASSERT_TRUE(run_until(tree, [&] { return !answers.got.empty(); }, 30.0));
    const HttpResponse& r = answers.got[0];
    EXPECT_EQ(r.error, c.expect) << r.message;
    // The limit that applies: the request's own cap if it has one, else the default for a file or
    // for memory.
    const int64_t limit = c.max_body > 0 ? c.max_body
                          : c.to_file    ? HttpClient::DEFAULT_DOWNLOAD_BODY
                                         : cap;
    if (c.expect == HttpError::BODY_TOO_LARGE) {
      EXPECT_NE(r.message.find(c.in_message), std::string::npos) << r.message;
      EXPECT_TRUE(r.body.empty()) << "a refused body is let go of";
    } else if (!c.to_file) {
      EXPECT_TRUE(is_pattern(r.body));
    }
    EXPECT_LE(client->received_bytes(), limit) << "nothing kept past the cap";
    if (c.to_file) {
      // file_size throws for a path that is not there, so this also needs the file to exist after
      // a refused download.
      EXPECT_LE(int64_t(fs::file_size(path)), limit);
      fs::remove(path);
    }
  }
}

TEST(HttpClient, StoppingMidDownloadWritesAndDeliversNothingMore) {
  enum class How { FREE_OWNER, FREE_CLIENT_LATER, CANCEL };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {
      {"owner node freed", How::FREE_OWNER},
      {"client freed at the end of the frame", How::FREE_CLIENT_LATER},
      {"cancel()", How::CANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so cut_short() starts from zero and must end at exactly one.
    HttpTestServer server;
    SceneTree tree;
    Node* owner = tree.root()->make_child<Node>("Owner");
    auto* client = owner->make_child<HttpClient>();
    int delivered = 0;
    client->completed.connect([&](const HttpResponse&) { ++delivered; });
    const std::string path = temp_path("vx_net_stopped");
    // 50000000 bytes in pieces of 65536 are 763 writes, 5 ms apart: close to 4 s, so the download
    // is still far from done when it is stopped.
    ASSERT_EQ(client->request({.url = server.url("/file?size=50000000&chunk=65536&gap=5"),
                               .download_path = path}),
              HttpError::NONE);
    // Waits for the first bytes, so that the stop hits a transfer with its file open and data on
    // the way.
    ASSERT_TRUE(run_until(tree, [&] { return client->received_bytes() > 0; }));

    switch (c.how) {
      case How::FREE_OWNER:
        tree.root()->remove_child(owner);  // the returned owner dies here, client with it
        break;
      case How::FREE_CLIENT_LATER:
        // The node goes when the frame ends, hence the step right after. From here on, as in the
        // case above, client points to a freed object and must not be used.
        client->free_later();
        tree.advance(FRAME);
        break;
      case How::CANCEL:
        client->cancel();
        EXPECT_FALSE(client->is_busy());
        break;
    }
    // Taken straight after the stop, with no wait: if the other thread still wrote, the later
    // comparison would see the file grow.
    const auto size_when_stopped = fs::file_size(path);
    ASSERT_TRUE(run_until(tree, [&] { return server.cut_short() == 1; }))
        << "the server sees the connection go";
    // More frames after the connection has gone, to give a late answer the chance to show itself.
    run_for(tree, 0.2);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(fs::file_size(path), size_when_stopped) << "nothing written after the stop";
    EXPECT_LT(size_when_stopped, 50000000u);
    fs::remove(path);
  }
}

TEST(HttpClient, TransfersOverTheCapWaitTheirTurn) {
  HttpTestServer server;
  SceneTree tree;
  // This limit is shared by all clients, not held by one of them, so the test has to put it back
  // before it ends.
  HttpClient::set_max_in_flight(2);
  std::vector<HttpClient*> clients;
  int ok = 0;
  for (int i = 0; i < 5; ++i) {
    auto* c = tree.root()->make_child<HttpClient>();
    c->completed.connect([&](const HttpResponse& r) { ok += r.status == 200 ? 1 : 0; });
    // All five are accepted at once; those over the limit wait inside the client code and do not
    // fail as BUSY.
    ASSERT_EQ(c->request({.url = server.url("/slow?ms=150")}), HttpError::NONE);
    clients.push_back(c);
  }
  // Kept in a variable rather than asserted: a failed ASSERT would return here and leave the limit
  // of 2 to the tests that follow.
  const bool all = run_until(tree, [&] { return ok == 5; });
  HttpClient::set_max_in_flight(HttpClient::DEFAULT_MAX_IN_FLIGHT);
  EXPECT_TRUE(all) << ok << " of 5 answered";
  // Exactly 2 shows both sides: the limit was not passed, and transfers did run side by side. Five
  // requests of 150 ms then take three rounds, at least 450 ms.
  EXPECT_EQ(server.max_in_flight(), 2);
}

TEST(HttpClient, RequestsThatCannotStartSayWhyAtOnce) {
  HttpTestServer server;
  SceneTree tree;
  auto* client = tree.root()->make_child<HttpClient>();
  int delivered = 0;
  client->completed.connect([&](const HttpResponse&) { ++delivered; });
  struct Case {
    const char* name;
    HttpRequest request;
    HttpError expect;
  };
  const Case cases[] = {
      {"empty address", {.url = ""}, HttpError::BAD_REQUEST},
      {"not http", {.url = "ftp://127.0.0.1/x"}, HttpError::BAD_REQUEST},
      {"a local file", {.url = "file:///etc/passwd"}, HttpError::BAD_REQUEST},
      {"no scheme", {.url = "relay.example/rooms"}, HttpError::BAD_REQUEST},
      {"blank in address", {.url = "http://a b/"}, HttpError::BAD_REQUEST},
      {"header with a line break",
       {.url = server.url("/hello"), .headers = {"X-A: 1\r\nX-B: 2"}},
       HttpError::BAD_REQUEST},
      {"a memory cap past the most", {.url = server.url("/hello"),
                                      .max_body = HttpClient::MAX_MEMORY_BODY + 1},
       HttpError::BAD_REQUEST},
      {"a negative cap", {.url = server.url("/hello"), .max_body = -1}, HttpError::BAD_REQUEST},
      {"download into a missing folder",
       {.url = server.url("/hello"), .download_path = "/nonexistent-vx-dir/file.bin"},
       HttpError::FILE_OPEN_FAILED},
  };
  // One client serves all the cases, so each refusal must also leave it idle and ready for the
  // next request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client->request(c.request), c.expect);
    EXPECT_FALSE(client->is_busy());
  }
  ASSERT_EQ(client->request({.url = server.url("/slow?ms=100")}), HttpError::NONE);
  // A client carries one request at a time; the second is turned away and the first goes on
  // undisturbed.
  EXPECT_EQ(client->request({.url = server.url("/hello")}), HttpError::BUSY);
  // Long enough for the 100 ms answer, and for any answer a refused request might wrongly deliver.
  run_for(tree, 0.5);
  EXPECT_EQ(delivered, 1) << "only the request that started answers";
}

TEST(HttpClient, AnswerWaitsWhileTheClientIsOutsideATree) {
  HttpTestServer server;
  SceneTree tree;
  auto* client = tree.root()->make_child<HttpClient>();
  int delivered = 0;
  client->completed.connect([&](const HttpResponse& r) { delivered += r.status == 200; });
  ASSERT_EQ(client->request({.url = server.url("/hello")}), HttpError::NONE);
  // The returned pointer owns the client now, which keeps it alive outside the tree; dropping it
  // would free the client and its request.
  std::unique_ptr<Node> held = tree.root()->remove_child(client);
  run_for(tree, 0.3);  // the answer has come by now, with nowhere to go
  EXPECT_EQ(delivered, 0);
  // The client stays busy until the answer has been delivered, not merely until it has been
  // received.
  EXPECT_TRUE(client->is_busy());
  tree.root()->add_child(std::move(held));
  ASSERT_TRUE(run_until(tree, [&] { return delivered == 1; }));
}

TEST(HttpClient, HttpsTrustsOnlyWhatItShould) {
  HttpTestServer server(/*tls=*/true);
  const std::string ca = test_support::TestPki::get().ca_file;
  // The same server reached by its number. The certificate carries DNS names only, so the address
  // is refused even though the CA is trusted.
  const std::string by_address =
      "https://127.0.0.1:" + std::to_string(server.port()) + "/hello";
  struct Case {
    const char* name;
    std::string url;
    std::string ca_file;
    HttpError expect;
  };
  // In this order: a trusted connection first, so a later refusal also shows that the
  // widened trust was not kept in a cached store or a pooled connection.
  const Case cases[] = {
      {"throwaway CA added", server.url("/hello"), ca, HttpError::NONE},
      {"system store only", server.url("/hello"), "", HttpError::TLS_FAILED},
      {"name not on the certificate", by_address, ca, HttpError::TLS_FAILED},
  };
  // One tree and one server for all three cases, so that anything kept from the first connection
  // would be there to affect the next two.
  SceneTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* client = tree.root()->make_child<HttpClient>();
    Answers answers;
    answers.listen(tree, client);
    ASSERT_EQ(client->request({.url = c.url, .extra_ca_file = c.ca_file}), HttpError::NONE);
    ASSERT_TRUE(run_until(tree, [&] { return !answers.got.empty(); }));
    EXPECT_EQ(answers.got[0].error, c.expect) << answers.got[0].message;
    if (c.expect == HttpError::NONE) {
      EXPECT_EQ(answers.got[0].text(), "hello");
    }
    // The listener's target ends with this round while the tree lives on. The client has no
    // request left to answer by now, and is freed before it could get another.
    client->free_later();
  }
}

}  // namespace
}  // namespace vx
