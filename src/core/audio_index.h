#pragma once
// AudioIndex: the music and effect files packed with the game, named here as well as found by
// listing their folders, because some packed forms of the data cannot be listed at all (a web
// build's file system lists nothing). A name listed here that is not packed is simply skipped.
#include <array>

namespace vx {

struct AudioIndex {
  static constexpr const char* MUSIC_FOLDER = "audio/music";
  static constexpr const char* SFX_FOLDER = "audio/sfx";

  static constexpr std::array<const char*, 5> MUSIC = {
      "track_01.mp3", "track_02.mp3", "orbit_menu.mp3", "void_pulse_arena.mp3",
      "void_pulse_arena_2.mp3"};
  static constexpr std::array<const char*, 13> SFX = {
      "explosion.mp3",      "explosion_2.mp3",      "explosion_3.mp3",    "fire_missile.mp3",
      "fire_primary.mp3",   "fire_mass.mp3",        "portal_open.mp3",    "hit_shield.mp3",
      "hit_shield_2.mp3",   "asteroid_crack.mp3",   "asteroid_crack_2.mp3", "plasma_shot.mp3",
      "heavy_plasma_shot.mp3"};
};

}  // namespace vx
