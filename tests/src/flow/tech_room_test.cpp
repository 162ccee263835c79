// The tech room: its texts from the real tables, then through the screen rig the ship list and
// its wrapping, the two builds, the 3D view's world, and the buttons by keys, pad and clicks.
#include "src/flow/tech_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "src/core/game_data.h"
#include "src/flow/main_menu.h"
#include "tests/support/math_expect.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Ids = std::vector<std::string>;

// Blank lines are kept, because later tests pick lines by index: "a\n\nb" gives {"a", "", "b"}.
// Empty text still gives one empty line, so front() on the result is valid for any input.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST(TechRoomTables, ModelScale) {
  // The wanted values fit 16 / radius held between 0.1 and 4: 16 / 4.5 = 3.556, while 16 / 200 =
  // 0.08 is raised to 0.1 and 16 / 2 = 8 is cut to 4. A zero radius gets the upper limit too, not
  // infinity.
  const std::pair<float, float> cases[] = {
      {4.5f, 3.556f}, {60.0f, 0.267f}, {200.0f, 0.1f}, {2.0f, 4.0f}, {0.0f, 4.0f}};
  for (const auto& [radius, scale] : cases) {
    SCOPED_TRACE(radius);
    EXPECT_NEAR(TechRoom::model_scale(radius), scale, 0.0005f);
  }
}

TEST(TechRoomTables, Summaries) {
  GameData data;
  // Repeats are counted even when not adjacent, and a weapon keeps the place of its first
  // appearance. The last argument asks for round counts.
  EXPECT_EQ(TechRoom::summary(data, {"pulse_cannon", "mass_driver", "pulse_cannon"}, false),
            "Pulse Cannon x2, Mass Driver");
  // Ammo 4 fitted twice: 8 rounds; without rounds for guns, and not for a weapon without ammo.
  EXPECT_EQ(TechRoom::summary(data, {"guided_missile", "guided_missile", "torpedo"}, true),
            "Wasp (Manual-Guided) x2 (8 rds), Leviathan Torpedo (6 rds)");
  EXPECT_EQ(TechRoom::summary(data, {"guided_missile"}, false), "Wasp (Manual-Guided)");
  EXPECT_EQ(TechRoom::summary(data, {"pulse_cannon"}, true), "Pulse Cannon");
  // An id the table lacks is shown as it stands and still counted, with no rounds even though they
  // are asked for.
  EXPECT_EQ(TechRoom::summary(data, {"no_such_gun", "no_such_gun"}, true), "no_such_gun x2");
  EXPECT_EQ(TechRoom::summary(data, {}, true), "");

  // With one list filled and the other empty, the empty one reads "none". Only when both are empty
  // does a single "Unarmed" line replace the pair.
  ShipData guns_only;
  guns_only.default_primaries = {"heavy_blaster"};
  EXPECT_EQ(TechRoom::armament(data, guns_only), "Guns:     Heavy Blaster\nMissiles: none");
  ShipData missiles_only;
  missiles_only.default_secondaries = {"rocket_dumb"};
  EXPECT_EQ(TechRoom::armament(data, missiles_only),
            "Guns:     none\nMissiles: Hammerhead Rocket (40 rds)");
  EXPECT_EQ(TechRoom::armament(data, ShipData{}), "Unarmed — carries no weapons.");
}

TEST(TechRoomTables, InfoText) {
  GameData data;
  // The whole text is compared, so this case also fixes the line positions that the partial checks
  // below rely on: build at 2, role at 3, slots heading at 10.
  EXPECT_EQ(lines_of(TechRoom::info_text(data, *data.get_ship("station_shipyard"), false)),
            (Ids{"Shipyard Husk", "[STATION]",
                 "Terran build — clean, mass-produced Earth-navy steel.", "",  // no role line
                 "", "Speed   50   (AB 50)", "Hull    5000", "Shield  0 / sector",
                 // The roll rate is stored as the float nearest 0.45, just below it.
                 "Turn    0.7 / 0.7 / 0.4  (P/Y/R)", "", "— WEAPON SLOTS —",
                 // The structures keep the table's default slot counts, but no fit.
                 "Light  (guns):     3 slots", "Heavy  (missiles): 2 slots",
                 "(you choose what to fit in Loadout)", "", "Default fit:",
                 "Unarmed — carries no weapons."}));
  // No slots, no fit and a class without a role line.
  const Ids support = lines_of(TechRoom::info_text(data, *data.get_ship("support"), false));
  // A class without a role keeps an empty line here. Dropping it would shift every later line up
  // by one and break the offsets of 10 below.
  EXPECT_EQ(support[3], "");
  // The "Unarmed" line comes twice for different reasons: once in place of the two slot counts,
  // once as the empty default fit.
  EXPECT_EQ(Ids(support.begin() + 10, support.end()),
            (Ids{"— WEAPON SLOTS —", "Unarmed — carries no weapons.",
                 "(you choose what to fit in Loadout)", "", "Default fit:",
                 "Unarmed — carries no weapons."}));
  const Ids fighter = lines_of(TechRoom::info_text(data, *data.get_ship("fighter_heavy"), true));
  EXPECT_EQ(Ids(fighter.begin(), fighter.begin() + 4),
            (Ids{"F-90 Maul", "[HEAVY]",
                 "Martian build — scavenged, patched, and quietly more advanced.",
                 "Slow, durable, heavy guns."}));
  EXPECT_EQ(Ids(fighter.begin() + 10, fighter.end()),
            (Ids{"— WEAPON SLOTS —", "Light  (guns):     4 slots", "Heavy  (missiles): 3 slots",
                 "(you choose what to fit in Loadout)", "", "Default fit:",
                 "Guns:     Heavy Blaster x2, Mass Driver x2",
                 "Missiles: Spear (Aspect) (16 rds), Swarm Pod (8 rds), Hammerhead Rocket (40 rds)"}));
  const std::pair<const char*, const char*> roles[] = {
      {"interceptor", "Fast, fragile. Hit-and-run."}, {"assault", "Balanced workhorse fighter."},
      {"capital", "Capital ship. Kill its subsystems."}, {"transport", "Unarmed freighter."},
      {"drone", "Expendable kamikaze drone."}, {"bomber", "Anti-capital torpedo platform."},
      {"building", ""}, {"cargo", ""}, {"support", ""}};
  for (const auto& [cls, line] : roles) EXPECT_EQ(TechRoom::role_line(cls), line) << cls;
}

