// Diag's direct uploads over real HTTP, against the loopback server of the network tests:
// what reaches the server, when nothing does, and how a server that never answers is held to
// the cap. HttpLogPoster on its own: done once whatever ends the request, and the clients go.
#include "src/core/http_log_poster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/net/http_client.h"
#include "src/core/diag.h"
#include "tests/engine/net/test_server.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

using nettest::HttpTestServer;

// Frames of no time (the manual clock stays put, so stamps and timers do not move) with a
// short real sleep, since the transfers run on another thread; until done() or the limit.
bool pump(SceneTree& tree, const std::function<bool()>& done, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    tree.advance(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pump_for(SceneTree& tree, double seconds) {
  pump(tree, [] { return false; }, seconds);
}

int clients_under(const Node* node) {
  int n = 0;
  for (const auto& child : node->children())
    if (dynamic_cast<const HttpClient*>(child.get())) ++n;
  return n;
}

TEST(DiagHttpUpload, StampedLinesArriveAsIdBarLineOnlyWhileOn) {
  HttpTestServer server;
  DevTree g;
  g.start(true, /*real_uploads=*/true);
  g.diag->LOG_URL = server.url("/log");
  printed([&] {
    g.frame(0.0);  // the start-up probe line, while off
    g.diag->event("MENU off");
    pump_for(g.tree, 0.3);
  });
  EXPECT_TRUE(server.received().empty());
  EXPECT_EQ(clients_under(g.diag), 0);

  printed([&] {
    g.diag->set_enabled(true);
    g.frame(0.0);  // the probe of the switching-on
    g.diag->event("NET hello \"there\" \xc3\xa9");
  });
  const std::string sid = g.diag->session_id();
  ASSERT_TRUE(pump(g.tree, [&] { return server.received().size() >= 3; }));
  std::vector<std::string> bodies;
  for (const auto& r : server.received()) {
    SCOPED_TRACE(r.body);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/log");
    EXPECT_EQ(r.content_type, "text/plain;charset=UTF-8");
    bodies.push_back(r.body);
  }
  // Each line on its own connection, so they may arrive in any order.
  std::sort(bodies.begin(), bodies.end());
  std::vector<std::string> expected = {
      sid + "|   1.00  --- session " + sid + " start (diag on, Linux, ?, build=vr5-heartbeat) ---",
      sid + "|   1.00  NATIVE_MISSING (extension not loaded)",
      sid + "|   1.00  NET hello \"there\" \xc3\xa9",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(bodies, expected);

  // Answered (a 404 here; the answer is never read): the slots come back and the clients go.
  ASSERT_TRUE(pump(g.tree, [&] { return g.diag->uploads_in_flight() == 0; }));
  g.frame(0.0);
  EXPECT_EQ(clients_under(g.diag), 0);

  // Off again: nothing more is sent.
  printed([&] {
    g.diag->set_enabled(false);
    g.diag->event("MENU quiet");
    pump_for(g.tree, 0.3);
  });
  EXPECT_EQ(server.received().size(), 3u);
}

TEST(DiagHttpUpload, AServerThatNeverAnswersHoldsNoMoreThanTheCap) {
  HttpTestServer server;
  DevTree g;
  g.start(true, /*real_uploads=*/true);
  g.diag->LOG_URL = server.url("/slow?ms=600000");
  printed([&] {
    g.frame(0.0);  // the start-up lines, while off
    g.diag->set_enabled(true);
    for (int i = 0; i < 10; ++i) g.diag->event("NET " + std::to_string(i));
  });
  ASSERT_TRUE(pump(g.tree, [&] {
    return server.received().size() >= size_t(Diag::MAX_UPLOADS_IN_FLIGHT);
  }));
  pump_for(g.tree, 0.3);  // time for any request beyond the cap to show up
  EXPECT_EQ(server.received().size(), size_t(Diag::MAX_UPLOADS_IN_FLIGHT));
  EXPECT_EQ(server.max_in_flight(), Diag::MAX_UPLOADS_IN_FLIGHT);
  EXPECT_EQ(g.diag->uploads_in_flight(), Diag::MAX_UPLOADS_IN_FLIGHT);
  // The start line, ten events and the probe of the switching-on: the rest were dropped.
  EXPECT_EQ(g.diag->uploads_dropped(), 12 - Diag::MAX_UPLOADS_IN_FLIGHT);
  EXPECT_EQ(clients_under(g.diag), Diag::MAX_UPLOADS_IN_FLIGHT);
  // Ending the run with the requests still open stops them (the tree goes before the server).
}

TEST(HttpLogPoster, DoneRunsOnceWhateverEndsTheRequestAndTheClientGoes) {
  HttpTestServer server;
  struct Case {
    const char* name;
    std::string url;
    double timeout;
    bool starts;
  } cases[] = {
      {"answered", server.url("/hello"), 5.0, true},
      {"not found", server.url("/log"), 5.0, true},
      {"timed out", server.url("/slow?ms=600000"), 0.3, true},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(nettest::closed_port()) + "/log",
       5.0, true},
      {"cannot start", "ftp://127.0.0.1/log", 5.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneTree tree;
    Node* owner = tree.root()->make_child<Node>("Owner");
    HttpLogPoster poster(owner);
    int done = 0;
    EXPECT_EQ(poster.post({c.url, "n00001|line", Diag::CONTENT_TYPE, c.timeout}, [&] { ++done; }),
              c.starts);
    EXPECT_EQ(done, 0);  // never inside post()
    if (!c.starts) {
      EXPECT_EQ(clients_under(owner), 0);  // freed at once
      continue;
    }
    EXPECT_EQ(poster.running(), 1);
    EXPECT_TRUE(pump(tree, [&] { return done > 0; }));
    tree.advance(0.0);  // the client is freed at the end of the frame that heard the end
    pump_for(tree, 0.05);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(poster.running(), 0);
    EXPECT_EQ(clients_under(owner), 0);
  }
}

TEST(HttpLogPoster, APosterThatGoesDropsItsRequestsWithoutAWord) {
  HttpTestServer server;
  SceneTree tree;
  Node* owner = tree.root()->make_child<Node>("Owner");
  int done = 0;
  {
    HttpLogPoster poster(owner);
    ASSERT_TRUE(poster.post({server.url("/slow?ms=600000"), "n00001|line", Diag::CONTENT_TYPE, 0.0},
                            [&] { ++done; }));
    ASSERT_TRUE(pump(tree, [&] { return !server.received().empty(); }));
  }
  pump_for(tree, 0.1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(clients_under(owner), 0);
}

}  // namespace
}  // namespace vx
