/*
 * Checks how items are strewn over a chunk: which cells are filled, whether a cell gets a rock, a
 * tree or a bush, and the item's size, turn and depth in the ground. The rules run on FakeField,
 * whose terrain is set by hand, and the expected values come from the same hash draws the
 * placement uses, told apart by their salt. find_cell looks for a cell whose draws lead to the
 * wanted rule, and one_cell builds a chunk of just that cell. The real TerrainGen serves for a
 * cell shared by two chunks. The remaining tests cover the item meshes, and the sharing of meshes
 * and materials.
 */
#include "src/surface/surface_scatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/primitives.h"
#include "src/surface/terrain_gen.h"

namespace vx {
namespace {

using S = SurfaceScatter;

// The draws are whole multiples of 1 / 2^24, which a double holds exactly, so they are compared
// without tolerance. Placement depends on these values, so a changed hash would move the items of
// existing worlds.
TEST(SurfaceScatter, HashValues) {
  constexpr double U = 16777216.0;
  struct Row {
    int64_t ix, iz, salt;
    double want;
  } rows[] = {
      {0, 0, 1, 11308141 / U}, {1, 0, 1, 1613632 / U}, {-1, -1, 1, 4275794 / U},
      {0, 0, 0, 0.0},          {5, -3, 7658122, 14534393 / U},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.ix) + "," + std::to_string(r.iz) + "," + std::to_string(r.salt));
    EXPECT_EQ(S::_h(r.ix, r.iz, r.salt), r.want);
  }
  // Far cells and salts wrap around without leaving [0, 1).
  const double far = S::_h(int64_t(1) << 40, -(int64_t(1) << 41), int64_t(1) << 50);
  EXPECT_GE(far, 0.0);
  EXPECT_LT(far, 1.0);
}

// A field of one height, slope and forest density everywhere.
struct FakeField {
  // build_chunk_scatter accepts this type as well as TerrainGen. The defaults describe flat, bare
  // land well above the sea and below the snow line, so a test row names only what differs.
  float h = 50.0f;
  float normal_y = 1.0f;
  float forest = 0.0f;
  float sea_level = 0.0f;
  float snow_line = 520.0f;
  float slope_x = 0.0f;  // when set, the height rises along x (for spotting positions)

  float ground_height(float x, float) const { return h + slope_x * x; }
  Vec3 normal_at(float, float, float eps) const {
    // Checks on every call that the placement asks for the slope over a 3 m distance.
    EXPECT_EQ(eps, 3.0f);
    // Builds a unit normal tilted towards x: normal_y = 0.6 gives (0.8, 0.6, 0). The max keeps
    // rounding from putting a negative number under the root.
    return Vec3(std::sqrt(std::max(0.0f, 1.0f - normal_y * normal_y)), normal_y, 0.0f);
  }
  float veg01(float, float) const { return forest; }
};

constexpr int64_t SEED = 1;

// The first cell along x (iz = 0) that is filled for the threshold and whose pick draw passes.
int64_t find_cell(double fill, const std::function<bool(double)>& pick_ok) {
  // The fill draw uses the salt SEED and the pick draw SEED + 67, as the placement does. If they
  // drifted apart, the cell found here would no longer lead to the rule under test.
  for (int64_t ix = 0; ix < 100000; ++ix)
    if (S::_h(ix, 0, SEED) <= fill && pick_ok(S::_h(ix, 0, SEED + 67))) return ix;
  // ADD_FAILURE records the failure but does not leave the function, so a value still has to be
  // returned.
  ADD_FAILURE() << "no such cell";
  return 0;
}

// One cell exactly: a chunk whose square is that cell.
ChunkScatter one_cell(const FakeField& f, int l, int64_t ix, const char* preset) {
  // The chunk's origin and size have to match the cell grid of the level, or neighbouring cells
  // would add items of their own.
  const double cell = l == 1 ? S::CELL_L1 : S::CELL_L0;
  return S::build_chunk_scatter(f, l, double(ix) * cell, 0.0, cell, preset, SEED);
}

double scale_of(const Transform& t) { return glm::length(t.basis[0]); }

