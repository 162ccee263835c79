/*
 * Streams the ground as square mesh chunks in nested levels, each level's cells twice the size of
 * the one before. The main thread turns the camera position into a set of wanted chunks and queues
 * the absent ones; workers build their arrays and post a flush, which makes the scene nodes on the
 * main thread. Replaced chunks stay until the wanted ones over them are built. One mutex guards
 * what workers share with the main thread, which alone writes the wanted and built tables. On the
 * web there are no workers, and a frame builds at most one chunk itself.
 */
#include "src/surface/terrain_streamer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "src/core/touch.h"
#include "src/surface/terrain_gen.h"

namespace vx {

namespace {

// Key layout: level in the top 8 bits, then 28 bits each of cell x and cell z (two's
// complement). 28 bits reach 2^27 cells of 256 m either way, far past where floats hold metres.
constexpr int CELL_BITS = 28;
constexpr uint64_t CELL_MASK = (uint64_t(1) << CELL_BITS) - 1;
static_assert(2 * CELL_BITS + 8 == 64, "level and two cells fill the key");

// Flipping the sign bit and subtracting its weight restores negatives: a field of all ones becomes
// 2^27 - 1, then -1. Bits above the field are masked off, so callers need only shift.
int unpack_cell(uint64_t bits) {
  // Sign-extend the field.
  const uint64_t sign = uint64_t(1) << (CELL_BITS - 1);
  return int(int64_t((bits & CELL_MASK) ^ sign) - int64_t(sign));
}

double level_size(double base_size, int l) { return base_size * double(uint64_t(1) << l); }

// Whether two chunk squares share a positive area (touching edges do not count).
bool overlaps(const ChunkJob& a, const ChunkJob& b) {
  // The comparisons are strict so that a mere neighbour does not count as a replacement in
  // is_covered.
  return std::min(a.ox + a.size, b.ox + b.size) > std::max(a.ox, b.ox) &&
         std::min(a.oz + a.size, b.oz + b.size) > std::max(a.oz, b.oz);
}

}  // namespace

// The mask stops the sign bits of a negative cell from spilling into the fields above it. With the
// level on top, comparing key >> 56 compares levels.
ChunkKey TerrainStreamer::key_of(int l, int cx, int cz) {
  return (uint64_t(uint8_t(l)) << (2 * CELL_BITS)) | ((uint64_t(uint32_t(cx)) & CELL_MASK) << CELL_BITS) |
         (uint64_t(uint32_t(cz)) & CELL_MASK);
}

// The inverse of key_of, with the square's lowest x and z corner worked out. With a base of 256 m,
// level 1 and cell x -3 give a size of 512 and ox = -1536.
ChunkJob TerrainStreamer::job_of(ChunkKey key, double base_size) {
  ChunkJob j;
  j.l = int(key >> (2 * CELL_BITS));
  j.cx = unpack_cell(key >> CELL_BITS);
  j.cz = unpack_cell(key);
  j.size = level_size(base_size, j.l);
  j.ox = double(j.cx) * j.size;
  j.oz = double(j.cz) * j.size;
  return j;
}

std::string TerrainStreamer::key_name(ChunkKey key) {
  const ChunkJob j = job_of(key, 1.0);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d:%d:%d", j.l, j.cx, j.cz);
  return buf;
}

// Leaves two processors for other threads where it can: 8 processors give 4 workers, 5 give 3, and
// 1 still gives 2.
int TerrainStreamer::worker_count(int processors, bool touch) {
  if (touch) return 2;
  return std::clamp(processors - 2, 2, 4);
}

// Walks the grid's border once round, with each corner listed by one side only, giving 4 x res
// vertices. For res 2 the order is 0 1 2 5 8 7 6 3. The order matters: make_indices joins
// neighbours in this list into skirt walls.
std::vector<uint32_t> TerrainStreamer::make_perimeter(int res) {
  const uint32_t n = uint32_t(res) + 1, r = uint32_t(res);
  std::vector<uint32_t> p;
  p.reserve(size_t(4) * r);
  for (uint32_t i = 0; i <= r; ++i) p.push_back(i);                           // first row
  for (uint32_t j = 1; j <= r; ++j) p.push_back(j * n + r);                   // last column
  // The countdown is signed because an unsigned counter would never fall below zero and end the
  // loop.
  for (int64_t i = int64_t(r) - 1; i >= 0; --i) p.push_back(r * n + uint32_t(i));  // last row, back
  for (int64_t j = int64_t(r) - 1; j >= 1; --j) p.push_back(uint32_t(j) * n);     // first column, up
  return p;
}

std::vector<uint32_t> TerrainStreamer::make_indices(int res, const std::vector<uint32_t>& perimeter) {
  const uint32_t n = uint32_t(res) + 1;
  std::vector<uint32_t> idx;
  idx.reserve(size_t(6) * res * res + 6 * perimeter.size());
  for (uint32_t j = 0; j < uint32_t(res); ++j) {
    for (uint32_t i = 0; i < uint32_t(res); ++i) {
      // Counter-clockwise seen from above (+y), our front faces: (v, v + n, v + 1) and
      // (v + 1, v + n, v + n + 1). The skirt below is counter-clockwise seen from outside.
      const uint32_t v = j * n + i;
      for (uint32_t t : {v, v + n, v + 1, v + 1, v + n, v + n + 1}) idx.push_back(t);
    }
  }
  // Skirt vertices follow the n x n grid in perimeter order, as _build_arrays writes them; both
  // must change together. The modulo joins the last one to the first and closes the wall.
  const uint32_t skirt = n * n, count = uint32_t(perimeter.size());
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t next = (k + 1) % count;
    const uint32_t a = perimeter[k], b = perimeter[next], a2 = skirt + k, b2 = skirt + next;
    for (uint32_t t : {a, b, b2, a, b2, a2}) idx.push_back(t);
  }
  return idx;
}