// Opens the tech room in a rig of its own, so each test starts at the first ship in the Terran
// build. The two frames let the scene change land before screen() is used. The rig owns the
// screen, so pointers to it end with the scene.
struct TechRig {
  TechRig() {
    rig.tree.go_to_scene(TechRoom::PATH);
    rig.frames(2);
  }
  TechRoom* screen() { return rig.scene_as<TechRoom>(); }
  std::string name_line() {
    return lines_of(screen()->info_label()->text()).front();
  }
  ScreenRig rig;
};

TEST(TechRoomScreen, ShipsInTableOrderWrappingBothWays) {
  TechRig r;
  TechRoom* s = r.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ship_ids(),
            (Ids{"fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber", "transport",
                 "drone_kamikaze", "cap_corvette", "cargo_container", "terran_hangar",
                 "terran_factory", "terran_turret", "terran_powergen", "terran_radar",
                 "station_drum", "station_shipyard", "support", "cap_destroyer"}));
  EXPECT_EQ(s->shown_id(), "fighter_interceptor");
  EXPECT_EQ(r.name_line(), "F-22 Wasp");
  EXPECT_EQ(r.rig.focused(), s->prev_button());
  s->prev();
  EXPECT_EQ(s->shown_id(), "cap_destroyer");
  EXPECT_EQ(r.name_line(), "ETD Warhammer");
  s->next();
  EXPECT_EQ(s->shown_id(), "fighter_interceptor");
  // The list holds 17 ships, so 17 steps make one full turn. A ship added to the table changes
  // this count as well as the list above.
  for (int i = 0; i < 17; ++i) s->next();
  EXPECT_EQ(s->shown_id(), "fighter_interceptor");
}

