// CombatShip: what the ship draws of itself: engine glows and ribbons, the shield bubble with
// its ripples and collapse flash, the warp clip grid and arrival shimmer, scorch marks and the
// damage smoke of a wounded fighter.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/diag.h"
#include "src/effects/fx/fx.h"
#include "src/core/packed_sound.h"
#include "src/core/registry.h"
#include "src/ship/combat_ship.h"
#include "src/ship/hardpoints.h"
#include "src/ship/ship_effects.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

// The notes are for tests: a long mission must not grow them without end.
constexpr size_t MAX_NOTED = 64;
// Once the list is full, further entries are dropped, so it holds the first 64 notes and not the
// latest ones.
template <class T>
void note(std::vector<T>& list, T entry) {
  if (list.size() < MAX_NOTED) list.push_back(std::move(entry));
}

const Vec3 PLAYER_TINT{1.2f, 1.6f, 2.8f};
const Vec3 HOSTILE_TINT{0.5f, 2.2f, 1.0f};
const Vec3 FRIENDLY_TINT{0.7f, 1.1f, 2.6f};
const Vec3 OTHER_TINT{1.8f, 2.0f, 2.3f};
const Vec3 AB_HUE{2.8f, 1.6f, 0.9f};
const Vec3 SHIELD_COLOR{0.4f, 0.8f, 1.0f};
// A full-strength hit of 1.0 is gone after about 0.45 seconds, the weakest one of 0.12 after about
// 0.05.
constexpr float SHIELD_FADE = 2.2f;   // strength lost per second
constexpr float SHIMMER_AFTER_WARP = 1.2f;
constexpr float SMOKE_RANGE = 650.0f;

// A quarter turn about X carries +Y onto +Z, which lays a shape standing on its Y axis along the
// ship's length.
Mat3 along_z() { return basis_from_axis_angle(RIGHT, PI / 2); }

Vec4 rgba(const Color& c) { return Vec4(c.r, c.g, c.b, c.a); }

}  // namespace

// Hands back a function, so nothing is built until that function is called with a ship. A ship
// without data yields null.
CombatShip::VisualMaker CombatShip::procedural_visual() {
  return [](const CombatShip& ship) -> std::unique_ptr<WorldNode> {
    if (!ship.data) return nullptr;
    // The model files live in the packed data of the ship's run (tests may point elsewhere).
    if (!ProcMesh::has_files() && has_packed_files(ship)) ProcMesh::set_files(packed_files_of(ship));
    std::unique_ptr<WorldNode> vis =
        ProcMesh::build_ship_visual(ship.data->mesh_kind, faction_color(ship.faction),
                                    ship.data->visual_scale, int(ship.faction));
    // The size passed is a diameter that includes the ship's own multiplier: radius 5 with
    // size_mul 1.2 gives 12.
    ProcMesh::fit_model(vis.get(), 2.0f * ship.data->radius * ship.size_mul);
    return vis;
  };
}

// --- engines ---

