// The whole game's services with an empty audio/ folder: every fallback sounds (the built-in
// bank, the calm drone at the first press, silence for voices) and the log stays quiet.
#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "src/core/audio.h"
#include "src/core/event_bus.h"
#include "src/core/game_services.h"
#include "src/core/music.h"
#include "src/core/sound_synth.h"
#include "src/core/voice.h"
#include "tests/src/core/sound_rig.h"

namespace vx {
namespace {

using namespace sound_test;

TEST(SoundFallbacks, AnEmptyAudioFolderGivesTheBankTheDroneAndAQuietLog) {
  SoundRig rig;
  rig.make_folder("audio");
  InputState* input = rig.provide<InputState>();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  declare_game_services(rig.tree.services());
  std::string error;
  ASSERT_TRUE(rig.tree.services().create_all(rig.tree, &error)) << error;
  Audio* audio = rig.tree.svc<Audio>();
  Music* music = rig.tree.svc<Music>();
  Voice* voice = rig.tree.svc<Voice>();
  ASSERT_TRUE(audio && music && voice);

  // The bank is exactly the built-in sounds.
  std::vector<std::string> keys;
  for (const synth::Recipe& r : synth::bank_recipes()) keys.push_back(r.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(audio->keys(), keys);
  for (const std::string& k : keys) EXPECT_TRUE(audio->is_synthesized(k)) << k;

  // What screens and missions ask for in a run, again and again.
  for (int frame = 0; frame < 120; ++frame) {
    if (frame % 10 == 0) {
      music->ensure_ambient();
      music->preload_track("m01_theme.mp3");
      audio->play("ui_hover", 1.0, -16.0);
      audio->play("ui_denied");  // a file-only key: silent
      audio->play("portal_open");
      rig.tree.svc<EventBus>()->radio_message.emit("Wing", "Line " + std::to_string(frame % 30),
                                                   rgb(1, 1, 1));
      rig.tree.svc<EventBus>()->voice_line.emit("m01_line", "Wing", "text");
      voice->play_text("Briefing");
    }
    if (frame == 30) {
      EXPECT_FALSE(audio->music_player()->is_playing());  // nothing before the first press
      input->inject(key_event(Key::SPACE, true));
    }
    if (frame == 60) music->play_track("m01_theme.mp3");
    rig.tree.advance(1.0 / 60.0);
    rig.render(1.0 / 60.0);
  }
  EXPECT_TRUE(music->is_started());
  ASSERT_TRUE(audio->music_player()->is_playing());
  EXPECT_EQ(audio->music_player()->stream()->name(), "calm_drone");
  EXPECT_FALSE(voice->player()->is_playing());
  EXPECT_GT(rig.level(165, 0.3), 0.005);

  std::string log = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  std::vector<std::string> repeated = repeated_lines(log);
  EXPECT_TRUE(repeated.empty()) << "repeated: " << (repeated.empty() ? "" : repeated[0]) << "\n"
                                << log;
  rig.tree.services().destroy_all(rig.tree);
}

}  // namespace
}  // namespace vx
