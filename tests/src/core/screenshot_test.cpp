// The capture tool: its arguments, the forced window size at frame 5, the capture after the
// frame is drawn, and the exit status of a failed save.
#include "src/core/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/files.h"
#include "engine/io/image.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

// Hands out a small frame once "drawn"; the test says when the draw happens.
class FakeFrames final : public FrameSource {
 public:
  // Callbacks only queue up here and run when the test calls draw(), so a test can look at the
  // state between a frame being built and being drawn.
  void after_draw(std::function<void()> fn) override { waiting.push_back(std::move(fn)); }
  bool read_frame(Image& out) override {
    if (!drawn) return false;
    out = frame;
    return true;
  }
  void draw() {
    drawn = true;
    // The queue is moved out before any callback runs, so a callback that calls after_draw() again
    // lands in the queue for a later draw and does not grow the vector being walked.
    auto run = std::move(waiting);
    waiting.clear();
    for (auto& fn : run) fn();
  }
  Image frame;
  bool drawn = false;
  std::vector<std::function<void()>> waiting;
};

struct ShotTest : ::testing::Test {
  void SetUp() override {
    // Each test gets a folder named after itself, and leftovers of an aborted run are cleared
    // before it starts.
    dir = std::filesystem::path(::testing::TempDir()) /
          ("shot_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::unique_ptr<DevTree> game(std::vector<std::string> args) {
    auto g = std::make_unique<DevTree>(std::move(args));
    // The user folder lies inside the per-test folder, so captures written to the default path are
    // removed by TearDown too.
    g->os.set_user_dir((dir / "user").string());
    g->start();
    return g;
  }
  FakeFrames* attach_frames(DevTree& g) {
    auto frames = std::make_unique<FakeFrames>();
    // The Screenshot takes ownership in the move below. The returned pointer is only borrowed and
    // must not be used after g is gone.
    FakeFrames* raw = frames.get();
    raw->frame.resize(4, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = raw->frame.at(x, y);
        // Every pixel differs: (3, 2) holds 180, 160, 200, 255. Swapped rows, columns or channels
        // would therefore show up when the saved image is compared.
        p[0] = uint8_t(60 * x), p[1] = uint8_t(80 * y), p[2] = 200, p[3] = 255;
      }
    g.shot->set_frame_source(std::move(frames));
    return raw;
  }
  std::filesystem::path dir;
};

TEST(ShotArgs, FramesAndWindowSize) {
  struct Frames {
    const char* text;
    int value;
  } frames[] = {{"30", 30}, {"0", 0}, {"abc", 0}, {"", 0}, {"12abc", 12}, {"+7", 7}, {"-3", -3}};
  for (const Frames& f : frames) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(Screenshot::parse_frames(f.text), f.value);
  }
  // A size needs two positive whole numbers around one lowercase x. Whatever else is given yields
  // no size at all, not a partly filled one.
  struct Win {
    const char* text;
    std::optional<IVec2> size;
  } wins[] = {{"800x600", IVec2(800, 600)}, {"800", std::nullopt},    {"800x600x2", std::nullopt},
              {"x600", std::nullopt},       {"800x", std::nullopt},   {"axb", std::nullopt},
              {"0x600", std::nullopt},      {"800X600", std::nullopt}};
  for (const Win& w : wins) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(Screenshot::parse_window_size(w.text), w.size);
  }
}