void CombatShip::_build_engine_fx() {
  ++stand_in.engine_fx_builds;
  WorldNode* vis = visual();
  // Leaving here adds no emitters, and with an empty _trails the ribbon step returns early too.
  if (!vis || is_capital()) return;
  const float r = data->radius;
  // Glow scale grows with the ship but stays at 1 or more: radius 9 gives 2, radius 3 still gives
  // 1.
  const float e = std::max(r / 4.5f, 1.0f);
  if (!Hardpoints::has_files() && has_packed_files(*this))
    Hardpoints::set_files(packed_files_of(*this));
  std::vector<Vec3> glows, emitters;
  const std::vector<Vec3> nozzles = Hardpoints::nozzles(data->mesh_kind, r);
  if (!nozzles.empty()) {
    for (const Vec3& n : nozzles) {
      // The nose points along -Z, so this moves the glow slightly forward from the nozzle. The
      // ribbon starts at the same point.
      glows.push_back(n - Vec3(0.0f, 0.0f, 0.4f * e));
      emitters.push_back(glows.back());
    }
  } else {
    // No rig: one engine each side, found by casting rays forward onto the hull from behind.
    const std::vector<Vec3> faces = ProcMesh::local_faces(vis);
    // The rays must start behind the hull, so the start distance is 2.5 times the larger of the
    // half-size diagonal and the radius.
    const float reach = std::max(glm::length(size_half), r) * 2.5f;
    for (float x : {-1.0f, 1.0f}) {
      Vec3 pos(x * r * 0.22f, 0.0f, 0.55f * r);
      // Lanes are tried from the outside in, and the first one that meets the hull wins: at radius
      // 10 the rays run 2.2, 1.4, 0.7 and 0 from the centre line. The engine then sits 0.3 behind
      // the hit. When none hits, or the mesh has too few faces, the position set above stands.
      if (faces.size() >= 12)
        for (float lane : {0.22f, 0.14f, 0.07f, 0.0f}) {
          const FaceHit h =
              ProcMesh::ray_hull_hit(faces, Vec3(x * r * lane, 0.0f, reach), Vec3(0, 0, -1));
          if (h) {
            pos = h.pos + Vec3(0.0f, 0.0f, 0.3f);
            break;
          }
        }
      glows.push_back(pos);
      emitters.push_back(pos);
    }
  }
  const Color color = faction_color(faction);
  for (const Vec3& g : glows)
    glows_.emplace_back(add_child(ProcMesh::engine_glow(color, g, e)));
  glow_scale_ = -1.0f;  // the new glows take the next step's scale
  for (const Vec3& em : emitters) {
    Trail t;
    t.emit = em;
    _trails.push_back(std::move(t));
  }
}

void CombatShip::_update_energy_fx(float dt) {
  ++stand_in.fx_steps;
  // A scale write marks the glow's transform dirty: only when the throttle or the
  // afterburner moved it (a cruising ship keeps one glow for many steps).
  const float g = std::max(0.35f + in_throttle * 0.7f + 1.6f * _ab_level, 0.2f);
  // The exact comparison works because unchanged inputs give the same float again. Full throttle
  // gives 1.05, full afterburner on top of it 2.65, and standing still 0.35.
  if (g != glow_scale_) {
    glow_scale_ = g;
    for (const Weak<MeshNode>& w : glows_)
      if (MeshNode* n = w.get()) n->set_scale(Vec3(g));
  }
  update_shield(dt);
  update_scorch_fades(dt);
  update_damage_smoke(dt);
  update_shimmer(dt);
}

// --- ribbons ---

void CombatShip::_update_trails(float dt) {
  ++stand_in.trail_steps;
  if (Diag::off.trails || _trails.empty()) return;
  // Seed and tint are chosen once, at the first ribbon step and not at creation, so a faction
  // changed later does not recolour the ribbon.
  if (!trail_seeded_) {
    trail_seeded_ = true;
    _trail_seed = float(Fx::rng().range(0.0, 10.0));  // a look only: the effects' source
    _trail_tint = is_player                       ? PLAYER_TINT
                  : faction == Faction::HOSTILE   ? HOSTILE_TINT
                  : faction == Faction::FRIENDLY  ? FRIENDLY_TINT
                                                  : OTHER_TINT;
  }
  const Registry* reg = svc<Registry>();
  const CombatShip* player = reg ? reg->player() : nullptr;
  // Ships other than the player's save work in two ways: beyond the cull distance, or with no
  // player at all, they draw no ribbon, and nearer ones rebuild theirs at intervals of
  // TRAIL_REBUILD_DT or more instead of at each step.
  if (!is_player) {
    const Vec3 off = player ? player->world_position() - world_position() : Vec3(0.0f);
    const bool far = !player || glm::dot(off, off) > TRAIL_CULL_DIST_SQ;
    if (far) {
      // Done once on going out of range. The points are cleared so that a ship coming back starts
      // a fresh ribbon, and not one stretched from where it was last seen.
      if (!trails_parked_) {
        trails_parked_ = true;
        for (Trail& t : _trails) {
          t.pts.clear();
          if (MeshNode* n = t.node.get()) n->hide();
        }
      }
      return;
    }
    trails_parked_ = false;
    trail_accum_ += dt;
    if (trail_accum_ < TRAIL_REBUILD_DT) return;
    dt = trail_accum_;
    trail_accum_ = 0.0f;
  }
  const bool moving = in_throttle > 0.05f || _ab_level > 0.01f;
  const Transform gt = world_transform();
  for (Trail& t : _trails) {
    // The stored points are shifted before the new one is added, so the point laid down in this
    // step stays exactly at the engine.
    if (is_player)
      for (Vec3& p : t.pts) p += SpaceScene::corotate(p, dt);
    // Points run from oldest to newest. A ship that stops thrusting loses its oldest point at each
    // rebuild, so the ribbon shrinks toward the engine instead of vanishing at once.
    if (moving) t.pts.push_back(gt.xform(t.emit));
    else if (!t.pts.empty()) t.pts.erase(t.pts.begin());
    if (t.pts.size() > size_t(MAX_TRAIL_PTS))
      t.pts.erase(t.pts.begin(), t.pts.end() - MAX_TRAIL_PTS);
    // With the switch on, the points are still kept up to date, but no mesh is made from them
    // here.
    if (!switches.trail_field.get()) rebuild_ribbon(t);
  }
}

