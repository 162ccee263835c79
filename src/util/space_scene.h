#pragma once
// SpaceScene: the scene environment builder and the current atmosphere zone.
//
// For now it is the stand-in that flight needs: the class-wide zone values, the planet records
// the zone is chosen from, and the zone queries flight reads (motion scale, ground radius).
// The environment builder fills in the rest behind the same names: sky, sun, nebulae, planets
// with their nodes, fog, co-rotation helpers and the terrain noise of the ground radius (here
// the ground is the smooth sea-level sphere).
//
// A scene may hold several planets, but one zone is current at a time; readers use the zone
// without knowing which planet it belongs to. Radii are metres from atmo_center.
// Main thread only.
#include <vector>

#include "engine/math/math.h"

namespace vx {

class SpaceScene {
 public:
  static constexpr float MOTION_MIN = 0.06f;  // motion scale at the floor

  // One planet's zone.
  struct PlanetRecord {
    Vec3 center{0.0f};
    float surface = 0.0f;  // sea-level radius
    float floor = 0.0f;    // motion scaling reaches its minimum here (1.04 x radius)
    float top = 0.0f;      // the zone's outer radius (1.3 x radius)
    float spin = 0.0f;     // rad/s
    Vec3 axis{0.0f};       // world spin axis; zero: no co-rotation
    bool lava = false;
  };

  // The current zone.
  static inline bool atmo_active = false;
  static inline Vec3 atmo_center{0.0f};
  static inline float atmo_surface = 0.0f;
  static inline float atmo_floor = 0.0f;
  static inline float atmo_top = 0.0f;
  static inline float atmo_spin = 0.0f;
  static inline Vec3 atmo_spin_axis{0.0f};
  static inline bool atmo_lava = false;

  // The planets of the scene, in the order they were added.
  static inline std::vector<PlanetRecord> _planets;

  // Appends the record and, unless no_zone, makes it the current zone at once.
  static void register_planet(const PlanetRecord& planet, bool no_zone = false);
  // What a new build starts from: no records, the zone and its lava flag off.
  static void clear_planets();
  // The zone becomes the planet whose top sphere holds pos, the nearest centre first (the
  // earlier on a tie); with none, the zone goes off (its other values stay).
  static void update_nearest_planet(const Vec3& pos);
  // 1 outside a zone; MOTION_MIN at the floor, rising linearly to 1 at the top.
  static float motion_scale_at(const Vec3& pos);
  // Distance from atmo_center to the ground under pos.
  static float ground_radius(const Vec3& pos);

 private:
  static void copy_to_zone(const PlanetRecord& planet);
};

}  // namespace vx
