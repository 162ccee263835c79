#pragma once
// TerrainStreamer: the visible ground of the flat surface world. A nested grid of square chunk
// meshes around the current camera, finest in the middle: each level a 4 x 4 block of chunks
// twice as wide as the level below, less the cells the finer block covers, the coarsest with
// one more ring. Every chunk hangs a skirt down from its edge so the seams between levels show
// no cracks, and the two finest levels carry the rocks, trees and bushes of SurfaceScatter.
//
// Who works with it: the surface world makes one, sets gen and material, and adds it; the
// surface demo asks has_ground_at before it lets the player land. Its chunks are its children
// ("l:cx:cz", a MeshNode at world (ox, 0, oz)) and go with it.
//
// Threads. Chunk arrays are computed by W worker threads (2 on touch devices, else the
// processor count - 2 clamped to 2..4; none in web builds, which build one chunk a frame on the
// main thread). Workers touch only the queue and the tables under one mutex, the generator
// (read-only, held by shared_ptr so one finishing at shutdown never reads a freed one) and the
// typed arrays they build; every node is made, changed and freed on the main thread. A worker
// hands its result back through SceneTree::post_to_main with the streamer as owner, so a flush
// that arrives after the streamer is gone reaches nothing.
//
// Lifecycle: streams from on_attach until on_detach, which stops and joins every worker (one
// busy building finishes that chunk first). A stopped streamer's late flush does nothing.
//
// What it does not do: collision (ground contact reads TerrainGen through SpaceScene), water
// (the surface world's own plane), or any pause: it follows the camera while in the tree.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "src/surface/surface_scatter.h"

namespace vx {

class Material;
class MeshNode;
class SharedIndices;
class TerrainGen;

// A chunk is named by (level, cell x, cell z), packed into one integer for the tables.
using ChunkKey = uint64_t;

// What a worker needs to build one chunk. size = base_size x 2^l; (ox, oz) = (cx, cz) x size.
struct ChunkJob {
  int l = 0;
  int cx = 0;
  int cz = 0;
  double size = 0.0;  // metres
  double ox = 0.0;    // metres, the chunk's lower corner
  double oz = 0.0;
};

// A chunk build's output, in chunk coordinates: n x n grid vertices then the skirt, one normal
// each; the scatter on levels 0 and 1 when it is switched on.
struct ChunkData {
  std::vector<Vec3> verts;
  std::vector<Vec3> normals;
  bool has_scatter = false;
  ChunkScatter scatter;
};

class TerrainStreamer : public WorldNode {
 public:
  static constexpr double RECHECK_SECONDS = 0.25;  // at most four want updates a second
  static constexpr double INSIDE_TOLERANCE = 0.1;  // metres, the finer-block test
  static constexpr int TOUCH_RES = 48;
  static constexpr int WEB_RES = 40;
  static constexpr int TOUCH_MAX_LEVELS = 4;
  static constexpr int MAX_LEVELS = 16;  // more would overflow the key's cell fields long before

  // The chunk build as the workers call it; tests put their own in to count builds or hold
  // workers on a latch.
  using BuildFn = std::function<ChunkData(const TerrainGen& gen, const ChunkJob& job)>;

  TerrainStreamer();
  ~TerrainStreamer() override;

  // Settings, read when the streamer enters the scene.
  std::shared_ptr<const TerrainGen> gen;
  std::shared_ptr<Material> material;
  double base_size = 256.0;  // metres, a level-0 chunk's edge
  int res = 64;              // quads along a chunk edge (48 on touch, 40 on the web)
  int levels = 5;            // at most 4 on touch
  bool scatter = true;       // build scatter on levels 0 and 1
  // Injection for tests: the processor count to size the pool from, and the chunk build.
  std::optional<int> processor_count;
  BuildFn build_fn;

  void on_attach() override;
  void on_detach() override;
  void on_frame(double dt) override;

  // True when some built chunk's rectangle holds (x, z): low edges in, high edges out.
  // Main thread; allocates nothing.
  bool has_ground_at(double x, double z) const;

