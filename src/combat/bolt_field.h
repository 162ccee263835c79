#pragma once
// BoltField: the scene's batched gun bolts, one 3D node "Bolts" per scene, made by the
// projectile service on the first gun shot of a scene. Each physics step it sweeps every
// bolt along its path and tests fighters, rocks, torpedoes and capital parts.
//
// Why arrays and not nodes: gun bolts are by far the most numerous shots, and a node per bolt
// would cost a tree entry, a transform and a step call each. Live bolts sit in slots
// 0..count-1 of parallel arrays; slots beyond count are spare and overwritten before the
// arrays grow (they never shrink).
//
// The shell keeps the records and add; the step, hit tests and drawing are filled in behind
// the same names.
// Main thread only.
#include <string>
#include <vector>

#include "engine/core/world_node.h"

namespace vx {

class CombatShip;
struct WeaponData;

class BoltField : public WorldNode {
 public:
  explicit BoltField(std::string name = "Bolts") : WorldNode(std::move(name)) {}

  // One bolt of weapon w from xform's origin along its -Z, with the shooter's velocity
  // (inherit_vel, m/s) added; the shooter may be null.
  void add(const WeaponData* w, CombatShip* shooter, const Transform& xform,
           const Vec3& inherit_vel);
  // A copy of the live bolts' positions (developer overlays).
  std::vector<Vec3> active_snapshot() const;

  int count = 0;  // live bolts

  std::vector<Vec3> _pos;     // m
  std::vector<Vec3> _vel;     // m/s, fixed at launch
  std::vector<Vec3> _born;    // launch point, for the range limit
  std::vector<float> _life;   // seconds left
  std::vector<float> _rad;    // drawn radius, m
  std::vector<float> _hlen;   // drawn half length, m
  std::vector<int> _faction;  // the shooter's Faction value at launch, -1 without one
  std::vector<const WeaponData*> _w;
  std::vector<Weak<CombatShip>> _shooter;
};

}  // namespace vx
