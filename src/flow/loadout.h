#pragma once
// LoadoutScreen: where the player picks the ship to fly and what goes in its gun and missile
// slots, the scene at PATH. Opened by the briefing's "Loadout" button; it always goes back to
// the briefing. Its root builds everything in code when it enters the scene, once, from the
// layout size (ui_layout_size: the VR panel's size in VR, else the window's); it does not
// rebuild after a resize.
//
// Every choice list is a VRDropdown, so the screen works the same with mouse, touch, pad and
// on the VR menu panel. The choices come from GameState: unlocked_ships in unlock order, and
// unlocked_weapons split by the weapon table's kind into the gun pool (PRIMARY) and the
// missile pool (SECONDARY); ids the weapon table lacks are in neither pool. The ship decides
// only how many slots there are.
//
// What it changes: selected_ship_id on a ship choice (with apply_loadout_for_selected), the
// selected ship's saved loadout on Reset (cleared, then apply_default_loadout), and on leaving
// (Save & Back, or a ui_cancel no widget took) the current loadout and the ship's entry in
// saved_loadouts, from the slots as shown. Slot choices touch nothing until then, and choices
// not saved for one ship are dropped when another is chosen. Gun slots are positions: an empty
// slot between guns stays as "" so the guns after it keep their hardpoints, trailing empty
// slots are dropped; missile slots are a plain list without the empty ones. A weapon of the
// current loadout outside the pools shows as "— empty —" and so is dropped on leaving.
// The screen never writes the save file: saved_loadouts goes out with the next save.
//
// What it does not do: unlock anything, check what a mission suggests (the briefing), or
// touch the save file.
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "src/util/vr_dropdown.h"

namespace vx {

class GameData;

class LoadoutScreen : public Node {
 public:
  static constexpr const char* PATH = "scenes/ui/loadout";
  static constexpr const char* BRIEFING = "scenes/ui/briefing";
  static constexpr const char* EMPTY_ITEM = "— empty —";
  static constexpr const char* INFO_PROMPT = "Select a weapon to see what it does.";
  static constexpr Color INFO_TEXT = rgb(0.8f, 0.85f, 0.9f);
  static constexpr Color MISSILE_HEADING = rgb(1.0f, 0.7f, 0.4f);
  static constexpr float SLOT_W = 260.0f, SLOT_H = 34.0f;  // px, each slot's choice list
  static constexpr float TAG_W = 40.0f;                    // px, the "L1" / "H1" tags

  // --- no tree needed ---
  struct Pools {
    std::vector<std::string> guns;      // PRIMARY ids, in unlock order
    std::vector<std::string> missiles;  // SECONDARY ids, in unlock order
  };
  static Pools pools(const GameData& data, const std::vector<std::string>& unlocked);
  // What the slots store, from their values in slot order: guns keep inner "" and lose the
  // trailing ones; missiles keep only the non-empty values.
  static std::vector<std::string> gun_list(const std::vector<std::string>& slot_values);
  static std::vector<std::string> missile_list(const std::vector<std::string>& slot_values);
  // The weapon-info text of an id: "Empty slot." for "", an empty text for an id the table
  // lacks, else the name and role, the description, the damage line with its note and the
  // feed line.
  static std::string weapon_info(const GameData& data, const std::string& id);

  LoadoutScreen();

  // Entering: pointer, ambient music, background, then the widgets (once) and the slots;
  // the focus goes to "Save & Back".
  void on_attach() override;
  // ui_cancel that no widget took: Save & Back (the event is marked handled).
  void on_input(InputEvent& event) override;

  static void register_scene();

  // --- the actions (the widgets call these) ---
  void choose_ship(const std::string& id);
  void reset();
  void save_and_back();
  // The info for the weapon a slot's choice list now shows.
  void show_info(const std::string& id);

  // --- what the tests and the capture look at ---
  Widget* ui_root() const { return root_.get(); }
  VRDropdown* ship_list() const { return ship_list_.get(); }
  std::vector<VRDropdown*> gun_slots() const;
  std::vector<VRDropdown*> missile_slots() const;
  // The value each slot shows, in slot order.
  std::vector<std::string> gun_values() const;
  std::vector<std::string> missile_values() const;
  std::string stats_text() const;
  std::string info_text() const;
  // The texts of the slot list's headings and tags, top to bottom.
  std::vector<std::string> slot_list_texts() const;
  Button* save_button() const { return save_.get(); }
  Button* reset_button() const { return reset_.get(); }

 private:
  void build_widgets();
  void build_slots();
  VRDropdown* add_slot(Widget* list, const std::string& tag, const std::vector<std::string>& pool,
                       const std::string& shown);
  void link_focus();
  static std::string value_of(const VRDropdown* d);

  Pools pools_;
  Weak<CanvasLayer> layer_;
  Weak<Widget> root_;
  Weak<VRDropdown> ship_list_;
  Weak<Label> stats_, info_;
  Weak<ColumnLayout> slot_list_;
  std::vector<Weak<VRDropdown>> gun_slots_, missile_slots_;
  Weak<Button> save_, reset_;
  bool leaving_ = false;
};

}  // namespace vx
