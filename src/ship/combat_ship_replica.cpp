// CombatShip, co-op replicas: a client's copy of a host ship follows the host's snapshots
// NET_INTERP_MS in the past, runs on along the last velocity for up to NET_EXTRAP_MS when
// they stop, and takes the host's capital state record.
//
// The record comes from the network: a section id the ship lacks, an entry that is not a
// number or not finite, or a part index out of range is ignored, so no record can add a
// section (which the next armour hit would sum into the hull) or poison the hull.
#include <cmath>

#include "src/ship/combat_ship.h"
#include "src/ship/ship_part.h"

namespace vx {

namespace {

double now_ms() {
  if (const Clock* c = CombatShip::net_clock) return c->now() * 1000.0;
  return steady_ms();
}

bool finite_number(const Dict& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out);
}

Mat3 basis_of(const Quat& q) { return glm::mat3_cast(q); }

}  // namespace

void CombatShip::net_apply(const Vec3& pos, const Mat3& basis, const Vec3& vel) {
  // A snapshot comes from the network: one with a value that is not a finite number, or a
  // basis with no orientation in it, is dropped whole rather than moving the ship to nowhere.
  auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (!finite(pos) || !finite(vel) || !finite(basis[0]) || !finite(basis[1]) || !finite(basis[2]))
    return;
  if (!(std::abs(glm::determinant(basis)) > 1e-9f)) return;
  const bool first = net_snaps_.empty();
  Quat q = glm::quat_cast(orthonormalized(basis));
  q = glm::normalize(q);
  net_snaps_.push_back({now_ms(), pos, q, vel});
  if (net_snaps_.size() > NET_SNAPSHOTS)
    net_snaps_.erase(net_snaps_.begin(), net_snaps_.end() - NET_SNAPSHOTS);
  velocity = vel;
  if (first) set_world_transform(Transform(basis_of(q), pos));
}

void CombatShip::_replica_step(float dt) {
  ++stand_in.replica_steps;
  if (net_snaps_.empty()) return;
  const double render_t = now_ms() - NET_INTERP_MS;
  const NetSnapshot& newest = net_snaps_.back();
  Vec3 p;
  Quat q;
  if (render_t >= newest.t) {
    const double ahead = std::min(render_t - newest.t, NET_EXTRAP_MS);
    p = newest.p + newest.v * float(ahead / 1000.0);
    q = newest.q;
  } else {
    size_t i = 1;
    for (; i < net_snaps_.size(); ++i)
      if (net_snaps_[i].t >= render_t) break;
    const NetSnapshot* a = &net_snaps_.front();
    const NetSnapshot* b = &net_snaps_.back();
    if (i < net_snaps_.size()) {
      a = &net_snaps_[i - 1];
      b = &net_snaps_[i];
    }
    const float f = std::clamp<float>(float((render_t - a->t) / std::max(b->t - a->t, 1.0)), 0.0f, 1.0f);
    p = a->p + (b->p - a->p) * f;
    q = slerp(a->q, b->q, f);
  }
  set_world_transform(Transform(basis_of(q), p));
  in_throttle = std::clamp<float>(current_speed() / 60.0f, 0.15f, 1.0f);
  if (data) weapon_energy = data->weapon_energy_max;
  _update_energy_fx(dt);
  _update_trails(dt);
}

Dict CombatShip::net_capital_state() const {
  Dict d = Dict::object();
  d["hull"] = std::lround(hull);
  d["cs"] = std::lround(cap_shield);
  Dict sh = Dict::array();
  for (const auto& [id, hp] : section_hp) sh.push_back(Dict::array({id, std::lround(hp)}));
  d["sh"] = std::move(sh);
  Dict dp = Dict::array();
  for (size_t i = 0; i < _parts.size(); ++i)
    if (const ShipPart* p = _parts[i].get(); p && !p->alive) dp.push_back(int(i));
  d["dp"] = std::move(dp);
  return d;
}

void CombatShip::net_apply_capital(const Dict& d) {
  if (!d.is_object()) return;
  double v = 0.0;
  if (const Dict* h = dict_find(d, "hull"); h && finite_number(*h, v)) hull = float(v);
  if (const Dict* c = dict_find(d, "cs"); c && finite_number(*c, v)) cap_shield = float(v);
  if (const Dict* sh = dict_find(d, "sh"); sh && sh->is_array()) {
    for (const Dict& pair : *sh) {
      if (!pair.is_array() || pair.size() < 2 || !pair[0].is_string()) continue;
      if (!finite_number(pair[1], v)) continue;
      if (float* hp = section(pair[0].get<std::string>())) *hp = float(v);
    }
  }
  if (const Dict* dp = dict_find(d, "dp"); dp && dp->is_array()) {
    for (const Dict& idx : *dp) {
      if (!idx.is_number_integer()) continue;
      const long long i = idx.get<long long>();
      if (i < 0 || i >= (long long)_parts.size()) continue;
      ShipPart* p = _parts[size_t(i)].get();
      if (p && p->alive) p->apply_damage(p->hp_max + 1.0f);
    }
  }
}

}  // namespace vx
