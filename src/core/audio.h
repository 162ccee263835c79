#pragma once
// Audio: the game's sound effects, reached as svc<Audio>() (and by the name "Audio" from the
// widget kit and the settings). Game code plays a sound by its key with a pitch and a volume;
// the weapon banks, ships, HUD and menus all go through play().
//
// The bank: at start the built-in sounds are synthesized (sound_synth.h), then the packed files
// of audio/sfx are loaded; a file's key is its name without the extension and without a
// trailing "_N" ("explosion_2.mp3" is a variant of "explosion"), and a key with files replaces
// the synthesized sound of that key. play() picks one variant at random each time. With no
// sound files at all every built-in key still sounds and the file-only keys stay silent.
//
// Polyphony: 12 effect players used in a ring; a new sound always takes the next one, cutting
// whatever it still played, so the oldest of 12 overlapping sounds is the one that stops.
// Effects are held while the game is paused.
//
// Audio also owns one music player, used only for the calm drone that Music falls back to when
// no track is packed; it keeps playing while paused, as music does.
// What it does not do: positional sound (callers make their own SoundPlayer3D, with
// loop_stream for the beam hum), music rotation (Music), voice lines (Voice).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/audio/sound_stream.h"
#include "engine/core/node.h"
#include "engine/io/files.h"
#include "src/core/settings.h"
#include "engine/audio/sound_sink.h"

namespace vx {

class Audio : public Node, public SoundSink, public MusicVolumeTarget {
 public:
  static constexpr int RATE = 22050;
  static constexpr int POLYPHONY = 12;
  static constexpr float MUSIC_START_DB = -10.0f;
  static constexpr double PITCH_JITTER = 0.05;
  static constexpr double PITCH_MIN = 0.5;
  static constexpr double PITCH_MAX = 2.0;

  // Makes the players and synthesizes the bank; the files are loaded on entering the tree.
  Audio();
  void on_attach() override;

  // Plays the sound of key at pitch (plus a random -0.05..0.05, then held in 0.5..2.0) and
  // volume_db (dB). An unknown key, or a key whose files all failed, plays nothing.
  void play(const std::string& key, double pitch = 1.0, double volume_db = -6.0) override;
  // The synthesized stream of key for a caller's own player: beam_hum, which loops over its
  // whole length. null for a key that has file variants or no sound.
  std::shared_ptr<SoundStream> loop_stream(const std::string& key) const;
  // The music player's volume: 20 log10 of linear held in 0.0001..1 (-80 dB at 0, 0 dB at 1).
  void set_music_volume(float linear) override;
  // The calm drone on the music player, looping; each call starts a new drone from the top.
  void play_music_calm();

  // Loads every sound file of audio/sfx (AudioIndex::SFX first, then the folder's listing)
  // into the bank. on_attach calls it with the tree's packed data.
  void load_sound_files(const PackedFiles& files);

  // "explosion_2.mp3" -> "explosion"; "hit_shield.wav" -> "hit_shield"; "a_b_10.ogg" -> "a_b".
  static std::string key_of_file(const std::string& file_name);

  // --- What the bank and players hold (for the game's tools and tests) ---
  bool has_key(const std::string& key) const { return bank_.count(key) != 0; }
  // The streams play() chooses from for key (one for a synthesized sound); empty when none.
  std::vector<std::shared_ptr<SoundStream>> streams_of(const std::string& key) const;
  bool is_synthesized(const std::string& key) const;
  std::vector<std::string> keys() const;
  SoundPlayer* effect_player(int i) const;
  int next_player() const { return next_; }
  SoundPlayer* music_player() const { return music_.get(); }

 private:
  struct Entry {
    std::shared_ptr<SoundStream> synthesized;                // set for a built-in sound
    std::vector<std::shared_ptr<SoundStream>> variants;      // files otherwise
  };
  std::map<std::string, Entry, std::less<>> bank_;
  // Children of this node; Weak all the same, so a player freed from outside reads as gone.
  std::vector<Weak<SoundPlayer>> players_;
  Weak<SoundPlayer> music_;
  int next_ = 0;
};

}  // namespace vx
