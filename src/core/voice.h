#pragma once
// Voice: speaks radio lines, briefings and cutscene captions, reached as svc<Voice>(). A line's
// file is found by an id computed from the text the player reads: the first 16 hex digits of
// the MD5 of the translated text (Loc::t), so a translated line has its own recording. Missions
// may also name a voice file directly through the voice_line signal.
//
// One player: a new line cuts the one that plays. A line without a recording plays nothing and
// leaves the current line alone. Files lie in audio/voice as <id>.mp3, .ogg or .wav, tried in
// that order.
//
// Ids name files, and a mission's voice_line comes from a data file, so an id is used only when
// it is made of a-z, 0-9 and '_' (computed ids always are); any other id plays nothing and is
// reported once on stderr.
// What it does not do: subtitles (the HUD shows the radio text), queueing of lines.
#include <set>
#include <string>
#include <string_view>

#include "engine/audio/sound_player.h"
#include "engine/core/node.h"

namespace vx {

class Voice : public Node {
 public:
  static constexpr const char* FOLDER = "audio/voice";
  static constexpr const char* EXTENSIONS[] = {".mp3", ".ogg", ".wav"};

  Voice();
  // Listens to radio_message and voice_line of EventBus from now on.
  void on_attach() override;

  // The id of a text: 16 lower-case hex digits of the MD5 of Loc::t(text) in UTF-8.
  static std::string id_of(std::string_view text);
  // Whether an id may name a file.
  static bool is_valid_id(std::string_view id);

  // Speaks text (also when it was the last line spoken) and remembers its id.
  void play_text(const std::string& text);
  void stop();

  // A radio line: voiced unless its id is the last one spoken.
  void on_radio_message(const std::string& text);
  // A mission's named line: played as named; the last spoken id stays.
  void on_voice_line(const std::string& voice_id);

  const std::string& last_id() const { return last_id_; }
  SoundPlayer* player() const { return player_.get(); }

 private:
  void play_id(const std::string& id);

  Weak<SoundPlayer> player_;
  std::string last_id_;
  std::set<std::string, std::less<>> refused_;  // ids warned about already
};

}  // namespace vx