  // The chunk build: a pure function of its arguments, safe on any thread. scratch, when
  // given, is the reused height grid.
  static ChunkData _build_arrays(const TerrainGen& gen, const ChunkJob& job, int res, int n,
                                 const std::vector<uint32_t>& perimeter, bool do_scatter,
                                 std::vector<float>* scratch = nullptr);
  // The grid and skirt triangles of a chunk of res quads, and its edge list P.
  static std::vector<uint32_t> make_indices(int res, const std::vector<uint32_t>& perimeter);
  static std::vector<uint32_t> make_perimeter(int res);
  // The skirt's depth below the edge, metres.
  static double skirt_drop(double size) { return 4.0 + 0.03 * size; }
  // Worker count for this many processors: 2 on touch, else count - 2 clamped to 2..4.
  static int worker_count(int processors, bool touch);

  static ChunkKey key_of(int l, int cx, int cz);
  static ChunkJob job_of(ChunkKey key, double base_size);
  // The node name of a chunk: "l:cx:cz".
  static std::string key_name(ChunkKey key);

  // What a test or the debug panel reads. Main thread.
  int active_res() const { return res_; }
  int active_levels() const { return levels_; }
  int worker_threads() const { return int(workers_.size()); }
  bool is_web() const { return web_; }
  const std::shared_ptr<const SharedIndices>& shared_indices() const { return indices_; }
  const std::vector<uint32_t>& perimeter() const { return perimeter_; }
  // The wanted keys (sorted), and how many chunks are built, obsolete, pending and queued.
  std::vector<std::string> wanted_names() const;
  size_t wanted_count() const;
  size_t built_count() const;
  size_t obsolete_count() const { return obsolete_.size(); }
  size_t pending_count() const;
  size_t queued_count() const;
  MeshNode* chunk(ChunkKey key) const;
  // Chunk builds run so far (workers and the web path), and want-set rebuilds.
  int64_t builds() const { return builds_.load(); }
  int64_t want_rebuilds() const { return want_rebuilds_; }
  // The lower-corner cell of a level's block, none before the first update.
  std::optional<IVec2> block(int l) const;

  // Updates the want set for a camera at p now (every frame does this each 0.25 s).
  void update_for(const Vec3& p);
  // Takes the workers' results and adds the chunks still wanted (the posted call does this).
  void flush();

 private:
  struct Chunk {
    Weak<MeshNode> node;
    ChunkJob job;
  };
  struct Result {
    ChunkKey key;
    ChunkJob job;
    ChunkData data;
  };

  void start();
  void stop();
  void worker_loop();
  ChunkData run_build(const ChunkJob& job, std::vector<float>& scratch);
  void add_chunk(ChunkKey key, const ChunkJob& job, ChunkData data);
  void prune();
  void build_one_on_main();
  bool is_covered(const ChunkJob& old) const;

  // Fixed at start.
  int res_ = 64;
  int n_ = 65;
  int levels_ = 5;
  bool web_ = false;
  bool touch_ = false;
  bool running_ = false;
  bool scatter_on_ = true;
  BuildFn build_;
  SceneTree* tree_at_start_ = nullptr;
  std::shared_ptr<const TerrainGen> gen_;
  std::shared_ptr<const SharedIndices> indices_;
  std::vector<uint32_t> perimeter_;
  double recheck_ = 0.0;
  std::vector<std::optional<IVec2>> blocks_;  // main only
  int64_t want_rebuilds_ = 0;
  std::vector<float> main_scratch_;

  // Guarded by mutex_ (want, built, pending, queue, results).
  mutable std::mutex mutex_;
  std::unordered_map<ChunkKey, ChunkJob> want_;
  std::unordered_map<ChunkKey, Chunk> built_;
  std::unordered_set<ChunkKey> pending_;
  std::deque<ChunkKey> queue_;
  std::vector<Result> results_;

  std::unordered_map<ChunkKey, Chunk> obsolete_;  // main only
  std::vector<ChunkKey> scratch_keys_;            // main only

  std::unique_ptr<std::counting_semaphore<>> wake_;
  std::atomic<bool> exit_{false};
  std::atomic<int64_t> builds_{0};
  std::vector<std::thread> workers_;
};

}  // namespace vx
