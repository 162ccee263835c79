// One finest-level chunk of "earth" at a coast through the real GL back end, offscreen: the
// ground as a mesh of ground_height (blue where it is the sea), its rocks, trees and bushes as
// instanced shared meshes, seen at a slant. Skips without a GL context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/surface/surface_scatter.h"
#include "src/surface/terrain_gen.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

// The chunk's edge in metres and the ground grid's cells per edge: 256 / 64 puts a vertex every 4
// m, 65 by 65 in all.
constexpr double CHUNK = 256.0;
constexpr int RES = 64;

// The chunk near (-12000, 9000) of world 1 with the most trees among those with some sea.
struct Spot {
  double ox = 0, oz = 0;
  size_t trees = 0;
};
// Scans 41 by 41 chunk origins, 20 chunks to either side of the middle. When none qualifies, the
// default Spot with 0 trees comes back, which the caller has to check before using its origin.
Spot coast_chunk(const TerrainGen& gen) {
  Spot best;
  for (double oz = 9000.0 - 20 * CHUNK; oz <= 9000.0 + 20 * CHUNK; oz += CHUNK) {
    for (double ox = -12000.0 - 20 * CHUNK; ox <= -12000.0 + 20 * CHUNK; ox += CHUNK) {
      int sea = 0, high = 0;
      for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) {
          // 25 samples, 64 m apart and including the chunk's edges, are enough to tell a coast
          // without building the full grid.
          const float h = gen.ground_height(float(ox + i * CHUNK / 4), float(oz + j * CHUNK / 4));
          sea += h <= 0.0f, high += h > 12.0f;
        }
      // Between 4 and 12 of the 25 samples must be sea and at least 5 must be higher than 12 m, so
      // both water and land fill a good part of the view. The test comes before the scatter is
      // built, which then runs for coast chunks alone.
      if (sea < 4 || sea > 12 || high < 5) continue;
      const ChunkScatter c = SurfaceScatter::build_chunk_scatter(gen, 0, ox, oz, CHUNK, gen.preset, gen.world_seed);
      if (c.tree.size() > best.trees) best = {ox, oz, c.tree.size()};
    }
  }
  return best;
}

// x and z are relative to the chunk's corner while heights and normals are sampled at world
// positions, so the node drawing this mesh has to sit at (ox, 0, oz).
MeshArrays ground_mesh(const TerrainGen& gen, double ox, double oz) {
  MeshArrays m;
  const float step = float(CHUNK / RES);
  for (int j = 0; j <= RES; ++j) {
    for (int i = 0; i <= RES; ++i) {
      const float x = float(ox) + i * step, z = float(oz) + j * step;
      const float h = gen.ground_height(x, z);
      m.positions.push_back(Vec3(i * step, h, j * step));
      m.normals.push_back(gen.normal_at(x, z));
      m.colors.push_back(h <= gen.sea_level ? rgb(0.08f, 0.22f, 0.55f)
                         : h < 2.0f         ? rgb(0.7f, 0.65f, 0.45f)
                                            : rgb(0.3f, 0.45f, 0.2f));
    }
  }
  for (int j = 0; j < RES; ++j) {
    for (int i = 0; i < RES; ++i) {
      // A row holds RES + 1 = 65 vertices, so cell i = 0, j = 1 has a = 65, b = 66, c = 130 and d
      // = 131. The two triangles share the edge from b to c.
      const uint32_t a = uint32_t(j * (RES + 1) + i), b = a + 1, c = a + RES + 1, d = c + 1;
      // Counter-clockwise seen from above.
      for (uint32_t v : {a, c, b, b, c, d}) m.indices.push_back(v);
    }
  }
  return m;
}

// Adds the predicate's bool as 0 or 1 for each pixel. The parameter is a plain function pointer,
// so a lambda passed here can't capture anything.
int count_pixels(const Image& img, bool (*match)(const uint8_t*)) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += match(img.at(x, y));
  return n;
}

