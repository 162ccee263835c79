// What reading outside files costs: a settings file of 10 MB (200,000 keys, far past any real
// one, as a file grown by a broken tool would be) and a screenshot-sized PNG round trip.
// Target: the 10 MB settings file parses well under a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/io/image.h"
#include "engine/io/ini_file.h"

namespace {

std::string big_settings(int keys) {
  std::string text = "[video]\nfullscreen = false\n[controls]\n";
  char line[128];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "action_%07d = [{\"t\": \"key\", \"c\": %d}, {\"t\": \"mb\"}]\n", i, i % 300);
    text += line;
  }
  return text;
}

void BM_ParseSettings(benchmark::State& state) {
  const std::string text = big_settings(int(state.range(0)));
  for (auto _ : state) {
    vx::IniFile ini;
    benchmark::DoNotOptimize(ini.parse(text).ok);
  }
  state.counters["MB"] = double(text.size()) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseSettings)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_PngRoundTrip1080p(benchmark::State& state) {
  vx::Image img;
  img.resize(1920, 1080);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t((i * 7) ^ (i >> 11));
  for (auto _ : state) {
    std::vector<uint8_t> png = vx::encode_png(img);
    benchmark::DoNotOptimize(vx::decode_image(png).ok);
  }
}
BENCHMARK(BM_PngRoundTrip1080p)->Unit(benchmark::kMillisecond);

}  // namespace
