// The intro film's screen on the screens' rig: the script's rules, the cue walk and subtitles
// at chosen film times, the skip inputs, VR, and films that are missing, cut short or whole
// (made with the video tests' encoder helper).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/sound_player.h"
#include "engine/io/json.h"
#include "src/core/music.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/flow/intro_video.h"
#include "src/flow/main_menu.h"
#include "tests/engine/video/test_film.h"
#include "tests/src/flow/intro_test_data.h"

namespace vx {
namespace {

using intro_test::DataRoot;
using intro_test::SceneCounter;

// Opens the intro film's screen in a simulated game and checks what a player would see, hear and
// be sent to next. Each test builds a ScreenRig, lays a DataRoot over it, writes the script, clips
// or film it wants, and opens the screen after that. From there a test either steps the film clock
// by hand inside one frame or lets frames run until the scene changes. Where the screen should
// leave, a SceneCounter stands in for the destination, so a double request shows up as a count
// above one. IntroVideo::next_path is static and outlives any rig, so tests that change it also
// put it back.
constexpr const char* AFTER = "scenes/test/after_film";

Dict parse(const char* text) { return Dict::parse(text); }

// Puts next_path back for the tests that follow.
struct NextPath {
  // The old value is saved in the initialiser list, before the body overwrites next_path; the
  // screen does not reset it, so without this guard the destination would leak into the next test.
  explicit NextPath(std::string p) : saved(IntroVideo::next_path) { IntroVideo::next_path = p; }
  ~NextPath() { IntroVideo::next_path = saved; }
  std::string saved;
};

// The frame is what carries out the scene change; before it the old scene is still current. The
// tree owns the returned screen, so the pointer is good only while that scene stays up.
IntroVideo* open_film(ScreenRig& rig) {
  rig.tree.go_to_scene(IntroVideo::PATH);
  rig.frames(1);
  return rig.scene_as<IntroVideo>();
}

TEST(IntroVideo, TheScriptsRules) {
  {
    SCOPED_TRACE("defaults");
    std::string text = R"({"lines": [)";
    // Twelve lines without "i" take indices 0 to 11, so the next one falls on 12. Each ends in a
    // comma because five more entries follow, which makes 17.
    for (int i = 0; i < 12; ++i) text += R"({"start": 1, "sub_end": 2, "en": "x"},)";
    text += R"({"start": 30.5, "sub_start": 30, "sub_end": 33, "en": "thirteen"},
               {"i": 7.9, "en": "no start"}, {"ru": "только"}, 5, {"i": -2}]})";
    auto lines = IntroVideo::parse_script(parse(text.c_str()));
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[12].clip, 12);  // the thirteenth line without "i"
    EXPECT_EQ(lines[12].ru, "thirteen");  // Russian falls back to English
    // A fractional clip number is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(lines[13].clip, 7);
    // A missing start stays distinct from a start of 0, because a line without one blocks the cue
    // walk instead of firing at once.
    EXPECT_FALSE(lines[13].start.has_value());
    // Both subtitle times default to 0, which is an empty window, so such a line never shows its
    // text.
    EXPECT_DOUBLE_EQ(lines[13].sub_start, 0.0);
    EXPECT_DOUBLE_EQ(lines[13].sub_end, 0.0);
    // The fallback goes one way only: Russian borrows the English text, but English stays empty
    // when just Russian is given.
    EXPECT_EQ(lines[14].en, "");
    EXPECT_EQ(lines[14].ru, "только");
    EXPECT_EQ(lines[15].clip, 15);  // not an object: a line of defaults
    EXPECT_EQ(lines[16].clip, -1);  // a negative number names no clip
  }
  // A wrong root type, a "lines" that is not a list and a missing "lines" all give an empty list,
  // not an error.
  for (const char* bad : {"[1, 2]", R"({"lines": {"a": 1}})", R"({"other": []})", "3", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(IntroVideo::parse_script(parse(bad)).empty());
  }
  // Clip numbers are padded to at least two digits, so 7 becomes 07, while 123 keeps its three.
  EXPECT_EQ(IntroVideo::clip_path("en", 7), "intro/vo/en/07.ogg");
  EXPECT_EQ(IntroVideo::clip_path("ru", 12), "intro/vo/ru/12.ogg");
  EXPECT_EQ(IntroVideo::clip_path("ru", 123), "intro/vo/ru/123.ogg");
  EXPECT_EQ(IntroVideo::clip_path("ru", -1), "");
  // The picture keeps 16:9 and is centred. At 1280 x 1024 the width limits it: 720 high, with
  // (1024 - 720) / 2 = 152 above. At 2560 x 1080 the height does: 1920 wide, with (2560 - 1920) /
  // 2 = 320 to the left.
  struct Fit {
    Vec2 screen;
    Vec4 want;
  } fits[] = {{{1280, 1024}, {0, 152, 1280, 720}},
              {{2560, 1080}, {320, 0, 1920, 1080}},
              {{1280, 720}, {0, 0, 1280, 720}}};
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.screen.x);
    EXPECT_EQ(IntroVideo::fit(f.screen), f.want);
  }
}