// Works from its arguments alone, so several workers can run it at once, provided each passes its
// own scratch. n must be res + 1, and perimeter must come from the same res.
ChunkData TerrainStreamer::_build_arrays(const TerrainGen& gen, const ChunkJob& job, int res, int n,
                                         const std::vector<uint32_t>& perimeter, bool do_scatter,
                                         std::vector<float>* scratch) {
  ChunkData out;
  const double step = job.size / double(res);
  const int nb = n + 2;
  std::vector<float> local;
  std::vector<float>& h = scratch ? *scratch : local;
  h.resize(size_t(nb) * size_t(nb));
  // One sample beyond every edge, so edge normals see the neighbour's slope and match it.
  for (int j = 0; j < nb; ++j)
    for (int i = 0; i < nb; ++i)
      h[size_t(j) * nb + i] = gen.height(float(job.ox + double(i - 1) * step), float(job.oz + double(j - 1) * step));
  auto at = [&](int i, int j) { return h[size_t(j) * nb + i]; };

  const size_t grid = size_t(n) * size_t(n);
  out.verts.resize(grid + perimeter.size());
  out.normals.resize(grid + perimeter.size());
  const float fstep = float(step);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const size_t v = size_t(j) * n + i;
      // Vertex (i, j) is sample (i + 1, j + 1) because of the extra border. x and z count from the
      // chunk's corner, while y is the full terrain height.
      out.verts[v] = Vec3(float(i) * fstep, at(i + 1, j + 1), float(j) * fstep);
      out.normals[v] = normalized(Vec3(at(i, j + 1) - at(i + 2, j + 1), 2.0f * fstep, at(i + 1, j) - at(i + 1, j + 2)));
    }
  }
  // The skirt repeats the border lower down and hides cracks where chunks of different levels
  // meet. Its normals are copied from the border so the shading runs on without a seam.
  const float drop = float(skirt_drop(job.size));
  for (size_t k = 0; k < perimeter.size(); ++k) {
    out.verts[grid + k] = out.verts[perimeter[k]] - Vec3(0.0f, drop, 0.0f);
    out.normals[grid + k] = out.normals[perimeter[k]];
  }
  if (do_scatter && job.l <= 1) {
    out.has_scatter = true;
    out.scatter = SurfaceScatter::build_chunk_scatter(gen, job.l, job.ox, job.oz, job.size, gen.preset, gen.world_seed);
  }
  return out;
}

