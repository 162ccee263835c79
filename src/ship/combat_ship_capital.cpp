// CombatShip, capital ships: armour sections and subsystems built as ShipPart children, the
// armour colliders cut from the model, turrets snapped onto the hull, hit routing and part
// hits through the capital shield, destroyed parts, the manoeuvre modes and hazard rams.
//
// Damage that reaches the hull without a section (splash, shockwaves, rams through
// take_damage, co-op reports, a destroyed reactor's quarter of hull_max) lowers `hull` alone.
// Before the next armour hit writes the sections, that shortfall is carried onto the living
// sections in proportion to their hit points, so their sum is the hull again and nothing is
// lost. In proportion, not onto the section nearest the blast: most of that damage has no
// real point (rams and shockwaves are booked at the ship's centre, co-op reports and the
// reactor at none), and proportional shares compose, so carrying several losses at once at
// the next hit gives exactly what carrying each at once would have. It also empties no section
// before the whole hull is gone. Between a direct hit and the next armour hit section_hp
// still shows the old shares; nothing reads them in that time but the co-op state, which
// sends the hull itself beside them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/core/net.h"
#include "src/core/packed_sound.h"
#include "src/core/net_game.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"
#include "src/ship/ship_effects.h"
#include "src/ship/ship_part.h"
#include "src/ship/target_manager.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

bool finite3(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Dict vec_dict(const Vec3& v) { return Dict::array({v.x, v.y, v.z}); }

// Carries a hull below the sum of the sections onto them, each keeping its share. Nothing
// repairs a capital, so a hull above the sum is left for the caller's recount.
void carry_direct_hull_loss(std::vector<std::pair<std::string, float>>& sections, float hull) {
  float sum = 0.0f;
  for (const auto& [id, hp] : sections) sum += std::max(hp, 0.0f);
  if (sum <= 0.0f || hull >= sum) return;
  const float keep = std::max(hull, 0.0f) / sum;
  for (auto& [id, hp] : sections) hp = std::max(hp, 0.0f) * keep;
}

// The lowest point (at most 0) of every mesh under node, in node's own frame.
float lowest_mesh_y(WorldNode* node) {
  float low = 0.0f;
  bool found = false;
  const Bounds b = ProcMesh::node_aabb(node, &found);
  if (found) low = std::min(low, b.position.y);
  return low;
}

}  // namespace

float* CombatShip::section(const std::string& id) {
  for (auto& [sid, hp] : section_hp)
    if (sid == id) return &hp;
  return nullptr;
}

// --- build ---

void CombatShip::_build_capital() {
  ++stand_in.capital_builds;
  section_hp.clear();
  _parts.clear();
  // A record without sections keeps its own hull: a sum of nothing would make the first hit
  // fatal.
  if (!data->armor_sections.empty()) hull_max = 0.0f;
  for (const ArmorSection& sec : data->armor_sections) {
    const float hp = sec.hp * hull_scale;
    section_hp.emplace_back(sec.id, hp);
    hull_max += hp;
    auto* part = make_child<ShipPart>("Armor_" + sec.id);
    Dict d = Dict::object();
    d["id"] = sec.id;
    d["type"] = "armor";
    d["hp"] = hp;
    d["offset"] = vec_dict(sec.offset);
    d["box"] = vec_dict(sec.box_size());
    part->setup(d, this, true);
    _parts.emplace_back(part);
  }
  hull = hull_max;

  float mult = 2.0f;
  if (faction == Faction::HOSTILE)
    if (const GameState* gs = svc<GameState>()) mult *= float(gs->subsystem_hp_scale());

  if (!Hardpoints::has_files() && has_packed_files(*this))
    Hardpoints::set_files(packed_files_of(*this));
  const std::map<std::string, Vec3> rig =
      Hardpoints::subsystems(ProcMesh::_model_key(data->mesh_kind, int(faction)), data->radius);

  int turret_n = 0;
  shield_gens_ = 0;
  for (const SubsystemEntry& sub : data->subsystems) {
    const bool turret = sub.is_turret || sub.type == "turret";
    if (turret && turret_limit > 0 && turret_n >= turret_limit) continue;
    auto* part = make_child<ShipPart>("Sub_" + sub.id);
    if (turret) {
      part->turret_index = turret_n;
      part->is_beam_turret = turret_n == 0 && !no_beam_turret;
      ++turret_n;
    }
    Dict d = Dict::object();
    d["id"] = sub.id;
    d["type"] = sub.type;
    d["hp"] = sub.hp;
    const auto marker = rig.find(sub.id);
    d["offset"] = vec_dict(marker != rig.end() ? marker->second : sub.offset);
    d["is_turret"] = turret;
    d["radius"] = sub.hit_radius();
    part->setup(d, this, false);
    float k = mult * sub_hp_scale;
    if (part->is_beam_turret) k *= 10.0f;
    part->hp_max *= k;
    part->hp *= k;
    if (sub.type == "shield_gen") ++shield_gens_;
    _parts.emplace_back(part);
  }
  cap_shield_base = data->capital_shield;
  cap_shield_max = cap_shield = cap_shield_base;
}