// Each row sets a field and the range its pick draw must fall in, then compares the one item
// placed with values worked out from the draws. Neighbouring rows close in on a limit: with a pick
// below 0.45, forest 0.5 gives a bush and 0.42 a rock.
TEST(SurfaceScatter, RulesOnAFakeField) {
  auto any = [](double) { return true; };
  auto below = [](double v) { return [v](double p) { return p < v; }; };
  auto at_least = [](double v) { return [v](double p) { return p >= v; }; };
  enum class Want { NOTHING, ROCK, TREE, BUSH };
  struct Row {
    const char* name;
    const char* preset;
    int level;
    FakeField field;
    std::function<bool(double)> pick;
    Want want;
    // The expected scale from the size draw z and the x jitter jx.
    std::function<double(double z, double jx)> scale;
    // How deep the item sits, as a share of its scale. Steepness enters the scale as 1 - normal_y:
    // the 0.78 row has 0.22, so its rock is 1 + 0.8 * 0.22 = 1.176 times as large.
    double sink;
  } rows[] = {
      {"forest tree", "earth", 0, {.forest = 0.9f}, below(0.9), Want::TREE,
       [](double z, double) { return 0.8 + 1.1 * z; }, 0.15},
      {"pick above the forest: rock", "earth", 0, {.forest = 0.6f}, at_least(0.6), Want::ROCK,
       [](double z, double) { return 0.6 + 2.0 * z; }, 0.15},
      {"thin forest bush", "earth", 0, {.forest = 0.5f}, below(0.45), Want::BUSH,
       [](double, double jx) { return 0.6 + 0.6 * jx; }, 0.15},
      {"bare ground rock", "earth", 0, {.forest = 0.42f}, below(0.45), Want::ROCK,
       [](double z, double) { return 0.6 + 2.0 * z; }, 0.15},
      {"steep: rock", "earth", 0, {.normal_y = 0.78f, .forest = 0.9f}, below(0.45), Want::ROCK,
       [](double z, double) { return (0.6 + 2.0 * z) * (1.0 + 0.8 * 0.22); }, 0.15},
      {"at the snow line: rock", "earth", 0, {.h = 520.0f, .forest = 0.9f}, below(0.45), Want::ROCK,
       [](double z, double) { return 0.6 + 2.0 * z; }, 0.15},
      {"sea + 3: rock", "earth", 0, {.h = 3.0f, .forest = 0.9f}, below(0.45), Want::ROCK,
       [](double z, double) { return 0.6 + 2.0 * z; }, 0.15},
      {"sea + 0.5: nothing", "earth", 0, {.h = 0.5f, .forest = 0.9f}, any, Want::NOTHING, nullptr, 0},
      {"dry world at sea + 0.5: nothing", "mars", 0, {.h = 0.5f}, any, Want::NOTHING, nullptr, 0},
      {"mars rock", "mars", 0, {.normal_y = 0.9f, .forest = 0.9f}, any, Want::ROCK,
       [](double z, double) { return (0.7 + 2.5 * z) * (1.0 + 1.5 * 0.1); }, 0.15},
      {"ice pick 0.7: nothing", "ice", 0, {.forest = 0.9f}, at_least(0.7), Want::NOTHING, nullptr, 0},
      {"ice rock", "ice", 0, {.normal_y = 0.9f}, below(0.7), Want::ROCK,
       [](double z, double) { return (0.8 + 1.8 * z) * 1.1; }, 0.15},
      {"level 1: big rock", "earth", 1, {.forest = 0.9f}, below(0.45), Want::ROCK,
       [](double z, double) { return (0.6 + 2.0 * z) * 1.8; }, 0.3},
      {"level 1 mars: big rock", "mars", 1, {}, any, Want::ROCK,
       [](double z, double) { return 0.7 + 2.5 * z; }, 0.3},
      {"unknown preset: earth rules", "desert", 0, {.forest = 0.9f}, below(0.9), Want::TREE,
       [](double z, double) { return 0.8 + 1.1 * z; }, 0.15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int64_t ix = find_cell(S::fill_threshold(r.level, r.preset), r.pick);
    const ChunkScatter got = one_cell(r.field, r.level, ix, r.preset);
    const size_t items = got.rock.size() + got.tree.size() + got.bush.size();
    // These rows end here because their scale function is empty, and calling an empty
    // std::function throws.
    if (r.want == Want::NOTHING) {
      EXPECT_EQ(items, 0u);
      continue;
    }
    // All three lists are counted together, so an extra item of another kind fails too.
    ASSERT_EQ(items, 1u);
    const std::vector<Transform>& list = r.want == Want::ROCK ? got.rock : r.want == Want::TREE ? got.tree : got.bush;
    ASSERT_EQ(list.size(), 1u);
    const Transform& t = list[0];
    const double cell = r.level == 1 ? S::CELL_L1 : S::CELL_L0;
    // The salts + 11 and + 23 place the item within its cell, + 71 sizes it and + 41 turns it. A
    // bush takes its size from the x jitter instead: jx = 0.5 gives 0.6 + 0.6 * 0.5 = 0.9.
    const double jx = S::_h(ix, 0, SEED + 11), jz = S::_h(ix, 0, SEED + 23);
    const double s = r.scale(S::_h(ix, 0, SEED + 71), jx);
    EXPECT_NEAR(scale_of(t), s, 1e-5);
    EXPECT_NEAR(t.origin.x, jx * cell, 1e-3);
    EXPECT_NEAR(t.origin.z, jz * cell, 1e-3);
    // For a bush of scale 0.9 on ground at 50 the base is expected at 50 - 0.15 * 0.9 = 49.865.
    EXPECT_NEAR(t.origin.y, r.field.h - r.sink * s, 1e-4);
    // Turned about the vertical axis by the rotation draw.
    const double rot = S::_h(ix, 0, SEED + 41) * 2.0 * M_PI;
    // The up axis keeps its full length in y, so items stand upright on steep ground as well.
    EXPECT_NEAR(t.basis[1].y, s, 1e-5);
    // atan2 gives angles from -pi to pi while the draw runs from 0 to 2 pi, so remainder brings it
    // into the same range: 1.5 pi becomes -0.5 pi. The scale cancels out in atan2.
    EXPECT_NEAR(std::atan2(-t.basis[0].z, t.basis[0].x), std::remainder(rot, 2.0 * M_PI), 1e-4);
  }
  // Level 2 and above: nothing, even where everything would grow.
  for (int l : {2, 3}) EXPECT_TRUE(S::build_chunk_scatter(FakeField{.forest = 0.9f}, l, 0, 0, 4096, "earth", SEED).empty());
}

// The fill threshold of each level and preset: the cell filled closest under it gets an item,
// the one closest over it none.
TEST(SurfaceScatter, FillThresholds) {
  struct Row {
    const char* preset;
    int level;
    double threshold;
  } rows[] = {{"mars", 0, 0.75}, {"ice", 0, 0.3}, {"earth", 0, 0.6}, {"desert", 0, 0.6},
              {"mars", 1, 0.35}, {"ice", 1, 0.22}, {"earth", 1, 0.22}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.preset) + " " + std::to_string(r.level));
    EXPECT_EQ(S::fill_threshold(r.level, r.preset), r.threshold);
    int64_t under = -1, over = -1;
    for (int64_t ix = 0; ix < 20000; ++ix) {
      const double f = S::_h(ix, 0, SEED);
      // Keeps the largest draw that still fills and, on the next line, the smallest that no longer
      // does; -1 means none found yet. With 20000 evenly spread draws the two lie about 0.00005
      // apart, so even a small shift of the limit shows.
      if (f <= r.threshold && (under < 0 || f > S::_h(under, 0, SEED))) under = ix;
      if (f > r.threshold && (over < 0 || f < S::_h(over, 0, SEED))) over = ix;
    }
    ASSERT_GE(under, 0);
    ASSERT_GE(over, 0);
    // Rocks everywhere: a steep field on a preset's rock rule (the ice pick aside).
    FakeField f{.normal_y = 0.5f};
    auto count = [&](int64_t ix) {
      const ChunkScatter c = one_cell(f, r.level, ix, r.preset);
      return c.rock.size() + c.tree.size() + c.bush.size();
    };
    // On ice a filled cell stays empty when its pick draw is 0.7 or more, so the count of 1 is
    // expected only below that. The cell over the threshold must be empty whatever its pick.
    if (std::string(r.preset) != "ice" || S::_h(under, 0, SEED + 67) < 0.7) {
      EXPECT_EQ(count(under), 1u);
    }
    EXPECT_EQ(count(over), 0u);
  }
}

