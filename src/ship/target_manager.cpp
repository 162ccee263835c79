/*
 * Chooses a ship's target from candidate lists built afresh from the registry on each call. The
 * cycling operations differ only in whom they gather; cycle_list() then sorts the list, finds the
 * current target in it and steps. Selections go through set_target(), which renews the subtarget
 * along with the target.
 */
#include "src/ship/target_manager.h"

#include <algorithm>

#include "engine/render/camera.h"
#include "src/core/registry.h"

namespace vx {

namespace {
// ((i mod n) + n) mod n: negative indices count from the far end.
int wrap(int i, int n) { return ((i % n) + n) % n; }
}  // namespace

CombatShip* TargetManager::ship() const { return dynamic_cast<CombatShip*>(parent()); }

// One pass finds both answers: a live engine wins wherever it stands, otherwise the first live
// part met is used. For a dead engine, a live turret and a live engine, in that order, the result
// is the second engine.
ShipPart* TargetManager::default_subtarget(const CombatShip* s) {
  if (!s || !s->is_capital()) return nullptr;
  ShipPart* first_alive = nullptr;
  for (ShipPart* p : s->get_subsystems()) {
    if (!p->alive) continue;
    if (p->sub_type == "engine") return p;
    if (!first_alive) first_alive = p;
  }
  return first_alive;
}

void TargetManager::set_target(CombatShip* t) {
  // Selecting the same ship again must not undo a subtarget picked with cycle_subsystem().
  if (target.get() == t) return;
  target = t;
  subtarget = default_subtarget(t);
}

void TargetManager::validate() {
  if (!is_valid(target.get())) set_target(nullptr);
}

void TargetManager::target_nearest_enemy() {
  Registry* reg = svc<Registry>();
  CombatShip* own = ship();
  if (!reg || !own) return;
  set_target(reg->nearest_hostile(own));
}

void TargetManager::target_attacker() {
  Registry* reg = svc<Registry>();
  CombatShip* own = ship();
  if (!reg || !own) return;
  if (CombatShip* a = reg->attacker_of(own)) set_target(a);
}

// A non-empty result implies that ship() is not null, which sort_by_distance() relies on.
std::vector<CombatShip*> TargetManager::valid_others() const {
  std::vector<CombatShip*> out;
  Registry* reg = svc<Registry>();
  CombatShip* own = ship();
  if (!reg || !own) return out;
  for (CombatShip* s : reg->ships())
    if (s != own && is_valid(s)) out.push_back(s);
  return out;
}

// Needs an owner, as ship() is used unchecked. Squared distances order the same as distances and
// save the roots; the stable sort keeps ships at equal distance in their listed order.
void TargetManager::sort_by_distance(std::vector<CombatShip*>& list) const {
  const Vec3 from = ship()->world_position();
  std::vector<std::pair<float, CombatShip*>> keyed;
  keyed.reserve(list.size());
  for (CombatShip* s : list) {
    const Vec3 d = s->world_position() - from;
    keyed.push_back({glm::dot(d, d), s});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
}

void TargetManager::cycle_list(std::vector<CombatShip*>& list, int dir) {
  if (list.empty()) return;
  sort_by_distance(list);
  auto it = std::find(list.begin(), list.end(), target.get());
  if (it == list.end()) {
    set_target(list.front());
    return;
  }
  const int n = int(list.size());
  // With A, B, C by distance and C the target, dir 1 gives wrap(3, 3) = 0, so A; from A, dir -1
  // gives wrap(-1, 3) = 2, so C.
  set_target(list[size_t(wrap(int(it - list.begin()) + dir, n))]);
}

void TargetManager::cycle(int dir) {
  std::vector<CombatShip*> list = valid_others();
  cycle_list(list, dir);
}

void TargetManager::cycle_enemy(int dir) {
  std::vector<CombatShip*> list = valid_others();
  std::erase_if(list, [](const CombatShip* s) { return s->faction != Faction::HOSTILE; });
  cycle_list(list, dir);
}

void TargetManager::cycle_friendly(int dir) {
  Registry* reg = svc<Registry>();
  CombatShip* own = ship();
  if (!reg || !own) return;
  std::vector<CombatShip*> list;
  for (CombatShip* s : reg->get_by_faction(own->faction))
    if (s != own && is_valid(s)) list.push_back(s);
  cycle_list(list, dir);
}

void TargetManager::target_by_distance(int i) {
  // Without an owner the list would come back empty and the target would be cleared; this return
  // leaves it alone.
  if (!ship()) return;
  std::vector<CombatShip*> list = valid_others();
  if (list.empty()) {
    clear();
    return;
  }
  sort_by_distance(list);
  set_target(list[size_t(wrap(i, int(list.size())))]);
}

CombatShip* TargetManager::reticle_target(const Camera* camera) const {
  if (!camera) return nullptr;
  const Vec3 eye = camera->world_position();
  const Vec3 fwd = camera->forward();
  CombatShip* best = nullptr;
  // Starting at the limit lets one comparison serve as both threshold and best-so-far. 0.93 is a
  // half-angle of about 21.6 degrees. Distance plays no part: a far ship nearer the centre beats a
  // close one.
  float best_cos = RETICLE_COS;
  for (CombatShip* s : valid_others()) {
    const Vec3 d = s->world_position() - eye;
    const float len = glm::length(d);
    // Keeps the division below away from a zero length.
    if (len <= RETICLE_MIN_DIST) continue;
    const float c = glm::dot(d / len, fwd);
    if (c > best_cos) {
      best_cos = c;
      best = s;
    }
  }
  return best;
}

void TargetManager::target_in_reticle(const Camera* camera) {
  if (CombatShip* s = reticle_target(camera)) set_target(s);
}

void TargetManager::cycle_subsystem() {
  CombatShip* t = target.get();
  if (!t) return;
  const std::vector<ShipPart*> list = t->get_subsystems();
  if (list.empty()) return;
  auto it = std::find(list.begin(), list.end(), subtarget.get());
  // With three parts, index 2 gives (2 + 1) % 3 = 0. Parts are taken as listed, without the alive
  // check of default_subtarget().
  const size_t next = it == list.end() ? 0 : (size_t(it - list.begin()) + 1) % list.size();
  subtarget = list[next];
}

void TargetManager::on_frame(double) {
  // A gone or dead target is let go at once, but not through set_target: the subtarget is
  // kept until its part itself is freed.
  CombatShip* t = target.get();
  if (!t || t->is_dead) target.reset();
  if (!subtarget.get()) subtarget.reset();
}

}  // namespace vx
