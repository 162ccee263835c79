// The loadout screen: what the slots store and the weapon-info texts from the real tables, then
// through the screen rig what it shows, what it remembers per ship, and keys, pad and clicks
// reaching every list, Reset and Save & Back.
#include "src/flow/loadout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/game_data.h"
#include "src/flow/briefing.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Ids = std::vector<std::string>;

TEST(LoadoutTables, WhatTheSlotsStore) {
  struct Case {
    const char* name;
    Ids guns, guns_stored, missiles, missiles_stored;
  };
  const Case cases[] = {
      {"gun, empty, gun", {"a", "", "b"}, {"a", "", "b"}, {"", "m"}, {"m"}},
      {"gun, gun, empty", {"a", "b", ""}, {"a", "b"}, {"m", ""}, {"m"}},
      {"all empty", {"", "", ""}, {}, {"", ""}, {}},
      {"leading empty", {"", "a"}, {"", "a"}, {"m", "", "n"}, {"m", "n"}},
      {"no slots", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadoutScreen::gun_list(c.guns), c.guns_stored);
    EXPECT_EQ(LoadoutScreen::missile_list(c.missiles), c.missiles_stored);
  }
}

TEST(LoadoutTables, PoolsSplitByKindInUnlockOrder) {
  GameData data;
  const auto p = LoadoutScreen::pools(
      data, {"missile_heat", "mass_driver", "no_such_gun", "pulse_cannon", "torpedo"});
  EXPECT_EQ(p.guns, (Ids{"mass_driver", "pulse_cannon"}));
  EXPECT_EQ(p.missiles, (Ids{"missile_heat", "torpedo"}));
}

