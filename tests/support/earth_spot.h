#pragma once
// EarthSpot: a tree drawn through the real GL back end with an earth of 900 m about
// (0, -900, 0) and a spot on dry land near its equator to stand on (the poles are ice), for
// tests that put the walker or its overlay on a real planet. Settings live in a scratch user
// folder with motion blur off (a view kick would smear the frame a check reads). The space
// scene's class-wide state is reset on the way in and out.
//
// The test makes the renderer (MAKE_GL_OR_SKIP, gl_test.h) and hands it over; the sun is its
// choice, usually worked out from START_DIR, the direction the land search starts from.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/gl_renderer.h"
#include "src/core/settings.h"
#include "src/effects/planet.h"
#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"

namespace vx {

struct EarthSpot {
  static inline const Vec3 START_DIR = normalized(Vec3(-0.6f, 0.15f, -0.8f));

  ~EarthSpot() { test_space::reset_space_scene(); }

  // Builds the tree at w x h; false (with a failed check) when no earth or no land is found.
  bool build(std::unique_ptr<GlRenderer> r, int w, int h, const std::string& user_tag,
             const Vec3& sun) {
    test_space::reset_space_scene();
    tree.make_active();
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.set_view_size(w, h);
    auto settings = std::make_unique<Settings>();
    const std::string user = std::string(testing::TempDir()) + "/" + user_tag;
    std::filesystem::remove_all(user);
    settings->set_user_folder(user);
    settings->motion_blur = false;
    tree.services().provide(tree, std::move(settings), "Settings");
    scene = tree.root()->make_child<Node>("Scene");
    SpaceScene::build_environment(scene, false, sun, Dict::object());
    earth = SpaceScene::add_planet(scene, centre, R, Dict{{"preset", "earth"}, {"spin", 0.0}});
    EXPECT_NE(earth, nullptr);
    if (!earth) return false;
    for (int i = 0; i < 40 && SpaceScene::ground_radius(centre + dir * R) <= R + 0.5f; ++i)
      dir = normalized(dir + Vec3(0.02f, 0.0f, 0.013f));
    ground = SpaceScene::ground_radius(centre + dir * R);
    EXPECT_GT(ground, R + 0.5f) << "no land near the spot";
    return ground > R + 0.5f;
  }

  // n frames of one physics step each, each drawn.
  void steps(int n) {
    for (int i = 0; i < n; ++i) {
      tree.advance(tree.physics_dt());
      gl->draw(tree);
    }
  }
  // The picture as it stands, drawn `draws` times over in place first: temporal anti-aliasing
  // blends a new thin line in over frames, and checks compare parts, not that blending.
  Image settled(int draws = 8) {
    for (int k = 0; k < draws; ++k) gl->draw(tree);
    return gl->screenshot(tree);
  }

  // The point over the ground below p, lifted by `lift` metres.
  Vec3 on_ground(const Vec3& p, float lift) const {
    const Vec3 up = normalized(p - centre);
    return centre + up * (SpaceScene::ground_radius(p) + lift);
  }

  SceneTree tree;
  GlRenderer* gl = nullptr;
  Node* scene = nullptr;
  Planet* earth = nullptr;
  const Vec3 centre{0.0f, -900.0f, 0.0f};
  const float R = 900.0f;
  Vec3 dir = START_DIR;  // unit, from the centre to the spot
  float ground = 0.0f;   // ground radius at the spot
};

}  // namespace vx
