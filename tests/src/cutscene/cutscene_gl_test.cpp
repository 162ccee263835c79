// A cutscene drawn through the real GL back end, offscreen, in the fallback mission's scene: an
// orbit and then a hold around a capital ship, with a speaker and a caption. Mid-shot the picture
// shows both bars, the speaker, the outlined caption and the skip hint over the lit scene.
// Written as PNGs into the test's temp folder. Skips without a GL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "src/core/game_data.h"
#include "src/cutscene/cutscene_director.h"
#include "src/cutscene/cutscene_host.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

constexpr int W = 960, H = 540;

// One group, "cap": the capital ship.
class ShipHost : public Node, public CutsceneHost {
 public:
  ShipHost() : Node("ShipHost") {}
  Vec3 group_center(const std::string& id) override {
    const CombatShip* s = ship.get();
    return id == "cap" && s ? s->world_position() : Vec3(0.0f);
  }
  float group_radius(const std::string& id) override {
    const CombatShip* s = ship.get();
    return id == "cap" && s ? s->grid_radius() : 0.0f;
  }
  Weak<CombatShip> ship;
};

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}
// Pixels of a rectangle brighter than `over` (sum of the three channels).
int bright(const Image& img, int x0, int y0, int x1, int y1, int over) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += lum(img, x, y) > over;
  return n;
}
int darkest(const Image& img, int x0, int y0, int x1, int y1) {
  int m = 765;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) m = std::min(m, lum(img, x, y));
  return m;
}

TEST(CutsceneDirectorGl, BarsCaptionAndHintOverTheScene) {
  MissionWorld w;
  MAKE_GL_OR_SKIP(made, METHOD_FORWARD_PLUS, W, H);
  GlRenderer* gl = made.get();
  w.provide<Renderer>(std::move(made), "Renderer");
  w.tree.set_view_size(W, H);
  w.open_node("nope");
  ASSERT_EQ(dict_string(w.runner->mission, "id"), "fallback");
  CombatShip::visual_maker = CombatShip::procedural_visual();
  auto* host = w.runner->make_child<ShipHost>();
  const ShipData* cap = w.tree.svc<GameData>()->get_ship("cap_destroyer");
  ASSERT_NE(cap, nullptr);
  auto ship = CombatShip::create(cap, Faction::HOSTILE);
  ship->set_position(Vec3(0, 0, -600));
  host->ship = w.runner->add_child(std::move(ship));

  auto* d = w.runner->make_child<CutsceneDirector>();
  d->setup(host, Dict{{"shots", Dict::array({
                         Dict{{"type", "orbit"}, {"group", "cap"}, {"radius", 90}, {"height", 40},
                              {"from_angle", 20}, {"to_angle", 110}, {"duration", 4.0}, {"fov", 40},
                              {"speaker", "CMDR. HALE"},
                              {"caption", "That destroyer has held this lane for a week. Today "
                                          "we take it back, one gun at a time."}},
                         Dict{{"type", "hold"}, {"pos", {260, 60, -420}}, {"look_group", "cap"},
                              {"duration", 3.0}, {"speaker", "WING"},
                              {"caption", "Copy. Engines hot, closing in."}}})}});
  d->play();
  ASSERT_TRUE(d->camera()->is_current());

  // Frames of one physics step; only the last two before a picture are drawn (the GL back end
  // is slow on a software rasteriser and the picture needs no history).
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      w.tree.advance(w.tree.physics_dt());
      if (i + 2 == frames) gl->draw(w.tree);
    }
  };
  auto picture = [&](int frames) {
    run(frames);
    return gl->screenshot(w.tree);
  };
  auto check = [&](const Image& img, const char* file) {
    ASSERT_FALSE(img.is_empty());
    EXPECT_EQ(save_png(img, testing::TempDir() + "/" + file), 0);
    // The bars are black beside their texts.
    EXPECT_LT(lum(img, 12, 40), 6);
    EXPECT_LT(lum(img, W / 2, 10), 6);
    EXPECT_LT(lum(img, 12, H - 10), 6);
    EXPECT_LT(lum(img, W - 12, H - 60), 6);
    // The speaker in its blue, the caption in white with a dark ring, the hint at the top right.
    int blue = 0;
    for (int y = H - 108; y < H - 82; ++y)
      for (int x = W / 4; x < 3 * W / 4; ++x) {
        const uint8_t* p = img.at(x, y);
        blue += p[2] > 200 && p[0] < 180 && p[1] > 140;
      }
    EXPECT_GT(blue, 40) << "speaker";
    EXPECT_GT(bright(img, 0, H - 82, W, H, 650), 150) << "caption";
    EXPECT_GT(bright(img, W - 200, 24, W - 20, 50, 300), 20) << "skip hint";
    EXPECT_EQ(bright(img, W - 19, 24, W, 50, 300), 0) << "the hint ends 20 px from the edge";
    // Between the bars: the scene, lit ship against a sky that is not black.
    EXPECT_GT(bright(img, W / 2 - 60, H / 2 - 60, W / 2 + 60, H / 2 + 60, 120), 400) << "the ship";
    EXPECT_GT(darkest(img, 0, 90, W, 100), 0) << "the sky shows between the bars";
  };

  check(picture(90), "cutscene_orbit.png");  // 1.5 s into the orbit
  EXPECT_EQ(d->shot_index(), 0);
  check(picture(240), "cutscene_hold.png");  // 1.5 s into the hold
  EXPECT_EQ(d->shot_index(), 1);
  EXPECT_EQ(d->caption_label()->text(), "Copy. Engines hot, closing in.");
  run(100);
  EXPECT_TRUE(d->is_done());
  EXPECT_FALSE(d->camera()->is_current());
}

}  // namespace
}  // namespace vx