void CombatShip::_fit_capital_colliders() {
  WorldNode* vis = visual();
  std::vector<ShipPart*> armour = armor_parts();
  if (vis) {
    _hull_tris = ProcMesh::local_faces(vis);
    // local_faces gives the visual's frame; the ship sees it through the visual's placement.
    const Transform vt = vis->transform();
    const Transform unscaled(orthonormalized(vt.basis), vt.origin);
    for (Vec3& v : _hull_tris) v = unscaled.xform(v);
  }
  if (_hull_tris.size() < 12) {
    _hull_tris.clear();
    return;
  }
  // Turrets go onto the surface once the scene has settled.
  if (tree()) {
    Weak<CombatShip> self(this);
    tree()->call_later(this, [self] {
      if (CombatShip* s = self.get()) s->_snap_turrets();
    });
  }
  build_hull_body(_hull_tris);
  if (armour.empty()) return;
  float zmin = _hull_tris[0].z, zmax = zmin;
  for (const Vec3& v : _hull_tris) {
    zmin = std::min(zmin, v.z);
    zmax = std::max(zmax, v.z);
  }
  const size_t n = armour.size();
  std::stable_sort(armour.begin(), armour.end(),
                   [](ShipPart* a, ShipPart* b) { return a->position().z < b->position().z; });
  std::vector<std::vector<Vec3>> slabs(n);
  const float slab = (zmax - zmin) / float(n);
  for (size_t i = 0; i + 2 < _hull_tris.size(); i += 3) {
    const float mz = (_hull_tris[i].z + _hull_tris[i + 1].z + _hull_tris[i + 2].z) / 3.0f;
    size_t k = n - 1;
    for (size_t j = 0; j < n; ++j)
      if (mz <= zmin + slab * float(j + 1)) {
        k = j;
        break;
      }
    for (int c = 0; c < 3; ++c) slabs[k].push_back(_hull_tris[i + c]);
  }
  for (size_t j = 0; j < n; ++j) {
    if (slabs[j].size() < 12) continue;
    const Vec3 at = armour[j]->position();
    for (Vec3& v : slabs[j]) v -= at;
    armour[j]->set_hull_shape(ProcMesh::convex_hull_from_points(slabs[j]));
  }
}

void CombatShip::_snap_turrets() {
  if (snapped_ || !in_tree() || _hull_tris.size() < 12) return;
  snapped_ = true;
  const float reach = std::max(glm::length(size_half), data->radius) * 2.0f;
  for (const Weak<ShipPart>& w : _parts) {
    ShipPart* p = w.get();
    if (!p || !p->is_turret) continue;
    Vec3 slot = p->position();
    slot = glm::length(slot) > 0.0001f ? normalized(slot) : UP;
    const FaceHit h = ProcMesh::ray_hull_hit(_hull_tris, slot * reach, -slot);
    if (!h) continue;
    Vec3 n = normalized(h.normal);
    if (glm::dot(n, slot) < 0.0f) n = -n;
    Vec3 fwd = Vec3(0, 0, -1);
    if (std::fabs(glm::dot(fwd, n)) > 0.95f) fwd = Vec3(1, 0, 0);
    fwd = normalized(fwd - n * glm::dot(fwd, n));
    const Vec3 right = glm::cross(fwd, n);
    Mat3 b;
    b[0] = right;
    b[1] = n;
    b[2] = -fwd;
    p->set_transform(Transform(b, Vec3(0.0f)));
    const float low = lowest_mesh_y(p);
    p->set_transform(Transform(b, h.pos + n * (-low - 0.3f)));
  }
}

std::vector<ShipPart*> CombatShip::get_subsystems() const {
  std::vector<ShipPart*> out;
  for (const Weak<ShipPart>& w : _parts)
    if (ShipPart* p = w.get(); p && !p->is_armor) out.push_back(p);
  return out;
}

