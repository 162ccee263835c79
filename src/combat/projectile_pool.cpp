/*
 * Sends each shot to the bolt field, the missile field or a pooled projectile, and keeps the list
 * of idle projectiles. A pooled shot takes an idle node or makes one under the "Projectiles" node,
 * launches it and then gives it its target; recycle later returns it to the list. The nodes that
 * hold all this belong to the current scene and are made on first use. They are held by weak links
 * and checked against the scene on each access, so a scene change leads to new ones. Queries use
 * the same check but create nothing.
 */
#include "src/combat/projectile_pool.h"

#include <algorithm>
#include <memory>

#include "engine/core/world_node.h"
#include "src/combat/bolt_field.h"
#include "src/combat/missile_field.h"
#include "src/combat/projectile.h"
#include "src/core/event_bus.h"
#include "src/data/weapon_data.h"
#include "src/effects/exhaust_field.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"

namespace vx {

// Answers the slot's node while it is a direct child of the current scene. A node that is still
// alive under another scene counts as absent.
template <class T>
T* Bullets::current(const Weak<T>& slot) const {
  T* node = slot.get();
  const Node* scene = tree() ? tree()->current_scene() : nullptr;
  return node && scene && node->parent() == scene ? node : nullptr;
}

// Like current, but makes the node under the current scene and stores it in the slot when there is
// none. Null means there is no scene, so callers must test the result.
template <class T>
T* Bullets::ensure(Weak<T>& slot, const char* name) {
  if (T* node = current(slot)) return node;
  Node* scene = tree() ? tree()->current_scene() : nullptr;
  if (!scene) return nullptr;
  T* made = scene->make_child<T>(name);
  slot = made;
  return made;
}

BoltField* Bullets::bolt_field() { return ensure(bolts_, "Bolts"); }
MissileField* Bullets::missile_field() { return ensure(missiles_, "Missiles"); }
ExhaustField* Bullets::exhaust_field() { return ensure(exhaust_, "Exhaust"); }
WorldNode* Bullets::projectile_root() { return ensure(container_, "Projectiles"); }

Projectile* Bullets::take_idle(const WeaponData* weapon) {
  // The latest idle one whose collision box already fits: a box of another size is new
  // collision data in the space.
  const Vec3 want = Projectile::box_for(weapon);
  // Walking from the back finds the most recently returned fit. Dead entries are passed over here
  // and stay in the list.
  for (size_t i = free_.size(); i-- > 0;) {
    Projectile* p = free_[i].get();
    if (!p || p->box() != want || p->shape().kind() != ShapeKind::BOX) continue;
    free_.erase(free_.begin() + std::ptrdiff_t(i));
    return p;
  }
  // Else last in, first out; entries whose node went with an old scene are dropped on the way.
  while (!free_.empty()) {
    // The box of a node taken here may have another size, so the launch that follows has to fit it
    // to the weapon.
    Projectile* p = free_.back().get();
    free_.pop_back();
    if (p) return p;
  }
  return nullptr;
}

Projectile* Bullets::spawn(const WeaponData* weapon, CombatShip* shooter, const Transform& launch,
                           const Vec3& inherited_vel, CombatShip* homing_target,
                           ShipPart* homing_part) {
  if (!weapon) return nullptr;
  // Every gun shot of the weapon banks takes this road.
  if (weapon->kind == WeaponData::Kind::PRIMARY && !homing_target) {
    if (BoltField* field = bolt_field()) field->add(weapon, shooter, launch, inherited_vel);
    // Null here does not mean the shot failed: the field took it and there is no node to hand out.
    return nullptr;
  }
  // Anti-capital weapons, swarms and shots without a target stay pooled even when the missile
  // field is in use.
  if (use_missile_field && homing_target && !weapon->anti_capital &&
      weapon->projectiles_per_shot <= 1) {
    if (MissileField* field = missile_field())
      field->add(weapon, shooter, launch, inherited_vel, homing_target);
    return nullptr;
  }
  // A pooled projectile.
  WorldNode* root = projectile_root();
  if (!root) return nullptr;  // no scene to fly in
  Projectile* p = take_idle(weapon);
  if (!p) {
    p = root->make_child<Projectile>();
    ++total_created;
  } else if (p->parent() != root) {
    // An idle node under another parent is brought under the present root, because divert_incoming
    // and active_missiles walk only that root's children.
    p->move_to(root);
  }
  p->launch(weapon, shooter, launch, inherited_vel);
  if (homing_target) {
    p->homing_target = homing_target;
    p->homing_rate = weapon->turn_rate;
    p->homing_part = homing_part;
    // Announced last, so a listener that follows the link finds the projectile launched and its
    // target set.
    if (homing_target->is_player)
      if (EventBus* bus = svc<EventBus>()) bus->incoming_missile.emit(Weak<Projectile>(p));
  }
  return p;
}

void Bullets::prewarm(int n) {
  WorldNode* root = projectile_root();
  if (!root) return;
  // Dead entries go first, since the loop below counts list entries: with n = 5 and two live ones
  // left, three are made.
  std::erase_if(free_, [](const Weak<Projectile>& w) { return !w.is_alive(); });
  while (int(free_.size()) < n) {
    Projectile* p = root->make_child<Projectile>();
    ++total_created;
    p->hide();
    // These nodes have not been through an ending, so they are hidden and their step switched off
    // here.
    p->set_physics_enabled(false);
    free_.push_back(p);
  }
}

void Bullets::recycle(Projectile* p) {
  if (!p) return;
  const Weak<Projectile> w(p);
  // A node listed twice could be handed to two shots, the second launch taking it out of the first
  // one's flight.
  if (std::find(free_.begin(), free_.end(), w) != free_.end()) return;
  free_.push_back(w);
}

int Bullets::divert_incoming(CombatShip* target, const Vec3& from, float range, int largest) {
  if (!target) return 0;
  const WorldNode* root = current(container_);
  if (!root) return 0;
  std::vector<Incoming>& found = incoming_;
  // The list is a member that is cleared and refilled, so its storage is reused from call to call.
  found.clear();
  const int side = int(target->faction);
  for (const auto& child : root->children()) {
    auto* p = dynamic_cast<Projectile*>(child.get());
    if (!p || !p->active || p->homing_target.get() != target || p->shooter_faction == side)
      continue;
    const float d = glm::length(p->world_position() - from);
    if (d <= range) found.push_back({d, p});
  }
  // The n nearest, ties in list order (what a stable sort puts first), picked in place.
  const int n = std::clamp(largest, 0, int(found.size()));
  // Distances 30, 10, 20 with largest = 2 become 10, 30, 20 and then 10, 20, 30; the first two
  // lose their target. Rotating instead of swapping keeps the unpicked entries in order, on which
  // the tie rule depends.
  for (size_t i = 0; i < size_t(n); ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < found.size(); ++j)
      if (found[j].d < found[best].d) best = j;
    std::rotate(found.begin() + ptrdiff_t(i), found.begin() + ptrdiff_t(best),
                found.begin() + ptrdiff_t(best) + 1);
    // Only the target is cleared: the missile stays active and flies on.
    found[i].p->homing_target.reset();
  }
  return n;
}