// Turns the stored points into a triangle strip that faces the camera, two vertices per point. The
// node is made on first use as a sibling of the ship, so the ship's own motion does not drag along
// the trail already laid.
void CombatShip::rebuild_ribbon(Trail& t) {
  MeshNode* node = t.node.get();
  if (!node) {
    Node* holder = parent();
    if (!holder) return;
    if (!ribbon_mat_) ribbon_mat_ = GlslMaterial::load("shaders/engine_ribbon");
    auto made = std::make_unique<MeshNode>("EngineRibbon", Mesh::make());
    made->set_cast_shadow(false);
    made->set_extra_cull_margin(100000.0f);  // never culled: its bounds change every rebuild
    made->set_material_override(ribbon_mat_);
    node = holder->add_child(std::move(made));
    // With an identity transform the world-space points can serve as vertices unchanged.
    node->set_world_transform(Transform());
    t.node = Weak<MeshNode>(node);
  }
  const size_t n = t.pts.size();
  // A strip needs two points, and the division by n - 1 below would fail with one.
  if (n < 2) {
    node->hide();
    return;
  }
  node->show();
  const Transform gt = world_transform();
  const Camera* cam = tree() ? Camera::current_in(tree()) : nullptr;
  const Vec3 eye = cam ? cam->world_position() : gt.origin + Vec3(0.0f, 1.0f, 0.0f);
  // This is the half-width at the engine end: a ship of radius 10 gets 1.3 when cruising and 2.47
  // at full afterburner.
  const float w = data->radius * 0.13f * lerpf(1.0f, 1.9f, _ab_level);
  const Vec3 hue = glm::mix(_trail_tint, AB_HUE, _ab_level);
  const Vec3 ship_z = normalized(gt.basis[2]), ship_x = normalized(gt.basis[0]);
  MeshArrays a;
  a.primitive = Primitive::TRIANGLE_STRIP;
  for (size_t i = 0; i < n; ++i) {
    const float ti = float(i) / float(n - 1);
    // The newest point has no successor, so it takes the direction of the segment before it.
    Vec3 dir = i + 1 < n ? t.pts[i + 1] - t.pts[i] : t.pts[i] - t.pts[i - 1];
    dir = glm::length(dir) < 0.0001f ? ship_z : glm::normalize(dir);
    Vec3 side = glm::cross(dir, eye - t.pts[i]);
    // A segment that points straight at the eye has no sideways direction on screen, and
    // normalizing its zero cross product would give NaN, so the ship's own X axis stands in.
    side = glm::length(side) < 1e-6f ? ship_x : glm::normalize(side);
    // ti is 0 at the oldest point and 1 at the newest, so the ribbon widens from a quarter of w to
    // all of it. Alpha rises from 0 along the same path and is about 0.38 halfway.
    const Vec3 off = side * w * (0.25f + 0.75f * ti);
    const Color c(hue, std::pow(ti, 1.4f));
    for (int k = 0; k < 2; ++k) {
      a.positions.push_back(k == 0 ? t.pts[i] + off : t.pts[i] - off);
      a.uvs.emplace_back(ti, float(k));
      a.colors.push_back(c);
      a.uv2s.emplace_back(_ab_level, _trail_seed);
    }
  }
  Mesh* mesh = node->mesh().get();
  // The first build adds the surface and later ones replace it, so the mesh keeps a single
  // surface.
  if (mesh->surface_count() == 0) mesh->add_surface(std::move(a));
  else mesh->set_surface(0, a);
}