std::vector<ShipPart*> CombatShip::armor_parts() const {
  std::vector<ShipPart*> out;
  for (const Weak<ShipPart>& w : _parts)
    if (ShipPart* p = w.get(); p && p->is_armor) out.push_back(p);
  return out;
}

// --- hits ---

ShipPart* CombatShip::route_capital_hit(const Vec3& contact, CombatShip* shooter) {
  ShipPart* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  for (const Weak<ShipPart>& w : _parts) {
    ShipPart* p = w.get();
    if (!p || p->is_armor || !p->alive) continue;
    const float d = glm::length(p->world_position() - contact);
    if (d <= p->hit_radius && d < best_d) {
      best = p;
      best_d = d;
    }
  }
  if (best) return best;
  const auto* tm =
      shooter ? dynamic_cast<const TargetManager*>(shooter->find_child("TargetManager")) : nullptr;
  if (ShipPart* sub = tm ? tm->subtarget.get() : nullptr;
      sub && sub->alive && !sub->is_armor && sub->ship.get() == this &&
      glm::length(sub->world_position() - contact) <= std::max(16.0f, 0.18f * data->radius))
    return sub;
  for (ShipPart* p : armor_parts()) {
    const float d = glm::length(p->world_position() - contact);
    if (d < best_d) {
      best = p;
      best_d = d;
    }
  }
  return best;
}

void CombatShip::_part_hit(ShipPart* part, float ds, float dh, CombatShip* attacker, bool spill,
                           const Vec3& at, const Vec3& nrm) {
  if (!part || is_dead || is_shielded()) return;
  // In co-op the host decides; a refused hit does nothing here at all.
  if (const Net* net = svc<Net>(); net && net->is_online()) {
    if (const NetGame* ng = svc<NetGame>();
        ng && !ng->damage_allowed(this, ds, dh, world_position(), attacker))
      return;
  }
  // Difficulty scales what hostiles deal; friendly wingmen deal half on Easy.
  if (attacker && !attacker->is_dead) {
    if (const GameState* gs = svc<GameState>()) {
      if (attacker->faction == Faction::HOSTILE) {
        ds *= float(gs->enemy_scale);
        dh *= float(gs->enemy_scale);
      } else if (attacker->faction == Faction::FRIENDLY && !attacker->is_player &&
                 gs->difficulty == "Easy") {
        ds *= 0.5f;
        dh *= 0.5f;
      }
    }
  }
  last_attacker = Weak<CombatShip>(attacker);
  // Sparks show for every hit, the player's own friendly fire included.
  const Vec3 point = finite3(at) ? at : part->world_position();
  if (in_effects_range(point)) capital_hit_effects(part, point, nrm, attacker, dh);
  // The player's hits on a friendly capital only show.
  if (attacker && attacker->is_player && attacker->faction == faction) return;
  // The shield takes its share first; what it cannot hold goes on to the part.
  float hull_dmg = dh;
  if (cap_shield > 0.0f) {
    const float absorbed = std::min(cap_shield, ds);
    cap_shield -= absorbed;
    if (cap_shield <= 0.0f) {
      cap_shield = 0.0f;
      cap_shield_lockout_ = SHIELD_DOWN_LOCKOUT;
    }
    hull_dmg = dh * (1.0f - absorbed / std::max(ds, 0.001f));
  }
  GameState* gs = svc<GameState>();
  const bool by_player = attacker && attacker->is_player;
  // Armour sections soak hull damage before the part beneath them.
  if (part->is_armor) {
    carry_direct_hull_loss(section_hp, hull);
    float left = hull_dmg;
    if (float* own = section(part->sub_id)) {
      const float take = std::min(left, std::max(*own, 0.0f));
      *own -= take;
      left -= take;
    }
    if (spill)
      for (auto& [id, hp] : section_hp) {
        if (left <= 0.0f) break;
        const float take = std::min(left, std::max(hp, 0.0f));
        hp -= take;
        left -= take;
      }
    hull = 0.0f;
    for (const auto& [id, hp] : section_hp) hull += hp;
    if (EventBus* bus = svc<EventBus>())
      bus->damage_dealt.emit(Weak<CombatShip>(this), hull_dmg, int(Sector::FRONT));
    if (by_player && gs) ++gs->stats.shots_hit;
    if (hull <= 0.0f) _die(attacker);
    return;
  }
  part->apply_damage(hull_dmg);
  if (by_player && gs) ++gs->stats.shots_hit;
}

