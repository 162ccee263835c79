// The phone-pad service of the relay program on loopback: a fake game and a fake phone on the
// game's own WebSocket client, the QR image read back by zbarimg, and the pairing page in
// headless Chromium.
#include <cstdlib>

#include "engine/io/image.h"
#include "tests/relay/relay_process.h"

namespace vx {
namespace {

using namespace relay_test;
namespace fs = std::filesystem;

// One side of a pad room: its socket and every frame it received, raw.
struct PadEnd {
  WsClient ws;
  std::vector<std::string> frames;
  PadEnd() { ws.set_extra_ca_file(TestPki::get().ca_file); }
  void pump() {
    ws.poll();
    while (auto m = ws.next_message()) frames.push_back(std::move(m->data));
  }
  std::vector<Json> parsed() const {
    std::vector<Json> out;
    for (const auto& f : frames) out.push_back(Json::parse(f, nullptr, false));
    return out;
  }
  int count(const std::string& type) const {
    int n = 0;
    for (const Json& j : parsed()) n += j.is_object() && j.value("t", "") == type;
    return n;
  }
};

bool pump_ends(std::initializer_list<PadEnd*> ends, const std::function<bool()>& done,
               double seconds = 20.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (PadEnd* e : ends) e->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

const std::string PRESENT = R"({"t":"peers","pad":true})";
const std::string ABSENT = R"({"t":"peers","pad":false})";

// Runs a program to its end; its standard output, or "exit N" when it failed.
std::string run_program(std::vector<std::string> args) {
  const fs::path out = fs::temp_directory_path() / ("vx_pad_run_" + std::to_string(::getpid()));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0)
    ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  fs::remove(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
  return ss.str();
}

TEST(PadRelay, PairsAGameAndAPhoneAndPassesTheirFramesUnchanged) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  PadEnd game, phone, second;
  ASSERT_TRUE(game.ws.open(relay.pad_url("wss", "/?room=KM4XQZ&role=host")));
  ASSERT_TRUE(pump_ends({&game}, [&] { return !game.frames.empty(); }));
  EXPECT_EQ(game.frames, std::vector<std::string>{ABSENT});
  ASSERT_TRUE(phone.ws.open(relay.pad_url("wss", "/?room=KM4XQZ&role=pad")));
  // The relay tells the game before the phone's own handshake has finished: wait for both.
  ASSERT_TRUE(pump_ends({&game, &phone}, [&] {
    return game.frames.size() == 2 && phone.ws.state() == WsState::OPEN;
  }));
  EXPECT_EQ(game.frames.back(), PRESENT);

  // A second phone is turned away; the first one stays paired.
  ASSERT_TRUE(second.ws.open(relay.pad_url("wss", "/?room=KM4XQZ&role=pad")));
  ASSERT_TRUE(pump_ends({&second}, [&] { return second.ws.state() == WsState::CLOSED; }));
  EXPECT_TRUE(second.frames.empty());

  // Two seconds of a 60 Hz stick, each frame different, arrive whole and in order; the game's
  // "mode" and "pong" reach the phone.
  std::vector<std::string> sent;
  for (int i = 0; i < 120; ++i) {
    sent.push_back(Json{{"t", "s"}, {"x", i / 200.0}, {"y", -0.5}, {"th", 0.75}, {"h", i % 4}}
                       .dump());
    ASSERT_TRUE(phone.ws.send(sent.back()));
  }
  const std::string mode = R"({"t":"mode","m":"flight"})", pong = R"({"t":"pong","ts":12.5})";
  ASSERT_TRUE(game.ws.send(mode));
  ASSERT_TRUE(game.ws.send(pong));
  ASSERT_TRUE(pump_ends({&game, &phone},
                        [&] { return game.frames.size() == 122 && phone.frames.size() == 2; }));
  EXPECT_EQ(std::vector<std::string>(game.frames.begin() + 2, game.frames.end()), sent);
  EXPECT_EQ(phone.frames, (std::vector<std::string>{mode, pong}));

  // Dropped: each bad frame is followed by a good marker, and only the markers arrive.
  const std::string big = R"({"t":"a","n":"pause","pad":")" + std::string(2048, 'x') + "\"}";
  const std::string drops[] = {R"({"t":"s","x":"0.5","y":0,"th":0,"h":0})",
                               R"({"t":"s","x":0,"y":0,"th":0,"h":9})", R"({"t":"a","n":"../x"})",
                               R"({"t":"warp","to":"home"})", big};
  game.frames.clear();
  for (size_t i = 0; i < std::size(drops); ++i) {
    ASSERT_TRUE(phone.ws.send(drops[i]));
    ASSERT_TRUE(phone.ws.send(R"({"t":"ping","ts":)" + std::to_string(i) + "}"));
  }
  ASSERT_TRUE(pump_ends({&game, &phone}, [&] { return game.frames.size() >= std::size(drops); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  game.pump();
  ASSERT_EQ(game.frames.size(), std::size(drops));
  for (size_t i = 0; i < std::size(drops); ++i)
    EXPECT_EQ(game.frames[i], R"({"t":"ping","ts":)" + std::to_string(i) + "}");
  EXPECT_EQ(phone.ws.state(), WsState::OPEN) << "a dropped frame does not end the pairing";

  phone.ws.close();
  ASSERT_TRUE(pump_ends({&game, &phone}, [&] { return game.frames.back() == ABSENT; }));
  // The game's going closes its phone's room.
  PadEnd late;
  ASSERT_TRUE(late.ws.open(relay.pad_url("wss", "/?room=KM4XQZ&role=pad")));
  ASSERT_TRUE(pump_ends({&game, &late}, [&] { return game.frames.back() == PRESENT; }));
  game.ws.close();
  ASSERT_TRUE(pump_ends({&game, &late}, [&] { return late.ws.state() == WsState::CLOSED; }));
  EXPECT_EQ(late.ws.close_code(), 4000);
}

TEST(PadRelay, TheQrImageReadsBackAsThePairingLink) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  RelayProcess named = RelayProcess::serving({"--public-host", "pad.example.test:8443"});
  ASSERT_TRUE(named.wait_listening()) << named.output();
  const std::string own = "127.0.0.1:" + std::to_string(relay.pad_port);
  struct Case {
    const RelayProcess* relay;
    std::string link;
  } cases[] = {{&relay, "https://" + own + "/?room=ABC234"},
               {&named, "https://pad.example.test:8443/?room=ABC234"}};
  for (const Case& c : cases) {
    const HttpResponse r = http_get(c.relay->pad_url("https", "/qr?room=ABC234"));
    ASSERT_EQ(r.status, 200) << r.message;
    const ImageResult png = decode_image(r.body);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.image.width, png.image.height);
    const fs::path file = fs::temp_directory_path() /
                          ("vx_pad_qr_" + std::to_string(::getpid()) + ".png");
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(r.body.data()), std::streamsize(r.body.size()));
    }
    // The link comes from the relay's settings, never from the Host header the client sent.
    EXPECT_EQ(run_program({"zbarimg", "-q", "--raw", file.string()}), c.link + "\n");
    fs::remove(file);
  }