void CombatShip::on_detach() {
  // The ribbons live beside the ship (in world space): they go with it.
  for (Trail& t : _trails)
    if (MeshNode* n = t.node.get()) n->free_later();
}

// --- shield bubble ---

void CombatShip::_build_shield_bubble() {
  ++stand_in.shield_bubble_builds;
  // Without a bubble the other shield methods return early through bubble_, so capital ships and
  // unshielded ships need no checks of their own there.
  if (is_capital() || shield_max <= 0.0f) return;
  const Vec3 size = size_half * 2.0f;
  // The capsule is sized from the hull's cross-section with a margin: a hull 4 wide, 2 high and 10
  // long gets radius 2.9 and height 11. The lower limit on height keeps a short, wide hull from
  // asking for a capsule shorter than its two round ends.
  const float radius = std::max(size.x, size.y) * 0.5f * 1.15f + 0.6f;
  const float height = std::max(size.z * 1.1f, 2.0f * radius + 0.1f);
  bubble_radius_ = radius;
  bubble_height_ = height;
  bubble_mat_ = GlslMaterial::load("shaders/shield_bubble");
  bubble_mat_->set_param("shield_color", SHIELD_COLOR);
  bubble_mat_->set_param("falloff", radius * 0.6f);
  bubble_mat_->set_param("cell", std::max(radius * 0.22f, 0.5f));
  bubble_mat_->set_param("collapse_reach", height / 2.0f + radius);
  auto node = std::make_unique<MeshNode>(
      "ShieldBubble", Mesh::from_arrays(make_capsule(radius, height, 24, 8)));
  node->set_material_override(bubble_mat_);
  node->set_cast_shadow(false);
  node->set_transform(Transform(along_z(), hit_center));
  node->hide();
  bubble_ = Weak<MeshNode>(add_child(std::move(node)));
}

// The point on the capsule nearest a world point, in bubble space (the capsule's axis is the
// bubble's Y).
Vec3 CombatShip::bubble_point(const Vec3& world_pos) const {
  const MeshNode* b = bubble_.get();
  if (!b) return Vec3(0.0f);
  const Vec3 local = b->world_transform().apply_inverse(world_pos);
  // Half the straight part of the axis, without the round ends: height 11 and radius 2.9 leave
  // 2.6. A local point (5, 1, 0) then maps to (2.9, 1, 0), and a point past the end maps onto the
  // cap.
  const float half = std::max(bubble_height_ / 2.0f - bubble_radius_, 0.0f);
  const Vec3 on_axis(0.0f, std::clamp<float>(local.y, -half, half), 0.0f);
  const Vec3 out = local - on_axis;
  // On the axis: out along the ship's +Z, which is the bubble's -Y... the capsule stands on
  // its Y, turned onto the ship's Z, so the ship's +Z is bubble +Y; a point on the axis goes
  // out along bubble +Z instead, as good a side as any.
  const Vec3 dir = glm::length(out) < 1e-6f ? Vec3(0.0f, 0.0f, 1.0f) : glm::normalize(out);
  return on_axis + dir * bubble_radius_;
}

