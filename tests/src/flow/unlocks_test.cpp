// The unlocks screen: the cards' texts from the records, and the screen through the screen rig
// (the cards in order with their entrance, the sound, the only way out by keys, pad and click,
// and a drag of the list that presses nothing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/game_data.h"
#include "src/flow/briefing.h"
#include "src/flow/debrief.h"
#include "src/flow/unlocks.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Texts = std::vector<std::string>;

TEST(UnlocksCards, TheWeaponAndShipLines) {
  WeaponData gun;
  gun.kind = WeaponData::Kind::PRIMARY;
  gun.damage_shield = 12.9f;
  gun.damage_hull = 7.0f;
  gun.projectile_speed = 640.5f;
  gun.energy_cost = 3.6f;
  EXPECT_EQ(Unlocks::weapon_line(gun),
            "Shield dmg 12    Hull dmg 7    Speed 640    Energy/shot 3");
  EXPECT_EQ(Unlocks::weapon_tag(gun), "LIGHT WEAPON");
  WeaponData rack = gun;
  rack.kind = WeaponData::Kind::SECONDARY;
  rack.ammo = 6;
  EXPECT_EQ(Unlocks::weapon_line(rack), "Shield dmg 12    Hull dmg 7    Speed 640    Ammo 6");
  EXPECT_EQ(Unlocks::weapon_tag(rack), "HEAVY WEAPON");
  rack.ammo = 0;  // no ammo part, and no energy part either
  EXPECT_EQ(Unlocks::weapon_line(rack), "Shield dmg 12    Hull dmg 7    Speed 640");

  ShipData ship;
  ship.ship_class = "assault";
  ship.max_speed = 82.4f;
  ship.hull_hp = 410.0f;
  ship.shield_per_sector = 150.0f;
  ship.primary_slots = 2;
  ship.secondary_slots = 1;
  EXPECT_EQ(Unlocks::ship_lines(ship),
            "Speed 82    Hull 410    Shield 150/sec\nLight slots x2    Heavy slots x1");
  EXPECT_EQ(Unlocks::ship_tag(ship), "SHIP — ASSAULT");

  EXPECT_EQ(Unlocks::upper("штурмовик ёж-9"), "ШТУРМОВИК ЁЖ-9");
  EXPECT_EQ(Unlocks::upper("Heavy — x"), "HEAVY — X");
}

struct UnlocksRig {
  explicit UnlocksRig(Dict reward_ids) {
    rig.gs()->last_summary = Dict{{"result", "success"}, {"reward_ids", std::move(reward_ids)}};
    rig.gs()->current_node = "m02";
    rig.tree.go_to_scene(Unlocks::PATH);
    rig.frames(1);
  }
  Unlocks* screen() { return rig.scene_as<Unlocks>(); }
  ScreenRig rig;
};

TEST(Unlocks, TheCardsInOrder) {
  UnlocksRig u(Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}},
                            Dict{{"kind", "ship"}, {"id", "fighter_assault"}},
                            Dict{{"kind", "weapon"}, {"id", "zzz"}}, Dict{{"kind", "ship"}}}));
  Unlocks* s = u.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->heading()->text(), "NEW HARDWARE");
  const GameData* data = u.rig.tree.svc<GameData>();
  const WeaponData* gun = data->get_weapon("heavy_blaster");
  const ShipData* ship = data->get_ship("fighter_assault");
  ASSERT_EQ(s->items().size(), 4u);
  EXPECT_EQ(s->item_texts(0), (Texts{gun->display_name, "LIGHT WEAPON", gun->role,
                                     gun->description, Unlocks::weapon_line(*gun)}));
  EXPECT_EQ(s->item_texts(1),
            (Texts{ship->display_name, "SHIP — ASSAULT", Unlocks::ship_lines(*ship)}));
  EXPECT_EQ(s->item_texts(2), Texts{"zzz"});
  EXPECT_EQ(s->item_texts(3), Texts{"?"});
  // The weapon's card is bordered in its colour, the ship's in accent green.
  EXPECT_EQ(dynamic_cast<Panel*>(s->items()[0])->style().border_color, gun->color);
  EXPECT_EQ(u.rig.sounds->count("lock_done"), 1);
  for (const RecordingAudio::Played& p : u.rig.sounds->played)
    if (p.key == "lock_done") {
      EXPECT_DOUBLE_EQ(p.pitch, 1.1);
      EXPECT_DOUBLE_EQ(p.db, -8.0);
    }

  // The cards show from 0.22 s, 0.14 s apart.
  std::vector<double> shown_at(3, -1.0);
  double t = 0.0;
  for (int f = 0; f < 60; ++f) {
    u.rig.frames(1);
    t += ScreenRig::FRAME;
    for (size_t i = 0; i < 3; ++i)
      if (shown_at[i] < 0 && s->items()[i]->opacity() > 0.0f) shown_at[i] = t;
  }
  const double want[] = {0.22, 0.36, 0.50};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(shown_at[i], want[i], 2.5 * ScreenRig::FRAME);
  // The list 640 px wide and centred, 146 px from the top to 104 px from the bottom.
  ScrollView* list = s->list();
  EXPECT_NEAR(list->world_position().x, 320.0f, 0.5f);
  EXPECT_NEAR(list->size().x, 640.0f, 0.5f);
  EXPECT_NEAR(list->world_position().y, 146.0f, 0.5f);
  EXPECT_NEAR(list->size().y, 720.0f - 146.0f - 104.0f, 0.5f);
  EXPECT_EQ(u.rig.focused(), s->continue_button());
}

