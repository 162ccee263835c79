#pragma once
// PlanetCorotTest, "scenes/dev/planet_corot_test": co-rotation inside a spinning planet's
// atmosphere. A "desert" planet of radius 400 at the origin spins at 0.25 rad/s; a 10 x 3 x 22
// box stands in for a ship at 1.03 x the radius, with a marker sphere on the planet at the
// same point that turns with it. Every frame the box takes the co-rotation step a ship takes
// inside a zone (co_rotate), and the camera follows it. At 0.3 s and at 5 s of its clock it
// writes "corot_A.png" and "corot_B.png" in the developer capture folder, each followed by
// "COROT_<tag>  t=...  planet rotated=... rad  ship rotated(around axis)=... rad  ship<->marker
// gap=... units"; then "COROT_TEST DONE", and the run ends with 0. The two angles should agree
// and the gap stay near 0.
#include <string>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "src/dev/dev_scene.h"

namespace vx {

class Camera;
struct AtmosphereZone;

class PlanetCorotTest : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/planet_corot_test";
  static constexpr float RADIUS = 400.0f;
  static constexpr float SPIN = 0.25f;  // rad/s
  static constexpr double MARK_A = 0.3;
  static constexpr double MARK_B = 5.0;

  // One co-rotation step of a body at xform inside zone over dt: carried round the spin axis
  // and turned with it, in proportion to its depth in the atmosphere (1 at the floor and
  // below, 0 at the top). scale multiplies the carry (1 in the game; tests break it).
  static Transform co_rotate(const Transform& xform, const AtmosphereZone& zone, float dt,
                             float scale = 1.0f);
  // The angle round axis between two directions from the centre, both projected onto the
  // plane normal to axis.
  static float angle_about(const Vec3& axis, const Vec3& from, const Vec3& to);
  static std::string report(const std::string& tag, double t, float planet_angle,
                            float ship_angle, float gap);

  PlanetCorotTest() : DevScene("PlanetCorotTest") {}
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;

  // The carry the scene applies (a test breaks the rule with 0).
  float carry_scale = 1.0f;

  WorldNode* body() const { return body_.get(); }
  WorldNode* marker() const { return marker_.get(); }
  double own_clock() const { return clock_; }

 private:
  void picture(const std::string& tag);

  Weak<WorldNode> body_;
  Weak<WorldNode> marker_;
  Weak<WorldNode> planet_;
  Camera* camera_ = nullptr;
  Vec3 start_dir_{0.0f};
  double clock_ = 0.0;
  bool took_a_ = false;
  bool took_b_ = false;
};

}  // namespace vx
