// Hit effects and the capital break-up through the real GL back end, offscreen: sparks on a
// shield, a scorch mark on a stand-in hull, and a long-box capital split joined by lightning.
// The pictures go to the test temp folder (hits_shield.png, hits_scorch.png,
// hits_capital_split.png). Skips without a GL context.
#include <gtest/gtest.h>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/effects/effects.h"
#include "src/effects/fx/hit_fx.h"
#include "src/effects/fx/lightning_arc.h"
#include "src/util/proc_mesh.h"
#include "tests/src/effects/effects_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

struct GlHits {
  std::unique_ptr<fx_test::EffectsWorld> w;
  GlRenderer* r = nullptr;
  Camera* cam = nullptr;

  bool start(std::unique_ptr<GlRenderer> gl) {
    w = std::make_unique<fx_test::EffectsWorld>(false, true, false);
    r = gl.get();
    w->tree.services().provide<Renderer>(w->tree, std::move(gl), "Renderer");
    w->tree.set_view_size(800, 450);
    w->tree.rng().seed_with(11);
    w->new_scene();
    Fx::low_end = false;  // forward_plus: decals, seam lights and plasma fireballs
    auto* env = w->scene->make_child<SceneEnvironment>();
    env->ambient_color = rgb(0.25f, 0.28f, 0.35f);
    env->ambient_energy = 0.6f;
    auto* sun = w->scene->make_child<SunLight>();
    sun->energy = 1.6f;
    sun->turn_to(Vec3(-0.5f, -0.6f, -1.0f));
    cam = w->scene->make_child<Camera>();
    cam->make_current();
    return true;
  }
  ~GlHits() { HitFx::scorch_scale = 1.0f; }

  Image frames(int n) {
    for (int i = 0; i < n; ++i) {
      w->tree.advance(1.0 / 60.0);
      r->draw(w->tree);
    }
    return r->screenshot(w->tree);
  }
  void save(const Image& img, const char* file) {
    EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + file), 0);
  }
};

// Pixels in the box around (x, y) of half-side h that pass the test.
template <class Pred>
int count_px(const Image& img, Vec2 c, int h, Pred pred) {
  int n = 0;
  for (int y = int(c.y) - h; y < int(c.y) + h; ++y)
    for (int x = int(c.x) - h; x < int(c.x) + h; ++x) {
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      const uint8_t* p = img.at(x, y);
      n += pred(int(p[0]), int(p[1]), int(p[2]));
    }
  return n;
}

MeshNode* hull_box(Node* scene, Vec3 size, Vec3 at) {
  auto* hull = scene->make_child<MeshNode>("Hull", Mesh::from_arrays(make_box(size)));
  hull->set_material_override(ProcMesh::material(rgb(0.42f, 0.44f, 0.48f), 0.0f));
  hull->set_position(at);
  return hull;
}

TEST(EffectsHitsGl, SparksOnAShield) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 800, 450);
  GlHits s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(6.0f, 3.0f, 16.0f));
  s.cam->turn_to(Vec3(0.0f));
  hull_box(s.w->scene, Vec3(3.0f, 1.5f, 7.0f), Vec3(0, 0, -1.5f));
  const Vec3 hit(0.0f, 0.0f, 2.0f);
  const Vec3 shot = normalized(hit - s.cam->world_position());
  s.w->effects->shield_impact(hit, normalized(hit - Vec3(0, 0, -1.5f)));
  s.w->effects->hull_spark(hit, shot);
  Image img = s.frames(7);
  ASSERT_FALSE(img.is_empty());
  s.save(img, "hits_shield.png");
  const Vec2 c = s.cam->to_screen(hit);
  EXPECT_GT(count_px(img, c, 90, [](int r, int g, int b) { return b > 150 && b > r + 40; }), 300)
      << "the blue dome";
  EXPECT_GT(count_px(img, c, 120, [](int r, int g, int b) { return r > 220 && g > 200; }), 20)
      << "white-hot sparks";
}