TEST(LoadoutTables, WeaponInfo) {
  GameData data;
  // The whole text once, for its shape.
  EXPECT_EQ(LoadoutScreen::weapon_info(data, "pulse_cannon"),
            "Pulse Cannon  [Balanced]\n" + data.get_weapon("pulse_cannon")->description +
                "\n\nShield dmg 8   Hull dmg 5   Speed 320\nEnergy 2.4/shot   Rate 6/sec");
  const std::string hull_note = "\nAs the shield weakens it punches into the hull (kinetic).";
  const std::string shield_note = "\nStrips shields fast; weak vs bare hull.";
  struct Case {
    const char* id;
    std::vector<std::string> has, lacks;
  };
  const Case cases[] = {
      // armor_pierce 0.3: no note either way.
      {"heavy_blaster",
       {"Shield dmg 14   Hull dmg 18   Speed 230\nEnergy 8/shot   Rate 2/sec"},
       {hull_note, shield_note}},
      // 0.6: the hull note, right after the speed.
      {"mass_driver", {"Speed 540" + hull_note + "\nEnergy 5.6/shot   Rate 3/sec"}, {shield_note}},
      // 0.0 and more shield than hull damage.
      {"flux_beam", {"Speed 860" + shield_note + "\nEnergy 9.6/shot   Rate 4/sec"}, {hull_note}},
      // A launcher shows its clip, whatever its energy cost.
      {"missile_heat", {"Tracer (Heat)  [Balanced (heat-seeking)]", "\nAmmo 20/clip   Rate 1/sec"},
       {"Energy"}},
      // 0.5 is already the hull note; rate 4.5 keeps its decimal.
      {"rocket_dumb", {hull_note, "Ammo 40/clip   Rate 4.5/sec"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string text = LoadoutScreen::weapon_info(data, c.id);
    for (const std::string& s : c.has) EXPECT_NE(text.find(s), std::string::npos) << text;
    for (const std::string& s : c.lacks) EXPECT_EQ(text.find(s), std::string::npos) << text;
  }
  EXPECT_EQ(LoadoutScreen::weapon_info(data, ""), "Empty slot.");
  EXPECT_EQ(LoadoutScreen::weapon_info(data, "no_such_gun"), "");
}

// The rig with the loadout open (the briefing it returns to is the real one).
struct LoadoutRig {
  explicit LoadoutRig(std::string ship = "fighter_assault") {
    rig.gs()->selected_ship_id = std::move(ship);
    rig.gs()->apply_loadout_for_selected();
    open();
  }
  void open() {
    rig.tree.go_to_scene(LoadoutScreen::PATH);
    rig.frames(3);
  }
  LoadoutScreen* screen() { return rig.scene_as<LoadoutScreen>(); }
  // Picks the item of a slot whose value is id, as the list's signal would.
  void pick(VRDropdown* d, const std::string& id) {
    for (int i = 0; i < d->item_count(); ++i)
      if (d->get_item_metadata(i) == Dict(id)) {
        d->select(i);
        d->item_selected.emit(i);
        return;
      }
    ADD_FAILURE() << "no item " << id;
  }
  Dict saved(const std::string& ship) const {
    const Dict* d = dict_find(rig.gs()->saved_loadouts, ship);
    return d ? *d : Dict();
  }
  static Dict entry(Ids p, Ids s) {
    Dict e = Dict::object();
    e["primaries"] = Dict::array();
    for (const auto& id : p) e["primaries"].push_back(id);
    e["secondaries"] = Dict::array();
    for (const auto& id : s) e["secondaries"].push_back(id);
    return e;
  }
  ScreenRig rig;
};

TEST(LoadoutScreen, WhatItShowsOnEntry) {
  LoadoutRig l;
  LoadoutScreen* s = l.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->stats_text(), "Speed 70  Hull 200  Shield 60/sec\nGun slots x3   Missile slots x2");
  EXPECT_EQ(s->slot_list_texts(),
            (Ids{"LIGHT WEAPONS — guns (3 slots)", "L1", "L2", "L3",
                 "HEAVY WEAPONS — missiles (2 slots)", "H1", "H2"}));
  EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
  // The default fit's Spear is no starter: not unlocked, so its slot shows empty.
  EXPECT_EQ(s->missile_values(), (Ids{"missile_heat", ""}));
  EXPECT_EQ(s->missile_slots()[1]->header()->text(), "  — empty —   ▾");
  // Each list: "— empty —" first, then its pool in unlock order.
  VRDropdown* gun = s->gun_slots()[0];
  ASSERT_EQ(gun->item_count(), 3);
  EXPECT_EQ(gun->get_item_metadata(0), Dict(""));
  EXPECT_EQ(gun->get_item_metadata(1), Dict("pulse_cannon"));
  EXPECT_EQ(gun->get_item_metadata(2), Dict("mass_driver"));
  EXPECT_EQ(s->missile_slots()[0]->item_count(), 3);  // empty, rocket, heat missile
  EXPECT_EQ(s->ship_list()->item_count(), 2);
  EXPECT_EQ(s->ship_list()->header()->text(), "  F-50 Lance   ▾");
  EXPECT_EQ(s->info_text(), LoadoutScreen::weapon_info(*l.rig.tree.svc<GameData>(), "pulse_cannon"));
  EXPECT_EQ(l.rig.focused(), s->save_button());

  // A slot choice shows its info at once and changes nothing yet.
  l.pick(s->gun_slots()[1], "");
  EXPECT_EQ(s->info_text(), "Empty slot.");
  EXPECT_EQ(l.rig.gs()->loadout_primaries, (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
}

TEST(LoadoutScreen, SaveAndBackStoresTheSlotsAsShown) {
  struct Case {
    const char* name;
    Ids guns, missiles, stored_guns, stored_missiles;
  };
  const Case cases[] = {
      {"gun, empty, gun", {"pulse_cannon", "", "mass_driver"}, {"", "missile_heat"},
       {"pulse_cannon", "", "mass_driver"}, {"missile_heat"}},
      {"gun, gun, empty", {"mass_driver", "pulse_cannon", ""}, {"rocket_dumb", ""},
       {"mass_driver", "pulse_cannon"}, {"rocket_dumb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadoutRig l;
    LoadoutScreen* s = l.screen();
    for (size_t i = 0; i < c.guns.size(); ++i) l.pick(s->gun_slots()[i], c.guns[i]);
    for (size_t i = 0; i < c.missiles.size(); ++i) l.pick(s->missile_slots()[i], c.missiles[i]);
    l.rig.gs()->loadout_ammo["missile_heat"] = 3;
    s->save_and_back();
    EXPECT_EQ(l.rig.gs()->loadout_primaries, c.stored_guns);
    EXPECT_EQ(l.rig.gs()->loadout_secondaries, c.stored_missiles);
    EXPECT_TRUE(l.rig.gs()->loadout_ammo.empty());
    EXPECT_EQ(l.saved("fighter_assault"), LoadoutRig::entry(c.stored_guns, c.stored_missiles));
    EXPECT_EQ(l.rig.sounds->played.back().key, "ui_click");
    EXPECT_EQ(l.rig.sounds->played.back().db, -10.0);
    l.rig.frames(1);
    EXPECT_EQ(l.rig.scene_path(), Briefing::PATH);
    EXPECT_FALSE(l.rig.user_file_exists(GameState::SAVE_FILE));
  }
}

TEST(LoadoutScreen, RemembersPerShipAndResets) {
  LoadoutRig l;
  GameState* gs = l.rig.gs();
  LoadoutScreen* s = l.screen();
  // A → B → A: A's unsaved edit is gone, its default is back.
  l.pick(s->gun_slots()[0], "mass_driver");
  s->choose_ship("fighter_interceptor");
  EXPECT_EQ(gs->selected_ship_id, "fighter_interceptor");
  EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "pulse_cannon"}));
  s->choose_ship("fighter_assault");
  EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));

  // A saved loadout is what a later visit shows, also after going through another ship.
  gs->saved_loadouts["fighter_assault"] = LoadoutRig::entry({"", "pulse_cannon"}, {"rocket_dumb"});
  s->choose_ship("fighter_interceptor");
  s->choose_ship("fighter_assault");
  EXPECT_EQ(s->gun_values(), (Ids{"", "pulse_cannon", ""}));
  EXPECT_EQ(s->missile_values(), (Ids{"rocket_dumb", ""}));

  // Reset, then Save & Back: the default fit becomes the saved one.
  s->reset();
  EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
  s->save_and_back();
  EXPECT_EQ(l.saved("fighter_assault"),
            LoadoutRig::entry({"pulse_cannon", "mass_driver", "pulse_cannon"}, {"missile_heat"}));
}