TerrainStreamer::TerrainStreamer() : WorldNode("TerrainStreamer") {}

// Joins the workers before the members they use are destroyed; destroying a thread that is still
// joinable would end the program.
TerrainStreamer::~TerrainStreamer() { stop(); }

void TerrainStreamer::on_attach() { start(); }

void TerrainStreamer::on_detach() { stop(); }

// Calling it while running does nothing. The generator, levels, resolution, scatter switch and
// build function are copied here, so changing the public ones takes effect at the next start.
void TerrainStreamer::start() {
  if (running_) return;
  // Chunks left from an earlier stay in a tree: this run's tables start empty.
  for (auto* table : {&built_, &obsolete_})
    for (auto& [k, c] : *table)
      if (MeshNode* node = c.node.get()) node->free_later();
  built_.clear(), obsolete_.clear(), want_.clear(), pending_.clear(), queue_.clear(), results_.clear();

  gen_ = gen;
  if (!gen_) {
    // running_ stays false here, so on_frame and update_for do nothing.
    std::fprintf(stderr, "TerrainStreamer: no terrain generator set; no ground is streamed\n");
    return;
  }
  SceneTree* t = tree();
  const Touch* touch = t ? t->svc<Touch>() : nullptr;
  touch_ = touch && touch->active;
  web_ = t && t->os() && t->os()->has_feature("web");
  levels_ = std::clamp(levels, 1, MAX_LEVELS);
  res_ = std::max(res, 1);
  if (touch_) levels_ = std::min(levels_, TOUCH_MAX_LEVELS), res_ = TOUCH_RES;
  // Comes after the touch limits, so a touch device on the web keeps the lower level count but
  // takes the web resolution.
  if (web_) res_ = WEB_RES;
  n_ = res_ + 1;
  perimeter_ = make_perimeter(res_);
  indices_ = SharedIndices::make(make_indices(res_, perimeter_));
  // Empty blocks differ from any corner, so the first update_for always builds the wanted set.
  blocks_.assign(size_t(levels_), std::nullopt);
  recheck_ = 0.0;
  scatter_on_ = scatter;
  build_ = build_fn;
  tree_at_start_ = t;
  // An earlier stop left this true, and a new worker would quit on its first wake. Both this and
  // the semaphore must be ready before the threads start.
  exit_.store(false);
  running_ = true;
  if (web_) return;
  const int w = worker_count(processor_count.value_or(Os::processor_count()), touch_);
  wake_ = std::make_unique<std::counting_semaphore<>>(0);
  for (int i = 0; i < w; ++i) workers_.emplace_back([this] { worker_loop(); });
}

// The flag is set before the release, so a worker that wakes for it sees the flag. One permit each
// is enough, since a worker takes no more after seeing it. A chunk being built is finished before
// the join returns. Built chunks stay in place, and a second call is harmless.
void TerrainStreamer::stop() {
  if (!workers_.empty()) {
    exit_.store(true);
    wake_->release(std::ptrdiff_t(workers_.size()));
    for (std::thread& w : workers_) w.join();
    workers_.clear();
  }
  running_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  results_.clear();
}

ChunkData TerrainStreamer::run_build(const ChunkJob& job, std::vector<float>& scratch) {
  builds_.fetch_add(1);
  if (build_) return build_(*gen_, job);
  return _build_arrays(*gen_, job, res_, n_, perimeter_, scatter_on_, &scratch);
}

