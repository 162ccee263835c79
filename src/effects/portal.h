#pragma once
// Portal: the visual of a warp gate. A glowing disc (shaders/portal) with a flickering arc layer
// in front of it (shaders/portal_arc) grows open, holds, shrinks shut and then frees itself.
// The caller adds the node, places and orients it (the disc faces local +Z), calls open and
// plays the "portal_open" sound itself; the portal does nothing to ships.
//
// Two timelines run on the tree's tweens, both bound to the node: the main one (open, hold,
// close, free) and the arc's (wait for the opening, glow, fade), which ends early when the node
// is freed first. The node lives exactly open_dur + hold + close_dur seconds.
#include <memory>

#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class GlslMaterial;
class MeshNode;

class Portal : public WorldNode {
 public:
  static constexpr const char* DISC_SHADER = "shaders/portal";
  static constexpr const char* ARC_SHADER = "shaders/portal_arc";
  static constexpr float START_SCALE = 0.05f;

  explicit Portal(std::string name = "Portal");

  // Logs "portal.open r=<radius cut to an integer>" through Diag, builds the disc and the arc
  // for a radius of at least 1 and starts both timelines; returns at once. Needs the node in a
  // tree (the tweens are the tree's); outside one it builds and stays still.
  void open(float radius, const Color& color, double hold = 4.0, double open_dur = 1.2,
            double close_dur = 5.0);

  // c with each channel moved the fraction t of the way to 1.
  static Color lightened(const Color& c, float t);

  float radius() const { return radius_; }
  const Color& color() const { return color_; }
  MeshNode* disc() const { return disc_; }
  MeshNode* arc() const { return arc_; }
  const std::shared_ptr<GlslMaterial>& disc_material() const { return disc_mat_; }
  const std::shared_ptr<GlslMaterial>& arc_material() const { return arc_mat_; }

 private:
  float radius_ = 1.0f;
  Color color_{1.0f};
  MeshNode* disc_ = nullptr;  // children: they live and die with the portal
  MeshNode* arc_ = nullptr;
  std::shared_ptr<GlslMaterial> disc_mat_, arc_mat_;
};

}  // namespace vx
