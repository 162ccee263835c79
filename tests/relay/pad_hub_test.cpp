/*
 * Drives the pad hub in process, with recording sinks in place of sockets and a clock the test
 * moves by hand. A side opened through the fixture gets a key, the test feeds frames to the hub
 * under that key, and what the hub passes on lands in the other side's Wire, so checks can follow
 * a call without waiting. The game has to open first, since a phone asking for a room without one
 * is refused. The PadSite tests use no hub: they ask for pages by request target and inspect the
 * answers and the QR pixels.
 */
#include "relay/pad_hub.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/io/image.h"
#include "relay/pad_site.h"

namespace vx::relay {
namespace {

// What the hub hands one side, as the raw frames (the pad must pass them on byte for byte).
struct Wire : PeerSink {
  std::vector<std::string> texts;
  // Stays 0 until the hub closes this side, so a real close code can be told from none.
  int close_code = 0;
  std::string close_reason;
  void send_text(std::string t) override { texts.push_back(std::move(t)); }
  // Fails the running test from inside the hub's call, without the test having to check for binary
  // frames itself.
  void send_binary(std::string) override { ADD_FAILURE() << "the pad sends no binary frames"; }
  void close(int code, std::string reason) override {
    close_code = code;
    close_reason = std::move(reason);
  }
};

struct Side {
  // The test keeps its own share, so frames and the close code stay readable after the room has
  // ended.
  std::shared_ptr<Wire> wire = std::make_shared<Wire>();
  Opened opened;
  // 0 when the opening was refused; opened.status then says why.
  PeerKey key() const { return opened.key; }
};

struct PadFixture : ::testing::Test {
  // The hub's only clock: it stands still unless a test adds to it, so frames sent in a loop all
  // fall in one instant.
  double now = 50.0;
  PadLimits limits;
  // Declared after now and limits because members are initialised in that order and the hub is
  // built from both.
  PadHub hub{limits, [this] { return now; }};
  Side open(const std::string& target) {
    Side s;
    s.opened = hub.open(target, s.wire);
    return s;
  }
  Side game(const std::string& code = "ABC234") { return open("/?room=" + code + "&role=host"); }
  Side phone(const std::string& code = "ABC234") { return open("/?room=" + code + "&role=pad"); }
};

// Rosters are compared as whole strings, so their field order and spacing count too.
const std::string PRESENT = R"({"t":"peers","pad":true})";
const std::string ABSENT = R"({"t":"peers","pad":false})";

TEST_F(PadFixture, TheGameHearsThePhoneComeAndGoAndTheGamesGoingEndsTheRoom) {
  Side g = game();
  ASSERT_NE(g.key(), 0u);
  EXPECT_EQ(g.wire->texts, std::vector<std::string>{ABSENT});
  Side p = phone();
  ASSERT_NE(p.key(), 0u);
  EXPECT_EQ(g.wire->texts, (std::vector<std::string>{ABSENT, PRESENT}));
  EXPECT_TRUE(p.wire->texts.empty()) << "the phone hears no roster";
  // Reports the phone as gone; the hub must answer with a fresh roster to the game but keep the
  // room.
  hub.close(p.key());
  EXPECT_EQ(g.wire->texts.back(), ABSENT);
  Side again = phone();
  ASSERT_NE(again.key(), 0u) << "the room takes a phone again once the first is gone";
  EXPECT_EQ(g.wire->texts.back(), PRESENT);

  // One call for the game has to clear both sides: the phone is closed by the hub, and the counts
  // reach 0 without a close() for its key.
  hub.close(g.key());
  EXPECT_EQ(again.wire->close_code, PadHub::CLOSE_ROOM_GONE);
  EXPECT_EQ(hub.room_count(), 0u);
  EXPECT_EQ(hub.peer_count(), 0u);
  EXPECT_EQ(phone().opened.status, 404) << "no game, no room";
  EXPECT_NE(game().key(), 0u) << "the code is free again";
}

TEST_F(PadFixture, ASecondGameOrPhoneAndBadOpeningsAreRefused) {
  // Declarators are initialised left to right, so the game has opened the room before the phone
  // asks for it.
  Side g = game(), p = phone();
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/?room=ABC234&role=host", 409},    // the room's code is taken
      {"/?room=ABC234&role=pad", 409},     // a phone is paired already
      {"/?room=ZZZ999&role=pad", 404},     // no game opened it
      {"/?room=abc234&role=host", 400},    // off the room alphabet
      {"/?room=ABC23I&role=host", 400},    // I, O, 0 and 1 are not symbols of it
      {"/?room=ABC2345&role=host", 400},   // seven symbols
      {"/?room=../x/&role=host", 400},
      {"/?room=ABC234&role=player", 400},  // the co-op role
      {"/?room=ABC234", 400},
      {"/?room=%zz&role=pad", 400},
      {"/pad?room=ABC234&role=pad", 404},
  };
  for (const Case& c : cases) {
    const Side s = open(c.target);
    EXPECT_EQ(s.opened.status, c.status) << c.target;
    EXPECT_EQ(s.key(), 0u) << c.target;
    EXPECT_TRUE(s.wire->texts.empty()) << c.target;
  }
  // The two are the rosters from the pairing itself, ABSENT and then PRESENT.
  EXPECT_EQ(g.wire->texts.size(), 2u) << "the paired room heard nothing of them";
  EXPECT_EQ(hub.peer_count(), 2u);
}

TEST_F(PadFixture, GoodFramesPassUnchangedBothWaysAndTheRestAreDropped) {
  Side g = game(), p = phone();
  // Removes the two rosters, so the comparison below sees forwarded frames alone.
  g.wire->texts.clear();
  // Byte for byte, spacing and extra fields included, in order.
  const std::vector<std::string> from_phone = {
      R"({"t":"s","x":-0.25,"y":1,"th":0.5,"h":3})",
      R"({ "t" : "s", "x": 0, "y": 0, "th": 0, "h": 0, "seq": 7 })",
      R"({"t":"a","n":"fire_secondary"})",
      R"({"t":"ping","ts":1234.5})",
  };
  for (const std::string& f : from_phone) EXPECT_FALSE(hub.text(p.key(), f).dropped()) << f;
  EXPECT_EQ(g.wire->texts, from_phone);
  const std::vector<std::string> from_game = {R"({"t":"mode","m":"flight"})",
                                              R"({"t":"pong","ts":1234.5})",
                                              R"({"t":"mode","m":"menu"})"};
  for (const std::string& f : from_game) EXPECT_FALSE(hub.text(g.key(), f).dropped()) << f;
  EXPECT_EQ(p.wire->texts, from_game);

  g.wire->texts.clear(), p.wire->texts.clear();
  // A valid "s" frame but for its length: an extra field passes above, so the 2048 added
  // characters are what must get it dropped.
  const std::string big = R"({"t":"s","x":0,"y":0,"th":0,"h":0,"pad":")" +
                          std::string(2048, 'x') + "\"}";
  const char* phone_drops[] = {
      R"({"t":"s","x":"0.5","y":0,"th":0,"h":0})",  // a string for a number
      R"({"t":"s","x":0,"y":0,"th":0,"h":9})",      // no such buttons
      R"({"t":"s","x":0,"y":0,"th":0,"h":1.5})",
      R"({"t":"s","x":0,"y":0,"th":0,"h":-1})",
      R"({"t":"s","x":0,"y":0,"th":0})",            // no buttons at all
      R"({"t":"s","x":1e999,"y":0,"th":0,"h":0})",  // not finite
      R"({"t":"a","n":"../x"})",
      R"({"t":"a","n":""})",
      R"({"t":"a","n":"Pause"})",
      R"({"t":"a","n":"fire2"})",
      R"({"t":"ping"})",
      R"({"t":"mode","m":"menu"})",  // the game's type
      R"({"t":"peers","pad":false})",  // the relay's own
      R"({"t":"hello"})",
      R"(["s"])",
      "not json",
      big.c_str(),
  };
  for (const char* f : phone_drops) EXPECT_TRUE(hub.text(p.key(), f).dropped()) << f;
  // Holds the phone's "s" as the phone's list holds the game's "mode": a type is good in one
  // direction only.
  const char* game_drops[] = {R"({"t":"mode","m":"battle"})", R"({"t":"mode"})",
                              R"({"t":"pong","ts":"x"})", R"({"t":"s","x":0,"y":0,"th":0,"h":0})",
                              R"({"t":"peers","pad":true})"};
  for (const char* f : game_drops) EXPECT_TRUE(hub.text(g.key(), f).dropped()) << f;
  EXPECT_TRUE(hub.binary(p.key(), "\x01\x02").dropped());
  EXPECT_TRUE(hub.binary(g.key(), "\x01\x02").dropped());
  // An empty sink on both sides shows that a dropped frame is neither forwarded nor answered with
  // an error.
  EXPECT_TRUE(g.wire->texts.empty());
  EXPECT_TRUE(p.wire->texts.empty());
  EXPECT_EQ(hub.text(g.key(), R"({"t":"mode","m":"menu"})").kind, Verdict::FORWARDED)
      << "nothing dropped ended the pairing";
}

