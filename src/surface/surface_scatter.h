#pragma once
// SurfaceScatter: the rocks, trees and bushes on the terrain chunks of the two finest levels,
// and the shared meshes and materials they are drawn with. Class-wide functions, no instances.
//
// Placement depends only on world position, seed and preset, through an integer hash, so a
// spot gets the same item in every chunk and every run: a cell that straddles a chunk edge is
// examined by both chunks and both place its item at the same world spot (a little outside a
// chunk's square, at times).
//
// Threads: build_chunk_scatter and _h are pure and run on the streamer's workers, reading the
// field concurrently. The meshes and materials are made on first request, on the main thread,
// and then kept for the whole run; a debug build checks that they are all made on one thread.
//
// The placement reads the field only through ground_height, normal_at, veg01, sea_level and
// snow_line, so any type with those (a TerrainGen, or a test's fake) will do.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/math/mesh_arrays.h"

namespace vx {

class Mesh;
class SurfaceMaterial;

// A chunk's items as instance transforms in chunk coordinates: x and z from the chunk's
// corner, y the world height. Each turns about the vertical axis and scales uniformly.
struct ChunkScatter {
  std::vector<Transform> rock;
  std::vector<Transform> tree;
  std::vector<Transform> bush;
  bool empty() const { return rock.empty() && tree.empty() && bush.empty(); }
};

class SurfaceScatter {
 public:
  static constexpr double CELL_L0 = 24.0;  // metres, the placement cell of level 0
  static constexpr double CELL_L1 = 96.0;  // metres, the placement cell of level 1
  static constexpr double TWO_PI = 6.283185307179586;

  // The items of the level-l chunk with corner (ox, oz) and edge size (metres); empty for
  // levels above 1, rocks only on level 1 (those are big: larger and sunk deeper). The
  // streamer passes the generator's preset and world_seed.
  template <class Field>
  static ChunkScatter build_chunk_scatter(const Field& gen, int l, double ox, double oz, double size,
                                          std::string_view preset, int64_t seed);

  // The cell hash, in [0, 1): 64-bit wrap-around arithmetic with arithmetic right shifts.
  static double _h(int64_t ix, int64_t iz, int64_t salt);

  // A cell holds an item when its fill hash is at most this; -1 (nothing) above level 1.
  static double fill_threshold(int l, std::string_view preset);

  // The shared resources, each made on its first request. Main thread only.
  static std::shared_ptr<Mesh> rock_mesh();
  static std::shared_ptr<Mesh> tree_mesh();
  static std::shared_ptr<Mesh> bush_mesh();
  static std::shared_ptr<SurfaceMaterial> rock_material();
  static std::shared_ptr<SurfaceMaterial> foliage_material();

  // The meshes' arrays, apart from the renderer's Mesh so that tests can read them.
  static MeshArrays rock_arrays();
  static MeshArrays tree_arrays();
  static MeshArrays bush_arrays();

  // What one filled cell above the sea gets, from what was sampled there.
  struct CellSample {
    int level = 0;
    double h = 0.0;        // ground height, metres
    double slope = 0.0;    // 1 - normal y
    double forest = 0.0;   // veg01 (read on the presets with vegetation only)
    double jx = 0.0;       // the x jitter draw, which also sizes bushes
    double rot = 0.0;      // radians
    double pick = 0.0;
    double size = 0.0;     // the size draw
    double sea_level = 0.0;
    double snow_line = 0.0;
  };
  enum class Kind { NONE, ROCK, TREE, BUSH };
  struct Item {
    Kind kind = Kind::NONE;
    double scale = 1.0;
  };
  static Item choose_item(std::string_view preset, const CellSample& s);
  // Whether the preset reads the forest layer at all.
  static bool has_vegetation(std::string_view preset);

 private:
  static void add_item(ChunkScatter& out, const CellSample& s, const Item& item, double lx, double lz);
};

template <class Field>
ChunkScatter SurfaceScatter::build_chunk_scatter(const Field& gen, int l, double ox, double oz,
                                                 double size, std::string_view preset, int64_t seed) {
  ChunkScatter out;
  const double fill = fill_threshold(l, preset);
  if (fill < 0.0) return out;
  const double cell = l == 1 ? CELL_L1 : CELL_L0;
  const int64_t ix0 = int64_t(std::floor(ox / cell)), ix1 = int64_t(std::ceil((ox + size) / cell));
  const int64_t iz0 = int64_t(std::floor(oz / cell)), iz1 = int64_t(std::ceil((oz + size) / cell));
  const bool vegetation = has_vegetation(preset);
  for (int64_t iz = iz0; iz < iz1; ++iz) {
    for (int64_t ix = ix0; ix < ix1; ++ix) {
      if (_h(ix, iz, seed) > fill) continue;
      CellSample s;
      s.level = l;
      s.jx = _h(ix, iz, seed + 11);
      const double jz = _h(ix, iz, seed + 23);
      const double wx = (double(ix) + s.jx) * cell, wz = (double(iz) + jz) * cell;
      s.h = gen.ground_height(float(wx), float(wz));
      s.sea_level = gen.sea_level;
      // Nothing at the water's edge, not even on a dry world's lowest plains.
      if (s.h <= s.sea_level + 0.5) continue;
      s.snow_line = gen.snow_line;
      s.slope = 1.0 - gen.normal_at(float(wx), float(wz), 3.0f).y;
      s.rot = _h(ix, iz, seed + 41) * TWO_PI;
      s.pick = _h(ix, iz, seed + 67);
      s.size = _h(ix, iz, seed + 71);
      if (vegetation) s.forest = gen.veg01(float(wx), float(wz));
      add_item(out, s, choose_item(preset, s), wx - ox, wz - oz);
    }
  }
  return out;
}

}  // namespace vx
