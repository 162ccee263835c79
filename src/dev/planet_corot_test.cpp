/*
 * Carries a box round a spinning planet in small steps and compares it with a marker that hangs on
 * the planet itself. build puts both at one point, each_frame moves the box through co_rotate and
 * lets the camera follow, and picture turns the state at two clock marks into a text line and an
 * image. The spin and its axis are read from SpaceScene::zone, and each frame's box transform is
 * the input of the next.
 */
#include "src/dev/planet_corot_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/effects/planet.h"
#include "src/util/space_scene.h"

namespace vx {

void PlanetCorotTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<PlanetCorotTest>(); });
}

Transform PlanetCorotTest::co_rotate(const Transform& xform, const AtmosphereZone& zone, float dt,
                                     float scale) {
  if (!zone.active || zone.spin == 0.0f || glm::length(zone.spin_axis) < 1e-6f) return xform;
  Vec3 centre = zone.center;
  if (const WorldNode* p = zone.planet.get()) centre = p->world_position();
  const Vec3 axis = normalized(zone.spin_axis);
  const float dist = glm::length(xform.origin - centre);
  // Depth as a share of the zone: with floor 400 and top 500, a distance of 450 gives 0.5. The
  // lower limit of 1 on the divisor keeps a zone whose top and floor coincide from dividing by
  // zero.
  const float prox =
      std::clamp((zone.top - dist) / std::max(zone.top - zone.floor, 1.0f), 0.0f, 1.0f);
  Transform out = xform;
  // A straight step along the tangent, so short steps follow the circle more closely than long
  // ones.
  out.origin += glm::cross(axis * zone.spin, xform.origin - centre) * prox * dt * scale;
  // Turned by the same angle as the carry: spin 0.25 at full depth over 0.02 s gives 0.005 rad.
  // Orthonormalizing stops rounding errors from piling up as skew over many frames.
  out.basis = orthonormalized(basis_from_axis_angle(axis, zone.spin * prox * dt * scale) * xform.basis);
  return out;
}

// The result is unsigned, 0 to pi, because the cross product enters by its length. With axis Y,
// (1, 5, 0) to (0, 2, 1) projects to X and Z and gives pi/2. A direction along the axis has no
// angle round it and yields 0.
float PlanetCorotTest::angle_about(const Vec3& axis, const Vec3& from, const Vec3& to) {
  const Vec3 a = normalized(axis);
  const Vec3 f = from - a * glm::dot(from, a);
  const Vec3 t = to - a * glm::dot(to, a);
  if (glm::length(f) < 1e-6f || glm::length(t) < 1e-6f) return 0.0f;
  return std::atan2(glm::length(glm::cross(f, t)), glm::dot(f, t));
}

std::string PlanetCorotTest::report(const std::string& tag, double t, float planet_angle,
                                    float ship_angle, float gap) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "COROT_%s  t=%.2fs  planet rotated=%.4f rad  ship rotated(around axis)=%.4f rad  "
                "ship<->marker gap=%.3f units",
                tag.c_str(), t, double(planet_angle), double(ship_angle), double(gap));
  return buf;
}

void PlanetCorotTest::build() {
  dev::SpaceSetup space;
  space.with_planet = false;
  dev::build_space(this, space);
  Dict cfg = Dict::object();
  cfg["preset"] = "desert";
  cfg["spin"] = double(SPIN);
  Planet* planet = SpaceScene::add_planet(this, Vec3(0.0f), RADIUS, cfg);
  planet_ = Weak<WorldNode>(planet);

  const Vec3 d = normalized(Vec3(0.35f, 0.5f, 0.78f));
  const Vec3 nose = normalized(glm::cross(d, UP));
  const Vec3 at = d * (1.03f * RADIUS);
  // Forward is -Z: the basis's Z is the tail, Y the up.
  const Vec3 z = -nose;
  // d and z are perpendicular unit vectors, so x is already a unit vector.
  const Vec3 x = glm::cross(d, z);
  auto* box = make_child<MeshNode>("CorotBody", Mesh::from_arrays(make_box(Vec3(10.0f, 3.0f, 22.0f))));
  box->set_transform(Transform(Mat3(x, d, z), at));
  body_ = Weak<WorldNode>(box);
  start_dir_ = at;
  if (planet) {
    auto* m = planet->make_child<MeshNode>("CorotMarker",
                                           Mesh::from_arrays(make_sphere(4.0f, 8.0f, 16, 8)));
    m->set_world_position(at);
    marker_ = Weak<WorldNode>(m);
  }
  // The 40 units towards the nose keep the view line from running parallel to the up vector d,
  // which would leave the camera's roll undefined.
  camera_ = dev::add_camera(this, 50.0f, 40000.0f, at + 90.0f * d + 40.0f * nose, at);
  camera_->set_transform(Transform(Mat3(1.0f), at + 90.0f * d + 40.0f * nose).looking_at(at, d));
}

void PlanetCorotTest::each_frame(double dt) {
  WorldNode* box = body_.get();
  if (!box || is_finished()) return;
  const Transform g = co_rotate(box->world_transform(), SpaceScene::zone, float(dt), carry_scale);
  box->set_world_transform(g);
  const Vec3 up = g.basis[1];
  const Vec3 nose = -g.basis[2];
  camera_->set_transform(Transform(Mat3(1.0f), g.origin + 90.0f * up + 40.0f * nose)
                             .looking_at(g.origin, up));
  clock_ += dt;
  // One mark per frame at most: a single 6 s frame takes A, and B follows in the next frame.
  if (!took_a_ && clock_ > MARK_A) {
    took_a_ = true;
    picture("A");
  } else if (!took_b_ && clock_ > MARK_B) {
    took_b_ = true;
    picture("B");
    finish("COROT_TEST DONE");
  }
}

void PlanetCorotTest::picture(const std::string& tag) {
  // The values as the clock passes the mark; the picture follows two frames later.
  WorldNode* box = body_.get();
  WorldNode* m = marker_.get();
  const Vec3 axis = SpaceScene::zone.spin_axis;
  const Vec3 centre = planet_.get() ? planet_.get()->world_position() : Vec3(0.0f);
  const float ship = box ? angle_about(axis, start_dir_, box->world_position() - centre) : 0.0f;
  // A gap of -1 means that the box or the marker is gone, since a real distance is never negative.
  const float gap = box && m ? glm::length(box->world_position() - m->world_position()) : -1.0f;
  // The planet's angle is the expected one, spin times clock, not a measured one: about 1.25 rad
  // at 5 s.
  const std::string line = report(tag, clock_, float(SPIN * clock_), ship, gap);
  const std::string path = dev::capture_file(*this, "corot_" + tag + ".png");
  force_draw();
  wait_frames(1);
  force_draw();
  save(path, "COROT_" + tag, line);
}

}  // namespace vx
