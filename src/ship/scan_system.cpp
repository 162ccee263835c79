/*
 * Advances the cargo scan of the player's current target, one frame at a time. on_frame takes the
 * target from the target manager, asks held_in_reticle whether it is in aim, then adds to
 * progress, refreshes the overlay and passes a full scan to complete. A target that fails its
 * checks clears progress, tick timer and overlay together. One material is shared by the meshes of
 * the scanned ship, so setting its parameters once updates the whole glow.
 */
#include "src/ship/scan_system.h"

#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/ship/target_manager.h"

namespace vx {

ScanSystem::ScanSystem() : Node("ScanSystem") {
  // Without the shader file material_ stays null and scans run without a glow.
  if (GlslMaterial::exists("shaders/scan")) {
    material_ = GlslMaterial::load("shaders/scan");
    material_->set_param("scan_color", SCAN_COLOR);
  }
}

// The covered meshes belong to the target, which can outlive this node, so the overlay is taken
// off here.
ScanSystem::~ScanSystem() { remove_overlay(); }

void ScanSystem::on_attach() {
  auto* s = dynamic_cast<CombatShip*>(parent());
  ship_ = Weak<CombatShip>(s);
  // Looked up only once: the target manager must already be on the ship at this point, or on_frame
  // returns at once each time.
  if (s) tm_ = Weak<TargetManager>(s->find<TargetManager>("TargetManager"));
}

bool ScanSystem::held_in_reticle(const CombatShip& ship, const CombatShip& target) const {
  const Vec3 from = ship.world_position();
  const Vec3 to = target.world_position();
  const float d = glm::distance(from, to);
  // The lower bound also keeps the division by d below away from zero.
  if (d < 0.5f || d > RANGE) return false;
  const Camera* cam = Camera::current_in(tree());
  const auto* pc = ship.find<PlayerController>("PlayerController");
  const Touch* touch = svc<Touch>();
  const Settings* settings = svc<Settings>();
  const bool touch_mode = touch && touch->active;
  if (cam && pc && !touch_mode && settings && settings->absolute_aim && !cam->is_behind(to))
    return glm::distance(cam->to_screen(to), pc->aim_pos) <= RETICLE_PX;
  const Vec3 fwd = ship.world_transform().forward();
  // A cosine of 0.95 is about 18 degrees off the nose, roughly 47 m to the side at the full 150 m.
  return glm::dot(glm::normalize(fwd), (to - from) / d) > NOSE_CONE;
}

void ScanSystem::on_frame(double frame_dt) {
  const float dt = float(frame_dt);
  CombatShip* s = ship_.get();
  TargetManager* tm = tm_.get();
  if (!s || s->is_dead || !tm) return;
  CombatShip* t = tm->target.get();
  // Nothing to scan, or out of the reticle: start again.
  if (!t || t->is_dead || !t->scannable || t->is_scanned || !held_in_reticle(*s, *t)) {
    progress = 0.0f;
    tick_t_ = 0.0f;
    remove_overlay();
    return;
  }
  const float scan_time = t->data ? t->data->scan_time : 3.0f;
  // A target without ship data takes 3 s, so a 0.1 s frame adds about 0.033; a scan time of 0 is
  // divided as 0.5.
  progress = std::min(1.0f, progress + dt / std::max(scan_time, MIN_SCAN_TIME));
  apply_overlay(t);
  tick_t_ += dt;
  // The finishing frame gives no tick, because complete plays its own sound.
  if (progress < 1.0f && tick_t_ >= TICK_INTERVAL) {
    tick_t_ = 0.0f;
    play_sound(this, "lock_tick", 0.8 + progress * 0.8, -16.0);
  }
  if (progress >= 1.0f) complete(t);
}

void ScanSystem::complete(CombatShip* t) {
  progress = 0.0f;
  // Set before the events go out, so listeners find the ship already marked, and the next on_frame
  // rejects it instead of completing twice.
  t->is_scanned = true;
  remove_overlay();
  if (Diag* diag = svc<Diag>()) diag->event("scan_complete " + t->pilot_name);
  if (EventBus* bus = svc<EventBus>()) {
    bus->scan_complete.emit(t);
    bus->radio_message.emit("Scan", t->pilot_name + " — " + t->cargo_label, RADIO_COLOR);
  }
  play_sound(this, "lock_done", 1.4, -9.0);
}

void ScanSystem::apply_overlay(CombatShip* t) {
  // The mesh walk runs only when the target changes; later frames just update the parameters, so a
  // mesh added to the ship mid-scan stays uncovered.
  if (t != scanned_.get()) {
    remove_overlay();
    scanned_ = Weak<CombatShip>(t);
    if (material_) {
      std::vector<Node*> stack{t};
      while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (auto* m = dynamic_cast<MeshNode*>(n)) {
          m->set_material_overlay(material_);
          overlaid_.emplace_back(m);
        }
        for (const auto& c : n->children()) stack.push_back(c.get());
      }
    }
  }
  if (!material_) return;
  // Recomputed each frame because the ship moves under the overlay.
  const Vec3 centre = t->world_transform().xform(t->hit_center);
  float r = std::max({t->size_half.x, t->size_half.y, t->size_half.z});
  // Half sizes of 4, 2 and 9 give a radius of 9; a ship with no usable size falls back to its data
  // radius, or 1.
  if (r < 0.5f) r = t->data ? t->data->radius : 1.0f;
  material_->set_param("obj_center", centre);
  material_->set_param("obj_radius", std::max(r, 1.0f));
  material_->set_param("intensity", 0.45f + progress * 0.9f);
}

// Also called on frames with no scan running, when the list is empty; meshes freed meanwhile read
// null and are skipped.
void ScanSystem::remove_overlay() {
  for (const Weak<GeometryNode>& w : overlaid_)
    if (GeometryNode* g = w.get()) g->set_material_overlay(nullptr);
  overlaid_.clear();
  scanned_ = Weak<CombatShip>();
}

}  // namespace vx
