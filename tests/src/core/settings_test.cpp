/*
 * Checks how the game's options are loaded, changed, applied and saved, using a real ini file in a
 * per-test folder. Most tests go through start(), which provides the audio device, the game state
 * and two recording volume targets before Settings, and then compare the option fields, the values
 * those services received and the file read back from disk. Settings reads its file, the arguments
 * and the platform features while it is being created, so a test has to prepare them before
 * start(). Starting writes nothing; a setter updates the field, saves the whole set of options,
 * applies the value and emits changed.
 */
#include "src/core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/audio/audio_device.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/os/os.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"

namespace vx {
namespace {

// Keeps every volume it receives, in order, so a test can check the push at start as well as the
// latest one.
struct FakeVolume : Node, MusicVolumeTarget {
  explicit FakeVolume(const char* n) : Node(n) {}
  void set_music_volume(float v) override { got.push_back(v); }
  std::vector<float> got;
};

// The Os lives in the fixture and so outlives the SceneTree local to each test, which holds a
// pointer to it.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel from sharing a folder.
    dir = std::filesystem::temp_directory_path() /
          ("vx_settings_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder is removed but not made again, so the first save in a test that wrote nothing
    // also has to create it.
    std::filesystem::remove_all(dir);
    os.set_user_dir(dir.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A start: audio, game data and state, the fakes, then Settings.
  Settings* start(SceneTree& tree) {
    tree.set_os(&os);
    ServiceTable& t = tree.services();
    audio = t.provide(tree, std::make_unique<AudioDevice>(AudioDeviceDesc{AudioOutput::NONE}));
    t.provide(tree, std::make_unique<GameData>());
    state = t.provide(tree, std::make_unique<GameState>());
    fake_audio = t.provide(tree, std::make_unique<FakeVolume>("Audio"), "Audio");
    fake_music = t.provide(tree, std::make_unique<FakeVolume>("Music"), "Music");
    // Settings comes last because it pushes the volumes and the language into the services above
    // as it is created.
    return t.provide(tree, std::make_unique<Settings>());
  }
  // Reads from disk on every call, so checks see what was really saved and not what Settings holds
  // in memory.
  IniFile file() const {
    IniFile cfg;
    cfg.load(UserFiles(dir.string()), Settings::PATH);
    return cfg;
  }
  // A failed assertion here ends only this helper, not the calling test.
  void write(const IniFile& cfg) { ASSERT_TRUE(cfg.save(UserFiles(dir.string()), Settings::PATH).ok); }

  std::filesystem::path dir;
  Os os;
  // These pointers are borrowed from the tree last passed to start() and dangle once that tree is
  // destroyed.
  AudioDevice* audio = nullptr;
  GameState* state = nullptr;
  FakeVolume* fake_audio = nullptr;
  FakeVolume* fake_music = nullptr;
};

TEST_F(SettingsTest, DesktopDefaultsAndNoFileAtStart) {
  SceneTree tree;
  Settings* s = start(tree);
  EXPECT_FALSE(s->fullscreen);
  EXPECT_EQ(s->motion_blur_quality, "High");
  EXPECT_EQ(s->renderer, "forward_plus");
  EXPECT_DOUBLE_EQ(s->aim_assist_strength, 0.35);
  EXPECT_DOUBLE_EQ(s->master_volume, 0.9);
  EXPECT_EQ(s->language, "en");
  EXPECT_FALSE(std::filesystem::exists(dir / Settings::PATH));
  // A linear 0.9 is about -0.92 dB.
  EXPECT_NEAR(audio->master_volume_db(), 20 * std::log10(0.9), 1e-4);
  // The whole list is compared, so a second push during start would fail here.
  EXPECT_EQ(fake_audio->got, std::vector<float>{0.6f});
  EXPECT_EQ(fake_music->got, std::vector<float>{0.6f});

  int changes = 0;
  s->changed.connect([&] { ++changes; });
  s->set_vignette(true);  // the value it already held: saves and emits all the same
  EXPECT_EQ(changes, 1);
  IniFile cfg = file();
  size_t keys = 0;
  for (const char* sec : {"video", "input", "audio", "debug", "ui"}) keys += cfg.keys(sec).size();
  // One change writes all 24 options across the five sections, not just the key that changed.
  // Adding an option to one of them means raising this number.
  EXPECT_EQ(keys, 24u);
  EXPECT_TRUE(cfg.get_bool("video", "vignette", false));
}

TEST_F(SettingsTest, BrowserDefaultsOnlyTheRenderer) {
  // The browser feature alone does not bring the touch defaults: blur stays "High" and film grain
  // stays on, unlike in the touch test at the end.
  os.set_feature("web", true);
  SceneTree tree;
  Settings* s = start(tree);
  EXPECT_EQ(s->renderer, "gl_compatibility");
  EXPECT_EQ(s->motion_blur_quality, "High");
  EXPECT_TRUE(s->film_grain);
}

TEST_F(SettingsTest, LoadingKeepsOtherWritersAndIgnoresWrongTypes) {
  IniFile cfg;
  cfg.set("ui", "language", "ru");
  cfg.set("input", "mouse_sensitivity", "fast");  // another type: the option keeps its default
  cfg.set("input", "aim_expo", 3);                // an integer for a real is still a number
  cfg.set("video", "renderer", "gl_compatibility");
  cfg.set("video", "renderer_failed", "forward_plus");  // recorded by Boot before we started
  cfg.set("controls", "fire_primary", Dict::array({Dict{{"t", "key"}, {"c", 14}}}));
  write(cfg);
  SceneTree tree;
  Settings* s = start(tree);
  EXPECT_EQ(s->language, "ru");
  EXPECT_EQ(state->language, "ru");
  EXPECT_DOUBLE_EQ(s->mouse_sensitivity, 1.0);
  EXPECT_DOUBLE_EQ(s->aim_expo, 3.0);
  // A change to an unrelated option saves the file again. Keys that other code wrote, the
  // fire_primary binding and renderer_failed, must come through that save.
  s->set_music_volume(0.0);
  IniFile after = file();
  EXPECT_EQ(after.get("controls", "fire_primary").size(), 1u);
  EXPECT_EQ(after.get_string("video", "renderer", ""), "gl_compatibility");
  EXPECT_EQ(after.get_string("video", "renderer_failed", ""), "forward_plus");
  EXPECT_EQ(fake_music->got.back(), 0.0f);
  // Choosing a renderer also rewrites renderer_failed, which the volume change before it left
  // alone.
  s->set_renderer("forward_plus");
  EXPECT_EQ(file().get_string("video", "renderer_failed", "x"), "");
}

TEST_F(SettingsTest, LangArgumentIsForThisRunUntilTheNextChange) {
  IniFile cfg;
  cfg.set("ui", "language", "en");
  write(cfg);
  os.set_user_args({"lang=de", "demo", "lang=ru"});  // the last one wins
  SceneTree tree;
  Settings* s = start(tree);
  EXPECT_EQ(s->language, "ru");
  EXPECT_EQ(state->language, "ru");
  EXPECT_EQ(file().get_string("ui", "language", ""), "en");
  // The argument beat the file's "en" in memory only. Each save writes all options, so this
  // unrelated change now stores "ru" as well.
  s->set_haptics(false);
  EXPECT_EQ(file().get_string("ui", "language", ""), "ru");

  SceneTree bare;
  os.set_user_args({"lang="});
  // From here the fixture's pointers refer to the second tree, although the first is still alive.
  Settings* s2 = start(bare);
  EXPECT_EQ(s2->language, "");
}

TEST_F(SettingsTest, VolumesReachTheBusAndTheMusic) {
  SceneTree tree;
  Settings* s = start(tree);
  s->set_master_volume(0.0);
  // Zero has no finite decibel value, so silence maps to a floor of -80 dB.
  EXPECT_NEAR(audio->master_volume_db(), -80.0f, 1e-3);
  s->set_master_volume(1.0);
  EXPECT_NEAR(audio->master_volume_db(), 0.0f, 1e-4);
  s->set_music_volume(0.25);
  EXPECT_EQ(fake_audio->got.back(), 0.25f);
  EXPECT_EQ(fake_music->got.back(), 0.25f);
}

// One bad byte must not cost the player the whole file: the first write keeps it as .bak.
TEST_F(SettingsTest, ABadFileSurvivesAsBakAfterTheFirstChange) {
  std::filesystem::create_directories(dir);
  const std::string bad = "[audio]\nmaster_volume = 0.3\n[controls]\nfire_primary = [{\"t\": \"key\", \"c\": 14}\x01\n";
  UserFiles(dir.string()).write(Settings::PATH, bad);
  SceneTree tree;
  Settings* s = start(tree);
  // The 0.3 stands before the broken line, so getting 0.9 shows that a file that fails to load is
  // dropped whole, not half applied.
  EXPECT_DOUBLE_EQ(s->master_volume, 0.9) << "a file that does not load gives the defaults";
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.cfg.bak")) << "nothing is written at start";
  // Only the first change is captured, since that is where the log must name the backup.
  testing::internal::CaptureStderr();
  s->set_music_volume(0.4);
  const std::string log = testing::internal::GetCapturedStderr();
  auto kept = UserFiles(dir.string()).read_text("settings.cfg.bak");
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(kept.value, bad);
  EXPECT_NE(log.find("settings.cfg.bak"), std::string::npos) << log;
  EXPECT_DOUBLE_EQ(file().get_real("audio", "music_volume", 0), 0.4);
  // The next change finds a good file and leaves the .bak alone.
  s->set_music_volume(0.5);
  // The file now holds the good 0.4 version. A backup on every save would replace the original
  // bytes with it.
  EXPECT_EQ(UserFiles(dir.string()).read_text("settings.cfg.bak").value, bad);
}

TEST_F(SettingsTest, AFailedSaveKeepsTheNewValueInMemory) {
  SceneTree tree;
  Settings* s = start(tree);
  // A folder where the file should be: nothing can replace it, even as root.
  std::filesystem::create_directories(dir / Settings::PATH);
  int changes = 0;
  s->changed.connect([&] { ++changes; });
  // The save fails here, yet the setter still updates the field and emits changed once.
  s->set_aim_expo(3.5);
  EXPECT_DOUBLE_EQ(s->aim_expo, 3.5);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir / Settings::PATH));
}

}  // namespace
}  // namespace vx

