// A co-op client's main menu drawn through the real GL back end, offscreen, at 1280 x 720: the
// squadron panel at the right edge, then the host's invitation over the menu. Skips without a
// GL context. The pictures are written to the test folder (main_menu_coop.png,
// main_menu_coop_invite.png) for a person to look at.
#include <gtest/gtest.h>

#include "src/core/net.h"
#include "src/flow/main_menu.h"
#include "tests/support/picture_counts.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using test_support::bright_in;

TEST(MainMenuCoopGl, AClientsMenuWithTheSquadronAndAnInvitation) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  Net* net = rig.tree.svc<Net>();
  net->stand_in_online = true;
  net->room = "K7QX2M";
  net->my_id = 3;
  net->players = {{2, "Wolf", ""}, {3, "Nyx", ""}};
  rig.tree.go_to_scene(MAIN_SCENE);
  rig.frames(90);  // every entrance animation done
  std::string why;
  Image menu = rig.capture(&why);
  if (menu.is_empty()) GTEST_SKIP() << "no GL context here: " << why;
  EXPECT_EQ(save_png(menu, std::string(testing::TempDir()) + "/main_menu_coop.png"), 0);
  MainMenu* m = rig.scene_as<MainMenu>();
  ASSERT_NE(m, nullptr);
  Panel* panel = m->group_panel();
  ASSERT_NE(panel, nullptr);
  Vec2 p0 = panel->world_position(), p1 = p0 + panel->size();
  // The panel's text stands out on the right, where the plain menu has only space.
  EXPECT_GT(bright_in(menu, p0, p1), 600);

  Dict invite{{"t", "invite"},          {"from", 1},     {"mission_id", "m05"},
              {"mission_name", "Cut the Engines"}, {"diff", "Hard"}, {"scale", 1.5}};
  net->message.emit(invite);
  rig.frames(90);
  Image popup = rig.capture();
  ASSERT_FALSE(popup.is_empty());
  EXPECT_EQ(save_png(popup, std::string(testing::TempDir()) + "/main_menu_coop_invite.png"), 0);
  // The pop-up's buttons are bright in the middle; the veil dims the panel behind it.
  Button* enter = m->overlay_button("Enter Briefing");
  ASSERT_NE(enter, nullptr);
  Vec2 e0 = enter->world_position(), e1 = e0 + enter->size();
  EXPECT_GT(bright_in(popup, e0, e1), 300);
  EXPECT_LT(bright_in(popup, p0, p1), bright_in(menu, p0, p1) / 3);
}

}  // namespace
}  // namespace vx
