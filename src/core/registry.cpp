/*
 * Keeps weak lists of the ships, flares, asteroids and hazards in play and answers questions about
 * them. Objects enter and leave through the add and remove calls; the lists do not own them, so
 * each reader has to expect empty handles. Faction lists and the two grids are derived from these
 * lists on the first query of a physics step and reused until the step number changes. A change
 * made later in the same step may therefore not show in them until the next.
 */
#include "src/core/registry.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "src/combat/flare.h"
#include "src/core/event_bus.h"
#include "src/ship/combat_ship.h"

namespace vx {

const std::vector<Weak<CombatShip>> Registry::NO_SHIPS;

namespace {

// Taking an entry off a list leaves an empty handle in its place instead of closing the gap:
// a ship that unregisters while some caller walks the list (it dies inside a splash-damage
// loop) must not make that walk skip the ship after it. The holes are closed when the list is
// next added to.
template <class T>
bool clear_entry(std::vector<Weak<T>>& list, ObjectId id) {
  bool found = false;
  for (Weak<T>& w : list) {
    if (w.id() == id) {
      w.reset();
      found = true;
    }
  }
  return found;
}

template <class T>
void close_holes(std::vector<Weak<T>>& list) {
  // This drops the handles of destroyed objects along with those clear_entry emptied.
  std::erase_if(list, [](const Weak<T>& w) { return !w.is_alive(); });
}

template <class T>
bool listed(const std::vector<Weak<T>>& list, ObjectId id) {
  return std::any_of(list.begin(), list.end(), [id](const Weak<T>& w) { return w.id() == id; });
}

template <class T>
void add_once(std::vector<Weak<T>>& list, T* object) {
  if (!object) return;
  // Closing holes and appending can both move the entries, so iterators into the list do not
  // survive an add.
  close_holes(list);
  if (!listed(list, object->id())) list.emplace_back(object);
}

}  // namespace

Registry::Registry() : Node("Registry") {
  ship_grid_.configure(SHIP_CELL);
  asteroid_grid_.configure(ASTEROID_CELL);
}

int64_t Registry::current_step() const {
  // Outside a tree the active one supplies the step; with neither, the step stays 0 and derived
  // lists are not rebuilt between queries.
  const SceneTree* t = tree() ? tree() : SceneTree::active();
  return t ? int64_t(t->physics_steps()) : 0;
}

// --- ships ---

void Registry::register_(CombatShip* ship) {
  // Registering a ship twice changes nothing and sends no second ship_spawned.
  if (!ship || listed(ships_, ship->id())) return;
  close_holes(ships_);
  close_holes(capitals_);
  ships_.emplace_back(ship);
  if (ship->is_capital()) capitals_.emplace_back(ship);
  // The member svc serves a registry inside a tree, the free function one outside. The signal goes
  // out last, so its listeners already find the ship listed.
  EventBus* bus = tree() ? svc<EventBus>() : vx::svc<EventBus>();
  if (bus) bus->ship_spawned.emit(Weak<CombatShip>(ship));
}

void Registry::unregister(CombatShip* ship) {
  if (!ship) return;
  clear_entry(ships_, ship->id());
  clear_entry(capitals_, ship->id());
  // The player handle is separate from the lists and has to be emptied as well, or player() would
  // still return an unregistered ship.
  if (player_.id() == ship->id()) player_.reset();
}

bool Registry::is_registered(const CombatShip* ship) const {
  return ship && listed(ships_, ship->id());
}

CombatShip* Registry::player() const { return player_.get(); }

void Registry::set_player(CombatShip* ship) {
  // Null clears the player, and player_set is emitted in that case too. The ship is not added to
  // ships_ here.
  player_ = Weak<CombatShip>(ship);
  EventBus* bus = tree() ? svc<EventBus>() : vx::svc<EventBus>();
  if (bus) bus->player_set.emit(player_);
}

// --- flares, asteroids, hazards ---

void Registry::add_flare(Flare* flare) { add_once(flares_, flare); }
void Registry::remove_flare(Flare* flare) {
  if (flare) clear_entry(flares_, flare->id());
}

bool Registry::keep_flare(Flare* flare) {
  // False means the flare was not taken into the pool, so it stays the caller's to deal with.
  if (!flare || flare_free_.size() >= FLARE_POOL_CAP) return false;
  flare_free_.emplace_back(flare);
  return true;
}

Flare* Registry::take_flare() {
  // After this sweep each remaining handle is alive, which is why the loop below uses get()
  // without a null test.
  std::erase_if(flare_free_, [](const Weak<Flare>& w) {
    const Flare* f = w.get();
    return !f || !f->in_tree() || f->is_freeing();
  });
  // The last kept that is retired: one still in the frame it ended in stays.
  for (size_t i = flare_free_.size(); i-- > 0;) {
    Flare* f = flare_free_[i].get();
    if (!f->is_retired()) continue;
    flare_free_.erase(flare_free_.begin() + ptrdiff_t(i));
    return f;
  }
  return nullptr;
}

void Registry::add_asteroid(AsteroidBody* body) { add_once(asteroids_, body); }
void Registry::remove_asteroid(AsteroidBody* body) {
  if (body) clear_entry(asteroids_, body->id());
}
void Registry::clear_asteroids() { asteroids_.clear(); }

void Registry::add_hazard(AsteroidBody* body) { add_once(hazards_, body); }
void Registry::remove_hazard(AsteroidBody* body) {
  if (body) clear_entry(hazards_, body->id());
}

// --- faction queries ---

void Registry::refresh_factions() {
  const int64_t now = current_step();
  // Only the first call in a step clears the lists; each is then filled when its faction is first
  // asked for.
  if (now == faction_step_) return;
  faction_step_ = now;
  for (int f = 0; f < int(Faction::COUNT_); ++f) {
    by_faction_[f].clear();  // keeps its storage: no allocation once warmed up
    faction_built_[f] = false;
  }
}

LiveList<CombatShip> Registry::get_by_faction(Faction faction) {
  const int f = int(faction);
  if (f < 0 || f >= int(Faction::COUNT_)) return LiveList<CombatShip>(&NO_SHIPS);
  refresh_factions();
  std::vector<Weak<CombatShip>>& list = by_faction_[f];
  if (!faction_built_[f]) {
    // Set even if no ship matches, so an empty faction is not searched for again in the same step.
    faction_built_[f] = true;
    for (const Weak<CombatShip>& w : ships_) {
      const CombatShip* s = w.get();
      if (s && s->faction == faction && !s->warping_in) list.push_back(w);
    }
  }
  // The result points at the registry's own list, which a later step clears and refills, so it
  // should not be kept across steps.
  return LiveList<CombatShip>(&list);
}

LiveList<CombatShip> Registry::hostiles_of(const CombatShip* ship) {
  if (!ship) return LiveList<CombatShip>(&NO_SHIPS);
  // Every faction other than FRIENDLY, not just HOSTILE, gets the friendly ships as its opponents.
  return get_by_faction(ship->faction == Faction::FRIENDLY ? Faction::HOSTILE
                                                           : Faction::FRIENDLY);
}

CombatShip* Registry::nearest_hostile(const CombatShip* from) {
  if (!from) return nullptr;
  const Vec3 p = from->world_position();
  CombatShip* best = nullptr;
  float best_d2 = 0.0f;
  for (CombatShip* h : hostiles_of(from)) {
    if (h->is_dead) continue;
    const Vec3 d = h->world_position() - p;
    const float d2 = glm::dot(d, d);
    // Squared distances order the same as real ones and spare the root. On a tie the ship listed
    // earlier stays.
    if (!best || d2 < best_d2) {
      best = h;
      best_d2 = d2;
    }
  }
  return best;
}

CombatShip* Registry::attacker_of(const CombatShip* target) {
  if (!target) return nullptr;
  const Vec3 p = target->world_position();
  CombatShip* best = nullptr;
  // Starting at the cone limit does two jobs: a hostile whose nose points too far from the target
  // can't win, and among the rest the one aimed most directly does. Distance plays no part.
  float best_dot = ATTACK_CONE_DOT;
  for (CombatShip* h : hostiles_of(target)) {
    if (h->is_dead) continue;
    const float dot = glm::dot(h->forward_dir(), normalized(p - h->world_position()));
    if (dot > best_dot) {
      best = h;
      best_dot = dot;
    }
  }
  return best;
}

// --- grids ---

LiveIds<CombatShip> Registry::ships_near(const Vec3& a, const Vec3& step, float margin) {
  const int64_t now = current_step();
  if (ship_grid_step_ != now) {
    ship_grid_step_ = now;
    ship_grid_.clear();
    for (const Weak<CombatShip>& w : ships_) {
      const CombatShip* s = w.get();
      // Capital ships are left out of the grid, so this query does not find them; capitals_ lists
      // them.
      if (!s || s->is_capital()) continue;
      ship_grid_.insert(s->id().value, s->world_position(), s->grid_radius());
    }
  }
  return LiveIds<CombatShip>(&ship_grid_.query_segment(a, step, margin));
}

LiveIds<AsteroidBody> Registry::asteroids_near(const Vec3& a, const Vec3& step, float margin) {
  const int64_t now = current_step();
  // Built once per step from the positions at the first query. A body removed afterwards keeps its
  // id in the grid until the next rebuild.
  if (asteroid_grid_step_ != now) {
    asteroid_grid_step_ = now;
    asteroid_grid_.clear();
    for (const Weak<AsteroidBody>& w : asteroids_) {
      const AsteroidBody* b = w.get();
      if (b) asteroid_grid_.insert(b->id().value, b->world_position(), b->radius);
    }
  }
  return LiveIds<AsteroidBody>(&asteroid_grid_.query_segment(a, step, margin));
}

}  // namespace vx
