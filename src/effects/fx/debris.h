#pragma once
// Debris: one flying, glowing, cooling piece of a wreck. It drifts, spins and slows, cools from
// molten to dark (its mesh's molten overlay reads `heat`), and in the last `dissolve_time`
// seconds of its life dissolves away through the wreck material (`dissolve`). A persistent
// piece (a capital ship's section) never dissolves by age: after `break_delay` it breaks into
// its fragments with a small Blast, or lives until something else frees it.
//
// The maker adds the mesh node as a child, sets the fields, calls setup(), and puts the piece
// in the scene. At the first frame `life` and `break_delay` are multiplied by LINGER_MULT, so
// the wreck lingers twice as long as the values the maker chose.
//
// Pooled pieces: a piece with a `keeper` is offered to it at the end of its life instead of
// freeing itself (a persistent piece never is). The keeper hides it; to use it again, reset()
// it, point its mesh instance at the new piece's mesh, set the fields and call setup() again:
// the mesh node, the emitters and the light are the old ones, restarted.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/render/material.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/mesh_slicer.h"

namespace vx {

class MeshNode;
class ParticleEmitter;
class PointLight;

class Debris : public WorldNode {
 public:
  static constexpr float LINGER_MULT = 2.0f;
  static constexpr float LIGHT_ENERGY = 3.5f;

  Debris() : WorldNode("Debris") {}

  Vec3 velocity{0.0f};             // metres per second, world frame
  Vec3 spin_axis{0.0f, 1.0f, 0.0f};
  float spin_speed = 3.0f;         // radians per second
  float heat = 1.0f;               // 1 molten, 0 cold
  float cool_rate = 0.45f;         // heat lost per second
  float life = 7.0f;               // seconds (doubled at the first frame)
  float dissolve_time = 1.6f;      // seconds of dissolving at the end of life
  float drag = 0.08f;              // velocity decay rate per second
  bool persist = false;            // never dissolves by age
  float break_delay = 0.0f;        // persistent pieces: seconds to the break; 0 never
  std::vector<SlicePiece> fragments;        // released at the break
  std::shared_ptr<Material> frag_material;  // their material
  std::optional<FxPalette> break_palette;   // of the blast at the break; none: the default
  Weak<Node> keeper;                        // offered the piece at its end (an FxKeeper)

  // mi is already a child of this piece: gives it the molten overlay and heat 1, adds the flame
  // and residue emitters (with_flame) and a light (with_light, not on the low-end renderer).
  void setup(MeshNode* mi, bool with_light = false, bool with_flame = true);
  // A kept piece back to the state of a new one that holds its old children: the fields at
  // their defaults (the keeper stays), age 0, identity transform, shown; its emitters stopped
  // with no particle and its light dark until setup().
  void reset();
  // Ended and handed to its keeper: it does nothing until reset().
  bool is_retired() const { return retired_; }

  // Class-wide materials, built on first use.
  static std::shared_ptr<GlslMaterial> overlay_material();
  static std::shared_ptr<GlslMaterial> wreck_material();

  void on_frame(double dt) override;

  double age() const { return age_; }
  bool dissolving() const { return dissolving_; }
  bool broken() const { return broken_; }
  MeshNode* mesh_instance() const;
  ParticleEmitter* flame() const;
  ParticleEmitter* residue() const;
  PointLight* light() const;

 private:
  void break_apart();
  void end_of_life();
  static void stop(ParticleEmitter* e);

  double age_ = 0.0;
  Weak<MeshNode> mi_;
  Weak<ParticleEmitter> flame_, residue_;
  Weak<PointLight> light_;
  bool doubled_ = false;
  bool dissolving_ = false;
  bool broken_ = false;
  bool lit_ = false;  // the light child is in use (a kept piece keeps a dark one)
  bool retired_ = false;
};

}  // namespace vx
