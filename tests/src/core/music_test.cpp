// The music service: the rotation, pinned tracks, the fallbacks down to the calm drone, the
// first press and the volume, heard through the loopback device where it matters.
#include "src/core/music.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/decibels.h"
#include "engine/input/input_state.h"
#include "src/core/audio.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/settings.h"
#include "tests/src/core/sound_rig.h"

namespace vx {
namespace {

using namespace sound_test;

const char* stream_name(const Music* m) {
  const SoundPlayer* p = m->player();
  return p && p->stream() ? p->stream()->name().c_str() : "";
}

class MusicTest : public testing::Test {
 protected:
  // Audio first (Music falls back to its drone), then InputState for the first press.
  Music* start() {
    audio = rig.provide<Audio>();
    input = rig.provide<InputState>();
    return music = rig.provide<Music>();
  }
  void press(InputEvent e) {
    input->inject(std::move(e));
    input->flush_events();
  }
  // The three ambient tracks a pinned ambient request draws from, with two other tracks.
  void write_library() {
    rig.write_tone("audio/music/orbit_menu.mp3", 330, 0.3);
    rig.write_tone("audio/music/void_pulse_arena.mp3", 370, 0.3);
    rig.write_tone("audio/music/void_pulse_arena_2.mp3", 410, 0.3);
    rig.write_tone("audio/music/boss.ogg", 500, 0.3);
  }