void Bullets::emit_exhaust(const Vec3& position, const Vec3& velocity, float life, float size,
                           float growth, const Color& color) {
  if (ExhaustField* field = exhaust_field())
    field->emit(position, velocity, life, size, growth, color);
}

std::vector<Projectile*> Bullets::active_missiles() const {
  std::vector<Projectile*> out;
  if (const WorldNode* root = current(container_))
    for (const auto& child : root->children())
      if (auto* p = dynamic_cast<Projectile*>(child.get()); p && p->active) out.push_back(p);
  return out;
}

int Bullets::active_count() const {
  int n = 0;
  // Counts bolts and pooled projectiles; missiles held by the missile field are not included.
  if (const BoltField* field = current(bolts_)) n += field->count;
  if (const WorldNode* root = current(container_))
    for (const auto& child : root->children())
      if (auto* p = dynamic_cast<const Projectile*>(child.get()); p && p->active) ++n;
  return n;
}

std::vector<Vec3> Bullets::bolt_snapshot() const {
  const BoltField* field = current(bolts_);
  return field ? field->active_snapshot() : std::vector<Vec3>{};
}

std::vector<Vec3> Bullets::missile_pos_snapshot() const {
  const MissileField* field = current(missiles_);
  return field ? field->snapshot_pos() : std::vector<Vec3>{};
}

std::vector<Vec3> Bullets::missile_vel_snapshot() const {
  const MissileField* field = current(missiles_);
  return field ? field->snapshot_vel() : std::vector<Vec3>{};
}

// Drops the links without freeing any node, as the scene owns them. total_created keeps its count.
void Bullets::reset() {
  free_.clear();
  torpedoes.clear();
  container_.reset();
  bolts_.reset();
  missiles_.reset();
  exhaust_.reset();
}

}  // namespace vx
