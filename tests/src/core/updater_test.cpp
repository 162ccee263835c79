// The Android self-updater: its manifest and progress rules on their own, then the whole game
// started through the screen rig with the Android feature, a display, the fake installer
// plug-in and a loopback HTTPS update host (the network tests' server with the throwaway CA),
// and the browser replaced by a recorder. Transfers run on another thread, so the waits pump
// frames until something happens, with a generous limit; nothing depends on how fast.
#include "src/core/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/io/image.h"
#include "engine/io/sha256.h"
#include "engine/platform/fake_apk_updater.h"
#include "engine/platform/platform.h"
#include "engine/ui/modal.h"
#include "src/flow/main_menu.h"
#include "tests/engine/net/test_server.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"
#include "tests/support/test_pki.h"

namespace vx {
namespace {

using nettest::HttpTestServer;
using nettest::pattern_byte;

// Builds the first n bytes of the body that the test server's /file route sends, byte i being
// pattern_byte(i). A test can so compute the digest of a download without making it: pattern(1000)
// matches size=1000 whatever the chunk size.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(pattern_byte(i));
  return s;
}

const std::string DIGEST_1000 = sha256_hex(pattern(1000));

// Adds the braces and nothing else. The caller supplies finished JSON members with their own
// quotes and commas.
std::string manifest(const std::string& fields) { return "{" + fields + "}"; }

// ---------------------------------------------------------------------------------------------

TEST(UpdaterManifest, WhatOffersAnUpdate) {
  // Sixty-four capital letters: a valid digest that read_manifest accepts and, as checked further
  // down, stores in lower case.
  const std::string sha = "\"sha256\": \"" + std::string(64, 'A') + "\"";
  // Every field an offer needs except the build, so a row that uses pkg differs from the good one
  // in the build, the status or the wrapping alone.
  const std::string pkg = "\"url\": \"https://h.example/v.apk\", \"size\": 10, " + sha;
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool offers;
  };
  // Builds 31 and 32 stand on either side of the limit. The two huge builds fail at different
  // widths: 99999999999 fits 64 bits but not 32, while the twenty-digit one exceeds even an
  // unsigned 64-bit integer. From "empty url" on, the build is a good 32 and one package field is
  // spoilt, so the refusal can be put down to that field.
  const Case cases[] = {
      {"build 32", 200, manifest("\"build\": 32, " + pkg), true},
      {"build 31", 200, manifest("\"build\": 31, " + pkg), false},
      {"no build", 200, manifest(pkg), false},
      {"status 404", 404, manifest("\"build\": 32, " + pkg), false},
      {"an array", 200, "[" + manifest("\"build\": 32, " + pkg) + "]", false},
      {"not JSON", 200, "<html>update</html>", false},
      {"invalid UTF-8", 200, "{\"build\": 32, \"name\": \"\xff\", " + pkg + "}", false},
      // The build number is parsed strictly: a JSON integer, nothing that only looks like one.
      {"build as text", 200, manifest("\"build\": \"32\", " + pkg), false},
      {"build as fraction", 200, manifest("\"build\": 32.5, " + pkg), false},
      {"build in exponent form", 200, manifest("\"build\": 3.2e1, " + pkg), false},
      {"build too large", 200, manifest("\"build\": 99999999999, " + pkg), false},
      {"build beyond 64 bits", 200, manifest("\"build\": 99999999999999999999, " + pkg), false},
      {"negative build", 200, manifest("\"build\": -40, " + pkg), false},
      {"empty url", 200, manifest("\"build\": 32, \"url\": \"\", \"size\": 10, " + sha), false},
      {"http url", 200, manifest("\"build\": 32, \"url\": \"http://h.example/v.apk\", \"size\": 10, " + sha), false},
      {"url with a blank", 200, manifest("\"build\": 32, \"url\": \"https://h.example/a b\", \"size\": 10, " + sha), false},
      {"url without host", 200, manifest("\"build\": 32, \"url\": \"https:///v.apk\", \"size\": 10, " + sha), false},
      {"url not text", 200, manifest("\"build\": 32, \"url\": 7, \"size\": 10, " + sha), false},
      // The package's announced size and digest are what the download is checked against.
      {"no size", 200, manifest("\"build\": 32, \"url\": \"https://h.example/v.apk\", " + sha), false},
      {"size zero", 200, manifest("\"build\": 32, \"url\": \"https://h.example/v.apk\", \"size\": 0, " + sha), false},
      {"size as text", 200, manifest("\"build\": 32, \"url\": \"https://h.example/v.apk\", \"size\": \"10\", " + sha), false},
      {"no digest", 200, manifest("\"build\": 32, \"url\": \"https://h.example/v.apk\", \"size\": 10"), false},
      {"short digest", 200, manifest("\"build\": 32, \"url\": \"https://h.example/v.apk\", \"size\": 10, \"sha256\": \"abc\""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // read_manifest is static and needs no running game. It returns an empty optional on refusal,
    // and the reason in why is printed when a row disagrees.
    auto offer = Updater::read_manifest(c.status, c.body, &why);
    EXPECT_EQ(offer.has_value(), c.offers) << why;
  }

  auto o = Updater::read_manifest(200, manifest("\"build\": 40, " + pkg));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "40") << "the build number is the label without a name";
  // The manifest spelled the digest in capitals. Were it kept that way, a comparison with a
  // lower-case digest would fail on a good package.
  EXPECT_EQ(o->sha256, std::string(64, 'a'));
  EXPECT_EQ(o->size, 10);
  o = Updater::read_manifest(
      200, manifest("\"build\": 40, \"name\": \"1.4 Nova\", \"notes\": \"<b>Fixes</b>\", " + pkg));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "1.4 Nova");
  // Markup in the notes comes through as plain characters, neither stripped nor interpreted.
  EXPECT_EQ(o->notes, "<b>Fixes</b>");
}

