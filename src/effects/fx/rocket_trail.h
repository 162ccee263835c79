#pragma once
// RocketTrail: the ribbon behind a missile or torpedo. It drops a point at the source's
// emission point whenever that point has moved min_dist, ages the points, and when drawn
// rebuilds one camera-facing triangle strip through them (never for a frame nobody draws), widest at the newest point and
// fading with age. When the source goes (freed, or `source` reset by its owner) the ribbon
// stays where it is, shrinks from its old end as the points age out, and frees itself.
//
// It is added to the current scene at the origin without rotation: the strip is built in
// world coordinates. A ribbon made with a `keeper` is offered back to it when it ends instead
// of freeing itself; the keeper hides it and later hands it out again through reset() and
// restart() (the same material and strip mesh, so a reused ribbon allocates nothing). Fields are read when it enters the tree (the low-end rule is applied
// then) and each frame after. What it does not do: move with anything (the points stay where
// they were dropped), or draw anything with fewer than two points.
//
// Shader contract: each vertex's colour is (1, 1, 1, brightness), brightness 1 for a new point
// and 0 at the end of its life; UV x runs 0 to 1 across the strip, UV y from 0 at the oldest
// point to 1 at the newest.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/mesh_node.h"

namespace vx {

class GlslMaterial;
class Shader;

class RocketTrail : public MeshNode {
 public:
  static constexpr const char* DEFAULT_SHADER = "shaders/fx/rocket_trail";
  static constexpr const char* SMOKE_SHADER = "shaders/fx/rocket_smoke";
  // The low-end renderer keeps half the points (never fewer than this) 1.5 times as far apart.
  static constexpr int LOW_END_MIN_POINTS = 14;

  RocketTrail() : MeshNode("RocketTrail") {}

  Weak<WorldNode> source;             // followed node; reset it to release the ribbon
  Vec3 emit_offset{0.0f, 0.0f, 1.4f}; // in the source's frame (+Z is behind a ship-like node)
  float width = 0.5f;                 // half-width at the newest point, metres
  float life = 0.55f;                 // seconds a point lives
  float min_dist = 0.12f;             // metres between dropped points
  int max_points = 64;
  std::shared_ptr<const Shader> trail_shader;  // null: DEFAULT_SHADER
  int render_prio = 0;
  // Offered the ended ribbon (FxKeeper::take_back); none, or a refusal: it frees itself.
  Weak<Node> keeper;

  struct Point {
    Vec3 pos{0.0f};
    float age = 0.0f;
  };

  void on_attach() override;
  // A kept ribbon back to the state of a new one: the fields at their defaults (the keeper
  // stays), no points, no strip, shown. Set the fields, then restart().
  void reset();
  // Reads the fields as on entering the tree; for a ribbon already in it (after reset()).
  void restart();
  // Ended and handed to its keeper: it does nothing until reset().
  bool is_retired() const { return retired_; }
  void on_frame(double dt) override;
  void before_draw() override;

  // Oldest first.
  const std::vector<Point>& points() const { return points_; }
  const std::shared_ptr<GlslMaterial>& trail_material() const { return material_; }
  // The strip as it would be drawn now (brought up to date first); null while fewer than two
  // points are kept.
  const MeshArrays* strip();

 private:
  void rebuild_strip();
  void apply_fields();

  std::vector<Point> points_;
  std::shared_ptr<GlslMaterial> material_;
  std::shared_ptr<Mesh> strip_mesh_;
  bool entered_ = false;
  bool strip_stale_ = false;
  bool retired_ = false;
};

}  // namespace vx