void TerrainStreamer::worker_loop() {
  std::vector<float> scratch;  // the height grid, reused for every chunk this worker builds
  for (;;) {
    // There is one permit per queued key, but a pass may drop several stale keys, so a later
    // permit can find the queue empty and just goes back to waiting.
    wake_->acquire();
    if (exit_.load()) return;
    ChunkKey key = 0;
    ChunkJob job;
    bool have = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!queue_.empty()) {
        const ChunkKey k = queue_.front();
        queue_.pop_front();
        auto w = want_.find(k);
        if (w != want_.end() && !built_.count(k)) {
          // The job is copied because want_ may be rewritten once the lock is released. The key
          // stays in pending_ until flush, which keeps update_for from queueing it again
          // meanwhile.
          key = k, job = w->second, have = true;
          break;
        }
        pending_.erase(k);  // no longer wanted (or already there): dropped unbuilt
      }
    }
    if (!have) continue;
    // Built outside the lock, or the other workers and the main thread would wait for the whole
    // build.
    ChunkData data = run_build(job, scratch);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back({key, job, std::move(data)});
    }
    // Posted after the result is stored, so the flush finds it. One flush may take several
    // results, and the later ones then find nothing.
    tree_at_start_->post_to_main(this, [this] { flush(); });
  }
}

void TerrainStreamer::on_frame(double dt) {
  if (!running_) return;
  recheck_ -= dt;
  if (recheck_ <= 0.0) {
    recheck_ = RECHECK_SECONDS;
    if (const Camera* cam = Camera::current_in(tree())) update_for(cam->world_position());
  }
  if (web_) build_one_on_main();
}

// A key that is no longer wanted uses up this frame's turn; the next is tried on the next frame.
void TerrainStreamer::build_one_on_main() {
  ChunkKey key = 0;
  ChunkJob job;
  bool build = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return;
    key = queue_.front();
    queue_.pop_front();
    pending_.erase(key);
    auto w = want_.find(key);
    if (w != want_.end() && !built_.count(key)) job = w->second, build = true;
  }
  if (!build) return;
  add_chunk(key, job, run_build(job, main_scratch_));
  // Without workers there is no flush to do this: the old chunks under the new one go now.
  prune();
}

