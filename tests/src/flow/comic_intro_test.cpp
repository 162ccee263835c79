// The comic intro on the screens' rig, with fixed 1/60 s frames and panels, clips and the real
// translation table put into a data root of the test's own (intro_test_data.h).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/sound_player.h"
#include "engine/io/md5.h"
#include "engine/render/material.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/settings.h"
#include "src/flow/comic_intro.h"
#include "src/flow/main_menu.h"
#include "tests/src/flow/intro_test_data.h"

namespace vx {
namespace {

using intro_test::DataRoot;
using intro_test::SceneCounter;

constexpr double FRAME = ScreenRig::FRAME;

ComicIntro* open_comic(ScreenRig& rig) {
  rig.tree.go_to_scene(ComicIntro::PATH);
  rig.frames(1);
  return rig.scene_as<ComicIntro>();
}

float db_of(double linear) { return float(20.0 * std::log10(linear)); }

// Frames the intro runs each panel for (its turn and its hold), then the frames it ran in all.
struct PanelRun {
  std::vector<int> first_frame = std::vector<int>(17, -1);
  int total = 0;
};
PanelRun run_to_the_end(ScreenRig& rig, ComicIntro* c) {
  PanelRun run;
  run.first_frame[size_t(c->index())] = 0;
  int last = c->index();
  for (int f = 1; f < 12000; ++f) {
    rig.frames(1);
    if (rig.scene_as<ComicIntro>() != c) {
      run.total = f;
      break;
    }
    if (c->index() != last) run.first_frame[size_t(last = c->index())] = f;
  }
  return run;
}

TEST(ComicIntro, TheRules) {
  // The clip key: the voice service's form, of the English text as it is.
  EXPECT_EQ(ComicIntro::voice_key("Skip"), md5_hex(std::string_view("Skip")).substr(0, 16));
  EXPECT_EQ(ComicIntro::voice_key("").size(), 16u);
  EXPECT_EQ(ComicIntro::voice_path("Skip"),
            "audio/voice/" + ComicIntro::voice_key("Skip") + ".mp3");
  struct Case {
    double hold, clip, want;
  } cases[] = {{6.0, -1.0, 6.0}, {6.0, 10.0, 11.8}, {6.0, 4.2, 6.0}, {6.0, 4.3, 6.1}, {9.0, 0.0, 9.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.clip);
    EXPECT_NEAR(ComicIntro::hold_with_clip(k.hold, k.clip), k.want, 1e-9);
  }
  EXPECT_FLOAT_EQ(ComicIntro::zoom_from(0), 1.04f);
  EXPECT_FLOAT_EQ(ComicIntro::zoom_to(0), 1.13f);
  EXPECT_FLOAT_EQ(ComicIntro::zoom_from(1), 1.13f);
  EXPECT_FLOAT_EQ(ComicIntro::zoom_to(1), 1.04f);
  // The panels: 113.0 s of holds, modes 0..4.
  double holds = 0.0;
  for (const ComicIntro::PanelDef& p : ComicIntro::PANELS) {
    holds += p.hold;
    EXPECT_GE(p.mode, 0);
    EXPECT_LE(p.mode, 4);
  }
  EXPECT_NEAR(holds, 113.0, 1e-9);
  EXPECT_NEAR(holds + 17 * ComicIntro::FADE, 131.7, 1e-9);
}

TEST(ComicIntro, WithoutVoiceEachPanelTurnsInAndHolds) {
  ScreenRig rig;
  DataRoot data(rig);
  data.all_panels();
  data.file(std::string("audio/music/") + ComicIntro::MUSIC_TRACK, intro_test::make_wav(1.0));
  ComicIntro* c = open_comic(rig);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->index(), 0);
  EXPECT_TRUE(c->is_busy());
  EXPECT_EQ(c->clip_path(), "");
  Music* music = rig.tree.svc<Music>();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->pinned(), ComicIntro::MUSIC_TRACK);
  EXPECT_NEAR(music->player()->volume_db(), db_of(ComicIntro::MUSIC_LEVEL), 1e-4);

  PanelRun run = run_to_the_end(rig, c);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("panel " + std::to_string(i + 1));
    ASSERT_GE(run.first_frame[size_t(i)], 0);
    const double seconds = (run.first_frame[size_t(i + 1)] - run.first_frame[size_t(i)]) * FRAME;
    EXPECT_NEAR(seconds, ComicIntro::FADE + ComicIntro::PANELS[size_t(i)].hold, 2.5 * FRAME);
  }
  // Panel 6: 1.1 + 9.0 s; all of them 131.7 s (each panel may round up by a frame or two).
  EXPECT_NEAR((run.first_frame[6] - run.first_frame[5]) * FRAME, 10.1, 2.5 * FRAME);
  EXPECT_NEAR(run.total * FRAME, 131.7, 17 * 2.5 * FRAME);
  EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
  EXPECT_EQ(music->pinned(), "");
  EXPECT_NEAR(music->player()->volume_db(), db_of(rig.tree.svc<Settings>()->music_volume), 1e-4);
}

