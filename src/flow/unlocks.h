#pragma once
// Unlocks: the ships and weapons the last mission unlocked, one card each, the scene at PATH.
// It follows a successful debrief that has already advanced the campaign, and its only way
// out is Continue, to the briefing of the node the campaign is on now.
//
// The items are "reward_ids" of last_summary (GameState), in order: {"kind", "id"}, a kind of
// "weapon" for a weapon and anything else for a ship. Cards read the records of GameData
// (get_weapon, get_ship) as they are; an id neither table knows gets a plain card with the id
// ("?" without one), shown untranslated. Nothing here unlocks, saves or advances anything:
// the unlocking happened during the mission.
//
// Built once on entering; the card list scrolls by dragging (DragScroll), and a drag is never
// a press.
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"

namespace vx {

class GameData;
struct ShipData;
struct WeaponData;

class Unlocks : public Node {
 public:
  static constexpr const char* PATH = "scenes/ui/unlocks";
  static constexpr const char* BRIEFING = "scenes/ui/briefing";
  static constexpr float LIST_WIDTH = 640.0f;
  static constexpr float LIST_TOP = 146.0f;     // px below the top
  static constexpr float LIST_BOTTOM = 104.0f;  // px above the bottom
  static constexpr float CONTINUE_WIDTH = 220.0f;
  static constexpr double CARD_DELAY = 0.22, CARD_STEP = 0.14, CARD_FADE = 0.45;
  static constexpr const char* NOTHING_TEXT = "Nothing new this time — good flying out there.";

  // The card's stats line of a weapon: "Shield dmg %d    Hull dmg %d    Speed %d", then
  // "    Energy/shot %d" for a primary or "    Ammo %d" for a secondary with ammo.
  static std::string weapon_line(const WeaponData& w);
  // "LIGHT WEAPON" or "HEAVY WEAPON", translated.
  static std::string weapon_tag(const WeaponData& w);
  // The ship card's two lines: "Speed %d    Hull %d    Shield %d/sec\nLight slots x%d    Heavy
  // slots x%d".
  static std::string ship_lines(const ShipData& s);
  // "SHIP — " and the translated class in capitals.
  static std::string ship_tag(const ShipData& s);
  // Capitals of a UTF-8 text: ASCII and Cyrillic letters; everything else as it is.
  static std::string upper(const std::string& text);

  Unlocks();

  static void register_scene();

  // Entering: the pointer, the ambient music, the background, the screen and "lock_done".
  void on_attach() override;

  // The Continue button: "ui_click", then the briefing.
  void _continue();

  // --- what the tests and the capture look at ---
  Label* heading() const { return heading_.get(); }
  ScrollView* list() const { return scroll_.get(); }
  // The cards (or the one "Nothing new" label) in order.
  std::vector<Widget*> items() const;
  // Every label text of item i, depth first.
  std::vector<std::string> item_texts(size_t i) const;
  Button* continue_button() const { return continue_.get(); }

 private:
  std::unique_ptr<Widget> card_for(const Dict& item, const GameData* data) const;
  std::unique_ptr<Widget> weapon_card(const WeaponData& w) const;
  std::unique_ptr<Widget> ship_card(const ShipData& s) const;
  std::unique_ptr<Widget> fallback_card(const std::string& id) const;

  bool left_ = false;
  Weak<Label> heading_;
  Weak<ScrollView> scroll_;
  Weak<ColumnLayout> cards_;
  Weak<Button> continue_;
};

}  // namespace vx
