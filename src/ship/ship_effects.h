#pragma once
// ShipEffects: what a ship asks of the effects service for its hull hits and its flight over
// lava. Whatever implements it is found by type (svc<ShipEffects>(), through serves_as), so
// ships fly and take hits before and without the effects service: with none, the effects are
// skipped.
//
// Points are world positions; directions need not be unit length (zero means "none").
#include <string_view>
#include <tuple>

#include "engine/core/node.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;

class ShipEffects {
 public:
  using serves_as = std::tuple<ShipEffects>;
  virtual ~ShipEffects() = default;
  // A small flash and a splash of sparks at pos, thrown back against dir (the shot's way in).
  virtual void hull_spark(const Vec3& pos, const Vec3& dir) = 0;
  // A lasting ember jet anchored on the ship at the hit, along the hull normal.
  virtual void hull_spark_source(CombatShip* ship, const Vec3& world_pos,
                                 const Vec3& normal) = 0;
  // A flash and magma thrown up from the ground at pos along up.
  virtual void magma_plume(const Vec3& pos, const Vec3& up) = 0;
  // Rich effects on (scorch marks are made only then).
  virtual bool use_cinematic_fx() const { return false; }
  // A scorch mark of the given scale on the ship at the hit; the mark, which the ship keeps
  // and later fades out, or null.
  virtual Node* laser_hit(CombatShip*, const Vec3&, const Vec3&, float) { return nullptr; }
  // A puff of the smoke a wounded fighter trails, severity 0..1.
  virtual void damage_trail(const Vec3&, const Vec3&, float) {}
  // A shattering rock: count chunks of about `chunk` metres in `color`, thrown out from pos
  // and carried along at vel. Empty here, so services that do not break rocks need not care.
  virtual void rock_debris(const Vec3& pos, const Color& color, int count, float chunk,
                           const Vec3& vel) {}
  // A pooled muzzle flash at pos in the gun's colour, growing over 0.09 s (the player's guns).
  virtual void muzzle(const Vec3& pos, const Color& color, float scale = 1.0f) {}
  // Where a beam's spike lands: a burst of molten sparks at pos in the beam's colour, and a
  // glowing scorch of about `size` there. Empty here, so services without beams need not care.
  virtual void beam_impact_burst(const Vec3& pos, const Color& color) {}
  virtual void beam_scorch(const Vec3& pos, const Color& color, float size) {}

  // --- capital parts and deaths; the effects service takes them, stand-ins may record ---
  // The generic explosion at pos of `scale` metres, blown along dir, drifting with vel.
  virtual void _on_explosion(const Vec3& pos, float scale, const Vec3& dir, const Vec3& vel) {}
  // A few burning hull chunks of a destroyed ship (the plain death).
  virtual void ship_chunks(const Vec3& pos, float scale, const Vec3& vel) {}
  // The ship's model cut into pieces (a capital: its break-up); true when pieces came (the
  // caller hides its visual), false when the caller must fall back to its plain death.
  virtual bool ship_debris(WorldNode* vis, const Vec3& pos, const Vec3& vel, float intensity,
                           float blast_scale, bool is_capital) {
    return false;
  }
  // A fighter just built: what ship_debris will need of its model made now, so its death in
  // the thick of a battle cuts nothing.
  virtual void prepare_ship_debris(WorldNode* vis) {}
  // The layered explosion of a destroyed ship; true when one was made.
  virtual bool ship_explosion(const Vec3& pos, float radius, const Vec3& vel,
                              std::string_view ship_class) {
    return false;
  }
  // Flames on a dying ship's hull, children of parent.
  virtual void hull_fire(Node* parent, float radius) {}
  // Takes the hull flames back from under parent, which is about to be freed: stopped and
  // kept for a later hull_fire.
  virtual void keep_hull_fire(Node* parent) {}
  // A short shield dome at pos facing along normal (the capital shield's hits).
  virtual void shield_impact(const Vec3& pos, const Vec3& normal, const Color& color) {}
  // The beam turret's charge glow under parent, dur seconds; the caller owns and frees it.
  virtual WorldNode* beam_charge(Node* parent, const Color& color, float dur) { return nullptr; }

  // The effects service of from's tree, or null.
  static ShipEffects* of(const Node* from) {
    SceneTree* t = from ? from->tree() : nullptr;
    return t ? t->svc<ShipEffects>() : nullptr;
  }
};

}  // namespace vx