TEST(ComicIntro, AClipLengthensItsPanelAndItsZoom) {
  ScreenRig rig;
  DataRoot data(rig);
  data.panels({1, 2, 3});
  data.comic_clip(2, 10.0);
  ComicIntro* c = open_comic(rig);
  ASSERT_NE(c, nullptr);
  // Panel 1 (index 0) zooms in, 1.04 -> 1.13, over its hold + turn + 0.6 s.
  EXPECT_NEAR(c->incoming()->widget_scale().x, 1.04f, 1e-3);
  EXPECT_NEAR(c->zoom_seconds(), 6.5 + 1.1 + 0.6, 1e-9);
  // Mid-turn the incoming panel wears the page-turn material with the panel's mode.
  rig.frames(30);
  ASSERT_NE(c->transition(), nullptr);
  EXPECT_EQ(c->incoming()->material(), c->transition());
  EXPECT_GT(c->progress(), 0.1f);
  EXPECT_LT(c->progress(), 0.9f);
  EXPECT_EQ(std::get<int>(*c->transition()->param("mode")), 3);
  while (c->is_busy()) rig.frames(1);
  // The turn is over: the shown panel is plain, and it is the outgoing layer for the next.
  EXPECT_EQ(c->outgoing()->material(), nullptr);
  EXPECT_FLOAT_EQ(c->progress(), 1.0f);

  while (c->index() == 0) rig.frames(1);
  // Panel 2: a 10 s clip on a 6 s hold gives 11.8 s, and its zoom 11.8 + 1.1 + 0.6 s, out.
  EXPECT_NEAR(c->hold(), 11.8, 1e-6);
  EXPECT_NEAR(c->zoom_seconds(), 13.5, 1e-6);
  EXPECT_EQ(c->clip_path(), ComicIntro::voice_path(ComicIntro::PANELS[1].caption));
  EXPECT_NEAR(c->incoming()->widget_scale().x, 1.13f, 1e-3);
  ASSERT_NE(c->voice()->stream(), nullptr);
  EXPECT_NEAR(c->voice()->stream()->length_seconds(), 10.0, 1e-3);
  EXPECT_FLOAT_EQ(c->voice()->volume_db(), 3.0f);
  int frames = 0;
  while (c->index() == 1) {
    rig.frames(1);
    ++frames;
  }
  EXPECT_NEAR(frames * FRAME, 1.1 + 11.8, 2.5 * FRAME);
  // Panel 3 has no clip: its own hold, silent.
  EXPECT_EQ(c->clip_path(), "");
  EXPECT_NEAR(c->hold(), 5.5, 1e-9);
}

TEST(ComicIntro, InRussianTheCaptionIsTranslatedAndTheClipStillEnglish) {
  ScreenRig rig;
  rig.gs()->language = "ru";
  DataRoot data(rig);
  data.panels({1});
  data.comic_clip(1, 2.0);
  ComicIntro* c = open_comic(rig);
  ASSERT_NE(c, nullptr);
  const std::string english = ComicIntro::PANELS[0].caption;
  EXPECT_EQ(c->clip_path(), ComicIntro::voice_path(english));
  for (const ComicIntro::PanelDef& p : ComicIntro::PANELS)
    EXPECT_NE(Loc::t(p.caption), p.caption) << "no Russian for: " << p.caption;
  rig.frames(int(0.3 / FRAME));  // past the caption's fade-out
  EXPECT_EQ(c->caption()->text(), Loc::t(english));
  EXPECT_EQ(c->caption()->text().rfind("В 2291", 0), 0u);
  EXPECT_EQ(c->hint()->text(), "ENTER  —  " + Loc::t("Skip"));
  EXPECT_EQ(c->hint()->text(), "ENTER  —  Пропустить");
}

TEST(ComicIntro, TheFrameAroundThePanels) {
  ScreenRig rig;
  DataRoot data(rig);
  data.panels({1, 2});
  ComicIntro* c = open_comic(rig);
  ASSERT_NE(c, nullptr);
  // At first: the bars closed, the caption clear with no text yet.
  EXPECT_FLOAT_EQ(c->top_bar()->size().y, 0.0f);
  EXPECT_FLOAT_EQ(c->caption()->opacity(), 0.0f);
  rig.frames(int(1.0 / FRAME));
  // After 0.9 s the bars stand at 70 px; after 0.25 + 0.5 s the caption and its line are in.
  EXPECT_FLOAT_EQ(c->top_bar()->size().y, 70.0f);
  EXPECT_FLOAT_EQ(c->bottom_bar()->size().y, 70.0f);
  EXPECT_FLOAT_EQ(c->caption()->opacity(), 1.0f);
  EXPECT_EQ(c->caption()->text(), ComicIntro::PANELS[0].caption);
  EXPECT_FLOAT_EQ(c->accent_line()->widget_scale().x, 1.0f);
  // The dust: 40 particles, pre-run 6 s of their 9 s, over 1.2 times the screen.
  ASSERT_NE(c->dust(), nullptr);
  EXPECT_EQ(c->dust()->particles().size(), 40u);
  EXPECT_EQ(c->dust()->settings().area_size, Vec2(1280.0f, 720.0f) * 1.2f);
  EXPECT_GE(c->dust()->alive_count(), 27);
  // The caption line shrinks while the caption changes, about its centre.
  while (c->index() == 0) rig.frames(1);
  rig.frames(int(0.12 / FRAME));
  EXPECT_LT(c->accent_line()->widget_scale().x, 0.8f);
  EXPECT_GT(c->accent_line()->widget_scale().x, 0.0f);
  EXPECT_EQ(c->accent_line()->pivot(), ComicIntro::ACCENT_SIZE * 0.5f);
  EXPECT_EQ(c->caption()->text(), ComicIntro::PANELS[0].caption);  // not yet replaced
}