// A cell on the edge between two chunks: both place its item at the same world spot.
TEST(SurfaceScatter, ACellSharedByTwoChunksGivesOneItem) {
  const TerrainGen gen(1, "earth");
  // Two level-0 chunks side by side, 100 m wide, on the land around (-12000, 9000): the cell
  // from x0 + 96 to x0 + 120 lies in both.
  const double x0 = -12000.0;
  struct Placed {
    Vec3 world;
    Mat3 basis;
  };
  // Collects the items of the shared strip in world coordinates. Both chunks must list them in the
  // same order, since the results are compared index by index.
  auto shared = [&](double ox, double oz) {
    std::vector<Placed> out;
    const ChunkScatter c = S::build_chunk_scatter(gen, 0, ox, oz, 100.0, gen.preset, gen.world_seed);
    for (const auto* list : {&c.rock, &c.tree, &c.bush})
      for (const Transform& t : *list) {
        // Item positions are relative to the chunk and may lie outside it: one at x0 + 110 has x =
        // 110 in the first chunk and x = 10 in the second.
        const Vec3 w = t.origin + Vec3(float(ox), 0.0f, float(oz));
        if (w.x >= x0 + 96.0 && w.x < x0 + 120.0) out.push_back({w, t.basis});
      }
    return out;
  };
  size_t seen = 0;
  // Moves along z in rows of 100 m until three shared items have been compared, 40 rows at the
  // most.
  for (double oz = 9000.0; oz < 13000.0 && seen < 3; oz += 100.0) {
    const auto a = shared(x0, oz), b = shared(x0 + 100.0, oz);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      // World positions get a tolerance because floats near 12000 are about 0.001 apart. The basis
      // comes from the cell's draws alone and must match exactly.
      EXPECT_NEAR(glm::length(a[i].world - b[i].world), 0.0f, 1e-3f);
      EXPECT_EQ(a[i].basis, b[i].basis);
    }
    seen += a.size();
  }
  // Without this the test would pass when no row had an item to compare.
  EXPECT_GT(seen, 0u) << "no shared cell with an item was found";
}