TEST(LoadoutScreen, WhatItCannotShow) {
  {
    SCOPED_TRACE("an unknown ship");
    LoadoutRig l("no_such_ship");
    LoadoutScreen* s = l.screen();
    EXPECT_EQ(s->stats_text(), "");
    EXPECT_TRUE(s->slot_list_texts().empty());
    EXPECT_EQ(s->ship_list()->header()->text(), "  F-22 Wasp   ▾");  // the first offered
    EXPECT_EQ(l.rig.gs()->selected_ship_id, "no_such_ship");
    s->save_and_back();
    EXPECT_TRUE(l.rig.gs()->loadout_primaries.empty());
    EXPECT_TRUE(l.rig.gs()->loadout_secondaries.empty());
    EXPECT_EQ(l.saved("no_such_ship"), LoadoutRig::entry({}, {}));
  }
  {
    SCOPED_TRACE("weapons outside the pools");
    LoadoutRig l;
    GameState* gs = l.rig.gs();
    gs->unlock_weapon("no_such_gun");  // unlocked, but no weapon of the table
    gs->loadout_primaries = {"helios_beam", "no_such_gun", "pulse_cannon"};
    gs->loadout_secondaries = {"torpedo", "missile_heat"};
    l.open();
    LoadoutScreen* s = l.screen();
    EXPECT_EQ(s->gun_slots()[0]->header()->text(), "  — empty —   ▾");
    EXPECT_EQ(s->gun_values(), (Ids{"", "", "pulse_cannon"}));
    s->save_and_back();
    EXPECT_EQ(gs->loadout_primaries, (Ids{"", "", "pulse_cannon"}));
    EXPECT_EQ(gs->loadout_secondaries, (Ids{"missile_heat"}));
  }
}

enum class Hands { KEYS, PAD };

struct Driver {
  ScreenRig& rig;
  Hands hands;
  void accept() { hands == Hands::PAD ? rig.pad(PadButton::FACE_BOTTOM) : rig.key(Key::ENTER); }
  void cancel() { hands == Hands::PAD ? rig.pad(PadButton::FACE_RIGHT) : rig.key(Key::ESCAPE); }
  void step(int side) {
    static const Key KEYS[] = {Key::LEFT, Key::UP, Key::RIGHT, Key::DOWN};
    static const PadButton PADS[] = {PadButton::DPAD_LEFT, PadButton::DPAD_UP,
                                     PadButton::DPAD_RIGHT, PadButton::DPAD_DOWN};
    hands == Hands::PAD ? rig.pad(PADS[side]) : rig.key(KEYS[side]);
  }
};