TEST(UpdaterManifest, ProgressText) {
  struct Case {
    int64_t total, got;
    const char* text;
    float percent;
  };
  const int64_t MB = 1 << 20;
  // The text cuts the percentage down while the bar keeps the fraction: 999 of 1000 reads 99% with
  // the bar at 99.9. Without a positive total the text counts whole units of 1048576 bytes, so
  // 3500000 bytes, about 3.34, read as 3 MB, and a percentage of -1 tells the caller that none is
  // known.
  const Case cases[] = {
      {200 * MB, 50 * MB, "Downloading…  25%", 25.0f},
      {1000, 999, "Downloading…  99%", 99.9f},
      {1000, 1000, "Downloading…  100%", 100.0f},
      {1000, 5000, "Downloading…  100%", 100.0f},  // clamped
      {-1, 3500000, "Downloading…  3 MB", -1.0f},  // no size from the server
      {0, 0, "Downloading…  0 MB", -1.0f},
  };
  for (const Case& c : cases) {
    float pct = -1.0f;
    EXPECT_EQ(Updater::progress_text(c.total, c.got, &pct), c.text);
    EXPECT_NEAR(pct, c.percent, 1e-3);
  }
}

// ---------------------------------------------------------------------------------------------

struct Build {
  // The defaults describe a handset on which the update can run to its end. A test switches off by
  // name the one piece it is about.
  bool android = true;
  bool display = true;
  // When false, no plug-ins are given to Platform and UpdateRig::apk stays null.
  bool plugin = true;
  // Names of methods the fake plug-in is to lack, such as "cleanup" or "installApk".
  std::set<std::string> left_out = {};
  // Name and content of files that lie in the user folder before the game starts.
  std::vector<std::pair<std::string, std::string>> user_files = {};
};

// The game on an Android handset against the loopback update host.
struct UpdateRig {
  // Serves the manifest over HTTPS. As a member it is destroyed after the destructor's body has
  // run, so it still listens while the game shuts down.
  HttpTestServer server{true};
  // Borrowed: the plug-in set handed to Platform owns the object, so the pointer is good only
  // while rig lives.
  FakeApkUpdater* apk = nullptr;
  std::vector<std::string> opened;  // addresses handed to the browser
  std::unique_ptr<ScreenRig> rig;

