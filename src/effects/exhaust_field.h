#pragma once
// ExhaustField: every exhaust puff of a scene's missiles, torpedoes and rockets, drawn as one
// instanced draw of camera-facing soft discs. The CPU never moves a puff: emit() writes it once
// into the next slot of a fixed ring of CAP slots (the oldest is overwritten), and the shader
// works out where it is, how big and how faded from the time now (`u_now`).
//
// Per-instance layout (shaders/exhaust_puff reads exactly this):
//   transform basis X: velocity (m/s, world); basis Y, Z: (0, 1, 0), (0, 0, 1);
//   transform origin: start position (world); colour: colour and opacity;
//   custom: x birth time (s, the field's clock), y life (s), z size (diameter at birth, m),
//           w growth (how much the size grows over the life).
// A slot that never held a puff is "born" at EXPIRED_BIRTH with a life of a millisecond and a
// transparent colour, so every slot can be drawn every frame and the unused ones show nothing.
//
// Time: `u_now` and the birth times are seconds since the field entered its tree, in the
// tree's simulated time (physics steps run since then, times the step), so puffs age with
// the game and not with the wall clock: a fixed-rate run draws the same puffs every time,
// and a paused game freezes them. Kept in double on this side and sent as float. A float
// clock counted from the start of the program would coarsen the puffs' motion after hours of
// play (steps of 2 ms after 5 h); counted from the field's start it stays fine for any mission.
//
// What it does not do: per-frame work per puff, sorting, or culling (its bounds are fixed
// around the origin and padded by CULL_MARGIN, so it is never culled).
#include <cstdint>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class GlslMaterial;

class ExhaustField : public WorldNode {
 public:
  static constexpr int CAP = 8192;
  static constexpr const char* SHADER = "shaders/exhaust_puff";
  static constexpr float CULL_MARGIN = 16384.0f;
  static constexpr float EXPIRED_BIRTH = -1000000000.0f;

  explicit ExhaustField(std::string name = "ExhaustField") : WorldNode(std::move(name)) {}

  // Builds the quad, the material and the ring (every slot expired) on first entry.
  void on_attach() override;
  // Sets `u_now`.
  void on_frame(double dt) override;

  // Writes one puff at the cursor and advances it. pos and vel are world; life in seconds,
  // size the diameter at birth, grow the size added over the life. Nothing outside a tree.
  void emit(const Vec3& pos, const Vec3& vel, float life, float size, float grow,
            const Color& color);

  // Simulated seconds since the field entered the tree.
  double now() const;
  int cursor() const { return cursor_; }
  InstancedMesh* puffs() const { return puffs_.get(); }
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

 private:
  std::shared_ptr<GlslMaterial> material_;
  Weak<InstancedMesh> puffs_;
  uint64_t start_step_ = 0;
  int cursor_ = 0;
  bool built_ = false;
};

}  // namespace vx
