#pragma once
// Music: the background music, reached as svc<Music>(). An ambient rotation of the packed
// tracks plays one after another in random order (never the same track twice in a row); a
// screen or mission may pin one track, which then loops until something returns to the
// rotation. Nothing sounds before the player's first press (mouse button, key or touch),
// because browsers allow sound only after a gesture; an explicit play is obeyed at once.
//
// Who calls it: menus and mission start call ensure_ambient, the mission runner and the intro
// screens pin their tracks with play_track, the loading screen preloads the mission's track,
// the settings and the intro screens set the volume.
//
// Fallbacks: a pinned file that is not packed falls back to the rotation, an empty rotation
// to the calm drone of Audio, and a track that cannot be loaded leaves the music as it was.
// The music keeps playing while the game is paused.
// What it does not do: cross-fades, the effect and voice sounds (Audio, Voice).
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/core/node.h"
#include "engine/input/input_event.h"
#include "src/core/settings.h"

namespace vx {

class Music : public Node, public MusicVolumeTarget {
 public:
  // What a request for an ambient track draws from.
  static constexpr std::array<const char*, 3> NEW_TRACKS = {
      "orbit_menu.mp3", "void_pulse_arena.mp3", "void_pulse_arena_2.mp3"};

  Music();
  // Builds the rotation, takes the music volume from Settings when it exists, and starts
  // watching for the first press.
  void on_attach() override;

  // Un-pins and plays one random rotation track (no loop); the next follows when it ends.
  void play_random();
  // Pins filename (inside audio/music) and plays it looping. An ambient track pins a random
  // entry of NEW_TRACKS instead; a file that is not packed plays the rotation.
  void play_track(const std::string& filename);
  // Back to the rotation: un-pins a pinned track, or restarts the rotation when the music
  // had started and fell silent; before the first press with nothing pinned, nothing.
  void ensure_ambient();
  // Loads what play_track(filename) may need into a cache kept for the run. "" does nothing.
  void preload_track(const std::string& filename);
  // 20 log10 of linear held in 0.0001..1, in dB.
  void set_volume(float linear);
  void set_music_volume(float linear) override { set_volume(linear); }

  // What the first-press watcher does with each event until the music has started.
  void handle_first_press(const InputEvent& event);

  // --- State (for the game's tools and tests) ---
  // Paths inside the packed data ("audio/music/track_01.mp3").
  const std::vector<std::string>& rotation() const { return rotation_; }
  bool is_ambient(const std::string& filename) const;
  const std::string& pinned() const { return pinned_; }
  bool is_started() const { return started_; }
  int last_index() const { return last_index_; }
  bool is_cached(const std::string& filename) const { return cache_.count(filename) != 0; }
  SoundPlayer* player() const { return player_.get(); }

 private:
  void build_rotation();
  void start_pinned();
  std::shared_ptr<SoundStream> load_track(const std::string& filename);

  Weak<SoundPlayer> player_;
  std::vector<std::string> rotation_;
  int last_index_ = -1;
  bool started_ = false;
  std::string pinned_;
  std::map<std::string, std::shared_ptr<SoundStream>> cache_;
  uint64_t input_handler_ = 0;
};

}  // namespace vx
