#pragma once
// TunnelBlock: the "tunnel" block of a mission file, read once into typed values.
//
// Every key is optional. Numbers are converted on reading; a whole-number key given with a
// fraction is cut to a whole number (3.7 reads as 3). A value of the wrong kind reads as the
// key's default, silently, as the rest of the mission file does. Four values would divide by
// zero or never end a loop: "seg_len" or "radius" not above 0, "segments" below 1,
// "turret_every" below 1 and a gate's "period" not above 0; each of those falls back to its
// default with one warning on stderr naming the key, "TunnelRun: <key> = <value> is out of
// range; using <default>".
//
// The hazard and finale records (gates, fans, mines, drone packs, the reactor) are only read
// here; the hazards and the finale place and run them.
#include <cstdint>
#include <vector>

#include "engine/core/dict.h"

namespace vx {

struct TunnelZoneRecord {
  double at_seg = 0.0;  // start, in segment lengths (may have a fraction)
  double len = 1.0;     // length, in segment lengths
  double radius = 0.0;  // metres
};

struct TunnelGateRecord {
  double at_seg = 10.0;
  double period = 5.0;  // seconds
};

struct TunnelFanRecord {
  double at_seg = 16.0;
  double speed = 0.9;  // rad/s
  int blades = 3;
};

struct TunnelCountRecord {
  int at_seg = 0;
  int count = 0;
};

struct TunnelBlock {
  static constexpr double SEG_LEN = 200.0;
  static constexpr double RADIUS = 34.0;
  static constexpr int SEGMENTS = 50;
  static constexpr int64_t SEED = 7;
  static constexpr int TURRET_FROM = 3;
  static constexpr int TURRET_EVERY = 5;

  double seg_len = SEG_LEN;  // metres
  double radius = RADIUS;    // metres, the base radius
  int segments = SEGMENTS;
  int64_t seed = SEED;
  std::vector<int> vistas;               // as listed: repeats and strays included
  std::vector<TunnelZoneRecord> narrows;   // record defaults at_seg 8, len 1, radius 17
  std::vector<TunnelZoneRecord> halls;     // record defaults at_seg 20, len 1.5, radius 80
  std::vector<TunnelGateRecord> gates;
  std::vector<TunnelFanRecord> fans;
  int turret_from = TURRET_FROM;
  int turret_every = TURRET_EVERY;
  std::vector<TunnelCountRecord> mines;   // record defaults at_seg -1 (places nothing), count 3
  std::vector<TunnelCountRecord> drones;  // record defaults at_seg 10, count 2
  bool has_reactor = false;             // "reactor" present and not empty
  int reactor_seg = 25;
  double reactor_hp = 850.0;

  // The block as read; anything but an object reads as the defaults.
  static TunnelBlock read(const Dict& block);
};

}  // namespace vx