  // The order matters. The game starts inside the ScreenRig constructor and the updater sends its
  // request by itself, so the reply, the host variable and the CA must all be in place before
  // that.
  UpdateRig(const std::string& manifest_body, Build b = {}, int status = 200) {
    server.set_reply(Updater::MANIFEST_PATH, status, manifest_body);
    setenv("VOXMERION_UPDATE_HOST", ("localhost:" + std::to_string(server.port())).c_str(), 1);
    // A static of Updater, shared by the whole process. Without it the loopback server's
    // certificate would not verify and no manifest would arrive.
    Updater::extra_ca_file = test_support::TestPki::get().ca_file;
    // The callback prepares the world ahead of the updater's start, which looks at the feature and
    // the display and calls the plug-in's cleanup at once.
    rig = std::make_unique<ScreenRig>(ScreenRigOptions{}, b.user_files, [this, b](GameWorld& w) {
      w.os.set_feature("android", b.android);
      w.os.set_display_override(b.display);
      if (!b.plugin) return;
      auto plugins = std::make_unique<FakePlugins>();
      // The pointer is taken while plugins is still held here. The move below passes on ownership
      // of the set and does not relocate the plug-in.
      apk = &plugins->add(FakeApkUpdater::NAME, std::make_unique<FakeApkUpdater>());
      apk->left_out = b.left_out;
      w.tree.svc<Platform>()->set_plugins(std::move(plugins));
    });
    EXPECT_EQ(rig->start_code, 0) << rig->start_error;
    // Replacing the browser after the start is early enough, since an address is opened only once
    // the player has chosen to update. Returning true reports that the browser did open.
    if (Updater* u = up())
      u->open_in_browser = [this](const std::string& url) {
        opened.push_back(url);
        return true;
      };
  }
  // The game goes first, while its host, CA and server still exist. Then the process-wide settings
  // are cleared so that they don't leak into the next test.
  ~UpdateRig() {
    rig.reset();
    unsetenv("VOXMERION_UPDATE_HOST");
    Updater::extra_ca_file.clear();
  }

  Updater* up() const { return rig->tree.svc<Updater>(); }
  // Frames, with a short real sleep for the transfer thread, until done() or the limit.
  bool pump(const std::function<bool()>& done, double seconds = 20.0) {
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done() is asked before the first frame, so a condition that already holds costs no frames.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      rig->frames(1);
      // Without the sleep the loop would spin through frames and compete with the transfer thread
      // for the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits for the check to finish, then asks how it ended. False covers a refused manifest, an
  // updater that never began and a wait that ran out.
  bool offered() { return pump([&] { return up()->state() != Updater::State::CHECKING; }) &&
                          up()->state() == Updater::State::OFFERED; }
  int manifest_requests() const {
    int n = 0;
    // Each comparison adds one or nothing. Package downloads go to PackageHost's server and don't
    // appear here.
    for (const auto& r : server.received()) n += r.target == Updater::MANIFEST_PATH;
    return n;
  }
  // Method names in the order they were called, without their arguments; empty when there is no
  // plug-in.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    if (apk)
      for (const auto& c : apk->calls) out.push_back(c.method);
    return out;
  }
};

// A manifest for build 32 whose package is the server's /file route with that query.
std::string package_manifest(const HttpTestServer& s, const std::string& query, int64_t size,
                             const std::string& digest, const std::string& extra = "") {
  // The query goes into the address unescaped. extra is appended after the last field, so it must
  // begin with its own comma.
  return manifest("\"build\": 32, \"url\": \"" + s.url("/file?" + query) + "\", \"size\": " +
                  std::to_string(size) + ", \"sha256\": \"" + digest + "\"" + extra);
}

// The packages live on a second loopback server, known before the game starts.
struct PackageHost {
  // Its port is known once it is built, so a package address can be written into the manifest that
  // UpdateRig needs in its constructor. Declare the host before the rig, so that it also outlives
  // it.
  HttpTestServer server{true};
  std::string manifest(const std::string& query, int64_t size, const std::string& digest,
                       const std::string& extra = "") const {
    return package_manifest(server, query, size, digest, extra);
  }
};

