#include "src/dev/dev_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/null_renderer.h"
#include "tests/support/game_world.h"

namespace vx {
namespace {

// A scene whose queue the test writes.
class QueueScene : public DevScene {
 public:
  explicit QueueScene(std::function<void(DevScene&)> fill) : DevScene("QueueScene"), fill_(std::move(fill)) {}
  void build() override { fill_(*this); }
  int frames_seen = 0;
  void each_frame(double) override { ++frames_seen; }

 private:
  std::function<void(DevScene&)> fill_;
};

// A tree with a null renderer that draws after every frame, as the main loop does, and keeps
// what each frame printed.
struct SceneRig {
  SceneRig() {
    w.use_os();
    w.tree.make_active();
    renderer = w.tree.services().provide<Renderer>(w.tree, std::make_unique<NullRenderer>(), "Renderer");
    folder = testing::TempDir() + "dev_scene_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    std::filesystem::create_directories(folder);
  }
  ~SceneRig() { std::filesystem::remove_all(folder); }
  QueueScene* open(std::function<void(DevScene&)> fill) {
    w.tree.change_scene(std::make_unique<QueueScene>(std::move(fill)));
    frame(0.0);
    return static_cast<QueueScene*>(w.tree.current_scene());
  }
  // One frame of dt; what it printed.
  std::string frame(double dt) {
    testing::internal::CaptureStdout();
    w.tree.advance(dt);
    renderer->draw(w.tree);
    std::string out = testing::internal::GetCapturedStdout();
    printed.push_back(out);
    return out;
  }
  // The index of the frame that printed text (-1 for none).
  int frame_of(const std::string& text) const {
    for (size_t i = 0; i < printed.size(); ++i)
      if (printed[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
  GameWorld w;
  Renderer* renderer = nullptr;
  std::string folder;
  std::vector<std::string> printed;
  static inline int count = 0;
};

TEST(DevScene, SeriesNamesComeFromTheMarkCutNotRounded) {
  struct Case {
    double mark;
    SeriesNaming naming;
    const char* suffix;
  };
  const Case cases[] = {
      {0.06, SeriesNaming::HUNDREDTHS, "_t006"}, {2.4, SeriesNaming::HUNDREDTHS, "_t240"},
      {2.3, SeriesNaming::HUNDREDTHS, "_t229"},  {0.0, SeriesNaming::HUNDREDTHS, "_t000"},
      {2.0, SeriesNaming::SECONDS, "_t02"},      {1.2, SeriesNaming::TENTHS, "_t12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    EXPECT_EQ(DevScene::series_suffix(c.mark, c.naming), c.suffix);
  }
}

TEST(DevScene, ASlowFrameGivesBothMarksOnConsecutiveFramesAndCapturesDoNotAge) {
  SceneRig rig;
  const std::string prefix = rig.folder + "/fx";
  QueueScene* scene = rig.open([&](DevScene& s) {
    s.start_clock();
    s.series(prefix, {0.1, 0.3}, "FX");
    s.finish("FX DONE");
  });
  rig.frame(0.05);
  ASSERT_DOUBLE_EQ(scene->clock(), 0.05);
  rig.frame(0.30);  // carries the clock from 0.05 to 0.35, past both marks
  for (int i = 0; i < 6 && !rig.w.tree.quit_requested(); ++i) rig.frame(0.05);

  const int first = rig.frame_of("FX WROTE " + prefix + "_t010.png");
  const int second = rig.frame_of("FX WROTE " + prefix + "_t030.png");
  ASSERT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_GT(rig.frame_of("FX DONE"), first);
  // Neither the capture frames nor the frame after the slow one moved the clock.
  EXPECT_DOUBLE_EQ(scene->clock(), 0.35);
  EXPECT_TRUE(std::filesystem::exists(prefix + "_t010.png"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "_t030.png"));
  EXPECT_TRUE(rig.w.tree.quit_requested());
  EXPECT_EQ(rig.w.tree.exit_code(), 0);
}

TEST(DevScene, CaptureWaitsItsFramesWritesThePictureAndEnds) {
  SceneRig rig;
  const std::string path = rig.folder + "/shot.png";
  QueueScene* scene = rig.open([&](DevScene& s) {
    s.capture(4, path, "SHOT", "SHOT WROTE " + path);
    s.finish("SHOT DONE");
  });
  // Four settle frames, then the frame after the first forced draw saves.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.frame(1.0 / 60.0), "") << "frame " << i;
  EXPECT_EQ(rig.frame(1.0 / 60.0), "SHOT WROTE " + path + "\nSHOT DONE\n");
  EXPECT_EQ(scene->frames_seen, 5);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(rig.w.tree.quit_requested());
}

TEST(DevScene, APictureThatWasNotWrittenSaysSoInPlaceOfItsLine) {
  SceneRig rig;
  const std::string path = rig.folder + "/no_such_folder/shot.png";
  // A link planted at the target is replaced by the picture, not followed.
  const std::string planted = rig.folder + "/planted.png";
  const std::string victim = rig.folder + "/victim.txt";
  { std::FILE* f = std::fopen(victim.c_str(), "w"); std::fputs("keep", f); std::fclose(f); }
  std::filesystem::create_symlink(victim, planted);
  rig.open([&](DevScene& s) {
    s.capture(1, path, "SHOT", "SHOT WROTE " + path, CaptureStyle::ONCE);
    s.capture(1, planted, "SHOT", "SHOT WROTE " + planted, CaptureStyle::ONCE);
    s.finish("SHOT DONE");
  });
  std::string all;
  for (int i = 0; i < 8 && !rig.w.tree.quit_requested(); ++i) all += rig.frame(1.0 / 60.0);
  EXPECT_NE(all.find("SHOT WRITE FAILED " + path + " err=2\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("SHOT WROTE " + path + "\n"), std::string::npos) << all;
  EXPECT_NE(all.find("SHOT WROTE " + planted + "\n"), std::string::npos) << all;
  EXPECT_FALSE(std::filesystem::is_symlink(planted));
  std::FILE* f = std::fopen(victim.c_str(), "r");
  char buf[8] = {};
  ASSERT_TRUE(f);
  EXPECT_EQ(std::fread(buf, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(rig.w.tree.exit_code(), 0);  // the run's code is not the picture's
}

TEST(DevScene, WaitsForPhysicsStepsAndForADrawnFrame) {
  SceneRig rig;
  int ran = -1;
  uint64_t steps_at = 0;
  rig.open([&](DevScene& s) {
    s.wait_physics(3);
    s.then([&] { steps_at = rig.w.tree.physics_steps(); });
    s.wait_drawn();
    s.then([&] { ran = 1; });
  });
  const uint64_t start = rig.w.tree.physics_steps();
  const double step = rig.w.tree.physics_dt();
  rig.frame(step);
  rig.frame(step);
  EXPECT_EQ(steps_at, 0u);
  rig.frame(step);  // the third step
  EXPECT_EQ(steps_at, start + 3);
  // The draw after that frame is what the wait was for; the next frame sees it.
  EXPECT_EQ(ran, -1);
  rig.frame(step);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vx