// The cue walk and the subtitles at chosen film times, on a screen whose film is missing: the
// steps are taken by hand within one frame, before the missing film ends the screen.
struct ScriptedFilm {
  // Language, script and clips must all be in place before open_film. Only the clips listed here
  // are written, so any other clip a script names is missing.
  explicit ScriptedFilm(const char* script, const std::string& language = "en",
                        std::vector<std::string> clips = {})
      : data(rig) {
    rig.gs()->language = language;
    data.text(IntroVideo::SCRIPT, script);
    for (const std::string& c : clips) data.file(c, intro_test::make_wav(1.0));
    film = open_film(rig);
  }
  // Steps the screen directly without running a frame. The cue position and clip count carry over
  // between calls, so the times within a test are given in rising order.
  std::string at(double t) {
    film->_step(t);
    return film->subtitle()->text();
  }
  // Declared before data, which is built from the rig and keeps a reference to it; members are
  // initialised in declaration order.
  ScreenRig rig;
  DataRoot data;
  // Owned by the rig's tree. Running frames would let the missing film end the screen and leave
  // this dangling.
  IntroVideo* film = nullptr;
};

TEST(IntroVideo, InRussianALineShowsItsTextAndStartsItsClip) {
  // Clips exist in both languages, so last_clip proves that the Russian one was chosen and not
  // merely the only one found.
  ScriptedFilm s(R"({"lines": [{"i": 3, "start": 12.0, "sub_start": 11.5, "sub_end": 16.0,
                                "en": "Incoming.", "ru": "Приближаются."}]})",
                 "ru", {"intro/vo/ru/03.ogg", "intro/vo/en/03.ogg"});
  ASSERT_NE(s.film, nullptr);
  EXPECT_EQ(s.film->language(), "ru");
  // The subtitle window includes its start and excludes its end: shown at 11.5 and 15.999, gone at
  // 11.49 and 16.0.
  EXPECT_EQ(s.at(11.49), "");
  EXPECT_EQ(s.at(11.5), "Приближаются.");
  // Text and voice run on separate times: the subtitle is up from 11.5, but the clip waits for
  // start at 12.0.
  EXPECT_EQ(s.film->clips_started(), 0);
  EXPECT_EQ(s.at(11.99), "Приближаются.");
  EXPECT_EQ(s.film->clips_started(), 0);
  EXPECT_EQ(s.at(12.0), "Приближаются.");
  EXPECT_EQ(s.film->last_clip(), "intro/vo/ru/03.ogg");
  ASSERT_NE(s.film->voice()->stream(), nullptr);
  EXPECT_FLOAT_EQ(s.film->voice()->volume_db(), 2.0f);
  EXPECT_EQ(s.at(15.999), "Приближаются.");
  EXPECT_EQ(s.at(16.0), "");
  // Still one: later steps past the start do not play the clip again.
  EXPECT_EQ(s.film->clips_started(), 1);
}