TEST_F(PadFixture, ASenderPastTheRateIsCutBackAndALivePadIsNot) {
  Side g = game(), p = phone();
  g.wire->texts.clear();
  const std::string s = R"({"t":"s","x":0,"y":0,"th":0,"h":0})";
  // Five seconds of a 60 Hz stream in fixed steps: all of it passes.
  for (int i = 0; i < 300; ++i) {
    // The clock moves before each frame, so 300 steps of 1/60 make the five seconds.
    now += 1.0 / 60.0;
    ASSERT_FALSE(hub.text(p.key(), s).dropped()) << "frame " << i;
  }
  EXPECT_EQ(g.wire->texts.size(), 300u);
  // A flood within one instant: one second's allowance, then nothing.
  size_t passed = 0;
  // Adds 1 for each frame let through; the clock does not move here, so no allowance can come back
  // during the loop.
  for (int i = 0; i < 1000; ++i) passed += !hub.text(p.key(), s).dropped();
  EXPECT_LE(passed, size_t(limits.rate_frames));
  // Leaves room for two frames, as the stream just before may have left the allowance slightly
  // short of full. With a rate of 100, passing 98, 99 or 100 would do.
  EXPECT_GE(passed, size_t(limits.rate_frames) - 2);
  // The count covers the flood alone, since the stream before it lost nothing: if 99 passed, it
  // must be 901.
  EXPECT_EQ(hub.dropped_over_rate(p.key()), 1000 - passed);
  now += 1.0;
  EXPECT_FALSE(hub.text(p.key(), s).dropped()) << "the allowance comes back";
}