TEST(Updater, OffersOnlyANewerBuildAndAsksOnce) {
  PackageHost host;
  struct Case {
    const char* what;
    std::string body;
    int status;
    bool offers;
  };
  const Case cases[] = {
      {"build 31", manifest("\"build\": 31, \"url\": \"https://x.example/a\", \"size\": 1, "
                            "\"sha256\": \"" + DIGEST_1000 + "\""), 200, false},
      {"build 32", host.manifest("size=1000", 1000, DIGEST_1000), 200, true},
      {"empty url", manifest("\"build\": 32, \"url\": \"\", \"size\": 1000, \"sha256\": \"" +
                             DIGEST_1000 + "\""), 200, false},
      {"http url", manifest("\"build\": 32, \"url\": \"http://127.0.0.1/a\", \"size\": 1000, "
                            "\"sha256\": \"" + DIGEST_1000 + "\""), 200, false},
      {"status 404", host.manifest("size=1000", 1000, DIGEST_1000), 404, false},
      {"not an object", "[32]", 200, false},
  };
  // A fresh game for each row, because a game asks for its manifest once.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateRig u(c.body, {}, c.status);
    EXPECT_EQ(u.offered(), c.offers);
    EXPECT_EQ(u.up()->dialog() != nullptr, c.offers);
    // Whatever came of it, the manifest is not asked for again in this run.
    u.rig->tree.go_to_scene(MAIN_SCENE);
    u.rig->frames(30);
    // Exactly one also proves that the refused rows did ask, and were not quiet for lack of a
    // request.
    EXPECT_EQ(u.manifest_requests(), 1);
    EXPECT_EQ(u.up()->manifest_url(),
              "https://localhost:" + std::to_string(u.server.port()) + Updater::MANIFEST_PATH);
    // The checks below follow pointers into the dialog, which exists only after an offer.
    if (!c.offers) continue;
    EXPECT_EQ(u.up()->version_label()->text(), "A newer build is ready  —  v32");
    // This manifest has no notes, so no label is made for them, rather than an empty one.
    EXPECT_EQ(u.up()->notes_label(), nullptr);
    EXPECT_FALSE(u.up()->status_shown());
    EXPECT_FALSE(u.up()->bar()->is_visible());
    EXPECT_EQ(u.up()->main_button()->text(), "▶   Update");
    EXPECT_EQ(u.up()->later_button()->text(), "Later");
    // With the focus here, Enter or the pad's bottom button accepts the update straight away.
    EXPECT_EQ(u.rig->focused(), u.up()->main_button());
    EXPECT_EQ(u.up()->dialog()->layer(), Updater::LAYER);
    // The dialog hangs from the root and not from the scene, which is why it is still there after
    // the go_to_scene above.
    EXPECT_EQ(u.up()->dialog()->parent(), u.rig->tree.root());
  }
}

TEST(Updater, NothingAtAllOffAndroidOrWithoutADisplay) {
  PackageHost host;
  const std::string body = host.manifest("size=1000", 1000, DIGEST_1000);
  // The manifest would be a valid offer, so the silence can come only from the missing feature or
  // display.
  for (Build b : {Build{.android = false}, Build{.display = false}}) {
    SCOPED_TRACE(b.android ? "no display" : "desktop");
    // A leftover package that an active updater would delete at its start; here it has to stay.
    b.user_files = {{Updater::APK_NAME, "left"}};
    UpdateRig u(body, b);
    u.rig->frames(60);
    // Real time for a request wrongly started on the transfer thread to reach the server, before
    // the check that none came.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    u.rig->frames(5);
    EXPECT_TRUE(u.server.received().empty()) << "no request is made";
    EXPECT_EQ(u.up()->state(), Updater::State::INACTIVE);
    EXPECT_TRUE(u.calls().empty()) << "the plug-in is not touched";
    EXPECT_TRUE(u.rig->user_file_exists(Updater::APK_NAME)) << "nothing is deleted either";
  }
}

