#include "src/util/space_scene.h"

#include <algorithm>

namespace vx {

void SpaceScene::copy_to_zone(const PlanetRecord& p) {
  atmo_active = true;
  atmo_center = p.center;
  atmo_surface = p.surface;
  atmo_floor = p.floor;
  atmo_top = p.top;
  atmo_spin = p.spin;
  atmo_spin_axis = p.axis;
  atmo_lava = p.lava;
}

void SpaceScene::register_planet(const PlanetRecord& planet, bool no_zone) {
  _planets.push_back(planet);
  if (!no_zone) copy_to_zone(planet);
}

void SpaceScene::clear_planets() {
  _planets.clear();
  atmo_active = false;
  atmo_lava = false;
}

void SpaceScene::update_nearest_planet(const Vec3& pos) {
  const PlanetRecord* best = nullptr;
  float best_d = 0.0f;
  for (const PlanetRecord& p : _planets) {
    const float d = glm::length(pos - p.center);
    if (d >= p.top) continue;
    if (!best || d < best_d) {
      best = &p;
      best_d = d;
    }
  }
  if (best)
    copy_to_zone(*best);
  else
    atmo_active = false;
}

float SpaceScene::motion_scale_at(const Vec3& pos) {
  if (!atmo_active) return 1.0f;
  const float d = glm::length(pos - atmo_center);
  if (d >= atmo_top) return 1.0f;
  const float t = clampf((d - atmo_floor) / std::max(atmo_top - atmo_floor, 1.0f), 0.0f, 1.0f);
  return MOTION_MIN + (1.0f - MOTION_MIN) * t;
}

float SpaceScene::ground_radius(const Vec3&) { return atmo_surface; }

}  // namespace vx
