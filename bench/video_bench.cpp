// Film playback costs at 1280 x 720: decoding a picture with its planes cropped out (one core,
// the worker's whole job per frame; the colour conversion runs in the shader), and the main
// thread's own share while a film plays (taking the due picture and refreshing three textures).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/video/film_player.h"
#include "tests/engine/video/test_film.h"

namespace vx {
namespace {

const std::vector<uint8_t>& hd_film() {
  static const std::vector<uint8_t> bytes = [] {
    film_test::FilmRecipe recipe;
    recipe.width = 1280;
    recipe.height = 720;
    recipe.seconds = 2.0;
    recipe.sound = true;
    recipe.bar_speed = 16;
    return film_test::make_film(recipe);
  }();
  return bytes;
}

void BM_DecodeHdFrame(benchmark::State& state) {
  TheoraFile film;
  FilmFrame frame;
  std::vector<int16_t> sound;
  film.open_bytes(hd_film(), "hd.ogv");
  for (auto _ : state) {
    sound.clear();
    if (!film.next_frame(frame, &sound)) {
      state.PauseTiming();
      film.open_bytes(hd_film(), "hd.ogv");
      state.ResumeTiming();
      film.next_frame(frame, &sound);
    }
    benchmark::DoNotOptimize(frame.y.data());
  }
}
BENCHMARK(BM_DecodeHdFrame)->Unit(benchmark::kMillisecond);

// One 30 fps film frame of the main loop: the decoder runs on its own thread and is waited for
// outside the timing, so the figure is the main thread's own cost.
void BM_MainThreadPerFrame(benchmark::State& state) {
  SceneTree tree;
  auto* player = tree.root()->make_child<FilmPlayer>();
  player->set_source(FilmSource::from_bytes(hd_film(), "hd.ogv"));
  player->play();
  for (auto _ : state) {
    state.PauseTiming();
    if (!player->is_playing()) player->play();
    while (player->is_buffering()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.ResumeTiming();
    tree.advance(1.0 / 30.0);
  }
}
BENCHMARK(BM_MainThreadPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
