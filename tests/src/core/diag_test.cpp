// Diag's event log: stamps, the ring and its overlay, the print, sessions, uploads (with the
// cap of requests in flight), the heartbeat, the page hooks of the web build and the native
// probe.
#include "src/core/diag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/canvas_layer.h"
#include "engine/platform/js_literal.h"
#include "engine/ui/controls.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

TEST(DiagLog, StampsKeepsAndPrintsTheMessageAlone) {
  DevTree g;
  g.start();
  g.clock.set(3.5);
  auto out = printed([&] { g.diag->event("MENU opened"); });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "[DIAG] MENU opened");
  ASSERT_EQ(g.diag->lines().size(), 1u);
  // Three blanks, 3.50, two blanks: nine characters before the message.
  EXPECT_EQ(g.diag->lines().back(), "   3.50  MENU opened");

  struct Case {
    double t;
    const char* stamped;
  } cases[] = {{0.0, "   0.00  x"},
               {59.994, "  59.99  x"},
               {1234.567, "1234.57  x"},
               {12345.6, "12345.60  x"}};  // wider than seven: the field grows, nothing is cut
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(Diag::stamp(c.t, "x"), c.stamped);
  }
}

TEST(DiagLog, RingHoldsTheLast22AndTheOverlayShowsThem) {
  DevTree g;
  g.start();
  printed([&] {
    for (int i = 1; i <= 23; ++i) g.diag->event("line " + std::to_string(i));
  });
  ASSERT_EQ(g.diag->lines().size(), size_t(Diag::MAX));
  EXPECT_EQ(g.diag->lines().front(), "   1.00  line 2");  // the 23rd pushed the first out
  EXPECT_EQ(g.diag->lines().back(), "   1.00  line 23");
  const std::string& shown = g.diag->log_label()->text();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), Diag::MAX - 1);
  EXPECT_EQ(shown.substr(0, 16), "   1.00  line 2\n");
}

TEST(DiagLog, ALineBeforeTheTreeIsKeptPrintedAndShownLater) {
  Diag diag;
  auto out = printed([&] { diag.event("LOAD early"); });
  EXPECT_EQ(out, std::vector<std::string>{"[DIAG] LOAD early"});
  EXPECT_EQ(diag.lines().back(), "   0.00  LOAD early");
}

TEST(DiagOverlay, LayersAndTheirVisibility) {
  {
    DevTree g;
    g.start();
    CanvasLayer* overlay = g.diag->overlay_layer();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->layer(), 200);
    EXPECT_EQ(g.diag->perf_label()->parent(), overlay);
    EXPECT_FALSE(overlay->is_visible());  // debug mode is off
    g.dbg->toggle();
    EXPECT_TRUE(overlay->is_visible());
    g.dbg->toggle();
    EXPECT_FALSE(overlay->is_visible());
    // The counter shows with debug mode and diagnostics both off, refreshed every 0.33 s.
    ASSERT_NE(g.diag->counter_layer(), nullptr);
    EXPECT_EQ(g.diag->counter_layer()->layer(), 201);
    EXPECT_TRUE(g.diag->counter_layer()->is_visible());
    printed([&] { g.frames(100, 15.625); });
    EXPECT_EQ(g.diag->counter_label()->text(), "64 fps");
  }
  {
    DevTree g({"dbgon"});
    g.start();
    EXPECT_TRUE(g.diag->overlay_layer()->is_visible());
  }
  {
    DevTree g;
    g.start(/*with_dbg=*/false);
    EXPECT_FALSE(g.diag->overlay_layer()->is_visible());
  }
}