TEST(PadSite, ServesThePageAndTheQrCodeOnlyForACheckedCode) {
  const PadSite site("pad.example.net:7444");
  EXPECT_EQ(site.pair_url("ABC234"), "https://pad.example.net:7444/?room=ABC234");

  const HttpAnswer page = site.answer("/?room=ABC234");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(page.body, std::string(pad_page()));
  // Stays empty if the header is missing, and then the searches for its parts fail.
  std::string policy;
  for (const auto& [name, value] : page.headers)
    if (name == "Content-Security-Policy") policy = value;
  EXPECT_EQ(policy, site.page_policy());
  // With default-src 'none' a browser refuses whatever is not listed, and a hash admits only a
  // script or style with exactly that content, so the policy has to follow each edit of the page.
  for (const char* part : {"default-src 'none'", "script-src 'sha256-", "style-src 'sha256-",
                           "connect-src 'self'", "frame-ancestors 'none'"})
    EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
  // Rules out both 'unsafe-inline' and 'unsafe-eval'; the first would allow inline code without a
  // hash.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  // The page is static: nothing of the request is in it, and it loads nothing from outside.
  EXPECT_EQ(page.body, site.answer("/?room=ZZZ999").body);
  EXPECT_EQ(page.body.find("http://"), std::string::npos);
  EXPECT_EQ(page.body.find("src="), std::string::npos);

  // The extra x parameter must not get in the way of the room code.
  const HttpAnswer qr = site.answer("/qr?room=ABC234&x=1");
  EXPECT_EQ(qr.status, 200);
  EXPECT_EQ(qr.content_type, "image/png");
  const ImageResult png = decode_image(reinterpret_cast<const uint8_t*>(qr.body.data()),
                                       qr.body.size());
  ASSERT_TRUE(png.ok) << png.error;

  // Codes are judged after percent-decoding: ABC23%3C becomes six symbols, the last of them "<",
  // and ABC234%00 becomes a good code with a NUL byte behind it, which reading it as a C string
  // would miss.
  for (const char* bad : {"/?room=", "/?room=abc234", "/?room=ABC23%3C", "/?room=%3Cscript%3E",
                          "/qr?room=ABC2345", "/qr?room=..%2F..%2Fetc", "/qr", "/qr?room=%zz",
                          "/?room=ABC234%00"}) {
    const HttpAnswer a = site.answer(bad);
    EXPECT_EQ(a.status, 400) << bad;
    // rfind from position 0 is a prefix test, so a charset may follow the type.
    EXPECT_EQ(a.content_type.rfind("text/plain", 0), 0u) << bad;
    EXPECT_EQ(a.body.find('<'), std::string::npos) << bad;
  }
  EXPECT_EQ(site.answer("/rooms").status, 404);
  EXPECT_EQ(site.answer("/www/pad.html?room=ABC234").status, 404);
}