// The hit is noted for tests even when there is no bubble. Nothing is shown yet: the next
// update_shield reads the list and makes the bubble visible.
void CombatShip::_register_shield_hit(const Vec3& world_pos, float strength) {
  const float s = std::clamp<float>(strength, 0.12f, 1.0f);
  note(stand_in.shield_hits, {world_pos, s});
  if (!bubble_.get()) return;
  shield_hits_.push_back({bubble_point(world_pos), s});
  // The oldest hits go first. The limit must hold, because update_shield writes the hits by index
  // into an array of exactly MAX_SHIELD_HITS entries.
  if (shield_hits_.size() > MAX_SHIELD_HITS)
    shield_hits_.erase(shield_hits_.begin(), shield_hits_.end() - MAX_SHIELD_HITS);
}

void CombatShip::_shield_collapse_fx(const Vec3& world_pos) {
  note(stand_in.collapses, world_pos);
  if (!bubble_.get()) return;
  bubble_mat_->set_param("collapse_center", bubble_point(world_pos));
  // A second collapse during the first moves the centre and starts the time again from the full
  // duration.
  collapse_timer_ = COLLAPSE_DUR;
}

void CombatShip::update_shield(float dt) {
  MeshNode* b = bubble_.get();
  if (!b) return;
  // An idle bubble is hidden and its values were written as idle when it went out.
  if (shield_hits_.empty() && collapse_timer_ <= 0.0f && !b->is_visible()) return;
  // The timer and hits are aged first, then written, then visibility is set. On the last step this
  // sends zero collapse, count and activity before hiding the bubble, which is what lets the early
  // return above skip idle steps.
  collapse_timer_ = std::max(collapse_timer_ - dt, 0.0f);
  bubble_mat_->set_param("collapse", collapse_timer_ / COLLAPSE_DUR);
  for (ShieldHit& h : shield_hits_) h.s -= SHIELD_FADE * dt;
  shield_hits_.erase(std::remove_if(shield_hits_.begin(), shield_hits_.end(),
                                    [](const ShieldHit& h) { return h.s <= 0.0f; }),
                     shield_hits_.end());
  // The array has a fixed length, with zeros in the unused places; impact_count gives the number
  // in use.
  std::vector<Vec4> impacts(MAX_SHIELD_HITS, Vec4(0.0f));
  float activity = 0.0f;
  for (size_t i = 0; i < shield_hits_.size(); ++i) {
    impacts[i] = Vec4(shield_hits_[i].p, shield_hits_[i].s);
    activity = std::max(activity, shield_hits_[i].s);
  }
  bubble_mat_->set_param("impacts", impacts);
  bubble_mat_->set_param("impact_count", int(shield_hits_.size()));
  bubble_mat_->set_param("activity", activity);
  b->set_visible(!shield_hits_.empty() || collapse_timer_ > 0.0f);
}

// --- warp grid and arrival shimmer ---

void CombatShip::begin_warp_grid(const Vec3& point, const Vec3& normal) {
  if (Diag* diag = svc<Diag>()) diag->mark("warp_grid");
  const float r = data ? data->radius : 1.0f;
  // Colour and radius are set once per warp. Calling this again before end_warp_grid only moves
  // the clip plane and keeps the saved materials valid.
  if (!warp_mat_) {
    warp_mat_ = GlslMaterial::load("shaders/warp_clip");
    warp_mat_->set_param("grid_color", rgba(faction_color(faction)));
    warp_mat_->set_param("obj_radius", std::max(r, 5.0f));
  }
  warp_mat_->set_param("clip_point", point);
  warp_mat_->set_param("clip_normal", normalized(normal));
}

void CombatShip::_update_warp_grid() {
  ++stand_in.warp_grid_steps;
  if (!warp_mat_) return;
  warp_mat_->set_param("obj_center", world_position());
  // Every mesh under the ship, also ones added since the last step; each remembered once.
  for_each_geometry(this, [&](GeometryNode& g) {
    // A mesh already wearing the grid must be skipped, or the grid itself would be saved as that
    // mesh's own material and put back at the end.
    if (g.material_override() == warp_mat_) return;
    warp_saved_.emplace_back(Weak<GeometryNode>(&g), g.material_override());
    g.set_material_override(warp_mat_);
  });
}

