// The cinematic effects through the real GL back end, offscreen, in a built space scene: a ship
// explosion mid-sequence, and glowing wreck pieces cut from a hull. The pictures go to the test
// temp folder (fx_explosion.png, fx_debris.png). Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/keep_gl_driver.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/effects/fx/debris.h"
#include "src/effects/fx/mesh_slicer.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/util/proc_mesh.h"
#include "tests/src/util/space_test_util.h"

namespace vx {
namespace {

struct GlFx {
  SceneTree tree;
  GlRenderer* gl = nullptr;
  Node* scene = nullptr;
  Camera* cam = nullptr;

  bool start(std::string* why) {
    test_space::reset_space_scene();
    tree.make_active();
    tree.rng().seed_with(7);
    RendererOptions o;
    o.method = METHOD_FORWARD_PLUS;
    o.width = 960;
    o.height = 540;
    o.window = WindowMode::OFFSCREEN;
    auto r = GlRenderer::create(o, why);
    if (!r) return false;
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.set_view_size(960, 540);
    scene = tree.root()->make_child<Node>("Mission");
    SpaceScene::build_environment(scene, false);
    SpaceScene::build_starfield(scene);
    cam = scene->make_child<Camera>();
    return true;
  }
  ~GlFx() {
    Fx::low_end = false;
    test_space::reset_space_scene();
  }

  Image run(double seconds) {
    int n = int(seconds * 60.0 + 0.5);
    for (int i = 0; i < n; ++i) {
      tree.advance(1.0 / 60.0);
      gl->draw(tree);
    }
    return gl->screenshot(tree);
  }
};

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

// Pixels of the box [x0, x1) x [y0, y1) brighter than the threshold.
int bright(const Image& img, int x0, int y0, int x1, int y1, int threshold) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += lum(img, x, y) > threshold;
  return n;
}

TEST(FxGl, ShipExplosionMidSequence) {
  GlFx s;
  std::string why;
  if (!s.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  auto x = std::make_unique<ShipExplosion>();
  x->blast_scale = 1.2f;
  x->intensity = 1.2f;
  x->palette = ShipExplosion::palette_for(0.1);
  ShipExplosion* e = s.scene->add_child(std::move(x));
  e->set_position(Vec3(0, 0, -32));
  Image img = s.run(0.5);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/fx_explosion.png"), 0);
  // A big bright blast fills the middle of the view; the corners stay space.
  EXPECT_GT(bright(img, 330, 120, 630, 420, 400), 20000);
  EXPECT_LT(bright(img, 0, 0, 80, 80, 400), 200);
  const uint8_t* c = img.at(480, 270);
  EXPECT_GE(c[0], c[2]) << "an orange palette burns warm";
}

TEST(FxGl, GlowingDebrisInAScene) {
  GlFx s;
  std::string why;
  if (!s.start(&why)) GTEST_SKIP() << "no GL context here: " << why;
  // A hull stand-in: a long box cut into chunks, each a hot piece tumbling apart.
  MeshArrays hull = make_box(Vec3(3, 1.2f, 8));
  auto pieces = MeshSlicer::slice(Mesh::from_arrays(make_sphere(2.0f, 6.0f, 24, 16)), 10, 5);
  ASSERT_GE(pieces.size(), 6u);
  auto hull_mat = ProcMesh::material(rgb(0.32f, 0.34f, 0.38f), 0.0f);
  int i = 0;
  for (const SlicePiece& p : pieces) {
    auto d = std::make_unique<Debris>();
    auto* mi = d->make_child<MeshNode>("Mesh", p.mesh);
    mi->set_material_override(hull_mat);
    d->set_position(Vec3(0, 0, -16) + p.centroid * 1.4f);
    d->velocity = normalized(p.centroid) * 1.5f;
    d->spin_axis = Fx::rand_dir();
    d->spin_speed = 1.5f;
    d->heat = i % 3 == 0 ? 1.0f : 0.75f;
    d->setup(mi, i < 3);
    s.scene->add_child(std::move(d));
    ++i;
  }
  Image img = s.run(0.8);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/fx_debris.png"), 0);
  // Hot seams and flames glow warm around the middle.
  int warm = 0;
  for (int y = 90; y < 450; y += 2)
    for (int x = 250; x < 710; x += 2) {
      const uint8_t* p = img.at(x, y);
      warm += p[0] > 150 && p[0] > p[2] + 60;
    }
  EXPECT_GT(warm, 500);
}

}  // namespace
}  // namespace vx