void TerrainStreamer::update_for(const Vec3& p) {
  // Converting a NaN or infinite position to a cell number would be undefined.
  if (!running_ || !std::isfinite(p.x) || !std::isfinite(p.z)) return;
  bool changed = false;
  for (int l = 0; l < levels_; ++l) {
    const double s = level_size(base_size, l);
    const int kx = int(std::floor(double(p.x) / (2.0 * s))), kz = int(std::floor(double(p.z) / (2.0 * s)));
    // The corner is even, so a block's edges fall on cell lines of the next coarser level and a
    // coarse cell is either fully covered or not at all. With s = 256 and x = 700, kx is 1 and the
    // corner 0; it changes only when x leaves 512..1024.
    const IVec2 corner(2 * kx - 2, 2 * kz - 2);
    if (blocks_[size_t(l)] != corner) blocks_[size_t(l)] = corner, changed = true;
  }
  // want_ has one writer, this thread, so reading it here needs no lock.
  if (!changed && !want_.empty()) return;
  ++want_rebuilds_;

  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    want_.clear();
    scratch_keys_.clear();
    for (int l = 0; l < levels_; ++l) {
      const double s = level_size(base_size, l);
      // The coarsest level gets one more ring of cells. Three levels want 16 + 12 + 32 = 60
      // chunks, as each level above 0 leaves out the four cells under the finer block.
      const int pad = l == levels_ - 1 ? 1 : 0;
      const IVec2 b = *blocks_[size_t(l)];
      for (int j = 0; j <= 3 + 2 * pad; ++j) {
        for (int i = 0; i <= 3 + 2 * pad; ++i) {
          const int cx = b.x - pad + i, cz = b.y - pad + j;
          if (l > 0) {
            // Left out where the finer block already covers the cell.
            const double fs = level_size(base_size, l - 1), tol = INSIDE_TOLERANCE;
            const IVec2 fb = *blocks_[size_t(l - 1)];
            const double fx0 = fb.x * fs, fz0 = fb.y * fs, fx1 = fx0 + 4.0 * fs, fz1 = fz0 + 4.0 * fs;
            const double x0 = cx * s, z0 = cz * s;
            if (x0 >= fx0 - tol && x0 + s <= fx1 + tol && z0 >= fz0 - tol && z0 + s <= fz1 + tol) continue;
          }
          const ChunkKey key = key_of(l, cx, cz);
          want_.emplace(key, job_of(key, base_size));
          scratch_keys_.push_back(key);
        }
      }
    }
    // Chunks no longer wanted stay on screen until what replaces them is built.
    for (auto it = built_.begin(); it != built_.end();) {
      if (!want_.count(it->first)) {
        obsolete_.insert_or_assign(it->first, it->second);
        it = built_.erase(it);
      } else {
        ++it;
      }
    }
    // Keys to queue, kept in scratch_keys_ from here on.
    size_t kept = 0;
    for (ChunkKey key : scratch_keys_) {
      if (built_.count(key)) continue;
      if (auto old = obsolete_.find(key); old != obsolete_.end()) {
        // The table holds weak references, so the node may be gone already; then the key is queued
        // like a new one.
        const bool alive = old->second.node.is_alive();
        if (alive) built_.emplace(key, old->second);  // wanted again before it was freed: reused
        obsolete_.erase(old);
        if (alive) continue;
      }
      // A pending key is already queued, being built or waiting for flush, and that entry will
      // serve. Writing in place is fine because kept never passes the read position.
      if (!pending_.count(key)) scratch_keys_[kept++] = key;
    }
    scratch_keys_.resize(kept);
    // Coarsest first, so the view is covered quickly and refined after.
    std::stable_sort(scratch_keys_.begin(), scratch_keys_.end(),
                     [](ChunkKey a, ChunkKey b) { return (a >> (2 * CELL_BITS)) > (b >> (2 * CELL_BITS)); });
    // Coarsest first holds within this batch; keys left from earlier moves stay ahead of it.
    for (ChunkKey key : scratch_keys_) {
      pending_.insert(key);
      queue_.push_back(key);
    }
    queued = scratch_keys_.size();
  }
  // Must run after the lock is released, because prune takes the same non-recursive mutex.
  prune();
  if (!web_ && wake_ && queued > 0) wake_->release(std::ptrdiff_t(queued));
}

void TerrainStreamer::flush() {
  // A stopped streamer (left the tree but kept) takes nothing: its workers are gone and its
  // chunks are not to change until it streams again.
  if (!running_) return;
  std::vector<Result> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(results_);
  }
  for (Result& r : taken) {
    bool add = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.erase(r.key);
      // Checked again because the camera may have moved during the build; a chunk nobody wants now
      // is dropped.
      add = want_.count(r.key) && !built_.count(r.key);
    }
    if (add) add_chunk(r.key, r.job, std::move(r.data));
  }
  prune();
}

