// Voice lines: ids from the translated text, the file extensions in order, the radio's
// de-duplication, lines without a recording, and ids from missions that may not name a file.
#include "src/core/voice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/io/md5.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "tests/src/core/sound_rig.h"

namespace vx {
namespace {

using namespace sound_test;

class VoiceTest : public testing::Test {
 protected:
  void SetUp() override {
    Loc::_reset();
    bus = rig.provide<EventBus>();
    voice = rig.provide<Voice>();
  }
  void TearDown() override { Loc::_reset(); }
  void record(const std::string& text, double hz, const char* ext = ".wav") {
    rig.write_tone("audio/voice/" + Voice::id_of(text) + ext, hz, 1.0);
  }
  std::string playing() const {
    const SoundPlayer* p = voice->player();
    return p->is_playing() && p->stream() ? p->stream()->name() : "";
  }
  void radio(const std::string& text) { bus->radio_message.emit("Wing", text, rgb(1, 1, 1)); }

  SoundRig rig;
  EventBus* bus = nullptr;
  Voice* voice = nullptr;
};

TEST_F(VoiceTest, IdsAreTheDigestOfTheTranslatedText) {
  EXPECT_EQ(Voice::id_of("hello"), "5d41402abc4b2a76");
  EXPECT_EQ(Voice::id_of(""), "d41d8cd98f00b204");
  // In Russian the id is that of the Russian text, so the Russian recording is found.
  rig.write_bytes("data/loc/ru.json", R"({"Incoming!": "Приближаются!"})");
  rig.provide<GameData>();
  rig.provide<GameState>()->language = "ru";
  EXPECT_EQ(Voice::id_of("Incoming!"), md5_hex(std::string("Приближаются!")).substr(0, 16));
  EXPECT_EQ(Voice::id_of("hello"), "5d41402abc4b2a76");  // no translation: the English text
}

TEST_F(VoiceTest, ExtensionsAreTriedAsMp3ThenOggThenWav) {
  struct Case {
    const char* text;
    std::vector<const char*> files;
    const char* plays;
  } cases[] = {{"one", {".wav", ".mp3", ".ogg"}, ".mp3"},
               {"two", {".wav", ".ogg"}, ".ogg"},
               {"three", {".wav"}, ".wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* ext : c.files) record(c.text, 440, ext);
    voice->play_text(c.text);
    EXPECT_EQ(playing(), "audio/voice/" + Voice::id_of(c.text) + c.plays);
  }
  EXPECT_GT(rig.level(440, 0.1), 0.1);  // and heard
}

TEST_F(VoiceTest, RadioLinesAreVoicedOnceInARow) {
  record("Form up on me.", 440);
  record("Break left!", 660);
  radio("Form up on me.");
  auto first = voice->player()->stream();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(voice->last_id(), Voice::id_of("Form up on me."));
  radio("Form up on me.");  // the same again: not voiced
  EXPECT_EQ(voice->player()->stream(), first);

  radio("Break left!");
  auto second = voice->player()->stream();
  EXPECT_NE(second, first);  // a new line cuts the old one on the single player
  EXPECT_GT(rig.level(660, 0.1), 0.1);
  EXPECT_LT(rig.level(440, 0.1), 0.01);

  // play_text speaks even the last line again, and the radio then keeps quiet about it.
  voice->play_text("Break left!");
  auto third = voice->player()->stream();
  EXPECT_NE(third, second);
  radio("Break left!");
  EXPECT_EQ(voice->player()->stream(), third);
  voice->play_text("Form up on me.");
  radio("Form up on me.");
  EXPECT_EQ(voice->last_id(), Voice::id_of("Form up on me."));
}

TEST_F(VoiceTest, ALineWithoutARecordingDoesNotStopTheCurrentOne) {
  record("Targets ahead.", 440);
  testing::internal::CaptureStderr();
  radio("Targets ahead.");
  auto line = voice->player()->stream();
  radio("Nobody recorded this.");
  voice->play_text("Nor this.");
  bus->voice_line.emit("m01_unrecorded", "Wing", "text");
  bus->voice_line.emit("", "Wing", "text");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a missing line is no fault
  EXPECT_EQ(voice->player()->stream(), line);
  EXPECT_TRUE(voice->player()->is_playing());
  EXPECT_EQ(voice->last_id(), Voice::id_of("Nor this."));
  voice->stop();
  EXPECT_FALSE(voice->player()->is_playing());
}

TEST_F(VoiceTest, AMissionsNamedLinePlaysAsNamedAndKeepsTheLastId) {
  rig.write_tone("audio/voice/m03_commander_07.ogg", 550, 1.0);
  record("Jump drives ready.", 440);
  radio("Jump drives ready.");
  // The runner sends the named line right after the radio line: the named file takes over.
  bus->voice_line.emit("m03_commander_07", "Commander", "Jump drives ready.");
  EXPECT_EQ(playing(), "audio/voice/m03_commander_07.ogg");
  EXPECT_EQ(voice->last_id(), Voice::id_of("Jump drives ready."));
  // A computed id named directly plays too.
  bus->voice_line.emit(Voice::id_of("Jump drives ready."), "Commander", "");
  EXPECT_EQ(playing(), "audio/voice/" + Voice::id_of("Jump drives ready.") + ".wav");
}

TEST_F(VoiceTest, AnIdThatCouldNameAnotherFileIsRefusedWithOneWarning) {
  // Files an outside id might reach, were it used as it is.
  rig.write_tone("audio/x.wav", 300, 1.0);
  rig.write_tone("audio/voice/Loud.wav", 300, 1.0);
  rig.write_tone("audio/voice/a.b.wav", 300, 1.0);
  record("Stay sharp.", 440);
  voice->play_text("Stay sharp.");
  auto line = voice->player()->stream();
  const char* bad[] = {"../x", "Loud", "a.b", "a/b", "a b", "x\n", "..", "/abs"};
  for (const char* id : bad) {
    SCOPED_TRACE(id);
    testing::internal::CaptureStderr();
    bus->voice_line.emit(id, "Wing", "");
    bus->voice_line.emit(id, "Wing", "");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(audio_test::count_lines_with(log, "Voice: voice id"), 1) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;  // one line, whatever the id
    EXPECT_EQ(voice->player()->stream(), line);
    EXPECT_TRUE(voice->player()->is_playing());
  }
  for (const char* good : {"5d41402abc4b2a76", "m01_intro", "a_1"})
    EXPECT_TRUE(Voice::is_valid_id(good)) << good;
}

}  // namespace
}  // namespace vx