TEST(TechRoomScreen, TheViewsWorldAndTheTwoBuilds) {
  TechRig r;
  TechRoom* s = r.screen();
  OffscreenView* view = s->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), IVec2(768, 520));  // 0.6 W x (H - 200)
  EXPECT_EQ(view->settings().msaa, 4);
  EXPECT_EQ(s->view_box()->texture(), view->texture());
  // On the 1280 px wide stage, 448 + 768 = 1216 leaves 64 px free at the right edge.
  EXPECT_NEAR(s->view_box()->world_position().x, 448.0f, 0.5f);
  EXPECT_NEAR(s->view_box()->world_position().y, 90.0f, 0.5f);
  EXPECT_NEAR(s->view_box()->size().x, 768.0f, 0.5f);
  EXPECT_NE(view->find_child("Skybox"), nullptr);  // the environment is in the view's world
  int suns = 0;
  for (const auto& c : view->children())
    if (auto* sun = dynamic_cast<SunLight*>(c.get()); sun && sun->name().rfind("TechSun", 0) == 0) {
      ++suns;
      // A sun aimed at the origin shines along the reverse of its own position vector, so the dot
      // product of the two unit vectors is 1.
      EXPECT_NEAR(glm::dot(sun->direction(), -glm::normalize(sun->world_position())), 1.0f, 1e-4f)
          << sun->name() << " is not aimed at the origin";
    }
  EXPECT_EQ(suns, 3);
  EXPECT_EQ(view->camera.get(), s->camera());
  // The camera stands at (0, 3.8, 19) and looks at (0, 0.4, 0), slightly above the pivot's origin;
  // target minus position gives the wanted forward direction.
  EXPECT_NEAR(glm::dot(s->camera()->world_transform().forward(),
                       glm::normalize(Vec3(0.0f, 0.4f, 0.0f) - Vec3(0.0f, 3.8f, 19.0f))),
              1.0f, 1e-5f);

  // The first ship, Terran: its model under the pivot at the radius's scale.
  ASSERT_NE(s->model(), nullptr);
  EXPECT_EQ(s->model()->parent(), s->pivot());
  EXPECT_NEAR(s->model()->transform().scale().x, 3.556f, 0.001f);
  EXPECT_EQ(s->faction_label()->text(), "◆  TERRAN  ·  ETD");
  EXPECT_EQ(s->faction_label()->color(), TechRoom::TERRAN);
  EXPECT_EQ(s->ring_material()->emission_color, TechRoom::TERRAN);
  EXPECT_EQ(s->ring_material()->emission_energy, 2.2f);
  EXPECT_EQ(s->build_button()->text(), "Show Martian hull");

  // Flipped: the same ship rebuilt in the other build, one model only.
  Weak<WorldNode> before(s->model());
  // No frame runs between this call and the checks on the models, so the old model must be
  // destroyed and the new one built within the call itself.
  s->flip_build();
  EXPECT_EQ(r.rig.sounds->played.back().key, "ui_click");
  EXPECT_EQ(r.rig.sounds->played.back().db, -10.0);
  EXPECT_EQ(s->shown_id(), "fighter_interceptor");
  EXPECT_EQ(before.get(), nullptr);  // the Terran model is gone
  ASSERT_NE(s->model(), nullptr);
  int models = 0;
  // Counted by name, so other children of the pivot would not upset the result.
  for (const auto& c : s->pivot()->children()) models += c->name() == "ShipModel";
  EXPECT_EQ(models, 1);
  EXPECT_EQ(s->faction_label()->text(), "◆  MARTIAN  ·  CSU");
  EXPECT_EQ(s->ring_material()->emission_color, TechRoom::MARTIAN);
  EXPECT_EQ(s->build_button()->text(), "Show Terran hull");
  EXPECT_EQ(lines_of(s->info_label()->text())[2],
            "Martian build — scavenged, patched, and quietly more advanced.");

  // The destroyer is held at the smallest scale; the pivot turns at 0.6 rad/s.
  s->prev();
  // Stepping back from the first ship wraps to the destroyer, whose scale sits at the lower limit.
  EXPECT_NEAR(s->model()->transform().scale().x, 0.1f, 1e-4f);
  const Vec3 ahead = s->pivot()->transform().basis[2];
  r.rig.frames(60);
  const Vec3 later = s->pivot()->transform().basis[2];
  // Sixty frames of 1/60 s at 0.6 rad/s turn the pivot by 0.6 rad. The clamp matters because
  // rounding can push the dot product just past 1, where acos gives NaN.
  EXPECT_NEAR(std::acos(std::clamp(glm::dot(ahead, later), -1.0f, 1.0f)), 0.6f, 0.01f);
}

TEST(TechRoomScreen, ButtonsByKeysPadAndClicks) {
  enum class Hands { KEYS, PAD, CLICKS };
  for (Hands hands : {Hands::KEYS, Hands::PAD, Hands::CLICKS}) {
    SCOPED_TRACE(int(hands));
    TechRig r;
    TechRoom* s = r.screen();
    ScreenRig& rig = r.rig;
    // A failed ASSERT in here leaves only this lambda, not the test, so the checks after a press
    // still run.
    auto press = [&](Button* b) {
      if (hands == Hands::CLICKS) return rig.click(b);
      // Along the bar from "< Prev" to the button, then accept.
      rig.stage().set_focus(s->prev_button());
      // One step right is sent for each button before the target: none for "< Prev", two for the
      // build button.
      for (Button* at : {s->prev_button(), s->next_button(), s->build_button(), s->back_button()}) {
        if (at == b) break;
        hands == Hands::PAD ? rig.pad(PadButton::DPAD_RIGHT) : rig.key(Key::RIGHT);
      }
      ASSERT_EQ(rig.focused(), b);
      hands == Hands::PAD ? rig.pad(PadButton::FACE_BOTTOM) : rig.key(Key::ENTER);
    };
    press(s->next_button());
    EXPECT_EQ(s->shown_id(), "fighter_assault");
    // The first press returns from the second ship to the first; the second wraps round to the
    // last.
    press(s->prev_button());
    press(s->prev_button());
    EXPECT_EQ(s->shown_id(), "cap_destroyer");
    press(s->build_button());
    EXPECT_TRUE(s->martian());
    // This must be the last press: it leaves the screen, so after the next frame only the rig is
    // used, not s or its buttons.
    press(s->back_button());
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MainMenu::PATH);
  }
}

TEST(TechRoomScreen, CancelGoesBack) {
  // Cancel works without moving the focus to the back button first. Each pass needs a new rig,
  // since the cancel before it has left the screen.
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    TechRig r;
    pad ? r.rig.pad(PadButton::FACE_RIGHT) : r.rig.key(Key::ESCAPE);
    r.rig.frames(1);
    EXPECT_EQ(r.rig.scene_path(), MainMenu::PATH);
  }
}

}  // namespace
}  // namespace vx