TEST(LoadoutScreen, KeysAndPadReachEveryListResetAndSave) {
  for (Hands hands : {Hands::KEYS, Hands::PAD}) {
    SCOPED_TRACE(hands == Hands::PAD ? "pad" : "keys");
    LoadoutRig l;
    Driver d{l.rig, hands};
    LoadoutScreen* s = l.screen();
    ASSERT_EQ(l.rig.focused(), s->save_button());
    // Up from Save & Back through every slot from the bottom; in each, the next item down
    // (up from the last one).
    std::vector<VRDropdown*> slots = s->gun_slots();
    for (VRDropdown* m : s->missile_slots()) slots.push_back(m);
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
      VRDropdown* slot = *it;
      d.step(1);
      ASSERT_EQ(l.rig.focused(), slot->header());
      const int before = slot->selected;
      const bool last = before == slot->item_count() - 1;
      d.accept();
      ASSERT_TRUE(slot->is_open());
      d.step(last ? 1 : 3);
      d.accept();
      EXPECT_FALSE(slot->is_open());
      EXPECT_EQ(slot->selected, last ? before - 1 : before + 1);
      EXPECT_EQ(l.rig.focused(), slot->header());
    }
    EXPECT_EQ(s->gun_values(), (Ids{"mass_driver", "pulse_cannon", "mass_driver"}));
    EXPECT_EQ(s->missile_values(), (Ids{"rocket_dumb", "rocket_dumb"}));
    EXPECT_EQ(s->info_text(), LoadoutScreen::weapon_info(*l.rig.tree.svc<GameData>(),
                                                         "mass_driver"));
    // The ship list opens and cancel closes it without leaving the screen.
    d.step(1);
    ASSERT_EQ(l.rig.focused(), s->ship_list()->header());
    d.accept();
    EXPECT_TRUE(s->ship_list()->is_open());
    d.cancel();
    EXPECT_FALSE(s->ship_list()->is_open());
    EXPECT_EQ(l.rig.scene_path(), LoadoutScreen::PATH);
    // Around to the bar: Reset puts the default back, Save & Back leaves.
    d.step(1);
    ASSERT_EQ(l.rig.focused(), s->save_button());
    d.step(2);
    ASSERT_EQ(l.rig.focused(), s->reset_button());
    d.accept();
    EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "mass_driver", "pulse_cannon"}));
    d.step(0);
    ASSERT_EQ(l.rig.focused(), s->save_button());
    d.accept();
    l.rig.frames(1);
    EXPECT_EQ(l.rig.scene_path(), Briefing::PATH);
    EXPECT_EQ(l.saved("fighter_assault"),
              LoadoutRig::entry({"pulse_cannon", "mass_driver", "pulse_cannon"}, {"missile_heat"}));
  }
}

TEST(LoadoutScreen, ShipChoiceByPadAndCancelSaves) {
  LoadoutRig l;
  Driver d{l.rig, Hands::PAD};
  LoadoutScreen* s = l.screen();
  l.rig.stage().set_focus(s->ship_list()->header());
  d.accept();
  ASSERT_TRUE(s->ship_list()->is_open());
  d.step(1);  // up from the F-50 to the F-22
  d.accept();
  EXPECT_EQ(l.rig.gs()->selected_ship_id, "fighter_interceptor");
  EXPECT_EQ(s->slot_list_texts().size(), 5u);  // two headings, two guns, one missile
  // Cancel with no list open is Save & Back.
  d.cancel();
  l.rig.frames(1);
  EXPECT_EQ(l.rig.scene_path(), Briefing::PATH);
  EXPECT_EQ(l.saved("fighter_interceptor"),
            LoadoutRig::entry({"pulse_cannon", "pulse_cannon"}, {"missile_heat"}));
}

TEST(LoadoutScreen, ClicksDoTheSame) {
  LoadoutRig l;
  l.rig.frames(30);
  LoadoutScreen* s = l.screen();
  // The ship, by its list.
  l.rig.click(s->ship_list()->header());
  ASSERT_TRUE(s->ship_list()->is_open());
  l.rig.click(s->ship_list()->item_buttons()[0]);
  EXPECT_EQ(l.rig.gs()->selected_ship_id, "fighter_interceptor");
  // A gun and a missile, each by its list.
  l.rig.frames(1);
  VRDropdown* gun = s->gun_slots()[1];
  l.rig.click(gun->header());
  ASSERT_TRUE(gun->is_open());
  l.rig.click(gun->item_buttons()[2]);
  EXPECT_FALSE(gun->is_open());
  EXPECT_EQ(s->gun_values(), (Ids{"pulse_cannon", "mass_driver"}));
  VRDropdown* missile = s->missile_slots()[0];
  l.rig.click(missile->header());
  l.rig.click(missile->item_buttons()[0]);
  EXPECT_EQ(s->missile_values(), (Ids{""}));
  // Reset, then pick again and leave.
  l.rig.click(s->reset_button());
  EXPECT_EQ(s->missile_values(), (Ids{"missile_heat"}));
  l.rig.click(s->gun_slots()[0]->header());
  l.rig.click(s->gun_slots()[0]->item_buttons()[0]);
  l.rig.click(s->save_button());
  l.rig.frames(1);
  EXPECT_EQ(l.rig.scene_path(), Briefing::PATH);
  EXPECT_EQ(l.saved("fighter_interceptor"),
            LoadoutRig::entry({"", "pulse_cannon"}, {"missile_heat"}));
}

}  // namespace
}  // namespace vx