void CombatShip::capital_hit_effects(ShipPart* part, const Vec3& at, const Vec3& nrm,
                                     CombatShip* attacker, float dh) {
  ShipEffects* fx = ShipEffects::of(this);
  const Vec3 from_centre = normalized(at - world_position());
  if (cap_shield > 0.0f) {
    if (fx) fx->shield_impact(at, from_centre, rgb(0.4f, 0.75f, 1.0f));
    return;
  }
  const Vec3 from_attacker = attacker ? normalized(at - attacker->world_position()) : Vec3(0.0f);
  if (fx) fx->hull_spark(at, from_attacker);
  const Vec3 n = finite3(nrm) && glm::length(nrm) > 0.1f ? nrm : from_centre;
  _add_scorch(at, n, dh);
  if (fx) fx->hull_spark_source(this, at, n);
}

void CombatShip::_on_part_destroyed(ShipPart* part) {
  if (!part) return;
  if (part->sub_type == "engine") {
    _engine_factor *= 0.4f;
  } else if (part->sub_type == "shield_gen") {
    int living = 0;
    for (ShipPart* p : get_subsystems()) living += p->sub_type == "shield_gen" && p->alive;
    cap_shield_max = cap_shield_base * float(living) / float(std::max(shield_gens_, 1));
    cap_shield = std::min(cap_shield, cap_shield_max);
  } else if (part->sub_type == "reactor") {
    hull = std::max(hull - hull_max * 0.25f, 0.0f);
  }
  char line[160];
  std::snprintf(line, sizeof line, "%s: %s offline", pilot_name.c_str(), part->sub_id.c_str());
  if (EventBus* bus = svc<EventBus>())
    bus->radio_message.emit("Tactical", line, rgb(1.0f, 0.8f, 0.4f));
}

void CombatShip::_regen_capital_shield(float dt) {
  if (cap_shield_lockout_ > 0.0f) {
    cap_shield_lockout_ = std::max(cap_shield_lockout_ - dt, 0.0f);
    return;
  }
  bool gen_alive = false;
  for (const Weak<ShipPart>& w : _parts)
    if (ShipPart* p = w.get(); p && p->alive && p->sub_type == "shield_gen") gen_alive = true;
  if (gen_alive) cap_shield = std::min(cap_shield + cap_shield_regen * dt, cap_shield_max);
}

// --- manoeuvres ---

void CombatShip::_capital_manoeuvre(float) {
  ++stand_in.manoeuvre_steps;
  const Transform g = world_transform();
  in_afterburner = false;
  auto drift = [&] {
    const Vec3 c = g.apply_inverse(drift_center);
    if (glm::length(c) > 160.0f)
      in_turn = Vec3(std::clamp<float>(c.y, -0.5f, 0.5f), std::clamp<float>(-c.x, -1.0f, 1.0f), 0.0f);
    else
      in_turn = Vec3(0.0f, 0.28f, 0.0f);
    in_throttle = 0.16f;
  };
  if (cruise) {
    in_turn = Vec3(0.0f);
    in_throttle = cruise_speed;
    return;
  }
  if (advance) {
    CombatShip* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    if (Registry* reg = svc<Registry>())
      for (CombatShip* c : reg->capitals()) {
        if (c == this || c->is_dead || c->faction == faction) continue;
        const float d = glm::length(c->world_position() - g.origin);
        if (d < best_d) {
          best = c;
          best_d = d;
        }
      }
    if (!best) return drift();
    Vec3 d = glm::transpose(orthonormalized(g.basis)) * (best->world_position() - g.origin);
    d = normalized(d);
    float yaw = std::clamp<float>(-d.x * 4.0f, -1.0f, 1.0f);
    const float pitch = std::clamp<float>(d.y * 4.0f, -1.0f, 1.0f);
    if (-d.z < 0.0f && std::fabs(d.x) < 0.15f) yaw = 1.0f;
    in_turn = Vec3(pitch, yaw, 0.0f);
    in_throttle = (-d.z > 0.6f && best_d > 500.0f) ? 1.0f : 0.0f;
    return;
  }
  drift();
}

// --- rams ---

void CombatShip::ram_capital_hull(float amount, const Vec3& at) {
  if (is_dead || invulnerable) return;
  if (!is_capital()) return take_damage(0.0f, amount, at, nullptr);
  ShipPart* best = nullptr;
  float best_d = std::numeric_limits<float>::infinity();
  for (ShipPart* p : armor_parts()) {
    const float d = glm::length(p->world_position() - at);
    if (d < best_d) {
      best = p;
      best_d = d;
    }
  }
  if (best) _part_hit(best, 0.0f, amount, nullptr, true, at);
  explode_at(at, 14.0f, Vec3(0.0f));
}

}  // namespace vx