void CombatShip::end_warp_grid() {
  // A mesh that had no override gets null back and so shows its own material again. Meshes freed
  // during the warp are passed over.
  for (auto& [w, m] : warp_saved_)
    if (GeometryNode* g = w.get()) g->set_material_override(m);
  warp_saved_.clear();
  // Dropping the material turns _update_warp_grid back into a no-op and makes the next
  // begin_warp_grid load a new one.
  warp_mat_.reset();
  flash_arrival_shimmer(SHIMMER_AFTER_WARP);
}

void CombatShip::flash_arrival_shimmer(float dur) {
  if (!shimmer_mat_) shimmer_mat_ = GlslMaterial::load("shaders/scan");
  shimmer_mat_->set_param("scan_color", rgba(faction_color(faction)));
  shimmer_mat_->set_param("obj_center", world_position());
  shimmer_mat_->set_param("obj_radius", std::max(data ? data->radius : 1.0f, 5.0f));
  shimmer_mat_->set_param("intensity", 1.0f);
  set_overlay_in_subtree(this, shimmer_mat_);
  // The lower limit keeps update_shimmer from dividing by zero when the duration passed is zero or
  // negative.
  shimmer_dur_ = std::max(dur, 0.001f);
  shimmer_t_ = shimmer_dur_;
}

void CombatShip::update_shimmer(float dt) {
  if (!shimmer_mat_ || shimmer_t_ <= 0.0f) return;
  shimmer_t_ = std::max(shimmer_t_ - dt, 0.0f);
  shimmer_mat_->set_param("intensity", shimmer_t_ / shimmer_dur_);
  shimmer_mat_->set_param("obj_center", world_position());
  if (shimmer_t_ > 0.0f) return;
  for_each_geometry(this, [&](GeometryNode& g) {
    // An overlay that something else has put on in the meantime is left alone. The material itself
    // is kept for the next shimmer.
    if (g.material_overlay() == shimmer_mat_) g.set_material_overlay(nullptr);
  });
}

// --- scorch marks ---

void CombatShip::_add_scorch(const Vec3& point, const Vec3& normal, float hull_damage) {
  note(stand_in.scorches, {point, normal, hull_damage});
  if (is_dead) return;
  ShipEffects* fx = ShipEffects::of(this);
  if (!fx || !fx->use_cinematic_fx()) return;
  // The mark grows with the square root of the damage: 14 gives 2 and 56 gives 4. The limits take
  // hold below 0.875 and above 224, and negative damage counts as zero, which keeps the root
  // valid.
  const float scale = std::clamp<float>(std::sqrt(std::max(hull_damage, 0.0f) / 14.0f) * 2.0f, 0.5f, 8.0f);
  Node* mark = fx->laser_hit(this, point, normal, scale);
  if (!mark) return;
  scorches_.emplace_back(mark);
  // Marks that are already gone are removed before counting, so they do not push out visible ones.
  scorches_.erase(std::remove_if(scorches_.begin(), scorches_.end(),
                                 [](const Weak<Node>& w) { return !w.get(); }),
                  scorches_.end());
  const size_t cap = is_capital() ? MAX_SCORCH_CAPITAL : MAX_SCORCH;
  while (scorches_.size() > cap) {
    Node* oldest = scorches_.front().get();
    // The mark leaves the list before it fades, so fading marks do not count toward the cap.
    scorches_.erase(scorches_.begin());
    fade_out(oldest);
  }
}