TEST(IntroVideo, CuesWalkInListOrder) {
  {
    SCOPED_TRACE("a cue first reached after its sub_end is dropped, the next goes on");
    ScriptedFilm s(R"({"lines": [{"start": 2, "sub_start": 2, "sub_end": 3, "en": "a"},
                                  {"start": 3, "sub_start": 3, "sub_end": 10, "en": "b"},
                                  {"start": 9, "sub_end": 8, "en": "c"},
                                  {"start": 9.5, "sub_end": 12, "en": "d"}]})",
                   "en", {"intro/vo/en/00.ogg", "intro/vo/en/01.ogg", "intro/vo/en/02.ogg",
                          "intro/vo/en/03.ogg"});
    EXPECT_EQ(s.at(3.5), "b");  // a stall past line 0's end: one frame reaches both cues
    EXPECT_EQ(s.film->clips_started(), 1);
    EXPECT_EQ(s.film->last_clip(), "intro/vo/en/01.ogg");
    EXPECT_EQ(s.at(9.0), "b");
    EXPECT_EQ(s.film->clips_started(), 1);  // line 2 starts after its own sub_end
    s.at(9.5);
    EXPECT_EQ(s.film->last_clip(), "intro/vo/en/03.ogg");
    EXPECT_EQ(s.film->clips_started(), 2);
    // All four cues are behind the walk: two played and two dropped.
    EXPECT_EQ(s.film->next_cue(), 4u);
  }
  {
    SCOPED_TRACE("a line without start holds back the rest; without sub_end it shows nothing");
    ScriptedFilm s(R"({"lines": [{"sub_start": 0, "en": "never"},
                                  {"sub_end": 5, "en": "held"},
                                  {"start": 1, "sub_end": 5, "en": "later"}]})",
                   "en", {"intro/vo/en/00.ogg", "intro/vo/en/01.ogg", "intro/vo/en/02.ogg"});
    EXPECT_EQ(s.at(2.0), "held");
    EXPECT_EQ(s.film->clips_started(), 0);
    EXPECT_EQ(s.film->next_cue(), 0u);
  }
  {
    SCOPED_TRACE("of overlapping subtitles the first listed wins; missing clips are skipped");
    ScriptedFilm s(R"({"lines": [{"start": 1, "sub_start": 1, "sub_end": 4, "en": "first"},
                                  {"start": 2, "sub_start": 0, "sub_end": 6, "en": "second"},
                                  {"start": 2, "sub_start": 2, "sub_end": 6}]})");
    // At 0.5 only the second line's window is open. The first takes over at 1.0 and gives way at
    // 4.0, its excluded end.
    EXPECT_EQ(s.at(0.5), "second");
    EXPECT_EQ(s.at(1.0), "first");
    EXPECT_EQ(s.at(3.9), "first");
    EXPECT_EQ(s.at(4.0), "second");
    EXPECT_EQ(s.film->clips_started(), 0);
    // A missing clip does not stop the walk; all three cues are passed with nothing started.
    EXPECT_EQ(s.film->next_cue(), 3u);
  }
}

TEST(IntroVideo, AMissingOrBrokenScriptPlaysBare) {
  for (const char* script : {"", "not json", "[1]", R"({"lines": 3})"}) {
    SCOPED_TRACE(script);
    NextPath next(AFTER);
    SceneCounter after(AFTER);
    ScreenRig rig;
    DataRoot data(rig);
    // An empty text writes no script, so that pass covers an absent file and the others an
    // unusable one.
    if (*script) data.text(IntroVideo::SCRIPT, script);
    IntroVideo* film = open_film(rig);
    ASSERT_NE(film, nullptr);
    EXPECT_TRUE(film->lines().empty());
    EXPECT_EQ(film->subtitle()->text(), "");
    rig.frames(2);  // no film either: it ends as if played out
    EXPECT_EQ(after.made, 1);
  }
}