// Finder patterns in three corners, the quiet zone around them, and square 8-pixel modules.
TEST(PadSite, TheQrImageHasItsQuietZoneAndWholeModules) {
  const Image img = qr_image("https://127.0.0.1:7444/?room=ABC234");
  ASSERT_FALSE(img.is_empty());
  ASSERT_EQ(img.width, img.height);
  ASSERT_EQ(img.width % QR_MODULE_PIXELS, 0);
  // Takes the quiet zone off both sides. For a version 3 code 29 modules remain, and (29 - 17) % 4
  // is 0.
  const int modules = img.width / QR_MODULE_PIXELS - 2 * QR_QUIET_MODULES;
  EXPECT_EQ((modules - 17) % 4, 0) << "a QR code is 17 + 4 v modules wide";
  // Takes module coordinates with 0,0 at the code's own top left corner, so negative ones reach
  // into the quiet zone. Checks on the way that all pixels of the module are alike and that it is
  // opaque.
  const auto dark = [&](int mx, int my) {
    const int px = (mx + QR_QUIET_MODULES) * QR_MODULE_PIXELS;
    const int py = (my + QR_QUIET_MODULES) * QR_MODULE_PIXELS;
    const uint8_t first = img.at(px, py)[0];
    for (int dy = 0; dy < QR_MODULE_PIXELS; ++dy)
      for (int dx = 0; dx < QR_MODULE_PIXELS; ++dx)
        EXPECT_EQ(img.at(px + dx, py + dy)[0], first) << "module " << mx << "," << my;
    EXPECT_EQ(img.at(px, py)[3], 255);
    return first == 0;
  };
  // Runs along row 0 and column 0 from edge to edge of the image, skipping the code itself, so the
  // margins on all four sides are sampled.
  for (int i = -QR_QUIET_MODULES; i < modules + QR_QUIET_MODULES; ++i) {
    if (i >= 0 && i < modules) continue;
    EXPECT_FALSE(dark(i, 0) || dark(0, i)) << "quiet zone at " << i;
  }
  // The 7x7 finder: a dark ring, a light ring, a dark 3x3 core; a light separator outside.
  const int corners[3][2] = {{0, 0}, {modules - 7, 0}, {0, modules - 7}};
  for (const auto& c : corners) {
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        // Distance from the finder's centre, counted in square rings: (0,0) gives 3 and is dark,
        // (1,3) gives 2 and is light, (2,2) gives 1 and is in the dark core.
        const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
        EXPECT_EQ(dark(c[0] + x, c[1] + y), ring != 2) << c[0] + x << "," << c[1] + y;
      }
  }
  // The separator's corner module, diagonally off the top left finder; the next line checks its
  // mirror image at the top right.
  EXPECT_FALSE(dark(7, 7));
  EXPECT_FALSE(dark(modules - 8, 7));
  // Lower-case text needs byte mode, where the largest code holds 2953 bytes; the answer must be
  // an empty image, not a cut-off link.
  EXPECT_TRUE(qr_image(std::string(8000, 'x')).is_empty()) << "past what a QR code holds";
}

}  // namespace
}  // namespace vx::relay