TEST(ComicIntro, MissingPanelsAreLeftOut) {
  {
    SCOPED_TRACE("panels 3 and 7 only");
    ScreenRig rig;
    DataRoot data(rig);
    data.panels({3, 7});
    data.text(ComicIntro::PANELS[4].image, "not a picture");  // panel 5 does not decode
    ComicIntro* c = open_comic(rig);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->index(), 2);
    while (rig.scene_as<ComicIntro>() == c && c->index() == 2) rig.frames(1);
    ASSERT_EQ(rig.scene_as<ComicIntro>(), c);
    EXPECT_EQ(c->index(), 6);
    PanelRun run = run_to_the_end(rig, c);
    EXPECT_NEAR(run.total * FRAME, 1.1 + 8.0, 2.5 * FRAME);
    EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
  }
  {
    SCOPED_TRACE("no panel at all: the menu at once, the music as the player set it");
    ScreenRig rig;
    DataRoot data(rig);
    SceneCounter menus(MainMenu::PATH, [] { MainMenu::register_scene(); });
    rig.tree.go_to_scene(ComicIntro::PATH);
    rig.frames(2);
    EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
    EXPECT_EQ(menus.made, 1);
    Music* music = rig.tree.svc<Music>();
    EXPECT_NEAR(music->player()->volume_db(), db_of(rig.tree.svc<Settings>()->music_volume),
                1e-4);
  }
}

TEST(ComicIntro, TheGameCanStartOnIt) {
  // As `--scene scenes/intro_comic` does; the fixture has no panels, so the menu follows.
  ScreenRigOptions o;
  o.scene = ComicIntro::PATH;
  ScreenRig rig(o);
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  EXPECT_EQ(rig.scene_path(), ComicIntro::PATH);
  ASSERT_NE(rig.scene_as<ComicIntro>(), nullptr);
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
}

TEST(ComicIntro, EachSkipInputLeavesOnceWithTheMusicRestored) {
  struct Case {
    const char* name;
    std::function<void(ScreenRig&)> press;
  };
  const Case cases[] = {
      {"Enter", [](ScreenRig& r) { r.key(Key::ENTER); }},
      {"Escape", [](ScreenRig& r) { r.key(Key::ESCAPE); }},
      {"pad A", [](ScreenRig& r) { r.pad(PadButton::FACE_BOTTOM); }},
      {"pad B", [](ScreenRig& r) { r.pad(PadButton::FACE_RIGHT); }},
      {"pad Start", [](ScreenRig& r) { r.pad(PadButton::START); }},
      {"left click (fire)", [](ScreenRig& r) { r.click(Vec2(640.0f, 360.0f)); }},
      {"Space (fire)", [](ScreenRig& r) { r.key(Key::SPACE); }},
      {"Enter, Escape and a click in one frame",
       [](ScreenRig& r) {
         r.input().inject(key_event(Key::ENTER, true));
         r.input().inject(key_event(Key::ESCAPE, true));
         r.input().inject(mouse_button_event(MouseButton::LEFT, true, Vec2(640.0f, 360.0f)));
         r.frames(1);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScreenRig rig;
    DataRoot data(rig);
    data.all_panels();
    data.comic_clip(1, 3.0);
    ComicIntro* c = open_comic(rig);
    ASSERT_NE(c, nullptr);
    SceneCounter menus(MainMenu::PATH, [] { MainMenu::register_scene(); });
    rig.frames(10);
    ASSERT_TRUE(c->is_busy());  // during the first page turn
    k.press(rig);
    EXPECT_NE(rig.scene_as<ComicIntro>(), c);
    EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
    EXPECT_EQ(menus.made, 1);
    rig.frames(2);
    EXPECT_EQ(menus.made, 1);
    Music* music = rig.tree.svc<Music>();
    EXPECT_NEAR(music->player()->volume_db(), db_of(rig.tree.svc<Settings>()->music_volume),
                1e-4);
    EXPECT_EQ(music->pinned(), "");
  }
  {
    SCOPED_TRACE("a key no action uses does not skip the comic");
    ScreenRig rig;
    DataRoot data(rig);
    data.all_panels();
    ComicIntro* c = open_comic(rig);
    rig.key(Key::K);
    EXPECT_EQ(rig.scene_as<ComicIntro>(), c);
  }
}

}  // namespace
}  // namespace vx