// Starts the fade by recording the opening values that update_scorch_fades scales down. Decals and
// meshes with a SurfaceMaterial can fade; other nodes are freed at once.
void CombatShip::fade_out(Node* mark) {
  if (!mark) return;
  Fading f;
  f.node = Weak<Node>(mark);
  if (auto* d = dynamic_cast<Decal*>(mark)) {
    f.alpha0 = d->modulate.a;
  } else if (auto* m = dynamic_cast<MeshNode*>(mark)) {
    auto sm = std::dynamic_pointer_cast<SurfaceMaterial>(m->active_material(0));
    if (!sm) {
      mark->free_later();
      return;
    }
    // Its own copy, so marks sharing one material do not fade together.
    auto own = sm->duplicate();
    // Without alpha blending the falling alpha would not show on an opaque material.
    own->state.blend = BlendMode::ALPHA;
    m->set_material_override(own);
    f.alpha0 = own->albedo_color.a;
    f.energy0 = own->emission_energy;
  } else {
    mark->free_later();
    return;
  }
  fading_.push_back(f);
}

void CombatShip::update_scorch_fades(float dt) {
  for (Fading& f : fading_) {
    Node* n = f.node.get();
    if (!n) continue;
    // f.t runs from 0 to 1 over SCORCH_FADE seconds. Halfway through, a decal still has 87.5
    // percent of its alpha, while a mesh mark is down to half.
    f.t = std::min(f.t + dt / SCORCH_FADE, 1.0f);
    if (auto* d = dynamic_cast<Decal*>(n)) {
      d->modulate.a = f.alpha0 * (1.0f - f.t * f.t * f.t);  // cubic ease-in
    } else if (auto* m = dynamic_cast<MeshNode*>(n)) {
      if (auto sm = std::dynamic_pointer_cast<SurfaceMaterial>(m->material_override())) {
        sm->albedo_color.a = f.alpha0 * (1.0f - f.t);
        sm->emission_energy = f.energy0 * (1.0f - f.t);
      }
    }
    if (f.t >= 1.0f) n->free_later();
  }
  // A mark freed just above may still be reachable until the deferred free runs, so finished
  // entries are also recognised by their time.
  fading_.erase(std::remove_if(fading_.begin(), fading_.end(),
                               [](const Fading& f) { return !f.node.get() || f.t >= 1.0f; }),
                fading_.end());
}

// --- damage smoke ---

void CombatShip::update_damage_smoke(float dt) {
  if (is_capital() || hull_max <= 0.0f) return;
  const float frac = hull_fraction();
  // Back at half hull or more the wound is forgotten, so the next drop below half picks a new
  // place on the ship.
  if (frac >= 0.5f) {
    wounded_ = false;
    return;
  }
  if (!is_player) {
    const Registry* reg = svc<Registry>();
    const CombatShip* player = reg ? reg->player() : nullptr;
    if (!player || glm::length(player->world_position() - world_position()) > SMOKE_RANGE)
      return;
  }
  if (!tree()) return;
  Rng& rng = tree()->rng();
  if (!wounded_) {
    wounded_ = true;
    // Three normally distributed numbers give a direction with no preferred side. The wound is
    // stored in ship space and so turns with the ship.
    Vec3 d(float(rng.normal()), float(rng.normal()), float(rng.normal()));
    d = glm::length(d) < 1e-6f ? UP : glm::normalize(d);
    wound_ = d * 0.45f * data->radius;
    // A zero timer lets the first puff out in this same step.
    smoke_timer_ = 0.0f;
  }
  smoke_timer_ -= dt;
  if (smoke_timer_ > 0.0f) return;
  // Severity is 0 at half hull, 0.5 at a quarter and 1 at none. At a quarter the mean interval is
  // 0.335 seconds, varied by up to 30 percent either way so that the puffs do not beat evenly.
  const float severity = std::clamp<float>(1.0f - 2.0f * frac, 0.0f, 1.0f);
  float interval = lerpf(0.55f, 0.12f, severity);
  if (tree()->os() && tree()->os()->has_feature("touchscreen")) interval *= 1.8f;
  smoke_timer_ = interval * float(rng.range(0.7, 1.3));
  if (ShipEffects* fx = ShipEffects::of(this))
    fx->damage_trail(world_transform().xform(wound_), velocity, severity);
}

}  // namespace vx
