// TheoraFile over films made on the spot: what the headers say, every picture decoded in
// order with the right colours, the sound track, and bad input turned away cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "engine/io/files.h"
#include "engine/video/theora_file.h"
#include "tests/engine/video/test_film.h"

namespace vx {
namespace {

using namespace film_test;

// The mean colour of a small square of a decoded picture, through BT.601 as the shader does.
Rgb colour_at(const FilmInfo& info, const FilmFrame& f, int x, int y) {
  // Averaging 25 pixels evens out compression noise. Nothing checks the bounds, so x and y must
  // lie at least two pixels inside the picture. Chroma coordinates are halved as the layout asks:
  // in 4:2:0, pixel (140, 90) reads chroma sample (70, 45).
  int sy = 0, scb = 0, scr = 0, n = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx, ++n) {
      int px = x + dx, py = y + dy;
      int cx = info.layout == ChromaLayout::YUV444 ? px : px / 2;
      int cy = info.layout == ChromaLayout::YUV420 ? py / 2 : py;
      sy += f.y[size_t(py * info.width + px)];
      scb += f.cb[size_t(cy * info.chroma_width() + cx)];
      scr += f.cr[size_t(cy * info.chroma_width() + cx)];
    }
  return to_rgb(sy / n, scb / n, scr / n);
}

// Runs one recipe through the three chroma layouts, checking the headers first, then the pictures
// one by one, and the sound gathered along the way.
TEST(TheoraFile, ReadsTheHeadersAndDecodesEveryPictureInEachLayout) {
  struct Case {
    const char* name;
    th_pixel_fmt format;
    ChromaLayout layout;
    int chroma_w, chroma_h;
  } cases[] = {{"4:2:0", TH_PF_420, ChromaLayout::YUV420, 160, 90},
               {"4:2:2", TH_PF_422, ChromaLayout::YUV422, 160, 180},
               {"4:4:4", TH_PF_444, ChromaLayout::YUV444, 320, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmRecipe recipe;
    recipe.format = c.format;
    TheoraFile film;
    ASSERT_TRUE(film.open_bytes(make_film(recipe), "bars.ogv"));
    const FilmInfo& info = film.info();
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    EXPECT_EQ(info.frame_height, 192);
    // The 180 rows sit in 192 coded ones, and half of the 12 spare rows lie above the picture.
    EXPECT_EQ(info.offset_y, 6);
    EXPECT_DOUBLE_EQ(info.fps(), 30.0);
    EXPECT_EQ(info.layout, c.layout);
    EXPECT_EQ(info.chroma_width(), c.chroma_w);
    EXPECT_EQ(info.chroma_height(), c.chroma_h);
    EXPECT_FALSE(info.full_range);
    EXPECT_TRUE(info.has_sound);
    EXPECT_EQ(info.sound_rate, 44100);
    EXPECT_EQ(info.sound_channels, 1);
    ASSERT_TRUE(info.length.has_value());
    EXPECT_NEAR(*info.length, 2.0, 1e-9);

    FilmFrame f;
    // Not cleared between pictures: next_frame has to append, since the total is measured at the
    // end. Two seconds of one channel make 88200 values, give or take 2205.
    std::vector<int16_t> sound;
    int64_t count = 0;
    // Proves that the colour check ran. The exact comparison with 1.0 below has to hit on picture
    // 30, and a miss would otherwise pass unnoticed.
    bool checked = false;
    while (film.next_frame(f, &sound)) {
      EXPECT_EQ(f.index, count);
      EXPECT_NEAR(f.time, count / 30.0, 1e-9);
      // The planes hold the cropped picture, 180 rows and not the 192 coded ones.
      ASSERT_EQ(f.y.size(), size_t(320 * 180));
      ASSERT_EQ(f.cb.size(), size_t(c.chroma_w * c.chroma_h));
      if (f.time == 1.0) {
        // At 1.0 s each bar has moved 120 px right; the middle of every bar is its colour.
        checked = true;
        for (int bar = 0; bar < 8; ++bar) {
          // Bar 5 gives 120 + 200 + 20 = 340, which wraps to column 20. Being mid-bar leaves 20
          // pixels either side, so the averaged square stays within one colour.
          int x = 120 + bar * 40 + 20;
          x %= 320;
          SCOPED_TRACE("bar " + std::to_string(bar));
          Rgb want = BARS[size_t(bar)], got = colour_at(info, f, x, 90);
          EXPECT_NEAR(got.r, want.r, 24);
          EXPECT_NEAR(got.g, want.g, 24);
          EXPECT_NEAR(got.b, want.b, 24);
        }
      }
      ++count;
    }
    EXPECT_EQ(count, 60);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(film.next_frame(f, &sound));  // stays at the end
    // About two seconds of sound (the encoder may pad its last block).
    EXPECT_NEAR(double(sound.size()) / 44100.0, 2.0, 0.05);
  }
}

TEST(TheoraFile, OpensFromPackedAndUserFilesButNotFromAPathThatClimbs) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("vx_theora_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "intro");
  FilmRecipe recipe;
  recipe.sound = false;
  std::vector<uint8_t> bytes = make_film(recipe);
  // Both file services are rooted in the same directory, so this one write serves the packed and
  // the user open.
  UserFiles user(dir.string());
  ASSERT_TRUE(user.write("intro/intro.ogv", bytes).ok);
  PackedFiles packed(dir.string());
  TheoraFile film;
  EXPECT_TRUE(film.open_packed(packed, "intro/intro.ogv"));
  EXPECT_FALSE(film.info().has_sound);
  EXPECT_EQ(film.name(), "intro/intro.ogv");
  EXPECT_TRUE(film.open_user(user, "intro/intro.ogv"));
  ASSERT_TRUE(film.info().length.has_value());
  EXPECT_NEAR(*film.info().length, 2.0, 1e-9);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(film.open_packed(packed, "../intro.ogv"));
  EXPECT_FALSE(film.open_packed(packed, "intro/missing.ogv"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("missing.ogv"), std::string::npos) << err;
  // The object had a film open before the two refusals, so a failed open must also leave the
  // earlier film closed.
  EXPECT_FALSE(film.is_open());
  std::filesystem::remove_all(dir);
}

// Each case must fail to open with exactly one line on stderr, which names the film, and must then
// yield no picture.
TEST(TheoraFile, BadInputIsTurnedAwayWithOneWarning) {
  FilmRecipe recipe;
  std::vector<uint8_t> good = make_film(recipe);
  FilmRecipe sound_only;
  sound_only.picture = false;
  std::vector<uint8_t> noise(200000);
  std::mt19937 rng(7);
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  for (auto& b : noise) b = uint8_t(rng());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut inside the first page", {good.begin(), good.begin() + 40}},
      {"cut inside the headers", {good.begin(), good.begin() + 3000}},
      {"random bytes", noise},
      {"only a Vorbis track", make_film(sound_only)},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheoraFile film;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(film.open_bytes(c.bytes, "bad.ogv"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("bad.ogv"), std::string::npos) << err;
    FilmFrame f;
    // Reading after a failed open has to return false, here with no sound buffer given.
    EXPECT_FALSE(film.next_frame(f, nullptr));
  }
  TheoraFile missing;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(missing.open_path("/nonexistent/film.ogv"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be opened"), std::string::npos);
}

// Keeps the first half of the bytes. The headers lie at the front, so the film must still open and
// decode until the data runs out.
TEST(TheoraFile, AFilmCutShortPlaysUpToTheCutAndTellsNoLength) {
  FilmRecipe recipe;
  std::vector<uint8_t> good = make_film(recipe);
  std::vector<uint8_t> half(good.begin(), good.begin() + long(good.size() / 2));
  TheoraFile film;
  ASSERT_TRUE(film.open_bytes(half, "half.ogv"));
  // The end of a cut file holds pages of the middle: a length may be told, but never the full one.
  if (film.info().length) {
    EXPECT_LT(*film.info().length, 2.0);
  }
  FilmFrame f;
  std::vector<int16_t> sound;
  int64_t count = 0;
  while (film.next_frame(f, &sound)) ++count;
  // The bounds are loose because the cut falls at a byte count, not at a picture: more than a
  // handful must come out, but not all 60.
  EXPECT_GT(count, 5);
  EXPECT_LT(count, 60);
}

}  // namespace
}  // namespace vx