size_t triangles(const MeshArrays& m) { return triangle_count(m); }

TEST(SurfaceScatter, TreeAndBushMeshes) {
  const MeshArrays tree = S::tree_arrays(), bush = S::bush_arrays();
  // 12 trunk triangles and two cones of 7 sides, each side with its base triangle: 12 + 14 + 14 =
  // 40. The bush is two such cones, 28.
  EXPECT_EQ(triangles(tree), 40u);
  EXPECT_EQ(triangles(bush), 28u);
  for (const MeshArrays* m : {&tree, &bush}) {
    EXPECT_TRUE(check_arrays(*m).empty()) << check_arrays(*m);
    // Without indices, every three positions in a row form a triangle, which the loop below relies
    // on.
    EXPECT_FALSE(m->is_indexed());
    // Flat triangles: each normal is the unit normal of its own face.
    for (size_t i = 0; i < m->positions.size(); i += 3) {
      const Vec3 n = m->normals[i];
      EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(n, m->positions[i + 1] - m->positions[i]), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(n, m->positions[i + 2] - m->positions[i]), 0.0f, 1e-5f);
      EXPECT_EQ(m->normals[i + 1], n);
      EXPECT_EQ(m->colors[i + 2], m->colors[i]);
    }
  }
  // The trunk first (12 sides), then each cone as (side, base) pairs: bases 20 % darker.
  const Color trunk = rgb(0.28f, 0.19f, 0.11f), lower = rgb(0.1f, 0.24f, 0.1f), upper = rgb(0.18f, 0.34f, 0.14f);
  auto near = [](const Color& a, const Color& b) { return glm::length(a - b) < 1e-5f; };
  EXPECT_TRUE(near(tree.colors[0], trunk));
  // Triangle n starts at vertex n * 3. The lower cone begins at triangle 12 and the upper one at
  // 12 + 14 = 26, with the side before its base in each pair.
  EXPECT_TRUE(near(tree.colors[12 * 3], lower));
  EXPECT_TRUE(near(tree.colors[13 * 3], rgb(0.08f, 0.192f, 0.08f)));
  EXPECT_TRUE(near(tree.colors[26 * 3], upper));
  EXPECT_TRUE(near(tree.colors[27 * 3], rgb(0.144f, 0.272f, 0.112f)));
  const Color leaf = rgb(0.16f, 0.3f, 0.13f);
  EXPECT_TRUE(near(bush.colors[0], leaf));
  EXPECT_TRUE(near(bush.colors[3], rgb(0.128f, 0.24f, 0.104f)));
  EXPECT_TRUE(near(bush.colors[14 * 3], rgb(0.1408f, 0.264f, 0.1144f)));      // 12 % darker
  EXPECT_TRUE(near(bush.colors[15 * 3], rgb(0.11264f, 0.2112f, 0.09152f)));  // and its base
  // Heights: the tree tops out at 3.3 + 2.4, the trunk stands on the origin.
  float top = 0.0f, bottom = 1.0f;
  for (const Vec3& p : tree.positions) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
  EXPECT_NEAR(top, 5.7f, 1e-5f);
  EXPECT_EQ(bottom, 0.0f);
}

