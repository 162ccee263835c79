#pragma once
// A scene tree with a TerrainStreamer whose chunk build the test controls: every build is
// counted by key, and a gate can hold workers inside the build (closed), let a number through,
// or stand open. Waits block on a condition, never on a clock; pump() steps frames until a
// condition holds, so results arriving from workers get flushed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"

namespace vx::test_support {

// Holds threads that enter() until let through.
class Gate {
 public:
  void enter() {
    std::unique_lock<std::mutex> lock(m_);
    ++entered_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return permits_ != 0; });
    if (permits_ > 0) --permits_;
  }
  void open() { set(-1); }
  void close() { set(0); }
  // n more may pass (on top of any not yet used).
  void allow(int n) {
    std::lock_guard<std::mutex> lock(m_);
    permits_ = permits_ < 0 ? n : permits_ + n;
    cv_.notify_all();
  }
  // Blocks until n threads in all have entered since the start.
  void wait_entered(int n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return entered_ >= n; });
  }
  int entered() {
    std::lock_guard<std::mutex> lock(m_);
    return entered_;
  }

 private:
  void set(int permits) {
    std::lock_guard<std::mutex> lock(m_);
    permits_ = permits;
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  int entered_ = 0;
  int permits_ = -1;  // -1 open, 0 closed, n: n more may pass
};

struct StreamerRig {
  // Declared before the tree: the tree goes first and joins the workers that use them.
  Os os;
  std::shared_ptr<const TerrainGen> gen = std::make_shared<const TerrainGen>(1, "earth");
  Gate gate;
  std::mutex counts_mutex;
  std::map<ChunkKey, int> counts;  // builds per key
  bool scatter_on = false;
  SceneTree tree;
  TerrainStreamer* streamer = nullptr;

  StreamerRig() { tree.set_os(&os); }
  // A test that failed with workers held must not hang in the join.
  ~StreamerRig() { gate.open(); }

  int builds_of(ChunkKey key) {
    std::lock_guard<std::mutex> lock(counts_mutex);
    auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
  }

  // Makes the streamer (res 4 unless setup says otherwise, 2 workers from 4 processors), lets
  // setup change it, and adds it under the root. The build is the real one, counted and gated.
  TerrainStreamer* add(const std::function<void(TerrainStreamer&)>& setup = {},
                       std::unique_ptr<TerrainStreamer> made = nullptr) {
    auto s = made ? std::move(made) : std::make_unique<TerrainStreamer>();
    s->gen = gen;
    s->res = 4;
    s->scatter = false;
    s->processor_count = 4;
    TerrainStreamer* raw = s.get();
    s->build_fn = [this, raw](const TerrainGen& g, const ChunkJob& job) {
      gate.enter();
      {
        std::lock_guard<std::mutex> lock(counts_mutex);
        ++counts[TerrainStreamer::key_of(job.l, job.cx, job.cz)];
      }
      // res and the perimeter are fixed before any worker starts.
      return TerrainStreamer::_build_arrays(g, job, raw->active_res(), raw->active_res() + 1,
                                            raw->perimeter(), scatter_on);
    };
    if (setup) setup(*s);
    scatter_on = s->scatter;
    streamer = tree.root()->add_child(std::move(s));
    return streamer;
  }

  // Steps frames of dt until done() holds; false if it never does (a fault, not slowness: the
  // cap is far beyond what any build here needs).
  bool pump(const std::function<bool()>& done, double dt = 0.0) {
    for (int i = 0; i < 60000; ++i) {
      tree.advance(dt);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Every wanted chunk built and nothing left in flight.
  bool settled() const {
    return streamer->built_count() == streamer->wanted_count() && streamer->pending_count() == 0;
  }
  bool pump_settled() {
    return pump([&] { return settled(); });
  }
};

}  // namespace vx::test_support