// Without the shot argument the other three have no effect: ten frames run well past the target of
// 2 and a draw follows, yet no frame is counted and the window keeps its size.
TEST_F(ShotTest, WithoutShotTheToolDoesNothing) {
  auto g = game({"frames=2", "out=" + (dir / "x.png").string(), "win=640x480"});
  FakeFrames* frames = attach_frames(*g);
  auto out = printed([&] { g->frames(10, 16.0); });
  frames->draw();
  EXPECT_FALSE(g->shot->is_active());
  EXPECT_EQ(g->shot->frame_count(), 0);
  EXPECT_FALSE(g->tree.quit_requested());
  EXPECT_TRUE(g->input->is_merging_motion());
  EXPECT_EQ(g->platform->window().size(), IVec2(1280, 720));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST_F(ShotTest, CapturesTheDrawnFrameWritesThePngAndQuits) {
  const std::string out_path = (dir / "x.png").string();
  auto g = game({"shot", "frames=7", "out=" + out_path, "win=640x480"});
  FakeFrames* frames = attach_frames(*g);
  EXPECT_TRUE(g->shot->is_active());
  // An active capture turns motion merging off; the inactive case above expects it on.
  EXPECT_FALSE(g->input->is_merging_motion());
  Window& window = g->platform->window();
  // Starting in fullscreen makes frame 5 do both jobs: leave fullscreen and set the forced size.
  window.set_fullscreen(true);

  // Four frames stop one short of the resize. printed() also swallows the startup lines of the
  // first frame.
  printed([&] { g->frames(4, 16.0); });
  EXPECT_TRUE(window.is_fullscreen());
  printed([&] { g->frame(16.0); });  // frame 5: windowed at the forced size
  EXPECT_FALSE(window.is_fullscreen());
  EXPECT_EQ(window.size(), IVec2(640, 480));

  // 5 + 2 reaches the target of 7. The tool counts as done once the capture is queued, while the
  // file and the quit request wait for the draw.
  auto out = printed([&] { g->frames(2, 16.0); });  // frame 7 is built, not yet drawn
  EXPECT_TRUE(g->shot->is_done());
  EXPECT_FALSE(g->tree.quit_requested());
  EXPECT_FALSE(std::filesystem::exists(out_path));

  out = printed([&] { frames->draw(); });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "DevShot: saved " + out_path + " err=0 FPS=0");
  EXPECT_TRUE(g->tree.quit_requested());
  EXPECT_EQ(g->tree.exit_code(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(g->shot->capture_folder()));
  auto bytes = read_file_bytes(out_path);
  ASSERT_TRUE(bytes.ok);
  ImageResult back = decode_image(bytes.value);
  ASSERT_TRUE(back.ok) << back.error;
  // PNG is lossless, so the decoded pixels must equal the source exactly.
  EXPECT_EQ(back.image.pixels, frames->frame.pixels);
  // Done: nothing more happens on later frames.
  out = printed([&] { g->frames(3, 16.0); });
  EXPECT_TRUE(out.empty());
  // The counter stays at 7 although ten frames have run.
  EXPECT_EQ(g->shot->frame_count(), 7);
}

// "soon" parses to 0, a target the very first frame already meets, so one frame is enough to
// finish.
TEST_F(ShotTest, DefaultsAndTheFirstFrameForABadCount) {
  auto g = game({"shot", "frames=soon"});
  attach_frames(*g);
  EXPECT_EQ(g->shot->frame_target(), 0);
  EXPECT_EQ(g->shot->output_path(), (dir / "user" / "captures" / "shot.png").string());
  EXPECT_FALSE(g->shot->forced_window_size().has_value());
  printed([&] { g->frame(16.0); });
  EXPECT_TRUE(g->shot->is_done());

  // DEFAULT_FRAMES applies only when the argument is absent; one that is present but unreadable
  // gives 0.
  auto h = game({"shot"});
  EXPECT_EQ(h->shot->frame_target(), Screenshot::DEFAULT_FRAMES);
}

TEST_F(ShotTest, AFailedSaveStillPrintsAndQuitsWithAFailingStatus) {
  {
    // The folder of another output path must already exist.
    const std::string out_path = (dir / "missing" / "x.png").string();
    auto g = game({"shot", "frames=1", "out=" + out_path});
    FakeFrames* frames = attach_frames(*g);
    printed([&] { g->frame(16.0); });
    auto out = printed([&] { frames->draw(); });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "DevShot: saved " + out_path + " err=2 FPS=0");
    EXPECT_TRUE(g->tree.quit_requested());
    // The save error doubles as the exit status: 2 when the file cannot be written, 1 in the next
    // block when no frame can be read.
    EXPECT_EQ(g->tree.exit_code(), 2);
  }
  {
    // No renderer: nothing is ever drawn, so there is no image at the end of the frame.
    const std::string out_path = (dir / "y.png").string();
    auto g = game({"shot", "frames=2", "out=" + out_path});
    auto out = printed([&] { g->frames(2, 16.0); });
    ASSERT_FALSE(out.empty());
    // The first frame also prints startup lines such as the touch detection, so only the last line
    // is compared.
    EXPECT_EQ(out.back(), "DevShot: saved " + out_path + " err=1 FPS=0");
    EXPECT_EQ(g->tree.exit_code(), 1);
    EXPECT_FALSE(std::filesystem::exists(out_path));
  }
}

}  // namespace
}  // namespace vx
