// The cost of Diag::prof, the call every ship, AI pilot and effect makes each step: with
// profiling off (one test) and on (a period's worth of 24 tags, so each call searches them),
// with the heap allocations per call after warm-up (counted by the operator new hook below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "src/core/diag.h"
#include "bench/alloc_counter.h"


namespace {

const std::vector<std::string>& tags() {
  static const std::vector<std::string> t = {
      "ship",  "s_fly", "s_col", "s_rest", "s_trail", "ai",      "a_acq", "a_dec",
      "a_act", "a_avd", "bolt",  "cdir",   "lock",    "miss",    "trail", "wpn",
      "cam",   "lod",   "ast",   "fx",     "hudp",    "huddraw", "mr",    "nai"};
  return t;
}

void run(benchmark::State& state, bool profiling) {
  vx::Diag diag;
  vx::Diag::PROFILING = profiling;
  for (const std::string& t : tags()) diag.prof(t, 0.0);  // every tag seen once
  size_t i = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    diag.prof(tags()[i], 0.01);
    i = (i + 1) % tags().size();
  }
  state.counters["allocs/call"] =
      double(g_allocations.load() - before) / double(std::max<int64_t>(state.iterations(), 1));
  vx::Diag::PROFILING = false;
}

void BM_ProfOff(benchmark::State& state) { run(state, false); }
void BM_ProfOn24Tags(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_ProfOff);
BENCHMARK(BM_ProfOn24Tags);