// "n" and exactly five lower-case hexadecimal digits.
bool is_session_id(const std::string& s) {
  return s.size() == 6 && s[0] == 'n' && std::all_of(s.begin() + 1, s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

TEST(DiagUpload, SessionsOpenOnlyOnASwitchingOn) {
  DevTree g;
  g.start();
  printed([&] { g.frame(0.0); });  // the start-up lines
  g.os.set_running_method("gl_compatibility");
  // Off: lines are kept and printed, nothing is sent.
  printed([&] { g.diag->event("MENU off"); });
  EXPECT_TRUE(g.poster->posts.empty());

  std::vector<std::string> out = printed([&] { g.diag->set_enabled(true); });
  EXPECT_TRUE(Diag::PROFILING);
  const std::string sid = g.diag->session_id();
  EXPECT_TRUE(is_session_id(sid)) << sid;
  const std::string start =
      "--- session " + sid + " start (diag on, Linux, gl_compatibility, build=vr5-heartbeat) ---";
  EXPECT_EQ(out, std::vector<std::string>{"[DIAG] " + start});
  ASSERT_EQ(g.poster->posts.size(), 1u);
  const LogPost& post = g.poster->posts[0].post;
  EXPECT_EQ(post.body, sid + "|   1.00  " + start);
  EXPECT_EQ(post.content_type, "text/plain;charset=UTF-8");
  EXPECT_EQ(post.url, g.diag->LOG_URL);
  EXPECT_EQ(post.url.substr(0, 8), "https://");
  EXPECT_EQ(post.url.substr(post.url.size() - 4), "/log");
  EXPECT_GT(post.timeout, 0.0);
  // The probe follows at the end of the frame, and is uploaded too.
  out = printed([&] { g.frame(0.0); });
  EXPECT_EQ(out, std::vector<std::string>{"[DIAG] NATIVE_MISSING (extension not loaded)"});
  ASSERT_EQ(g.poster->posts.size(), 2u);

  // On again: no new session, nothing logged, but the profiling switch is set every time.
  Diag::PROFILING = false;
  out = printed([&] {
    g.diag->set_enabled(true);
    g.frame(0.0);
  });
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(Diag::PROFILING);
  EXPECT_EQ(g.diag->session_id(), sid);
  EXPECT_EQ(g.poster->posts.size(), 2u);

  // Off stops every upload at once; lines go on being kept and printed.
  out = printed([&] {
    g.diag->set_enabled(false);
    g.diag->event("MENU quiet");
  });
  EXPECT_FALSE(Diag::PROFILING);
  EXPECT_EQ(out, std::vector<std::string>{"[DIAG] MENU quiet"});
  EXPECT_EQ(g.poster->posts.size(), 2u);
  EXPECT_EQ(g.diag->lines().back(), "   1.00  MENU quiet");

  // On again: a new session with its start line and, at the end of the frame, a new probe.
  out = printed([&] {
    g.diag->set_enabled(true);
    g.frame(10.0);
  });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "[DIAG] --- session " + g.diag->session_id() +
                        " start (diag on, Linux, gl_compatibility, build=vr5-heartbeat) ---");
  EXPECT_EQ(out[1], "[DIAG] NATIVE_MISSING (extension not loaded)");
  EXPECT_TRUE(is_session_id(g.diag->session_id()));
  ASSERT_EQ(g.poster->posts.size(), 4u);
  EXPECT_EQ(g.poster->posts[3].post.body,
            g.diag->session_id() + "|   1.01  NATIVE_MISSING (extension not loaded)");
}

TEST(DiagUpload, TheLogHostSettingNamesAHostAndNothingElse) {
  struct Case {
    const char* host;
    const char* url;
  } cases[] = {
      {"logs.example.org", "https://logs.example.org/log"},
      {"logs.example.org:8443", "https://logs.example.org:8443/log"},
      {"evil.example/steal?x=", "https://log.voxmerion.invalid/log"},
      {"user:pw@logs.example.org", "https://log.voxmerion.invalid/log"},
      {"logs.example.org:80a", "https://log.voxmerion.invalid/log"},
      {"", "https://log.voxmerion.invalid/log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    setenv("VOXMERION_LOG_HOST", c.host, 1);
    testing::internal::CaptureStderr();
    Diag diag;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(diag.LOG_URL, c.url);
  }
  unsetenv("VOXMERION_LOG_HOST");
}

TEST(DiagUpload, ADeadServerHoldsNoMoreRequestsThanTheCap) {
  DevTree g;
  g.start();
  printed([&] {
    g.diag->set_enabled(true);  // the start line takes one slot
    for (int i = 0; i < 10; ++i) g.diag->event("NET " + std::to_string(i));
  });
  // The server never answers: the posts stay open, and the rest are dropped, not queued.
  EXPECT_EQ(g.poster->posts.size(), size_t(Diag::MAX_UPLOADS_IN_FLIGHT));
  EXPECT_EQ(g.diag->uploads_in_flight(), Diag::MAX_UPLOADS_IN_FLIGHT);
  EXPECT_EQ(g.diag->uploads_dropped(), 11 - Diag::MAX_UPLOADS_IN_FLIGHT);
  // Every post is given up after the time-out, which frees its slot.
  for (const auto& p : g.poster->posts) EXPECT_EQ(p.post.timeout, Diag::UPLOAD_TIMEOUT);
  g.poster->finish(0);
  EXPECT_EQ(g.diag->uploads_in_flight(), Diag::MAX_UPLOADS_IN_FLIGHT - 1);
  printed([&] { g.diag->event("NET after"); });
  ASSERT_EQ(g.poster->posts.size(), size_t(Diag::MAX_UPLOADS_IN_FLIGHT) + 1);
  EXPECT_EQ(g.poster->posts.back().post.body, g.diag->session_id() + "|   1.00  NET after");

  // A request that cannot start gives its slot back at once.
  for (size_t i = 0; i < g.poster->posts.size(); ++i) g.poster->finish(i);
  g.poster->refuse = true;
  printed([&] { g.diag->event("NET refused"); });
  EXPECT_EQ(g.diag->uploads_in_flight(), 0);
}

TEST(DiagUpload, ANewPosterTakesOverEverySlot) {
  DevTree g;
  g.start();
  printed([&] {
    g.diag->set_enabled(true);
    for (int i = 0; i < 5; ++i) g.diag->event("NET " + std::to_string(i));
  });
  ASSERT_EQ(g.diag->uploads_in_flight(), Diag::MAX_UPLOADS_IN_FLIGHT);
  // The old poster drops its posts without a word: their slots must not stay taken for ever,
  // and a word that comes late anyway frees nothing of the new poster's.
  std::function<void()> late = std::exchange(g.poster->posts[0].done, nullptr);
  auto fresh = std::make_unique<FakePoster>();
  FakePoster* next = fresh.get();
  g.diag->set_poster(std::move(fresh));
  EXPECT_EQ(g.diag->uploads_in_flight(), 0);
  printed([&] { g.diag->event("NET next"); });
  ASSERT_EQ(next->posts.size(), 1u);
  late();
  EXPECT_EQ(g.diag->uploads_in_flight(), 1);
}

TEST(DiagUpload, AnAnswerAfterTheServiceIsGoneTouchesNothing) {
  std::function<void()> late;
  {
    DevTree g;
    g.start();
    printed([&] { g.diag->set_enabled(true); });
    late = std::exchange(g.poster->posts[0].done, nullptr);
  }
  late();  // must not reach the freed service
}

TEST(DiagUpload, HeartbeatEveryTwoSecondsWhileOnOnly) {
  DevTree g;
  g.start();
  g.open_scene("scenes/test/diag_probe");
  printed([&] { g.frames(400, 15.625); });  // off: no heartbeat
  EXPECT_TRUE(g.poster->posts.empty());

  printed([&] { g.diag->set_enabled(true); });
  g.poster->finish(0);
  const size_t ring = g.diag->lines().size();
  auto out = printed([&] { g.frames(128, 15.625); });  // exactly 2.0 s
  EXPECT_TRUE(out.empty() || out[0].find("ALIVE") == std::string::npos);
  ASSERT_EQ(g.poster->posts.size(), 3u);  // the start line, the probe line, one heartbeat
  const double t = g.clock.now();
  char expected[96];
  std::snprintf(expected, sizeof expected, "ALIVE %.1f scene=diag_probe fps=64 xr=false", t);
  EXPECT_EQ(g.poster->posts[2].post.body, g.diag->session_id() + "|" + expected);
  EXPECT_EQ(g.poster->posts[2].post.content_type, "text/plain;charset=UTF-8");
  // Not stamped into the ring, not shown, not printed.
  EXPECT_EQ(g.diag->lines().size(), ring + 1);  // + the probe line only
  for (size_t i = 0; i < g.poster->posts.size(); ++i) g.poster->finish(i);

  g.xr->active = true;
  printed([&] { g.frames(128, 15.625); });
  ASSERT_EQ(g.poster->posts.size(), 4u);
  EXPECT_NE(g.poster->posts[3].post.body.find(" xr=true"), std::string::npos);

  g.diag->set_enabled(false);
  printed([&] { g.frames(300, 15.625); });
  EXPECT_EQ(g.poster->posts.size(), 4u);
}

TEST(DiagUpload, HeartbeatWithoutAScene) {
  DevTree g;
  g.start();
  printed([&] {
    g.frame(0.0);
    g.diag->set_enabled(true);
    g.frames(128, 15.625);
  });
  ASSERT_EQ(g.poster->posts.size(), 3u);  // the start line, the probe, the heartbeat
  const std::string& body = g.poster->posts.back().post.body;
  EXPECT_NE(body.find("|ALIVE 3.0 scene=? fps="), std::string::npos) << body;
}

TEST(DiagWeb, PageHooksOnceAndLinesAsOneJsonStringThroughThePage) {
  DevTree g({}, {"web"});
  g.page->functions = {"__vxlog", "__vxlogA", "__vx_setsid"};
  g.start();
  auto calls_named = [&](const std::string& name) {
    std::vector<FakePageBridge::Call> out;
    for (const auto& c : g.page->calls)
      if (c.kind == "call" && c.name == name) out.push_back(c);
    return out;
  };
  // The hooks script ran once, with no value of ours pasted into it.
  int evaluated = 0;
  for (const auto& c : g.page->calls)
    if (c.kind == "evaluate") {
      ++evaluated;
      EXPECT_EQ(c.name, Diag::page_hooks_script());
    }
  EXPECT_EQ(evaluated, 1);

  // Off: nothing reaches the page's posters.
  printed([&] { g.diag->event("MENU off"); });
  EXPECT_TRUE(calls_named("__vxlogA").empty());

  printed([&] { g.diag->set_enabled(true); });
  EXPECT_EQ(g.page->globals["__vx_on"], true);
  auto sid = calls_named("__vx_setsid");
  ASSERT_EQ(sid.size(), 1u);
  EXPECT_EQ(sid[0].value, Dict::array({g.diag->session_id()}));

  // A line with quotes, a backslash and U+2028 arrives once, as one string argument.
  const std::string nasty = "NET \"x\"); alert(1); (\"\\ \xE2\x80\xA8 end";
  g.page->calls.clear();
  printed([&] { g.diag->event(nasty); });
  auto posted = calls_named("__vxlogA");
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].value.size(), 1u);
  EXPECT_EQ(posted[0].value[0], "   1.00  " + nasty);
  // Written into page code, the argument is a JSON string literal that reads back unchanged.
  const std::string literal = js_string_literal(posted[0].value[0].get<std::string>());
  EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(literal), posted[0].value[0]);
  EXPECT_TRUE(calls_named("__vxlog").empty());
  // Direct uploads are for the heartbeat only in the web build.
  EXPECT_TRUE(g.poster->posts.empty());

  printed([&] { g.diag->event_sync("BENCH done"); });
  ASSERT_EQ(calls_named("__vxlog").size(), 1u);

  printed([&] { g.frames(128, 15.625); });
  ASSERT_EQ(g.poster->posts.size(), 1u);
  EXPECT_NE(g.poster->posts[0].post.body.find("|ALIVE "), std::string::npos);

  printed([&] { g.diag->set_enabled(false); });
  EXPECT_EQ(g.page->globals["__vx_on"], false);
}