  const HttpResponse page = http_get(relay.pad_url("https", "/?room=ABC234"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text().find("PHONE PAD"), std::string_view::npos);
  for (const char* bad : {"/?room=ABC23I", "/qr?room=ABC23I", "/?room=%3Cb%3E", "/qr?room=",
                          "/qr?room=..%2F..%2Fkey.pem"})
    EXPECT_EQ(http_get(relay.pad_url("https", bad)).status, 400) << bad;
  EXPECT_EQ(http_get(relay.pad_url("https", "/rooms")).status, 404) << "co-op's list stays there";
  EXPECT_EQ(http_get("https://127.0.0.1:" + std::to_string(relay.port) + "/qr?room=ABC234")
                .status,
            404)
      << "and the pad's pages here";
}

// Headless Chromium as the phone, trusting the test CA through a scratch NSS database.
struct Browser {
  fs::path home;
  pid_t pid = -1;
  explicit Browser(const std::string& tag) {
    home = fs::temp_directory_path() / ("vx_pad_browser_" + std::to_string(::getpid()) + tag);
    fs::remove_all(home);
    fs::create_directories(home / ".pki" / "nssdb");
    const std::string db = "sql:" + (home / ".pki" / "nssdb").string();
    ok = run_program({"certutil", "-d", db, "-N", "--empty-password"}).rfind("exit", 0) != 0 &&
         run_program({"certutil", "-d", db, "-A", "-t", "C,,", "-n", "vx test ca", "-i",
                      TestPki::get().ca_file})
                 .rfind("exit", 0) != 0;
  }
  bool ok = false;
  // Starts the browser on `url`; with `screenshot` it writes that file and ends by itself.
  bool start(const std::string& url, const std::string& screenshot = "") {
    std::vector<std::string> args = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                     "--no-first-run", "--no-default-browser-check",
                                     "--disable-background-timer-throttling",
                                     "--user-data-dir=" + (home / "profile").string(),
                                     "--window-size=400,720"};
    if (!screenshot.empty()) {
      args.push_back("--screenshot=" + screenshot);
      args.push_back("--timeout=4000");
    }
    args.push_back(url);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"HOME=" + home.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (home / "browser.log").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const bool spawned = posix_spawnp(&pid, "chromium", &fa, nullptr, argv.data(),
                                      envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!spawned) pid = -1;
    return spawned;
  }
  // Waits up to `seconds` for the browser to end by itself; true when it did.
  bool wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid > 0) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!wait(10.0)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  std::string log() const {
    std::ifstream in(home / "browser.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  ~Browser() {
    stop();
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

TEST(PadRelay, ThePairingPageInABrowserStreamsItsStateToTheGame) {
  RelayProcess relay = RelayProcess::serving();
  ASSERT_TRUE(relay.wait_listening()) << relay.output();
  PadEnd game;
  ASSERT_TRUE(game.ws.open(relay.pad_url("wss", "/?room=PG7WAY&role=host")));
  ASSERT_TRUE(pump_ends({&game}, [&] { return !game.frames.empty(); }));

  // A fake game: "flight" once the phone is there, and a pong for every ping.
  size_t handled = 0;
  std::vector<double> ping_at;   // the page's own clock, in ms
  std::vector<size_t> s_before;  // "s" frames received before each ping
  size_t s_frames = 0;
  Json first_s;
  const auto serve = [&] {
    for (; handled < game.frames.size(); ++handled) {
      const std::string& f = game.frames[handled];
      if (f == PRESENT) game.ws.send(R"({"t":"mode","m":"flight"})");
      const Json j = Json::parse(f, nullptr, false);
      if (!j.is_object()) continue;
      if (j.value("t", "") == "s" && s_frames++ == 0) first_s = j;
      if (j.value("t", "") == "ping") {
        ping_at.push_back(j["ts"].get<double>());
        s_before.push_back(s_frames);
        game.ws.send(Json{{"t", "pong"}, {"ts", j["ts"]}}.dump());
      }
    }
  };

  Browser browser("_stream");
  ASSERT_TRUE(browser.ok) << "certutil (libnss3-tools) is missing: run scripts/setup";
  ASSERT_TRUE(browser.start(relay.pad_url("https", "/?room=PG7WAY")))
      << "chromium is missing: run scripts/setup";
  const bool streamed = pump_ends({&game}, [&] {
    serve();
    return ping_at.size() >= 5;
  }, 60.0);
  browser.stop();
  ASSERT_TRUE(streamed) << relay.output();
  EXPECT_EQ(game.frames[1], PRESENT);
  EXPECT_EQ(first_s, (Json{{"t", "s"}, {"x", 0}, {"y", 0}, {"th", 0}, {"h", 0}})) << "at rest";
  // "s" frames a second at rest, timed by the page's own ping stamps (one a second), so a slow
  // test loop does not count against it.
  const double seconds = (ping_at.back() - ping_at[1]) / 1000.0;
  const double rate = double(s_before.back() - s_before[1]) / seconds;
  std::printf("pairing page at rest: %.1f \"s\" frames a second over %.2f s\n", rate, seconds);
  EXPECT_GT(seconds, 2.5);
  EXPECT_GE(rate, 25.0);
  EXPECT_LE(rate, 35.0);
  game.pump();
  ASSERT_TRUE(pump_ends({&game}, [&] { return game.frames.back() == ABSENT; }))
      << "the stopped browser's phone left the room";

  // A picture of the paired page: connected, the mode the game sent, a round-trip time.
  const fs::path shot = fs::temp_directory_path() / "vx_pad_page.png";
  fs::remove(shot);
  Browser camera("_shot");
  ASSERT_TRUE(camera.ok);
  ASSERT_TRUE(camera.start(relay.pad_url("https", "/?room=PG7WAY"), shot.string()));
  const bool ended = pump_ends({&game}, [&] {
    serve();
    return camera.wait(0.0);
  }, 60.0);
  ASSERT_TRUE(ended) << camera.log();
  std::ifstream in(shot, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const ImageResult img = decode_image(bytes);
  ASSERT_TRUE(img.ok) << img.error;
  EXPECT_EQ(img.image.width, 400);
  std::printf("pairing page screenshot: %s\n", shot.c_str());
}

}  // namespace
}  // namespace vx
