#pragma once
// What the intro screens' tests give the game in place of content we do not ship: a packed
// data root made on the spot from the screens fixture plus comic panels (JPEGs written with
// libjpeg), voice clips (16-bit WAV bytes: the sound decoder goes by the bytes, not the name,
// so a WAV stands in for an MP3 or Ogg clip), an intro script and a film (made with the video
// tests' encoder helper). Nothing here is committed.
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "src/core/loc.h"
#include "src/flow/comic_intro.h"
#include "tests/support/screen_rig.h"

namespace vx::intro_test {

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A w x h panel: a diagonal gradient between two colours with a bright disc whose centre is at
// `disc` (fractions of the panel), so a picture test can tell the panel from black and one
// panel from another.
inline std::vector<uint8_t> make_panel_jpeg(int w, int h, Color from, Color to,
                                            Vec2 disc = Vec2(0.65f, 0.4f)) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  jpeg_mem_dest(&c, &mem, &mem_size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      float k = (float(x) / float(w) + float(y) / float(h)) * 0.5f;
      Color col = from + (to - from) * k;
      float dx = float(x) - float(w) * disc.x, dy = float(y) - float(h) * disc.y;
      if (dx * dx + dy * dy < float(h * h) * 0.02f) col = Color(1.0f, 0.95f, 0.8f, 1.0f);
      row[size_t(x) * 3 + 0] = uint8_t(std::lround(std::clamp(col.r, 0.0f, 1.0f) * 255));
      row[size_t(x) * 3 + 1] = uint8_t(std::lround(std::clamp(col.g, 0.0f, 1.0f) * 255));
      row[size_t(x) * 3 + 2] = uint8_t(std::lround(std::clamp(col.b, 0.0f, 1.0f) * 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + mem_size);
  std::free(mem);
  return out;
}

// Mono 16-bit silence at 8 kHz, `seconds` long.
inline std::vector<uint8_t> make_wav(double seconds) {
  const uint32_t rate = 8000, samples = uint32_t(std::lround(seconds * rate));
  std::vector<uint8_t> out(44 + size_t(samples) * 2, 0);
  size_t at = 0;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at++] = uint8_t(v >> (8 * i));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) out[at++] = uint8_t(t[i]);
  };
  tag("RIFF");
  put(36 + samples * 2, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(samples * 2, 4);
  return out;
}

// A data root of the rig's own fixture copied into its user folder, which the rig then reads
// from: what a test adds there the game finds as packed data. The real translation table comes
// along, so Russian runs show the captions' real texts.
struct DataRoot {
  explicit DataRoot(ScreenRig& rig) : rig_(rig) {
    path = std::filesystem::path(rig.user_dir) / "packed";
    std::filesystem::copy(rig.os.data_root(), path, std::filesystem::copy_options::recursive);
    const char* src = std::getenv("VOXMERION_DATA");
    std::filesystem::copy_file(std::filesystem::path(src ? src : ".") / "data/loc/ru.json",
                               path / "data/loc/ru.json",
                               std::filesystem::copy_options::overwrite_existing);
    rig.os.set_data_root(path.string());
    Loc::_reset();
  }
  // Panels by their 1-based numbers; each its own colours.
  void panels(const std::vector<int>& numbers, int w = 64, int h = 36) {
    for (int n : numbers) {
      // Odd panels blue to orange with the disc right of centre, even ones green to purple
      // with it on the left.
      const bool odd = n % 2 == 1;
      Color a = odd ? Color(0.15f, 0.3f, 0.75f, 1.0f) : Color(0.2f, 0.7f, 0.3f, 1.0f);
      Color b = odd ? Color(0.95f, 0.55f, 0.2f, 1.0f) : Color(0.55f, 0.2f, 0.7f, 1.0f);
      Vec2 disc = odd ? Vec2(0.68f, 0.4f) : Vec2(0.3f, 0.45f);
      write_bytes(path / ComicIntro::PANELS[size_t(n - 1)].image,
                  make_panel_jpeg(w, h, a, b, disc));
    }
  }
  void all_panels() {
    std::vector<int> all;
    for (int n = 1; n <= 17; ++n) all.push_back(n);
    panels(all);
  }
  // The narration clip of a panel (1-based), seconds long.
  void comic_clip(int n, double seconds) {
    write_bytes(path / ComicIntro::voice_path(ComicIntro::PANELS[size_t(n - 1)].caption),
                make_wav(seconds));
  }
  void file(const std::string& relative, const std::vector<uint8_t>& bytes) {
    write_bytes(path / relative, bytes);
  }
  void text(const std::string& relative, const std::string& t) { write_text(path / relative, t); }

  std::filesystem::path path;

 private:
  ScreenRig& rig_;
};

// Stands a plain counting scene in at path for its life, so a test sees how many scene changes
// a screen asked for there (two requests in one frame must make one). `restore` puts the real
// scene back afterwards (nothing for a path of the test's own).
struct SceneCounter {
  SceneCounter(std::string at, std::function<void()> restore = {})
      : path(std::move(at)), restore_(std::move(restore)) {
    SceneRegistry::instance().add(path, [this] {
      ++made;
      return std::make_unique<Node>("Counted");
    });
  }
  ~SceneCounter() {
    SceneRegistry::instance().remove(path);
    if (restore_) restore_();
  }
  std::string path;
  int made = 0;

 private:
  std::function<void()> restore_;
};

}  // namespace vx::intro_test