TEST(IntroVideo, EachSkipInputLeavesOnce) {
  struct Case {
    const char* name;
    // The film is passed for the Skip button's case, which needs the button itself as its target.
    std::function<void(ScreenRig&, IntroVideo*)> press;
  };
  const Case cases[] = {
      {"Enter", [](ScreenRig& r, IntroVideo*) { r.key(Key::ENTER); }},
      {"Escape", [](ScreenRig& r, IntroVideo*) { r.key(Key::ESCAPE); }},
      {"K, bound to nothing", [](ScreenRig& r, IntroVideo*) { r.key(Key::K); }},
      {"pad A", [](ScreenRig& r, IntroVideo*) { r.pad(PadButton::FACE_BOTTOM); }},
      {"pad B", [](ScreenRig& r, IntroVideo*) { r.pad(PadButton::FACE_RIGHT); }},
      {"pad Start", [](ScreenRig& r, IntroVideo*) { r.pad(PadButton::START); }},
      {"left click", [](ScreenRig& r, IntroVideo*) { r.click(Vec2(640.0f, 300.0f)); }},
      {"touch",
       [](ScreenRig& r, IntroVideo*) {
         // Press and release are both queued before the frame runs, so the whole tap lands in one
         // frame.
         r.input().inject(touch_event(0, Vec2(500.0f, 300.0f), true));
         r.input().inject(touch_event(0, Vec2(500.0f, 300.0f), false));
         r.frames(1);
       }},
      {"the Skip button", [](ScreenRig& r, IntroVideo* f) { r.click(f->skip_button()); }},
      {"a click and Escape in one frame",
       [](ScreenRig& r, IntroVideo* f) {
         // Three inputs that each skip on their own arrive together; the first must leave and the
         // rest must not ask for a second change.
         r.input().inject(mouse_button_event(MouseButton::LEFT, true, Vec2(640.0f, 300.0f)));
         r.input().inject(key_event(Key::ESCAPE, true));
         r.input().inject(key_event(Key::ENTER, true));
         r.frames(1);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NextPath next(AFTER);
    SceneCounter after(AFTER);
    ScreenRig rig;
    DataRoot data(rig);
    // A long film, so only the skip ends it.
    film_test::FilmRecipe recipe;
    recipe.width = 64;
    recipe.height = 36;
    recipe.fps = 10;
    recipe.seconds = 60.0;
    recipe.sound = false;
    data.file(IntroVideo::FILM, film_test::make_film(recipe));
    IntroVideo* film = open_film(rig);
    ASSERT_NE(film, nullptr);
    rig.frames(3);
    ASSERT_EQ(rig.scene_as<IntroVideo>(), film);
    ASSERT_TRUE(film->film()->is_playing());
    Music* music = rig.tree.svc<Music>();
    EXPECT_NEAR(music->player()->volume_db(), -80.0f, 1e-3);  // silenced: 0.0001 linear
    k.press(rig, film);
    EXPECT_EQ(rig.scene_path(), AFTER);
    EXPECT_EQ(after.made, 1);
    // Further frames would let a late second request build the scene again.
    rig.frames(2);
    EXPECT_EQ(after.made, 1);
    EXPECT_EQ(IntroVideo::next_path, AFTER);  // never reset
    // The player works in decibels, so the linear setting is converted: 0.5, for example, would be
    // about -6.02 dB. Leaving must undo the silencing.
    EXPECT_NEAR(music->player()->volume_db(),
                float(20.0 * std::log10(rig.tree.svc<Settings>()->music_volume)), 1e-4);
  }
}

TEST(IntroVideo, TheSkipButtonNeverTakesFocus) {
  ScreenRig rig;
  DataRoot data(rig);
  // No film is written, so the checks below run straight after opening, before another frame can
  // end the screen.
  IntroVideo* film = open_film(rig);
  ASSERT_NE(film, nullptr);
  Button* skip = film->skip_button();
  EXPECT_FALSE(skip->can_take_focus());
  EXPECT_EQ(rig.focused(), nullptr);
  EXPECT_EQ(skip->text(), "Skip  ▸▸");
  EXPECT_EQ(film->hint()->text(), "Press any key to skip");
}

TEST(IntroVideo, TheFilmsFitFollowsTheScreen) {
  ScreenRig rig;
  DataRoot data(rig);
  film_test::FilmRecipe recipe;
  recipe.width = 64;
  recipe.height = 36;
  // Long enough that the film does not play out during the frames the resizes need.
  recipe.seconds = 30.0;
  recipe.sound = false;
  data.file(IntroVideo::FILM, film_test::make_film(recipe));
  IntroVideo* film = open_film(rig);
  ASSERT_NE(film, nullptr);
  // The size changes after the screen is open, so the fit has to be worked out again and not just
  // once at the start.
  rig.tree.set_view_size(1280, 1024);
  rig.frames(2);
  EXPECT_EQ(film->film()->rect_position(), Vec2(0.0f, 152.0f));
  EXPECT_EQ(film->film()->size(), Vec2(1280.0f, 720.0f));
  rig.tree.set_view_size(2560, 1080);
  rig.frames(2);
  EXPECT_EQ(film->film()->rect_position(), Vec2(320.0f, 0.0f));
  EXPECT_EQ(film->film()->size(), Vec2(1920.0f, 1080.0f));
}

TEST(IntroVideo, InVRNextPathOpensAtOnceWithoutTheFilm) {
  NextPath next(AFTER);
  SceneCounter after(AFTER);
  ScreenRig rig;
  DataRoot data(rig);
  Music* music = rig.tree.svc<Music>();
  // Read before the screen opens, to show that in VR the music is never silenced on the way
  // through.
  const float before = music->player()->volume_db();
  rig.tree.svc<XRMode>()->active = true;
  IntroVideo* film = open_film(rig);
  ASSERT_NE(film, nullptr);
  // In VR the film node is not even created; the screen exists for one frame and hands over on the
  // next.
  EXPECT_EQ(film->film(), nullptr);
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), AFTER);
  EXPECT_EQ(after.made, 1);
  EXPECT_FLOAT_EQ(music->player()->volume_db(), before);
  rig.tree.svc<XRMode>()->active = false;
}

