#include <gtest/gtest.h>

#include <cmath>

#include "tests/src/ui/ui_kit_test_util.h"

namespace vx {
namespace {

// The sky every menu shows, pinned: the stars our generator makes from the seed 71. A change
// here changes every screen, so it must be on purpose.
TEST(MenuBackdrop, TheStarFieldIsPinnedAndTheSameEveryTime) {
  struct Golden {
    int i;
    float x, y, speed, radius, phase;
  } golden[] = {
      {0, 0.7880931f, 0.0866769f, 0.0040424f, 1.2114329f, 2.1949461f},
      {1, 0.1076051f, 0.6113029f, 0.0041942f, 0.9341204f, 1.9930874f},
      {39, 0.2143663f, 0.7961878f, 0.0045001f, 0.9246755f, 2.0381999f},
      {40, 0.9442384f, 0.0980695f, 0.0101942f, 1.7069403f, 3.1650286f},
      {63, 0.8400161f, 0.4519006f, 0.0105925f, 1.7955021f, 4.7455068f},
  };
  MenuBackdrop a, b;
  ASSERT_EQ(a.stars().size(), 64u);
  for (const Golden& g : golden) {
    SCOPED_TRACE(g.i);
    const MenuBackdrop::Star& s = a.stars()[size_t(g.i)];
    EXPECT_NEAR(s.x, g.x, 1e-6f);
    EXPECT_NEAR(s.y, g.y, 1e-6f);
    EXPECT_NEAR(s.speed, g.speed, 1e-7f);
    EXPECT_NEAR(s.radius, g.radius, 1e-6f);
    EXPECT_NEAR(s.phase, g.phase, 1e-6f);
  }
  for (size_t i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    const auto &s = a.stars()[i], &t = b.stars()[i];
    EXPECT_EQ(s.x, t.x);
    EXPECT_EQ(s.y, t.y);
    EXPECT_EQ(s.speed, t.speed);
    EXPECT_EQ(s.radius, t.radius);
    EXPECT_EQ(s.phase, t.phase);
    // The first 40 are far (slow, small, faint), the rest near.
    const bool far = i < 40;
    const float speed = far ? 0.0035f : 0.009f, radius = far ? 1.0f : 1.6f;
    EXPECT_GE(s.speed, speed * 0.7f - 1e-7f);
    EXPECT_LT(s.speed, speed * 1.4f);
    EXPECT_GE(s.radius, radius * 0.7f - 1e-6f);
    EXPECT_LT(s.radius, radius * 1.3f);
    EXPECT_EQ(s.base, far ? 0.35f : 0.6f);
    EXPECT_GE(s.phase, 0.0f);
    EXPECT_LT(s.phase, 6.2831854f);
  }
}

TEST(MenuBackdrop, GlowImagesHoldTheirAlphaAtTheCentreAndNoneAtTheRim) {
  MenuBackdrop b;
  struct Case {
    int i;
    float peak;
    uint8_t r, g, bl;
  } cases[] = {{0, 0.085f, 51, 140, 191}, {1, 0.06f, 64, 191, 115}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    const Image& img = b.glow_image(c.i);
    ASSERT_EQ(img.width, 96);
    ASSERT_EQ(img.height, 96);
    // The four pixels around the centre (47.5, 47.5) are 0.707 px from it.
    const float k = 1.0f - std::sqrt(0.5f) / 47.5f;
    const int centre_alpha = int(std::lround(c.peak * k * k * 255.0f));
    EXPECT_LE(std::abs(centre_alpha - int(std::lround(c.peak * 255.0f))), 1);
    for (auto [x, y] : {std::pair{47, 47}, {48, 47}, {47, 48}, {48, 48}}) {
      const uint8_t* p = img.at(x, y);
      EXPECT_EQ(p[3], centre_alpha);
      EXPECT_EQ(p[0], c.r);
      EXPECT_EQ(p[1], c.g);
      EXPECT_EQ(p[2], c.bl);
    }
    // Nothing on the rim: edges and corners.
    for (int t = 0; t < 96; ++t) {
      EXPECT_EQ(img.at(t, 0)[3], 0);
      EXPECT_EQ(img.at(t, 95)[3], 0);
      EXPECT_EQ(img.at(0, t)[3], 0);
      EXPECT_EQ(img.at(95, t)[3], 0);
    }
    // Fading outwards all the way, symmetric about the centre.
    for (int x = 48; x < 95; ++x) {
      EXPECT_GE(img.at(x, 48)[3], img.at(x + 1, 48)[3]);
      EXPECT_EQ(img.at(x, 48)[3], img.at(95 - x, 48)[3]);
    }
    // Half way out the alpha falls with the square of k, not with k.
    const float half = 1.0f - std::hypot(23.5f, 0.5f) / 47.5f;
    EXPECT_EQ(img.at(71, 48)[3], int(std::lround(c.peak * half * half * 255.0f)));
  }
}

TEST(MenuBackdrop, StarsDriftAndWrapAndTheBandSweepsDown) {
  MenuBackdrop::Star s;
  s.x = 0.99f;
  s.speed = 0.01f;
  EXPECT_NEAR(MenuBackdrop::star_x(s, 0), 0.96f, 1e-6f);
  EXPECT_NEAR(MenuBackdrop::star_x(s, 5), 1.01f, 1e-5f);  // drifts just past the right edge
  EXPECT_NEAR(MenuBackdrop::star_x(s, 7), -0.03f, 1e-5f);  // and comes back in on the left
  s.speed = -0.01f;
  EXPECT_NEAR(MenuBackdrop::star_x(s, 100), float(std::fmod(0.99 - 1.0, 1.06) + 1.06 - 0.03),
              1e-5f);  // never negative before the shift
  EXPECT_NEAR(MenuBackdrop::band_y(0, 600), -72.0f, 1e-3f);
  EXPECT_NEAR(MenuBackdrop::band_y(10, 600), (1.15f - 0.12f) * 600, 1e-2f);
  EXPECT_NEAR(MenuBackdrop::band_y(1.25 / 0.115, 600), -72.0f, 1e-2f);  // starts over
}

TEST_F(KitFixture, TheBackdropRedrawsEveryFrameFromItsRunningTime) {
  auto* root = layer->make_child<Widget>("Root");
  root->place({0, 0}, {800, 600});
  auto* sky = root->make_child<MenuBackdrop>();
  stage->update_layout();
  EXPECT_EQ(sky->size(), Vec2(800, 600));
  EXPECT_EQ(sky->pointer_mode(), PointerMode::IGNORE);
  EXPECT_TRUE(sky->redraws_every_frame());
  tree.advance(0.25);
  tree.advance(0.25);
  EXPECT_DOUBLE_EQ(sky->time(), 0.5);
  // The last shape is the band's bright line: 2 px from y_b - 1.
  const Canvas& c = sky->recorded();
  ASSERT_GE(c.vertices().size(), 4u);
  const float yb = MenuBackdrop::band_y(0.5, 600);
  float lo = 1e9f, hi = -1e9f;
  for (size_t i = c.vertices().size() - 4; i < c.vertices().size(); ++i) {
    lo = std::min(lo, c.vertices()[i].position.y);
    hi = std::max(hi, c.vertices()[i].position.y);
    EXPECT_EQ(c.vertices()[i].color, rgb(0.55f, 0.9f, 1.0f, 0.05f));
  }
  EXPECT_NEAR(lo, yb - 1, 1e-3f);
  EXPECT_NEAR(hi, yb + 1, 1e-3f);
  // The two glows are drawn from their textures.
  int textured = 0;
  for (const CanvasRun& r : c.runs()) textured += r.state.texture != nullptr;
  EXPECT_GE(textured, 1);
}

}  // namespace
}  // namespace vx
