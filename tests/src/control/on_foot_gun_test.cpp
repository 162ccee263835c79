// The walker's parts, its blaster (from the packed file or the built-in one), shots, flash and
// tracer, the ground wireframe and the flash textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "tests/src/control/walk_world.h"
#include "tests/src/ship/model_fixture.h"

namespace vx {
namespace {

SurfaceMaterial* surface_of(const MeshNode* node, int i = 0) {
  return dynamic_cast<SurfaceMaterial*>(node->active_material(i).get());
}

float alpha_of(const MeshNode* node) { return surface_of(node)->albedo_color.a; }

std::vector<MeshNode*> meshes_under(WorldNode* root) {
  std::vector<MeshNode*> out;
  for_each_mesh_node(root, [&](MeshNode& m, const Transform&) { out.push_back(&m); });
  return out;
}

Vec3 tracer_end(const OnFootController* walker) {
  const MeshNode* t = walker->tracer();
  return t->world_transform().xform(t->mesh()->surface_arrays(0).positions[1]);
}

TEST(OnFootGun, ThePartsAreBuiltWhenTheWalkerEnters) {
  testing::internal::CaptureStderr();
  WalkWorld w;
  const std::string err = testing::internal::GetCapturedStderr();
  OnFootController* f = w.walker;

  Camera* cam = f->camera();
  ASSERT_NE(cam, nullptr);
  EXPECT_TRUE(cam->is_current());
  EXPECT_FLOAT_EQ(cam->fov(), 78.0f);
  EXPECT_FLOAT_EQ(cam->near_plane(), 0.05f);
  EXPECT_FLOAT_EQ(cam->far_plane(), 40000.0f);

  ASSERT_NE(f->body(), nullptr);
  EXPECT_NEAR(f->body()->position().y, 0.9f, 1e-6f);

  // The blaster at rest in camera space, scaled, re-materialled; without a file, the built-in
  // one, after one warning.
  WorldNode* gun = f->blaster();
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->parent(), cam);
  EXPECT_FALSE(f->has_model_blaster());
  EXPECT_NE(err.find(OnFootController::GUN_PATH), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NEAR(glm::length(gun->position() - OnFootController::GUN_REST), 0.0f, 1e-6f);
  EXPECT_NEAR(gun->transform().scale().x, 1.35f, 1e-6f);
  const auto parts = meshes_under(gun);
  EXPECT_GE(parts.size(), 3u);
  for (MeshNode* m : parts) {
    EXPECT_FLOAT_EQ(surface_of(m)->metallic, 0.55f);
    EXPECT_FLOAT_EQ(surface_of(m)->roughness, 0.45f);
  }

  // The muzzle with its two dark flash quads and a dark light; the tracer hidden; no wireframe.
  ASSERT_NE(f->muzzle(), nullptr);
  EXPECT_EQ(f->muzzle()->parent(), cam);
  EXPECT_NEAR(glm::length(f->muzzle()->position() - OnFootController::MUZZLE_POS), 0.0f, 1e-6f);
  for (const MeshNode* q : {f->starburst(), f->glow()}) {
    ASSERT_NE(q, nullptr);
    const SurfaceMaterial* m = surface_of(q);
    EXPECT_TRUE(m->unshaded);
    EXPECT_EQ(m->state.blend, BlendMode::ADD);
    EXPECT_FALSE(m->state.depth_test);
    EXPECT_EQ(m->albedo_color.a, 0.0f);
    ASSERT_NE(m->albedo_texture, nullptr);
  }
  EXPECT_EQ(f->flash_light()->energy, 0.0f);
  EXPECT_FLOAT_EQ(f->flash_light()->range, 12.0f);
  ASSERT_NE(f->tracer(), nullptr);
  EXPECT_FALSE(f->tracer()->is_visible());
  EXPECT_EQ(f->wireframe(), nullptr);
}

// Any model at GUN_PATH serves; a broken one gives the built-in blaster and one warning.
TEST(OnFootGun, TheBlasterFileIsReMaterialledPerSurfaceAndABrokenOneFallsBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool from_file;
  } cases[] = {
      {"a model", glb_bytes(box_corners(0.1f, 0.1f, 0.4f), true, /*material=*/true), true},
      {"broken bytes", {'g', 'l', 'T', 'F', 1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir data;
    data.write(OnFootController::GUN_PATH, c.bytes);
    WalkWorld w;
    w.os.set_data_root(data.root);
    w.use_os();
    testing::internal::CaptureStderr();
    auto* f = w.scene->make_child<OnFootController>();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->has_model_blaster(), c.from_file);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.from_file ? 0 : 1) << err;
    const auto parts = meshes_under(f->blaster());
    ASSERT_FALSE(parts.empty());
    for (MeshNode* m : parts) {
      EXPECT_FLOAT_EQ(surface_of(m)->metallic, 0.55f);
      EXPECT_FLOAT_EQ(surface_of(m)->roughness, 0.45f);
    }
    if (c.from_file) {
      // The copy is the node's own: the shared mesh keeps the file's material.
      const auto* own = dynamic_cast<SurfaceMaterial*>(parts[0]->mesh()->surface_material(0).get());
      ASSERT_NE(own, nullptr);
      EXPECT_FLOAT_EQ(own->metallic, 1.0f);
      EXPECT_NE(own, surface_of(parts[0]));
    }
  }
}

// Eye 2.3 m over flat ground, looking 1.45 rad down: the probes at 1 m and 2.5 m are 1.31 m
// over and 0.18 m under the ground, so the shot lands at the second.
TEST(OnFootGun, AShotLandsAtTheFirstProbeUnderTheGroundOrAtFullRangeInTheSky) {
  struct Case {
    const char* what;
    double pitch;
    double hit_at;  // metres along the look
  } cases[] = {{"steeply down", -1.45, 2.5}, {"at the sky", 0.5, 500.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WalkWorld w(1e7, DVec3(0.0, -1e7, 0.0));
    w.walker->_pitch = c.pitch;
    w.step();
    ASSERT_NEAR(glm::length(w.walker->eye() - w.C) - w.R, 2.3, 1e-6);
    const DVec3 eye = w.walker->eye(), look = w.walker->look();
    w.click();
    w.step();
    ASSERT_EQ(w.fx->sparks.size(), 1u);
    const Vec3 want = Vec3(eye + look * c.hit_at);
    EXPECT_NEAR(glm::length(w.fx->sparks[0].pos - want), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(w.fx->sparks[0].dir + Vec3(look)), 0.0f, 1e-5f);
    EXPECT_TRUE(w.walker->tracer()->is_visible());
    EXPECT_NEAR(glm::length(tracer_end(w.walker) - want), 0.0f, 1e-3f);
    // The tracer starts at the muzzle.
    const Vec3 start = w.walker->tracer()->world_transform().xform(
        w.walker->tracer()->mesh()->surface_arrays(0).positions[0]);
    EXPECT_NEAR(glm::length(start - w.walker->muzzle()->world_position()), 0.0f, 0.05f);
  }
}

TEST(OnFootGun, RecoilKickFlashAndTracerRiseWithAShotAndSettle) {
  WalkWorld w;
  w.step();
  OnFootController* f = w.walker;
  f->fire();
  EXPECT_FLOAT_EQ(f->recoil, 0.9f);
  EXPECT_FLOAT_EQ(f->view_kick, 0.7f);
  f->fire();  // two quick shots cap at 1
  EXPECT_FLOAT_EQ(f->recoil, 1.0f);
  EXPECT_FLOAT_EQ(f->view_kick, 1.0f);
  EXPECT_FLOAT_EQ(f->flash_light()->energy, 6.0f);
  EXPECT_FLOAT_EQ(alpha_of(f->starburst()), 1.0f);
  EXPECT_FLOAT_EQ(alpha_of(f->glow()), 0.8f);

  // The flash fades at 12 per second: 5 steps of 1/60 s, light energy 6 a.
  const double pitch_before = glm::dot(f->look(), w.up());
  w.step();
  EXPECT_NEAR(f->flash, 0.8f, 1e-5f);
  EXPECT_NEAR(f->flash_light()->energy, 6.0f * 0.8f, 1e-4f);
  EXPECT_NEAR(alpha_of(f->starburst()), 0.8f, 1e-5f);
  EXPECT_NEAR(alpha_of(f->glow()), 0.64f, 1e-5f);
  // The kick lifts the view and settles at 6 per second; recoil at 7.
  EXPECT_NEAR(f->view_kick, 1.0f - 0.1f, 1e-5f);
  EXPECT_NEAR(f->recoil, 1.0f - 7.0f / 60.0f, 1e-5f);
  EXPECT_GT(glm::dot(f->look(), w.up()), pitch_before - 1e-9);
  EXPECT_GT(f->blaster()->position().z, OnFootController::GUN_REST.z);
  w.step(4);
  EXPECT_NEAR(f->flash_light()->energy, 0.0f, 1e-5f);
  EXPECT_NEAR(alpha_of(f->starburst()), 0.0f, 1e-6f);
  // The tracer is gone within 0.05 s (3 steps, one more for rounding).
  EXPECT_FALSE(f->tracer()->is_visible());
  w.step(20);
  EXPECT_EQ(f->recoil, 0.0f);
  EXPECT_EQ(f->view_kick, 0.0f);
  EXPECT_NEAR(glm::length(f->blaster()->position() - OnFootController::GUN_REST), 0.0f, 1e-6f);
}

TEST(OnFootGun, GTogglesTheWireframeOncePerPressAndItFollowsEveryPointFourSeconds) {
  WalkWorld w;
  OnFootController* f = w.walker;
  SpaceScene::zone.surface = float(w.R);  // the zone's sea level, as on a planet
  w.key(Key::G, true);
  w.key(Key::G, true, /*repeat=*/true);
  w.key(Key::G, true, /*repeat=*/true);
  w.key(Key::G, false);
  w.step();
  EXPECT_TRUE(f->wire_on);
  MeshNode* wire = f->wireframe();
  ASSERT_NE(wire, nullptr);
  EXPECT_TRUE(wire->is_visible());
  const MeshArrays& a = wire->mesh()->surface_arrays(0);
  EXPECT_EQ(a.primitive, Primitive::LINES);
  EXPECT_EQ(a.positions.size(), 2u * 2592u);
  EXPECT_EQ(primitive_count(a), 2592u);
  // Every sample lies on the ground model.
  for (size_t i = 0; i < a.positions.size(); i += 97) {
    const DVec3 p(wire->world_transform().xform(a.positions[i]));
    ASSERT_NEAR(glm::length(p - w.C), w.R, 1e-2) << "vertex " << i;
  }
  EXPECT_NEAR(surface_of(wire)->albedo_color.g, 1.0f, 1e-6f);

  // Rebuilt every 0.4 s (24 steps, 25 when the float timer rounds up), kept in place between.
  w.key(Key::W, true);
  const Vec3 first = wire->world_transform().xform(a.positions[0]);
  std::vector<int> rebuilt_at;
  uint64_t version = wire->mesh()->version();
  for (int i = 1; i <= 120; ++i) {
    w.step();
    if (wire->mesh()->version() != version) rebuilt_at.push_back(i), version = wire->mesh()->version();
    if (i == 10) {
      EXPECT_NEAR(glm::length(wire->world_transform().xform(a.positions[0]) - first), 0.0f, 1e-3f);
    }
  }
  ASSERT_GE(rebuilt_at.size(), 4u);
  EXPECT_GE(rebuilt_at[0], 24);
  EXPECT_LE(rebuilt_at[0], 25);
  for (size_t i = 1; i < rebuilt_at.size(); ++i) {
    EXPECT_GE(rebuilt_at[i] - rebuilt_at[i - 1], 24);
    EXPECT_LE(rebuilt_at[i] - rebuilt_at[i - 1], 25);
  }
  EXPECT_EQ(a.positions.size(), 2u * 2592u);

  // The next press switches it off: hidden, and no more rebuilds.
  w.key(Key::G, true);
  w.key(Key::G, false);
  w.step();
  EXPECT_FALSE(f->wire_on);
  EXPECT_FALSE(wire->is_visible());
  version = wire->mesh()->version();
  w.step(60);
  EXPECT_EQ(wire->mesh()->version(), version);
}

TEST(OnFootGun, FlashTexturesFadeToClearCornersAndTheStarburstHasRays) {
  const int S = OnFootController::STARBURST_PX, G = OnFootController::GLOW_PX;
  const std::vector<uint8_t> star = OnFootController::starburst_pixels();
  const std::vector<uint8_t> glow = OnFootController::glow_pixels();
  ASSERT_EQ(star.size(), size_t(S * S * 4));
  ASSERT_EQ(glow.size(), size_t(G * G * 4));
  auto alpha = [](const std::vector<uint8_t>& px, int size, int x, int y) {
    return px[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] / 255.0f;
  };
  for (int corner : {0, 1, 2, 3}) {
    const int x = corner & 1, y = corner >> 1;
    EXPECT_EQ(alpha(star, S, x * (S - 1), y * (S - 1)), 0.0f);
    EXPECT_EQ(alpha(glow, G, x * (G - 1), y * (G - 1)), 0.0f);
  }
  EXPECT_GT(alpha(star, S, S / 2, S / 2), 0.97f);
  EXPECT_GT(alpha(glow, G, G / 2, G / 2), 0.9f);
  // Glow alpha is k^2.5 with k = 1 - r.
  for (int x : {40, 48, 55, 60}) {
    const float c = (G - 1) / 2.0f, u = (x - c) / c, v = (20 - c) / c;
    const float k = std::clamp(1.0f - std::sqrt(u * u + v * v), 0.0f, 1.0f);
    EXPECT_NEAR(alpha(glow, G, x, 20), std::pow(k, 2.5f), 0.5f / 255.0f + 1e-6f) << "x " << x;
  }
  // At one radius, the axis and the diagonal outshine the angle halfway between.
  const float c = (S - 1) / 2.0f, rad = 0.5f * c;
  auto at_angle = [&](float deg) {
    const float a = glm::radians(deg);
    return alpha(star, S, int(std::lround(c + rad * std::cos(a))), int(std::lround(c + rad * std::sin(a))));
  };
  EXPECT_GT(at_angle(0.0f), at_angle(22.5f) + 0.1f);
  EXPECT_GT(at_angle(45.0f), at_angle(22.5f) + 0.1f);
  EXPECT_GT(at_angle(90.0f), at_angle(67.5f) + 0.1f);
  // White-hot at the core, orange toward the rim.
  const uint8_t* core = &star[(size_t(S / 2) * size_t(S) + size_t(S / 2)) * 4];
  const uint8_t* rim = &star[(size_t(S / 2) * size_t(S) + size_t(S - 12)) * 4];
  EXPECT_GT(core[2], rim[2] + 60);
}

}  // namespace
}  // namespace vx