// Runs on the main thread without the lock, which it takes at the end. The index buffer is shared
// by all chunks, so the data, from build_fn too, must have the grid and skirt layout of
// _build_arrays.
void TerrainStreamer::add_chunk(ChunkKey key, const ChunkJob& job, ChunkData data) {
  MeshArrays arrays;
  arrays.positions = std::move(data.verts);
  arrays.normals = std::move(data.normals);
  auto mesh = Mesh::make();
  mesh->add_surface(std::move(arrays), indices_, material);
  auto* node = make_child<MeshNode>(key_name(key), std::move(mesh));
  // y is 0 because the vertices already hold full heights.
  node->set_world_position(Vec3(float(job.ox), 0.0f, float(job.oz)));
  node->set_cast_shadow(job.l <= 1 && !touch_);
  node->meta()["rect"] = {job.ox, job.oz, job.size, job.size};
  if (data.has_scatter) {
    struct Kind {
      const char* name;
      const std::vector<Transform>* list;
      bool shadow;
    };
    const Kind kinds[] = {{"Rocks", &data.scatter.rock, false},
                          {"Trees", &data.scatter.tree, job.l == 0 && !touch_},
                          {"Bushes", &data.scatter.bush, false}};
    for (const Kind& k : kinds) {
      if (k.list->empty()) continue;
      // The shared meshes and materials are made here, on the main thread, on first use.
      const bool rock = k.list == &data.scatter.rock;
      auto mesh_of = rock ? SurfaceScatter::rock_mesh() : k.list == &data.scatter.tree ? SurfaceScatter::tree_mesh()
                                                                                        : SurfaceScatter::bush_mesh();
      auto* inst = node->make_child<InstancedMesh>(k.name, std::move(mesh_of));
      inst->set_material_override(rock ? SurfaceScatter::rock_material() : SurfaceScatter::foliage_material());
      inst->set_cast_shadow(k.shadow);
      inst->set_instance_count(int(k.list->size()));
      for (size_t i = 0; i < k.list->size(); ++i) inst->set_instance_transform(int(i), (*k.list)[i]);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  built_.insert_or_assign(key, Chunk{Weak<MeshNode>(node), job});
}

// The caller holds the mutex. A 512 m chunk replaced by four of 256 m is covered once all four are
// built; one that overlaps nothing wanted counts as covered at once.
bool TerrainStreamer::is_covered(const ChunkJob& old) const {
  for (const auto& [key, job] : want_)
    if (overlaps(old, job) && !built_.count(key)) return false;
  return true;
}

// The lock is taken anew for each chunk, so workers get in between. Entries whose node is already
// gone are simply dropped.
void TerrainStreamer::prune() {
  for (auto it = obsolete_.begin(); it != obsolete_.end();) {
    MeshNode* node = it->second.node.get();
    if (!node) {
      it = obsolete_.erase(it);
      continue;
    }
    bool covered = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      covered = is_covered(it->second.job);
    }
    if (covered) {
      node->free_later();
      it = obsolete_.erase(it);
    } else {
      ++it;
    }
  }
}

// Looks at built_ alone, so ground still shown by an obsolete chunk does not count. The far edges
// are left out, giving a point on a shared border to one chunk.
bool TerrainStreamer::has_ground_at(double x, double z) const {
  // The built table has one writer, this thread. A point lies in one cell per level; the
  // neighbours are looked at too in case rounding put it on the wrong side of a cell line.
  for (int l = 0; l < levels_; ++l) {
    const double s = level_size(base_size, l);
    const int cx = int(std::floor(x / s)), cz = int(std::floor(z / s));
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = built_.find(key_of(l, cx + dx, cz + dz));
        if (it == built_.end()) continue;
        const ChunkJob& j = it->second.job;
        if (x >= j.ox && x < j.ox + j.size && z >= j.oz && z < j.oz + j.size) return true;
      }
    }
  }
  return false;
}

std::vector<std::string> TerrainStreamer::wanted_names() const {
  std::vector<ChunkKey> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [k, j] : want_) keys.push_back(k);
  }
  std::vector<std::string> out;
  for (ChunkKey k : keys) out.push_back(key_name(k));
  // Sorted as text, so a cell 10 comes before a cell 2.
  std::sort(out.begin(), out.end());
  return out;
}

size_t TerrainStreamer::wanted_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return want_.size();
}

size_t TerrainStreamer::built_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return built_.size();
}

// Counts queued keys, those being built and finished ones not yet flushed.
size_t TerrainStreamer::pending_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

size_t TerrainStreamer::queued_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

// Also finds replaced chunks that are still on screen. Null for an unknown key or a node that has
// been freed.
MeshNode* TerrainStreamer::chunk(ChunkKey key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = built_.find(key); it != built_.end()) return it->second.node.get();
  if (auto it = obsolete_.find(key); it != obsolete_.end()) return it->second.node.get();
  return nullptr;
}

// Empty for a level out of range, and for one not yet placed by update_for.
std::optional<IVec2> TerrainStreamer::block(int l) const {
  if (l < 0 || l >= int(blocks_.size())) return std::nullopt;
  return blocks_[size_t(l)];
}

}  // namespace vx