TEST(EffectsHitsGl, ScorchOnAStandInHull) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 800, 450);
  GlHits s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(2.0f, 3.0f, 9.0f));
  s.cam->turn_to(Vec3(0.0f, 0.0f, 0.0f));
  auto* ship = s.w->scene->make_child<WorldNode>("Ship");
  hull_box(ship, Vec3(8.0f, 2.0f, 3.0f), Vec3(0, 0, -1.5f));
  HitFx::scorch_scale = 1.6f;
  WorldNode* mark = HitFx::laser_hit(ship, Vec3(0.0f, 0.0f, 0.0f), Vec3(0, 0, 1));
  ASSERT_NE(mark, nullptr);
  HitFx::scorch_scale = 1.0f;
  HitFx::laser_hit(ship, Vec3(-2.6f, 0.3f, 0.0f), Vec3(0, 0, 1));
  Image img = s.frames(12);
  ASSERT_FALSE(img.is_empty());
  s.save(img, "hits_scorch.png");
  const Vec2 c = s.cam->to_screen(Vec3(0.0f));
  EXPECT_GT(count_px(img, c, 30, [](int r, int g, int b) { return r > 180 && r > b + 80; }), 150)
      << "a hot glowing mark on the hull";
  const Vec2 plain = s.cam->to_screen(Vec3(2.8f, -0.6f, 0.0f));
  EXPECT_EQ(count_px(img, plain, 6, [](int r, int g, int b) { return r > b + 60; }), 0)
      << "bare hull away from the hits";
}

TEST(EffectsHitsGl, CapitalSplitWithLightning) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 800, 450);
  GlHits s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(58.0f, 14.0f, 0.0f));
  s.cam->turn_to(Vec3(0.0f));
  if (auto* env = SceneEnvironment::current_in(s.w->scene)) {
    env->glow_enabled = true;  // as a mission's space scene has it: bolts and plasma bloom
    env->glow_hdr_threshold = 1.0f;
  }
  // A capital stand-in: a long box of nine segments, cut into three slabs.
  MeshArrays hull;
  for (int i = 0; i < 9; ++i) {
    MeshArrays b = make_box(Vec3(9, 7, 9));
    const uint32_t base = uint32_t(hull.positions.size());
    for (Vec3 p : b.positions) hull.positions.push_back(p + Vec3(0, 0, (i - 4) * 9.0f));
    hull.normals.insert(hull.normals.end(), b.normals.begin(), b.normals.end());
    hull.uvs.insert(hull.uvs.end(), b.uvs.begin(), b.uvs.end());
    for (uint32_t idx : b.indices) hull.indices.push_back(base + idx);
  }
  auto* vis = s.w->scene->make_child<WorldNode>("Visual");
  hull_box(vis, Vec3(1.0f), Vec3(0.0f))->set_mesh(Mesh::from_arrays(std::move(hull)));
  // The plasma palette for the late explosion too, so the picture is the same every run.
  ASSERT_TRUE(s.w->effects->ship_debris_fx(vis, Vec3(0.0f), Vec3(0.0f), 2.0f, 2.4f, true,
                                           Effects::plasma_palette()));
  vis->hide();
  // Until a bolt is out once the late explosion has burned down (the storm fires every 0.7 to
  // 1.9 s for 13 s), then two frames more.
  s.frames(60 * 5);
  bool arc = false;
  for (int f = 0; f < 60 * 4 && !arc; ++f) {
    s.frames(1);
    for (const auto& c : s.w->scene->children()) arc |= dynamic_cast<LightningArc*>(c.get()) != nullptr;
  }
  ASSERT_TRUE(arc);
  Image img = s.frames(2);
  ASSERT_FALSE(img.is_empty());
  s.save(img, "hits_capital_split.png");
  const Vec2 c = s.cam->to_screen(Vec3(0.0f));
  EXPECT_GT(count_px(img, c, 220, [](int r, int g, int b) { return b > 150 && b > r + 30; }), 40)
      << "blue plasma and lightning";
}

}  // namespace
}  // namespace vx