#include "engine/platform/platform.h"
#include "src/core/diag.h"
#include "src/core/touch.h"

namespace vx {
namespace {

TEST_F(SettingsTest, TouchDefaultsAndTheAppliedSwitches) {
  os.set_user_args({"forcetouch"});
  SceneTree tree;
  // start() sets the Os too, but these three services are provided before it, and Touch needs the
  // forcetouch argument by then.
  tree.set_os(&os);
  auto* platform = tree.services().provide(tree, std::make_unique<Platform>());
  auto* touch = tree.services().provide(tree, std::make_unique<Touch>());
  auto* diag = tree.services().provide(tree, std::make_unique<Diag>());
  IniFile cfg;
  cfg.set("video", "fullscreen", true);
  cfg.set("debug", "diag", true);
  write(cfg);
  Settings* s = start(tree);
  ASSERT_TRUE(touch->active);
  // The file sets none of these four options, so the values are the touch defaults: 0.6 here
  // against 0.35 on a desktop.
  EXPECT_DOUBLE_EQ(s->aim_assist_strength, 0.6);
  EXPECT_EQ(s->motion_blur_quality, "Low");
  EXPECT_FALSE(s->film_grain);
  EXPECT_EQ(s->renderer, "gl_compatibility");
  // Fullscreen and the diagnostics upload come from the file and are applied at start, before any
  // setter is called.
  EXPECT_TRUE(platform->window().is_fullscreen());
  EXPECT_TRUE(diag->is_uploading());
  s->set_fullscreen(false);
  EXPECT_FALSE(platform->window().is_fullscreen());
  s->set_diag(false);
  EXPECT_FALSE(diag->is_uploading());
}

}  // namespace
}  // namespace vx
