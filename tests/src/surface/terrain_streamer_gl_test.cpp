// The streamed ground of "earth" through the real GL back end, offscreen, once every chunk of
// the nested set exists: seen from 300 m up, looking steeply down (no background may show
// through anywhere: the skirts close every seam) and at a slant toward the coarse rings, with
// each level tinted so the rings can be told apart. Skips without a GL context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "tests/support/gl_test.h"
#include "tests/support/terrain_streamer_rig.h"

namespace vx {
namespace {

void keep(const Image& img, const char* name) {
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + name), 0);
  if (const char* dir = std::getenv("VX_KEEP_SHOTS")) save_png(img, std::string(dir) + "/" + name);
}

bool is_background(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; }

TEST(TerrainStreamerGl, TheStreamedGroundFromThreeHundredMetres) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 960, 540);
  test_support::StreamerRig rig;
  Node* root = rig.tree.root();
  auto* env = root->make_child<SceneEnvironment>();
  env->background_color = rgb(1.0f, 0.0f, 1.0f);  // magenta: any crack shows it
  env->ambient_color = rgb(0.6f, 0.7f, 0.9f);
  env->ambient_energy = 0.4f;
  auto* sun = root->make_child<SunLight>();
  sun->turn_to(Vec3(0.4f, -0.7f, -0.5f));

  const float x = -12000.0f, z = 9000.0f;
  const float ground = rig.gen->ground_height(x, z);
  auto* cam = root->make_child<Camera>();
  cam->set_fov(70.0f);
  cam->set_far(30000.0f);
  cam->set_position(Vec3(x, ground + 300.0f, z));
  cam->turn_to(Vec3(x + 40.0f, ground, z - 150.0f));  // steeply down

  auto material = SurfaceMaterial::make();
  material->albedo_color = rgb(0.35f, 0.42f, 0.24f);
  material->roughness = 1.0f;
  TerrainStreamer* s = rig.add([&](TerrainStreamer& t) {
    t.res = 64;
    t.scatter = true;
    t.material = material;
    t.processor_count = 6;
    t.build_fn = nullptr;
  });
  ASSERT_TRUE(rig.pump([&] { return s->wanted_count() == 84u && rig.settled(); }, 1.0 / 60.0));
  rig.tree.advance(0.0);
  ASSERT_EQ(s->children().size(), 84u);
  EXPECT_TRUE(s->has_ground_at(x, z));

  const Image down = gl->screenshot(rig.tree);
  ASSERT_FALSE(down.is_empty());
  keep(down, "terrain_streamer_down.png");
  int holes = 0;
  for (int py = 0; py < down.height; ++py)
    for (int px = 0; px < down.width; ++px) holes += is_background(down.at(px, py));
  EXPECT_EQ(holes, 0) << "background through the ground";

  // The scatter near the camera shows: hiding it changes many pixels.
  std::vector<WorldNode*> items;
  for (const auto& c : s->children())
    for (const auto& i : c->children()) items.push_back(static_cast<WorldNode*>(i.get()));
  ASSERT_FALSE(items.empty());
  for (WorldNode* i : items) i->hide();
  const Image bare = gl->screenshot(rig.tree);
  for (WorldNode* i : items) i->show();
  int changed = 0;
  for (int py = 0; py < down.height; ++py)
    for (int px = 0; px < down.width; ++px) {
      const uint8_t *p = down.at(px, py), *q = bare.at(px, py);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
    }
  EXPECT_GT(changed, 3000) << "no rocks, trees or bushes in sight";

  // At a slant, each level tinted, toward the far rings; the sky above the horizon is the
  // background, the ground below it is unbroken.
  const Color tints[] = {rgb(0.8f, 0.8f, 0.8f), rgb(0.9f, 0.55f, 0.2f), rgb(0.25f, 0.7f, 0.3f),
                         rgb(0.25f, 0.45f, 0.9f), rgb(0.85f, 0.8f, 0.2f)};
  for (const auto& c : s->children()) {
    auto tinted = SurfaceMaterial::make();
    tinted->albedo_color = tints[c->name()[0] - '0'];
    static_cast<MeshNode*>(c.get())->set_material_override(tinted);
  }
  cam->turn_to(Vec3(x + 600.0f, ground - 250.0f, z - 2000.0f));
  const Image slant = gl->screenshot(rig.tree);
  keep(slant, "terrain_streamer_rings.png");
  const Vec2 below = cam->to_screen(Vec3(x + 400.0f, ground - 40.0f, z - 1300.0f));
  int bottom_holes = 0;
  for (int py = int(below.y); py < slant.height; ++py)
    for (int px = 0; px < slant.width; ++px) bottom_holes += is_background(slant.at(px, py));
  EXPECT_EQ(bottom_holes, 0);
}

}  // namespace
}  // namespace vx