TEST(Updater, TheStartDeletesAnOldPackageAndCallsCleanup) {
  // An array is no manifest, so nothing is offered and the start's own work is all there is to
  // see.
  UpdateRig u("[]", {.user_files = {{Updater::APK_NAME, "partial"}}});
  // No frames are pumped first: the deletion has happened by the time the rig is built.
  EXPECT_FALSE(u.rig->user_file_exists(Updater::APK_NAME));
  ASSERT_FALSE(u.calls().empty());
  EXPECT_EQ(u.calls().front(), "cleanup");
  // The updater deletes the file itself, so it goes even when the plug-in has no cleanup method.
  UpdateRig without("[]", {.left_out = {"cleanup"}, .user_files = {{Updater::APK_NAME, "x"}}});
  EXPECT_FALSE(without.rig->user_file_exists(Updater::APK_NAME));
  EXPECT_TRUE(without.calls().empty()) << "a method the plug-in lacks is not called";
}

TEST(Updater, ProgressWhileDownloadingAndLaterAbandonsIt) {
  PackageHost host;
  struct Case {
    const char* what;
    std::string query;
    // The size the manifest announces. It does not feed the percentage: the second row announces
    // 3500000 and still shows megabytes, because the server sends no length.
    int64_t size;
    std::string text;
    // Without a known total the bar stays at 0 and doesn't take the -1 that progress_text gives.
    float bar;
  };
  // Each route sends its first piece and then stalls for ten minutes.
  const Case cases[] = {
      {"a size", "size=1000&chunk=250&gap=600000", 1000, "Downloading…  25%", 25.0f},
      {"no size", "size=3500000&chunk=3500000&gap=600000&nolength=1", 3500000,
       "Downloading…  3 MB", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The digest is not compared here, since neither transfer comes to its end.
    UpdateRig u(host.manifest(c.query, c.size, std::string(64, '0'), ", \"notes\": \"Faster.\""));
    ASSERT_TRUE(u.offered());
    EXPECT_EQ(u.up()->notes_label()->text(), "Faster.");
    u.rig->key(Key::ENTER);  // "▶   Update" has the focus
    EXPECT_EQ(u.up()->state(), Updater::State::DOWNLOADING);
    EXPECT_FALSE(u.up()->main_button()->is_visible());
    EXPECT_TRUE(u.up()->later_button()->is_visible()) << "the player can always leave";
    // The focus must leave the hidden Update button, or the Enter below would not reach Later.
    EXPECT_EQ(u.rig->focused(), u.up()->later_button());
    // 250 of 1000 bytes give 25%. On a timeout the message shows the text that stood there
    // instead.
    ASSERT_TRUE(u.pump([&] { return u.up()->status_text() == c.text; })) << u.up()->status_text();
    EXPECT_NEAR(u.up()->bar_value(), c.bar, 1e-3);
    EXPECT_TRUE(u.up()->bar()->is_visible());

    u.rig->key(Key::ENTER);  // Later
    EXPECT_EQ(u.up()->state(), Updater::State::CLOSED);
    // The state changes with the key press; the dialog itself is given two frames to leave the
    // tree.
    u.rig->frames(2);
    EXPECT_EQ(u.up()->dialog(), nullptr);
    EXPECT_EQ(u.rig->tree.root()->find_child("UpdaterDialog"), nullptr);
    EXPECT_EQ(u.up()->find_child("PackageRequest"), nullptr) << "the download is abandoned";
    EXPECT_TRUE(u.opened.empty());
    // The one call is from the start. Leaving in mid-download asks the plug-in for nothing more.
    EXPECT_EQ(u.calls(), std::vector<std::string>{"cleanup"}) << "nothing installed";
    // It does not come back, across scene changes.
    u.rig->tree.go_to_scene(MAIN_SCENE);
    u.rig->frames(30);
    EXPECT_EQ(u.rig->tree.root()->find_child("UpdaterDialog"), nullptr);
    EXPECT_EQ(u.manifest_requests(), 1);
  }
}

TEST(Updater, ACheckedPackageGoesToTheInstaller) {
  PackageHost host;
  const std::string body = host.manifest("size=1000&chunk=100", 1000, DIGEST_1000);
  {
    SCOPED_TRACE("installs");
    UpdateRig u(body);
    // This answer is what makes the install count as started. The second block sets none for
    // installApk and gets the retry text.
    u.apk->answers["installApk"] = {Dict(true)};
    ASSERT_TRUE(u.offered());
    // Calls the button's handler directly; the key, pad and mouse ways in are tested elsewhere.
    u.up()->_on_update();
    ASSERT_TRUE(u.pump([&] { return u.up()->state() != Updater::State::DOWNLOADING; }));
    // Permission is asked after the download and before the install, and the package is handed
    // over once.
    EXPECT_EQ(u.calls(), (std::vector<std::string>{"cleanup", "canRequestInstall", "installApk"}));
    const std::string path = u.apk->calls.back().args.at(0).get<std::string>();
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    // apk_path() may be relative to the working directory, so the updater has to resolve it before
    // handing it over.
    EXPECT_EQ(path, std::filesystem::absolute(u.up()->apk_path()).string());
    // Hashes the file at the very path the installer received, so it shows both that the file is
    // whole and that it is still there.
    EXPECT_EQ(sha256_file_hex(path), DIGEST_1000);
    EXPECT_EQ(u.up()->status_text(), "Starting install…");
    EXPECT_FLOAT_EQ(u.up()->bar_value(), 100.0f);
    EXPECT_FALSE(u.up()->main_button()->is_visible());
    EXPECT_TRUE(u.up()->later_button()->is_visible());
    EXPECT_TRUE(u.opened.empty());
  }
  {
    SCOPED_TRACE("permission first");
    UpdateRig u(body);
    // Permission is refused, so the updater opens the settings page instead of calling installApk
    // and keeps the package for a second try.
    u.apk->answers["canRequestInstall"] = {Dict(false)};
    ASSERT_TRUE(u.offered());
    u.up()->_on_update();
    ASSERT_TRUE(u.pump([&] { return u.up()->state() != Updater::State::DOWNLOADING; }));
    EXPECT_EQ(u.calls(), (std::vector<std::string>{"cleanup", "canRequestInstall",
                                                   "openInstallPermissionSettings"}));
    EXPECT_EQ(u.up()->status_text(), "Allow installs from this source, then tap Install");
    EXPECT_EQ(u.up()->main_button()->text(), "▶   Install");
    EXPECT_TRUE(u.up()->main_button()->is_visible());
    EXPECT_TRUE(u.up()->later_button()->is_visible());
    // Granted now; the installer does not start the first time. The pad reaches Install.
    EXPECT_EQ(u.rig->focused(), u.up()->main_button());
    EXPECT_EQ(u.rig->focus_walk(u.rig->pad_presses()),
              (std::vector<Widget*>{u.up()->main_button(), u.up()->later_button()}));
    u.rig->pad(PadButton::FACE_BOTTOM);
    // No pumping between the press and this check: Install uses the package already on disk and
    // downloads nothing again.
    EXPECT_EQ(u.calls().back(), "installApk");
    EXPECT_EQ(u.up()->status_text(), "Install couldn't start — tap Install to retry.");
    EXPECT_EQ(u.up()->main_button()->text(), "▶   Install");
    EXPECT_TRUE(u.up()->main_button()->is_visible());
    EXPECT_TRUE(u.up()->later_button()->is_visible());
    // The installer plug-in goes away: the player is told, and Later remains.
    u.apk->left_out.insert("installApk");
    u.rig->click(u.up()->main_button());
    EXPECT_EQ(u.up()->status_text(), "Update downloaded, but the installer isn't available.");
    EXPECT_FALSE(u.up()->main_button()->is_visible());
    EXPECT_TRUE(u.up()->later_button()->is_visible());
    // Install is hidden now, so the focus has to move to the one button left.
    EXPECT_EQ(u.rig->focused(), u.up()->later_button());
    u.rig->click(u.up()->later_button());
    EXPECT_EQ(u.up()->state(), Updater::State::CLOSED);
  }
}

TEST(Updater, AnUncheckedPackageNeverReachesTheInstaller) {
  PackageHost host;
  struct Case {
    const char* what;
    std::string query;
    int64_t size;
    std::string digest;
  };
  // Each row gets past one check to prove another. The first has the right length but the digest
  // of 999 bytes. The second sends 2000 bytes whose first 1000 match the digest, so hashing just
  // the announced part would accept it. The third sends 999 bytes with their true digest, and no
  // length header to betray them, so only the comparison with the announced 1000 refuses it.
  const Case cases[] = {
      {"another digest", "size=1000", 1000, sha256_hex(pattern(999))},
      {"longer than announced", "size=2000", 1000, DIGEST_1000},
      {"shorter than announced, no length", "size=999&nolength=1", 1000, sha256_hex(pattern(999))},
      {"cut short", "", 1000, DIGEST_1000},  // the /cut route below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body = host.manifest(c.query, c.size, c.digest);
    // An empty query marks the row that uses /cut, a route package_manifest cannot name.
    if (c.query.empty())
      body = manifest("\"build\": 32, \"url\": \"" + host.server.url("/cut") +
                      "\", \"size\": 1000, \"sha256\": \"" + c.digest + "\"");
    UpdateRig u(body);
    ASSERT_TRUE(u.offered());
    u.up()->_on_update();
    ASSERT_TRUE(u.pump([&] { return u.up()->state() != Updater::State::DOWNLOADING; }));
    // Not even canRequestInstall is called, so the player is not asked for a permission for a
    // package that will be refused.
    EXPECT_EQ(u.calls(), std::vector<std::string>{"cleanup"});
    EXPECT_FALSE(u.rig->user_file_exists(Updater::APK_NAME)) << "what arrived is deleted";
    // The failure falls back to the browser, as any failed download does.
    ASSERT_EQ(u.opened.size(), 1u);
    // The browser gets the same address the manifest gave, query included.
    EXPECT_EQ(u.opened[0], host.server.url(c.query.empty() ? "/cut" : "/file?" + c.query));
    EXPECT_EQ(u.up()->state(), Updater::State::CLOSED);
  }
}

TEST(Updater, WithoutTheInstallerTheBrowserOpens) {
  PackageHost host;
  const std::string body = host.manifest("size=1000", 1000, DIGEST_1000);
  // A missing plug-in and one without installApk count the same: Update goes straight to the
  // browser instead of fetching a package that could not be installed.
  for (Build b : {Build{.plugin = false}, Build{.left_out = {"installApk"}}}) {
    SCOPED_TRACE(b.plugin ? "no installApk" : "no plug-in");
    UpdateRig u(body, b);
    ASSERT_TRUE(u.offered());
    u.rig->key(Key::ENTER);
    EXPECT_EQ(u.opened, std::vector<std::string>{host.server.url("/file?size=1000")});
    EXPECT_EQ(u.up()->state(), Updater::State::CLOSED);
    u.rig->frames(2);
    EXPECT_EQ(u.rig->tree.root()->find_child("UpdaterDialog"), nullptr);
    // The recorder only notes the address, so any request seen here would be the updater's own.
    EXPECT_TRUE(host.server.received().empty()) << "nothing downloaded";
  }
}

// ---------------------------------------------------------------------------------------------

TEST(Updater, KeysAndPadStayInTheDialogAndClicksBesideItReachNothing) {
  PackageHost host;
  // The package stalls after 250 bytes, which holds the download open while the focus is tested.
  UpdateRig u(host.manifest("size=1000&chunk=250&gap=600000", 1000, DIGEST_1000));
  ASSERT_TRUE(u.offered());
  ASSERT_EQ(u.rig->scene_path(), MAIN_SCENE);
  Button* update = u.up()->main_button();
  Button* later = u.up()->later_button();
  const std::vector<Widget*> both = {update, later};
  // The walk visits the two dialog buttons and nothing of the menu behind. The pad press further
  // down relies on the focus being on Update again.
  EXPECT_EQ(u.rig->focus_walk(), both);
  EXPECT_EQ(u.rig->focus_walk(u.rig->pad_presses()), both);

  // A menu button beside the panel, under the dimmer: a click there presses nothing.
  Button* beneath = nullptr;
  // Searches depth first and keeps the first match. The button must be visible, have a width and
  // have its centre outside the panel, or the click would land on the dialog itself. It is a
  // std::function because the lambda calls itself.
  std::function<void(Node*)> look = [&](Node* n) {
    for (const auto& c : n->children()) {
      auto* b = dynamic_cast<Button*>(c.get());
      if (b && !beneath && b->is_visible() && b->size().x > 0 &&
          !u.up()->panel()->has_point(ScreenRig::centre(b)))
        beneath = b;
      look(c.get());
    }
  };
  // Starts at the scene. The dialog hangs from the root, so its own buttons are not found.
  look(u.rig->tree.current_scene());
  ASSERT_NE(beneath, nullptr);
  int presses = 0;
  beneath->pressed.connect([&] { ++presses; });
  u.rig->click(beneath);
  u.rig->frames(2);
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(u.rig->scene_path(), MAIN_SCENE);
  EXPECT_EQ(u.up()->state(), Updater::State::OFFERED);

  // The pad alone reaches Update, then Later.
  u.rig->pad(PadButton::FACE_BOTTOM);
  EXPECT_EQ(u.up()->state(), Updater::State::DOWNLOADING);
  EXPECT_EQ(u.rig->focused(), later);
  // Update is hidden during the download, so the walk has one stop.
  EXPECT_EQ(u.rig->focus_walk(u.rig->pad_presses()), std::vector<Widget*>{later});
  u.rig->pad(PadButton::FACE_BOTTOM);
  EXPECT_EQ(u.up()->state(), Updater::State::CLOSED);
}

TEST(UpdaterGl, TheDialogOverTheMainMenuDuringADownload) {
  // The last argument 0 keeps a video driver that the environment has already chosen.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  PackageHost host;
  UpdateRig u(host.manifest("size=1000&chunk=250&gap=600000", 1000, DIGEST_1000,
                            ", \"name\": \"1.2\", \"notes\": \"Sharper shields and a new "
                            "convoy mission.\""));
  ASSERT_TRUE(u.offered());
  // The positions checked below hold for this view size.
  u.rig->tree.set_view_size(1280, 720);
  u.rig->key(Key::ENTER);
  ASSERT_TRUE(u.pump([&] { return u.up()->status_text() == "Downloading…  25%"; }));
  u.rig->frames(2);
  std::string why;
  Image img = u.rig->capture(&why);
  // A machine without OpenGL skips the picture checks; the steps up to here have still run.
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  ASSERT_EQ(img.width, 1280);
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/updater_dialog.png"), 0);
  const Widget* panel = u.up()->panel();
  const Vec2 p = panel->world_position();
  // A panel 520 by 380 in the middle of the view: 640 - 260 puts its left edge at 380 and 360 -
  // 190 its top at 170.
  EXPECT_NEAR(p.x, 640.0f - 260.0f, 1.0f);
  EXPECT_NEAR(p.y, 360.0f - 190.0f, 1.0f);
  // Text and the bar inside the panel; the dimmed menu outside is dark.
  EXPECT_GT(test_support::bright_in(img, p, p + panel->size(), 300), 300);
  const Widget* bar = u.up()->bar();
  const Vec2 b = bar->world_position();
  // At 25% the strip from 2 to 118 must be lit: 116 by 10 makes 1160 pixels, of which more than
  // 500 have to be bright. The strip below starts at 130, so the edge of the fill lies in the gap
  // between them.
  EXPECT_GT(test_support::bright_in(img, b + Vec2(2, 3), b + Vec2(118, 13), 300), 500)
      << "the first quarter of the bar is lit";
  EXPECT_EQ(test_support::bright_in(img, b + Vec2(130, 3), b + Vec2(478, 13), 300), 0);
}

}  // namespace
}  // namespace vx