TEST(DiagWeb, AMissingPageFunctionSendsNothing) {
  DevTree g({}, {"web"});
  g.start();
  printed([&] {
    g.diag->set_enabled(true);
    g.diag->event("NET x");
  });
  for (const auto& c : g.page->calls) EXPECT_NE(c.kind, "call") << c.name;
  EXPECT_TRUE(g.poster->posts.empty());
}

TEST(DiagNative, ProbeLineAtTheEndOfTheFirstFrame) {
  {
    DevTree g;
    g.start();
    auto out = printed([&] { g.frame(16.0); });
    EXPECT_EQ(std::count(out.begin(), out.end(), "[DIAG] NATIVE_MISSING (extension not loaded)"),
              1);
    out = printed([&] { g.frame(16.0); });
    EXPECT_EQ(std::count(out.begin(), out.end(), "[DIAG] NATIVE_MISSING (extension not loaded)"),
              0);
  }
  {
    DevTree g;
    g.start();
    g.diag->native_probe = [] { return NativeProbe{true, "pong", "5"}; };
    auto out = printed([&] { g.frame(16.0); });
    EXPECT_EQ(std::count(out.begin(), out.end(), "[DIAG] NATIVE_OK ping=pong vadd=5"), 1);
  }
}

}  // namespace
}  // namespace vx