TEST(IntroVideo, NewCampaignInVRGoesFromTheMenuStraightToTheBriefing) {
  ScreenRig rig;
  DataRoot data(rig);
  film_test::FilmRecipe recipe;
  recipe.width = 64;
  recipe.height = 36;
  recipe.seconds = 30.0;
  recipe.sound = false;
  data.file(IntroVideo::FILM, film_test::make_film(recipe));  // there, but not shown in VR
  SceneCounter briefings(MainMenu::BRIEFING);
  rig.tree.svc<XRMode>()->active = true;
  // The rig starts in the main menu, so this test goes through the menu's own calls instead of
  // open_film.
  auto* menu = rig.scene_as<MainMenu>();
  ASSERT_NE(menu, nullptr);
  menu->open_difficulty();
  rig.frames(1);
  menu->choose_difficulty("Normal");
  rig.frames(1);
  // The menu still goes by way of the intro screen in VR; the intro itself passes on to the
  // briefing a frame later.
  EXPECT_EQ(rig.scene_path(), IntroVideo::PATH);
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
  EXPECT_EQ(briefings.made, 1);
  EXPECT_EQ(IntroVideo::next_path, MainMenu::BRIEFING);  // until the menu sets it again
  rig.tree.svc<XRMode>()->active = false;
  // The menu set next_path here, with no NextPath guard around it, so it is put back by hand.
  IntroVideo::next_path = MainMenu::PATH;
}

// The mended fault: a film that cannot be opened or decoded used to leave the player before a
// black screen until a key was pressed; now the screen ends as if the film had played out.
TEST(IntroVideo, AFilmThatWillNotPlayEndsTheScreen) {
  film_test::FilmRecipe recipe;
  recipe.width = 64;
  recipe.height = 36;
  recipe.seconds = 2.0;
  // Encoded once; the cut cases are copies of its leading bytes.
  const std::vector<uint8_t> whole = film_test::make_film(recipe);
  // Keeps the cut at 3000 bytes inside the film, so that case really is truncated.
  ASSERT_GT(whole.size(), 4000u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Tells a film that is absent from one that is there but has unusable bytes.
    bool present;
  } cases[] = {
      {"missing", {}, false},
      {"not a film", {'h', 'e', 'l', 'l', 'o'}, true},
      {"cut after its headers", std::vector<uint8_t>(whole.begin(), whole.begin() + 3000), true},
      {"cut half way", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), true},
      {"whole", whole, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NextPath next(AFTER);
    SceneCounter after(AFTER);
    ScreenRig rig;
    DataRoot data(rig);
    if (k.present) data.file(IntroVideo::FILM, k.bytes);
    IntroVideo* film = open_film(rig);
    ASSERT_NE(film, nullptr);
    // The decoder works on a thread of its own; the film clock waits for it, so the frames
    // are counted, not timed, and the cap is far past the film's 2 s.
    int frames = 0;
    // The cap keeps a screen that never ends from hanging the run; the check after the loop tells
    // which way it stopped.
    while (rig.scene_path() != AFTER && frames < 100000) {
      rig.frames(1);
      ++frames;
    }
    EXPECT_EQ(rig.scene_path(), AFTER);
    EXPECT_EQ(after.made, 1);
    // Only the missing film has a frame limit, since it has no decoder to wait for; the other
    // cases depend on how fast the decoder's thread runs.
    if (!k.present) {
      EXPECT_LE(frames, 2);
    }
  }
}

}  // namespace
}  // namespace vx