TEST(SurfaceScatter, RockMesh) {
  const MeshArrays rock = S::rock_arrays();
  const MeshArrays sphere = make_sphere(1.0f, 1.7f, 7, 5);
  // The loop below reads both meshes and the colours by one index, so their sizes have to agree
  // first.
  ASSERT_EQ(rock.positions.size(), sphere.positions.size());
  ASSERT_EQ(rock.colors.size(), rock.positions.size());
  EXPECT_EQ(rock.indices, sphere.indices);
  // Moving the vertices leaves the normals as they were, so the lighting stays smooth over the
  // uneven shape.
  EXPECT_EQ(rock.normals, sphere.normals) << "the sphere's own normals";
  float lo = 1.0f, hi = 0.0f;
  for (size_t i = 0; i < rock.positions.size(); ++i) {
    const Color& c = rock.colors[i];
    lo = std::min(lo, c.r), hi = std::max(hi, c.r);
    // Green and blue follow red at fixed ratios, so red alone carries the shade: 0.5 goes with
    // 0.485 and 0.46.
    EXPECT_NEAR(c.g, 0.97f * c.r, 1e-6f);
    EXPECT_NEAR(c.b, 0.92f * c.r, 1e-6f);
    // Offsets of at most 0.17 per axis, then squashed and lifted.
    const Vec3 d = rock.positions[i] - Vec3(sphere.positions[i].x, 0.7f * sphere.positions[i].y + 0.15f,
                                            sphere.positions[i].z);
    EXPECT_LE(std::fabs(d.x), 0.17f);
    // The y offset is applied before the squash, so its limit shrinks with it to 0.7 * 0.17 =
    // 0.119.
    EXPECT_LE(std::fabs(d.y), 0.7f * 0.17f + 1e-6f);
    EXPECT_LE(std::fabs(d.z), 0.17f);
  }
  EXPECT_GE(lo, 0.3f);
  EXPECT_LE(hi, 0.58f);
  EXPECT_GT(hi - lo, 0.1f) << "shaded from dark base to lighter top";
  EXPECT_EQ(S::rock_arrays().positions, rock.positions) << "the same rock every run";
}

TEST(SurfaceScatter, SharedResourcesAreMadeOnce) {
  const auto rock = S::rock_mesh(), tree = S::tree_mesh(), bush = S::bush_mesh();
  // Compares pointers, not contents: a second call must hand out the same object.
  EXPECT_EQ(S::rock_mesh(), rock);
  EXPECT_EQ(S::tree_mesh(), tree);
  EXPECT_EQ(S::bush_mesh(), bush);
  EXPECT_EQ(rock->surface_material(0), S::rock_material());
  // Tree and bush use one material object, so a change to it reaches both.
  EXPECT_EQ(tree->surface_material(0), S::foliage_material());
  EXPECT_EQ(bush->surface_material(0), S::foliage_material());
  EXPECT_EQ(triangle_count(tree->surface_arrays(0)), 40u);

  const auto r = S::rock_material(), f = S::foliage_material();
  // The meshes carry their shades as vertex colours, which the material has to take as its albedo.
  EXPECT_TRUE(r->vertex_color_as_albedo);
  EXPECT_EQ(r->roughness, 1.0f);
  EXPECT_EQ(r->metallic, 0.0f);
  EXPECT_EQ(r->state.cull, CullMode::BACK);
  EXPECT_TRUE(f->vertex_color_as_albedo);
  EXPECT_EQ(f->roughness, 0.9f);
  EXPECT_EQ(f->metallic, 0.0f);
  EXPECT_EQ(f->state.cull, CullMode::NONE) << "foliage draws both faces";
}

}  // namespace
}  // namespace vx
