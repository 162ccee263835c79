/*
 * Keeps a volume's two detection flags, reporting only real changes through settings_changed(),
 * and answers overlap queries from the stored lists.
 */
#include "engine/physics/trigger_volume.h"

#include "engine/physics/physics_body.h"

namespace vx {

TriggerVolume::TriggerVolume(std::string name)
    : PhysicsObject(std::move(name), PhysicsKind::VOLUME) {}

void TriggerVolume::set_detects_others(bool on) {
  if (on == detects_others_) return;
  detects_others_ = on;
  settings_changed();
}

void TriggerVolume::set_detectable(bool on) {
  if (on == detectable_) return;
  detectable_ = on;
  settings_changed();
}

// Matches by id in both lists, so the answer is only as fresh as their last update.
bool TriggerVolume::overlaps(const PhysicsObject* other) const {
  if (!other) return false;
  ObjectId id = other->id();
  for (const auto& b : bodies_)
    if (b.id() == id) return true;
  for (const auto& v : volumes_)
    if (v.id() == id) return true;
  return false;
}

}  // namespace vx