TEST(Unlocks, NothingNewStillLeadsOn) {
  for (const Dict& ids : {Dict::array(), Dict("not a list")}) {
    UnlocksRig u(ids);
    ASSERT_EQ(u.screen()->items().size(), 1u);
    EXPECT_EQ(u.screen()->item_texts(0),
              Texts{"Nothing new this time — good flying out there."});
    u.rig.frames(40);
    u.rig.key(Key::ENTER);
    EXPECT_EQ(u.rig.scene_path(), Briefing::PATH);
  }
}

TEST(Unlocks, ContinueByEveryHandAndADragPressesNothing) {
  Dict many = Dict::array();
  for (int i = 0; i < 6; ++i) many.push_back(Dict{{"kind", "weapon"}, {"id", "pulse_cannon"}});
  for (int hands = 0; hands < 4; ++hands) {  // keys, pad, mouse, a drag of the list
    SCOPED_TRACE(hands);
    UnlocksRig u(many);
    Unlocks* s = u.screen();
    u.rig.frames(60);
    ASSERT_GT(s->list()->max_scroll(), 50.0f) << "six cards should outgrow the list";
    if (hands == 3) {
      // Down the list and over the button's row on the release: a scroll, no press.
      const Vec2 from = ScreenRig::centre(s->list());
      u.rig.drag(from, from - Vec2(0.0f, 120.0f));
      EXPECT_GT(s->list()->scroll(), 50.0f);
      EXPECT_EQ(u.rig.scene_path(), Unlocks::PATH);
      EXPECT_EQ(u.rig.sounds->count("ui_click"), 0);
      continue;
    }
    std::vector<Widget*> seen =
        hands == 1 ? u.rig.focus_walk(u.rig.pad_presses()) : u.rig.focus_walk();
    if (hands != 2) {
      EXPECT_EQ(seen, std::vector<Widget*>{s->continue_button()});
    }
    if (hands == 0) u.rig.key(Key::ENTER);
    if (hands == 1) u.rig.pad(PadButton::FACE_BOTTOM);
    if (hands == 2) u.rig.click(s->continue_button());
    u.rig.frames(1);
    EXPECT_EQ(u.rig.scene_path(), Briefing::PATH);
    EXPECT_EQ(u.rig.sounds->count("ui_click"), 1);
  }
}

// Every fixed text of both screens has its line in the game's own Russian table, and each
// translated template takes the same values in the same order.
TEST(AfterMissionTexts, TheRussianTableHoldsThemAll) {
  const char* root = std::getenv("VOXMERION_DATA");
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/data/loc/ru.json");
  std::stringstream ss;
  ss << in.rdbuf();
  const Dict table = Dict::parse(ss.str(), nullptr, false);
  ASSERT_TRUE(table.is_object());
  Texts texts = {"MISSION COMPLETE", "MISSION FAILED", "Operation %s — debriefing",
                 "★ NEW HARDWARE UNLOCKED — details next", Debrief::CONTINUE_TEXT,
                 Debrief::RETRY_TEXT, Debrief::MENU_TEXT, Debrief::COMPLETE_TEXT, "NEW HARDWARE",
                 "Requisition has cleared the following for your loadout.",
                 Unlocks::NOTHING_TEXT, "LIGHT WEAPON", "HEAVY WEAPON", "SHIP — ",
                 "Shield dmg %d    Hull dmg %d    Speed %d", "    Energy/shot %d", "    Ammo %d",
                 "Speed %d    Hull %d    Shield %d/sec\nLight slots x%d    Heavy slots x%d",
                 "Continue"};
  for (const Debrief::Row& r : Debrief::rows(Dict::object())) {
    texts.push_back(r.name);
    if (r.format != "%d" && r.format != "%d%%") texts.push_back(r.format);
  }
  auto marks = [](const std::string& s) {
    std::string out;
    for (size_t p = s.find('%'); p != std::string::npos; p = s.find('%', p + 1))
      if (p + 1 < s.size()) out += s[p + 1];
    return out;
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(table.contains(t));
    EXPECT_EQ(marks(table[t].get<std::string>()), marks(t));
  }
}

}  // namespace
}  // namespace vx