TEST(SurfaceGl, ACoastChunkWithItsScatter) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 960, 540);
  const TerrainGen gen(1, "earth");
  const Spot spot = coast_chunk(gen);
  // Also stops the test when the scan found nothing, as the Spot would then hold 0 trees and a
  // meaningless origin.
  ASSERT_GT(spot.trees, 5u) << "no coast chunk with trees near the far point";
  const ChunkScatter items =
      SurfaceScatter::build_chunk_scatter(gen, 0, spot.ox, spot.oz, CHUNK, gen.preset, gen.world_seed);

  SceneTree tree;
  Node* root = tree.root();
  auto* env = root->make_child<SceneEnvironment>();
  env->background_color = rgb(0.7f, 0.7f, 0.72f);  // a grey haze: only the sea is blue
  env->ambient_color = rgb(0.6f, 0.7f, 0.9f);
  env->ambient_energy = 0.35f;
  auto* sun = root->make_child<SunLight>();
  sun->turn_to(Vec3(0.4f, -0.7f, -0.5f));

  auto ground_mat = SurfaceMaterial::make();
  ground_mat->vertex_color_as_albedo = true;
  auto* ground = root->make_child<MeshNode>("Ground", Mesh::from_arrays(ground_mesh(gen, spot.ox, spot.oz), ground_mat));
  // The mesh and the scatter transforms are both relative to the chunk's corner, so this node and
  // the instanced ones take the same offset.
  ground->set_position(Vec3(float(spot.ox), 0.0f, float(spot.oz)));
  struct Kind {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    const std::vector<Transform>* list;
  } kinds[] = {{"Rocks", SurfaceScatter::rock_mesh(), &items.rock},
               {"Trees", SurfaceScatter::tree_mesh(), &items.tree},
               {"Bushes", SurfaceScatter::bush_mesh(), &items.bush}};
  std::vector<InstancedMesh*> scatter;
  for (const Kind& k : kinds) {
    auto* inst = root->make_child<InstancedMesh>(k.name, k.mesh);
    inst->set_position(Vec3(float(spot.ox), 0.0f, float(spot.oz)));
    // The count is set first so that the indices written next exist.
    inst->set_instance_count(int(k.list->size()));
    for (size_t i = 0; i < k.list->size(); ++i) inst->set_instance_transform(int(i), (*k.list)[i]);
    scatter.push_back(inst);
  }

  // From above the sea, outside the chunk, looking down across the water line at the land.
  Vec3 sea(0.0f), land(0.0f);
  int sea_n = 0, land_n = 0;
  // Averages the sea vertices and the land vertices apart, to get one middle point for each.
  for (const Vec3& p : ground->mesh()->surface_arrays(0).positions) {
    if (p.y <= gen.sea_level) sea += p, ++sea_n;
    else land += p, ++land_n;
  }
  // Both counts are divisors below, so neither may be 0.
  ASSERT_GT(sea_n, 0);
  ASSERT_GT(land_n, 0);
  const Vec3 corner(float(spot.ox), 0.0f, float(spot.oz));
  sea = corner + sea / float(sea_n), land = corner + land / float(land_n);
  const Vec3 centre = corner + Vec3(float(CHUNK / 2), 0.0f, float(CHUNK / 2));
  Vec3 out = sea - land;
  // Dropping the height keeps the direction level, so the camera's distance from the centre is 190
  // m on the ground. The chunk's corners are 128 * sqrt(2), about 181 m, from its centre, so the
  // camera is outside it whichever way the sea lies.
  out.y = 0.0f;
  out = normalized(out);
  auto* cam = root->make_child<Camera>();
  cam->set_fov(60.0f);
  cam->set_far(2000.0f);
  cam->set_position(centre + out * 190.0f + Vec3(0.0f, 65.0f, 0.0f));
  cam->turn_to(land + Vec3(0.0f, 5.0f, 0.0f));

  const Image img = gl->screenshot(tree);
  // Hiding the scatter between two shots from the same camera leaves the items, and whatever light
  // they alter, as the difference between the images.
  for (InstancedMesh* inst : scatter) inst->hide();
  const Image bare = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  ASSERT_FALSE(bare.is_empty());
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/surface_coast_chunk.png"), 0);
  // The variable names a directory that receives an extra copy of the image; whether that copy
  // succeeds doesn't affect the test.
  if (const char* keep = std::getenv("VX_KEEP_SHOTS")) save_png(img, std::string(keep) + "/surface_coast_chunk.png");

  // Water and lit grass show, and the scatter stands out against the bare ground.
  const int water = count_pixels(img, [](const uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 20; });
  // A pixel counts as grass when green leads both other channels by more than 15 of 255, which a
  // near-grey haze does not.
  const int grass = count_pixels(img, [](const uint8_t* p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; });
  int items_drawn = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t *p = img.at(x, y), *q = bare.at(x, y);
      // The sum of the three channel differences is compared with 40: differences of 15, 15 and 11
      // count, 15, 15 and 10 do not.
      items_drawn += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
    }
  // The image has 960 * 540 = 518400 pixels, so water and grass must each cover about 4 % of it
  // and the items about 0.4 %.
  EXPECT_GT(water, 20000);
  EXPECT_GT(grass, 20000);
  EXPECT_GT(items_drawn, 2000);

  // Every item stands on the ground drawn: its base near ground_height at its spot.
  for (const Kind& k : kinds) {
    for (const Transform& t : *k.list) {
      const float h = gen.ground_height(float(spot.ox) + t.origin.x, float(spot.oz) + t.origin.z);
      // The length of the first basis column is the item's scale, since turning it leaves lengths
      // alone. An item of scale 2 may be sunk by up to 0.6 m, but never floats.
      const float s = glm::length(t.basis[0]);
      EXPECT_LE(t.origin.y, h);
      EXPECT_GE(t.origin.y, h - 0.3f * s - 1e-3f);
      EXPECT_GT(h, 0.5f) << "nothing at the water's edge";
    }
  }
}

}  // namespace
}  // namespace vx