  SoundRig rig;
  Audio* audio = nullptr;
  InputState* input = nullptr;
  Music* music = nullptr;
};

TEST_F(MusicTest, TheRotationIsTheIndexThenTheOtherTrackFiles) {
  rig.write_tone("audio/music/orbit_menu.mp3", 330, 0.1);    // indexed
  rig.write_tone("audio/music/track_02.mp3", 350, 0.1);      // indexed before orbit_menu
  rig.write_tone("audio/music/Track_B.ogg", 370, 0.1);       // "track" in any case
  rig.write_tone("audio/music/track_a.wav", 390, 0.1);
  rig.write_tone("audio/music/other.mp3", 410, 0.1);         // neither indexed nor "track..."
  rig.write_bytes("audio/music/track_notes.txt", "x");
  rig.make_folder("audio/music/track_dir.mp3");
  start();
  const std::vector<std::string> want = {"audio/music/track_02.mp3", "audio/music/orbit_menu.mp3",
                                         "audio/music/Track_B.ogg", "audio/music/track_a.wav"};
  EXPECT_EQ(music->rotation(), want);
  EXPECT_TRUE(music->is_ambient("orbit_menu.mp3"));
  EXPECT_FALSE(music->is_ambient("other.mp3"));
  EXPECT_FALSE(music->player()->is_playing());  // silent until the first press
}

TEST_F(MusicTest, TheRotationNeverRepeatsATrackBackToBack) {
  rig.write_tone("audio/music/track_01.mp3", 330, 0.05);
  rig.write_tone("audio/music/track_02.mp3", 440, 0.05);
  start();
  ASSERT_EQ(music->rotation().size(), 2u);
  music->play_random();
  std::vector<std::string> played = {stream_name(music)};
  EXPECT_FALSE(music->player()->stream()->is_looping());
  // Each track plays once and the next follows when it ends.
  for (int block = 0; block < 200 && played.size() < 12; ++block) {
    rig.render(0.02);
    if (played.back() != stream_name(music)) played.push_back(stream_name(music));
    ASSERT_TRUE(music->player()->is_playing());
  }
  ASSERT_GE(played.size(), 12u);
  // Every change is to the other track; counting plays directly: the last index alternates.
  int last = music->last_index();
  for (int k = 0; k < 50; ++k) {
    music->play_random();
    EXPECT_NE(music->last_index(), last);
    last = music->last_index();
  }
}

TEST_F(MusicTest, PinningAnAmbientTrackLoopsOneOfTheNewTracks) {
  write_library();
  start();
  std::set<std::string> pinned;
  for (int k = 0; k < 30; ++k) {
    music->play_track("orbit_menu.mp3");
    pinned.insert(music->pinned());
    EXPECT_EQ(std::string(stream_name(music)), "audio/music/" + music->pinned());
    EXPECT_TRUE(music->player()->stream()->is_looping());
    EXPECT_TRUE(music->player()->is_playing());
  }
  EXPECT_EQ(pinned, std::set<std::string>(Music::NEW_TRACKS.begin(), Music::NEW_TRACKS.end()));

  // A track outside the rotation is pinned as named and heard looping past its length.
  music->play_track("boss.ogg");
  EXPECT_EQ(music->pinned(), "boss.ogg");
  rig.render(0.8);
  EXPECT_TRUE(music->player()->is_playing());
  EXPECT_GT(rig.level(500, 0.1), 0.05);

  // Back to the rotation: ensure_ambient un-pins and plays a rotation track once.
  music->ensure_ambient();
  EXPECT_EQ(music->pinned(), "");
  EXPECT_TRUE(music->is_ambient(std::filesystem::path(stream_name(music)).filename().string()));
  EXPECT_FALSE(music->player()->stream()->is_looping());
}

TEST_F(MusicTest, MissingFilesFallBackToTheRotationThenToTheDrone) {
  rig.write_tone("audio/music/track_01.mp3", 330, 0.3);
  start();
  struct Case {
    const char* pinned;
  } cases[] = {{"nowhere.mp3"}, {"../sfx/x.mp3"}, {"/etc/passwd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pinned);
    music->player()->stop();
    music->play_track(c.pinned);
    EXPECT_EQ(music->pinned(), "");
    EXPECT_STREQ(stream_name(music), "audio/music/track_01.mp3");
    EXPECT_TRUE(music->player()->is_playing());
  }

  // With no music packed at all the drone of Audio plays, anew at each fallback.
  SoundRig empty;
  Audio* a = empty.provide<Audio>();
  Music* m = empty.provide<Music>();
  EXPECT_TRUE(m->rotation().empty());
  m->play_track("nowhere.mp3");
  ASSERT_TRUE(a->music_player()->is_playing());
  auto drone = a->music_player()->stream();
  EXPECT_EQ(drone->name(), "calm_drone");
  EXPECT_FALSE(m->player()->is_playing());
  m->play_random();
  EXPECT_NE(a->music_player()->stream(), drone);
  EXPECT_GT(empty.level(110, 0.3), 0.005);
}

TEST_F(MusicTest, ATrackThatCannotBeLoadedLeavesTheMusicAsItWas) {
  write_library();
  rig.write_bytes("audio/music/bad.mp3", "ID3 but not really an mp3 at all");
  start();
  music->play_track("boss.ogg");
  auto playing = music->player()->stream();
  testing::internal::CaptureStderr();
  music->play_track("bad.mp3");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(audio_test::count_lines_with(log, "bad.mp3"), 1) << log;
  EXPECT_EQ(music->player()->stream(), playing);
  EXPECT_TRUE(music->player()->is_playing());
}

TEST_F(MusicTest, TheFirstPressStartsTheMusicOnce) {
  rig.write_tone("audio/music/track_01.mp3", 330, 0.3);
  start();
  // Neither motion nor releases count; before the first press ensure_ambient does nothing.
  press(mouse_motion_event({10, 10}, {1, 1}));
  press(key_event(Key::SPACE, false));
  music->ensure_ambient();
  EXPECT_FALSE(music->is_started());
  EXPECT_FALSE(music->player()->is_playing());

  struct Case {
    const char* what;
    InputEvent event;
  } cases[] = {{"key", key_event(Key::SPACE, true)},
               {"mouse button", mouse_button_event(MouseButton::LEFT, true, {5, 5})},
               {"touch", touch_event(0, {5, 5}, true)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoundRig fresh;
    fresh.provide<Audio>();
    InputState* in = fresh.provide<InputState>();
    fresh.write_tone("audio/music/track_01.mp3", 330, 0.3);
    Music* m = fresh.provide<Music>();
    in->inject(c.event);
    in->flush_events();
    EXPECT_TRUE(m->is_started());
    EXPECT_STREQ(stream_name(m), "audio/music/track_01.mp3");
    // Later presses do nothing, even once the music has stopped.
    m->player()->stop();
    in->inject(c.event);
    in->flush_events();
    EXPECT_FALSE(m->player()->is_playing());
    // Now that it has started, ensure_ambient brings back the rotation.
    m->ensure_ambient();
    EXPECT_TRUE(m->player()->is_playing());
  }
}

TEST(Music, AFirstPressWithAPinnedTrackPlayingRestartsItOnlyOnTheWeb) {
  // The pinned track: a tone of 300 Hz for 0.5 s, then 600 Hz, so its position can be heard.
  std::vector<int16_t> pcm = audio_test::tone(300, 0.5);
  std::vector<int16_t> high = audio_test::tone(600, 0.5);
  pcm.insert(pcm.end(), high.begin(), high.end());
  for (bool web : {false, true}) {
    SCOPED_TRACE(web ? "web" : "desktop");
    SoundRig rig;
    rig.os.set_feature("web", web);
    rig.write("audio/music/intro.wav", Format::WAV, pcm);
    rig.provide<Audio>();
    InputState* input = rig.provide<InputState>();
    Music* music = rig.provide<Music>();
    music->play_track("intro.wav");
    rig.render(0.7);  // into the 600 Hz half
    EXPECT_GT(rig.level(600, 0.05), 0.1);
    input->inject(key_event(Key::ENTER, true));
    input->flush_events();
    EXPECT_TRUE(music->is_started());
    EXPECT_EQ(music->pinned(), "intro.wav");
    // The web build plays it from the top again; the desktop one goes on where it was.
    EXPECT_GT(rig.level(web ? 300 : 600, 0.05), 0.1);
  }
}

TEST_F(MusicTest, AFirstPressWithAPinnedButSilentTrackStartsIt) {
  write_library();
  start();
  music->play_track("boss.ogg");
  music->player()->stop();
  press(mouse_button_event(MouseButton::LEFT, true));
  EXPECT_STREQ(stream_name(music), "audio/music/boss.ogg");
  EXPECT_TRUE(music->player()->is_playing());
}

TEST_F(MusicTest, PreloadingFillsTheCacheThatPinningUses) {
  write_library();
  rig.write_tone("audio/music/track_01.mp3", 300, 0.2);
  start();
  music->preload_track("");
  music->preload_track("gone.mp3");
  EXPECT_FALSE(music->is_cached("gone.mp3"));
  music->preload_track("orbit_menu.mp3");  // ambient: all three candidates
  for (const char* t : Music::NEW_TRACKS) EXPECT_TRUE(music->is_cached(t)) << t;
  EXPECT_FALSE(music->is_cached("boss.ogg"));
  music->preload_track("boss.ogg");
  EXPECT_TRUE(music->is_cached("boss.ogg"));
  // The file may even go away now: the cached stream plays.
  std::filesystem::remove(rig.data.path / "audio/music/boss.ogg");
  music->play_track("boss.ogg");
  EXPECT_EQ(music->pinned(), "boss.ogg");
  EXPECT_TRUE(music->player()->is_playing());
  EXPECT_GT(rig.level(500, 0.1), 0.05);
}

TEST_F(MusicTest, VolumeComesFromTheSettingsAndFollowsThem) {
  rig.write_tone("audio/music/track_01.mp3", 330, 0.3);
  rig.provide<GameData>();
  rig.provide<GameState>();
  audio = rig.tree.services().provide(rig.tree, std::make_unique<Audio>(), "Audio");
  Settings* settings = rig.provide<Settings>();
  EXPECT_NEAR(audio->music_player()->volume_db(), 20 * std::log10(0.6), 1e-3);
  settings->music_volume = 0.25;  // as a stored option would have it
  music = rig.tree.services().provide(rig.tree, std::make_unique<Music>(), "Music");
  EXPECT_NEAR(music->player()->volume_db(), 20 * std::log10(0.25), 1e-3);
  settings->set_music_volume(0.5);  // reaches both by name
  EXPECT_NEAR(music->player()->volume_db(), -6.0206, 1e-3);
  EXPECT_NEAR(audio->music_player()->volume_db(), -6.0206, 1e-3);
  music->set_volume(0.0f);
  EXPECT_NEAR(music->player()->volume_db(), -80.0, 1e-3);
  music->set_volume(1.0f);
  EXPECT_NEAR(music->player()->volume_db(), 0.0, 1e-3);
}

TEST_F(MusicTest, KeepsPlayingWhilePaused) {
  rig.write_tone("audio/music/boss.ogg", 500, 1.0);
  start();
  music->play_track("boss.ogg");
  rig.tree.set_paused(true);
  rig.tree.advance(1.0 / 60.0);
  EXPECT_GT(rig.level(500, 0.2), 0.1);
  rig.render(1.0);  // and loops on
  EXPECT_GT(rig.level(500, 0.2), 0.1);
}

}  // namespace
}  // namespace vx
