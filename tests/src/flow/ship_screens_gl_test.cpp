// The loadout screen and the tech room drawn through the real GL back end, offscreen, at
// 1280 x 720: the loadout of the F-50 with a missile slot's list open, and the tech room on the
// first fighter and on the destroyer in both builds. Skips without a GL context. The pictures
// are written to the test folder (loadout.png, tech_room_*.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/flow/loadout.h"
#include "src/flow/tech_room.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;

// Pixels whose colour leans toward c: each channel within tol (0..255) of c scaled to the
// pixel's own brightest channel, so a dimmer or brighter glow of the same hue counts too.
int hue_near(const Image& img, Vec2 from, Vec2 to, Color c, int tol = 40) {
  const float peak = std::max({c.r, c.g, c.b});
  int n = 0;
  for (int y = std::max(0, int(from.y)); y < std::min(img.height, int(to.y)); ++y)
    for (int x = std::max(0, int(from.x)); x < std::min(img.width, int(to.x)); ++x) {
      const uint8_t* p = img.at(x, y);
      const int top = std::max({p[0], p[1], p[2]});
      if (top < 60) continue;
      const float k = float(top) / peak;
      n += std::abs(p[0] - int(c.r * k)) < tol && std::abs(p[1] - int(c.g * k)) < tol &&
           std::abs(p[2] - int(c.b * k)) < tol;
    }
  return n;
}

// Pixels of the box that differ from the same pixel of another picture.
int changed(const Image& a, const Image& b, Vec2 from, Vec2 to) {
  int n = 0;
  for (int y = int(from.y); y < int(to.y); ++y)
    for (int x = int(from.x); x < int(to.x); ++x) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  return n;
}

Image shot(ScreenRig& rig, const std::string& file, std::string* why) {
  Image img = rig.capture(why);
  if (!img.is_empty()) {
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 720);
    EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + file), 0);
  }
  return img;
}

TEST(ShipScreensGl, LoadoutWithAMissileListOpen) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  rig.gs()->selected_ship_id = "fighter_assault";
  rig.gs()->apply_loadout_for_selected();
  rig.tree.go_to_scene(LoadoutScreen::PATH);
  rig.frames(2);
  auto* s = rig.scene_as<LoadoutScreen>();
  ASSERT_NE(s, nullptr);
  VRDropdown* slot = s->missile_slots()[0];
  slot->open();
  rig.frames(2);
  ASSERT_TRUE(slot->is_open());

  std::string why;
  Image img = shot(rig, "loadout.png", &why);
  if (img.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  // The title, the ship panel's texts and the slot rows.
  EXPECT_GT(bright_in(img, {40, 28}, {300, 70}, 300), 300);
  EXPECT_GT(bright_in(img, {56, 116}, {480, 400}, 250), 400);
  const Widget* h1 = slot->header();
  const Vec2 at = h1->world_position();
  EXPECT_GT(bright_in(img, at, at + h1->size(), 250), 100);
  // The open list below the header: three rows of text over its dark panel.
  const Widget* list = slot->list();
  ASSERT_NE(list, nullptr);
  const Vec2 l0 = list->world_position();
  EXPECT_GT(l0.y, at.y);
  EXPECT_GT(bright_in(img, l0, l0 + list->size(), 250), 200);
}

TEST(ShipScreensGl, TechRoomOnAFighterAndTheDestroyerInBothBuilds) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  rig.tree.set_view_size(1280, 720);
  rig.tree.go_to_scene(TechRoom::PATH);
  rig.frames(2);
  auto* s = rig.scene_as<TechRoom>();
  ASSERT_NE(s, nullptr);
  rig.frames(20);  // a turn of 0.2 rad: not square on

  std::string why;
  Image fighter = shot(rig, "tech_room_fighter.png", &why);
  if (fighter.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  s->prev();  // the destroyer, last of the table
  ASSERT_EQ(s->shown_id(), "cap_destroyer");
  Image terran = shot(rig, "tech_room_destroyer_terran.png", &why);
  s->flip_build();
  Image martian = shot(rig, "tech_room_destroyer_martian.png", &why);
  ASSERT_FALSE(terran.is_empty());
  ASSERT_FALSE(martian.is_empty());

  const Vec2 box_at = s->view_box()->world_position();
  const Vec2 box_end = box_at + s->view_box()->size();
  // The panel's texts at the left and the title.
  EXPECT_GT(bright_in(fighter, {40, 24}, {400, 60}, 300), 300);
  EXPECT_GT(bright_in(fighter, {56, 106}, {420, 500}, 250), 800);
  // The pedestal ring glows in the build's colour along the view's lower half.
  const Vec2 lower = box_at + Vec2(0.0f, 0.55f * (box_end.y - box_at.y));
  // (The planet and the sky are blue as well: the Martian glow is the one that tells.)
  EXPECT_GT(hue_near(terran, lower, box_end, TechRoom::TERRAN), 300);
  const int warm = hue_near(martian, lower, box_end, TechRoom::MARTIAN);
  EXPECT_GT(warm, 300);
  EXPECT_GT(warm, 4 * hue_near(terran, lower, box_end, TechRoom::MARTIAN));
  // The model stands over the pedestal: the middle of the view changes from ship to ship and
  // from build to build.
  const Vec2 mid0 = box_at + (box_end - box_at) * Vec2(0.25f, 0.15f);
  const Vec2 mid1 = box_at + (box_end - box_at) * Vec2(0.75f, 0.6f);
  EXPECT_GT(changed(fighter, terran, mid0, mid1), 2000);
  EXPECT_GT(changed(terran, martian, mid0, mid1), 500);
}

}  // namespace
}  // namespace vx
