/*
 * Builds the screen where the player picks a ship and fits weapons into its slots, then carries
 * the result into GameState. build_widgets lays the panels out once, from the size at entry, while
 * build_slots refills the slot list from GameState on entry, after a ship change and after a
 * reset. The two kinds of choice travel differently: a ship is written to GameState at once, but a
 * weapon pick lives in its dropdown until save_and_back reads the slots. Cancel takes that same
 * saving path, so nothing here leaves while discarding the picks.
 */
#include "src/flow/loadout.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/xr_mode.h"
#include "src/flow/screens.h"
#include "src/flow/text_fill.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

// Distances in the units of ui_layout_size. The panels are h - 200 high from PANEL_TOP, so with h
// = 720 they span 100 to 620 and the bottom bar starts at 640, clear of them.
constexpr float SIDE = 40.0f;
constexpr float TITLE_TOP = 28.0f;
constexpr float PANEL_TOP = 100.0f;
constexpr float BAR_FROM_BOTTOM = 80.0f;
constexpr float INFO_GAP = 12.0f;

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Anything but a string reads as "", the same value the empty item of a slot carries.
std::string text_of(const Dict& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

// --- no tree needed ---

LoadoutScreen::Pools LoadoutScreen::pools(const GameData& data,
                                          const std::vector<std::string>& unlocked) {
  // Splits the unlocked ids by weapon kind and keeps their order, which becomes the order of the
  // dropdown items. Ids the table does not know and weapons of other kinds are left out.
  Pools out;
  for (const std::string& id : unlocked) {
    const WeaponData* w = data.get_weapon(id);
    if (!w) continue;
    if (w->kind == WeaponData::Kind::PRIMARY)
      out.guns.push_back(id);
    else if (w->kind == WeaponData::Kind::SECONDARY)
      out.missiles.push_back(id);
  }
  return out;
}

// For guns the position in the list is the slot number, so only the empty tail is cut: {"a", "",
// "b", ""} becomes {"a", "", "b"}. Closing the inner gap would move "b" to another slot when
// build_slots reads the list by index.
std::vector<std::string> LoadoutScreen::gun_list(const std::vector<std::string>& slot_values) {
  std::vector<std::string> out = slot_values;
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Missiles are packed instead: {"", "m", "", "n"} becomes {"m", "n"}. After saving, they therefore
// show up from the first missile slot on, whichever slots they were picked in.
std::vector<std::string> LoadoutScreen::missile_list(const std::vector<std::string>& slot_values) {
  std::vector<std::string> out;
  for (const std::string& v : slot_values)
    if (!v.empty()) out.push_back(v);
  return out;
}

// An empty id means a bare slot and gets a text of its own; an id the table does not know gives an
// empty string.
std::string LoadoutScreen::weapon_info(const GameData& data, const std::string& id) {
  if (id.empty()) return Loc::t("Empty slot.");
  const WeaponData* w = data.get_weapon(id);
  if (!w) return std::string();
  // The note carries its own leading newline because it fills the last placeholder, directly
  // behind the speed figure; left empty, it adds no blank line. Armour piercing between the two
  // limits, 0.3 for example, gets no note, and neither does a low value whose shield damage does
  // not exceed its hull damage.
  std::string note;
  if (w->armor_pierce >= 0.5f)
    note = "\n" + Loc::t("As the shield weakens it punches into the hull (kinetic).");
  else if (w->armor_pierce <= 0.05f && w->damage_shield > w->damage_hull)
    note = "\n" + Loc::t("Strips shields fast; weak vs bare hull.");
  std::string feed;
  if (w->kind == WeaponData::Kind::SECONDARY)
    feed = fill_template(Loc::t("Ammo %d/clip"), {whole(w->ammo)});
  else
    feed = fill_template(Loc::t("Energy %s/shot"), {short_decimal(w->energy_cost)});
  std::string out = fill_template(Loc::t("%s  [%s]"), {Loc::t(w->display_name), Loc::t(w->role)});
  out += "\n" + Loc::t(w->description) + "\n\n";
  out += fill_template(Loc::t("Shield dmg %d   Hull dmg %d   Speed %d%s"),
                       {whole(w->damage_shield), whole(w->damage_hull),
                        whole(w->projectile_speed), note});
  out += "\n" + fill_template(Loc::t("%s   Rate %s/sec"), {feed, short_decimal(w->fire_rate)});
  return out;
}

// --- the screen ---

LoadoutScreen::LoadoutScreen() : Node("LoadoutScreen") {}

void LoadoutScreen::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LoadoutScreen>(); });
}

void LoadoutScreen::on_attach() {
  SceneTree* t = tree();
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
  // The background sits on layer 0, below the controls on layer 1, and ignores the pointer so that
  // it does not take clicks itself.
  auto* bg_layer = make_child<CanvasLayer>("LoadoutBackground", 0);
  auto* bg = bg_layer->make_child<Widget>("Background");
  bg->fill_parent();
  bg->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(bg);
  build_widgets();
}

void LoadoutScreen::build_widgets() {
  SceneTree* t = tree();
  const GameState* gs = t->svc<GameState>();
  const GameData* data = t->svc<GameData>();
  const Vec2 size = ui_layout_size(t);
  // With w = 1280 the left panel runs from x = 40 to 492 and the right one from 532 to 1220, which
  // leaves 40 between them.
  const float w = size.x, h = size.y;

  auto* layer = make_child<CanvasLayer>("LoadoutUI", 1);
  layer_ = layer;
  // In VR the panel holds the screen at its own size; elsewhere it fills the window, but the
  // layout below stays the one computed from the size at entry.
  const XRMode* xr = t->svc<XRMode>();
  Widget* root = UIKit::screen_root(layer, size, xr && xr->active);
  root_ = root;

  Label* title = root->add_child(UIKit::title(Loc::t("LOADOUT"), 36));
  title->set_align(HAlign::LEFT);
  title->place(Vec2(SIDE, TITLE_TOP), Vec2(0.0f));
  title->set_pointer_mode(PointerMode::IGNORE);

  // Must be filled before build_slots runs at the end of this method, since the slot dropdowns are
  // offered from these pools.
  if (data && gs) pools_ = pools(*data, gs->unlocked_weapons);

  // Left: the ship, its figures and the weapon info.
  Panel* left = UIKit::panel_box(root, Vec2(SIDE, PANEL_TOP),
                                 Vec2(0.4f * w - 60.0f, h - 200.0f));
  left->set_name("ShipPanel");
  auto* col = left->make_child<ColumnLayout>("Items");
  col->set_gap(10.0f);
  col->add_child(UIKit::label(Loc::t("SHIP"), 16, UIKit::ACCENT));
  auto* ships = col->add_child(std::make_unique<VRDropdown>("ShipList"));
  ships->set_h_flags(SIZE_SHRINK_BEGIN);
  ship_list_ = ships;
  if (gs) {
    const auto& offered = gs->unlocked_ships;
    for (size_t i = 0; i < offered.size(); ++i) {
      // A ship missing from the table is still listed, under its raw id. The id travels as item
      // metadata, so a choice never depends on the translated name.
      const ShipData* s = data ? data->get_ship(offered[i]) : nullptr;
      ships->add_item(s ? Loc::t(s->display_name) : offered[i]);
      ships->set_item_metadata(int(i), Dict(offered[i]));
    }
    // A selected ship that is not offered shows the first item; the selection stays.
    auto it = std::find(offered.begin(), offered.end(), gs->selected_ship_id);
    ships->select(it == offered.end() ? 0 : int(it - offered.begin()));
  }
  // Connected after the initial select, so that setting up the list does not go through
  // choose_ship and reapply a loadout.
  ships->item_selected.connect(this, [this](int i) {
    if (VRDropdown* d = ship_list_.get()) choose_ship(text_of(d->get_item_metadata(i)));
  });
  Label* stats = col->add_child(UIKit::label("", 14, UIKit::DIM));
  stats->set_name("Stats");
  stats_ = stats;
  col->make_child<Widget>("Gap")->set_min_size(Vec2(0.0f, INFO_GAP));
  col->add_child(UIKit::label(Loc::t("WEAPON INFO"), 15, UIKit::ACCENT));
  Label* info = col->add_child(UIKit::wrap_label(Loc::t(INFO_PROMPT), 14, INFO_TEXT));
  info->set_name("Info");
  info_ = info;

  // Right: the slot list.
  Panel* right = UIKit::panel_box(root, Vec2(0.4f * w + 20.0f, PANEL_TOP),
                                  Vec2(0.6f * w - 80.0f, h - 200.0f));
  right->set_name("SlotPanel");
  auto* slots = right->make_child<ColumnLayout>("Slots");
  slots->set_gap(8.0f);
  slot_list_ = slots;

  // Bottom: leave (saving) or go back to the default fit.
  auto* bar = root->make_child<RowLayout>("BottomBar");
  bar->place(Vec2(SIDE, h - BAR_FROM_BOTTOM), Vec2(0.0f));
  bar->set_gap(16.0f);
  Button* save = bar->add_child(UIKit::button(Loc::t("Save & Back"),
                                              [this] { save_and_back(); }, 220.0f));
  save->set_name("SaveBack");
  save_ = save;
  Button* reset_button =
      bar->add_child(UIKit::button(Loc::t("Reset"), [this] { reset(); }, 160.0f));
  reset_button->set_name("Reset");
  reset_ = reset_button;

  // Comes after the ship list and both buttons exist: link_focus, which ends build_slots, gives up
  // if one of the three is missing.
  build_slots();
  UIKit::focus_first(bar);
}

// Adds one row, a tag and its dropdown. Item 0 is the empty choice, so pool[i] sits at item i + 1:
// a shown weapon found at pool[2] selects item 3. An empty shown, or one not in the pool, leaves
// item 0 selected.
VRDropdown* LoadoutScreen::add_slot(Widget* list, const std::string& tag,
                                    const std::vector<std::string>& pool,
                                    const std::string& shown) {
  const GameData* data = tree()->svc<GameData>();
  auto* row = list->make_child<RowLayout>("Row_" + tag);
  row->set_gap(8.0f);
  Label* tag_label = row->add_child(UIKit::label(tag, 14, UIKit::DIM));
  tag_label->set_name("Tag");
  tag_label->set_min_size(Vec2(TAG_W, 0.0f));
  tag_label->set_v_flags(SIZE_SHRINK_CENTER);
  auto* d = row->add_child(std::make_unique<VRDropdown>("Slot_" + tag));
  d->set_min_size(Vec2(SLOT_W, SLOT_H));
  d->add_item(Loc::t(EMPTY_ITEM));
  d->set_item_metadata(0, Dict(""));
  int selected = 0;
  for (size_t i = 0; i < pool.size(); ++i) {
    const WeaponData* w = data ? data->get_weapon(pool[i]) : nullptr;
    d->add_item(w ? Loc::t(w->display_name) : pool[i]);
    d->set_item_metadata(int(i) + 1, Dict(pool[i]));
    // While selected is still 0 nothing has matched yet, so the first match wins if the pool holds
    // an id twice.
    if (!shown.empty() && pool[i] == shown && selected == 0) selected = int(i) + 1;
  }
  d->select(selected);
  Weak<VRDropdown> weak(d);
  // A pick only changes the info text; GameState is untouched until saving. The signal's index is
  // not needed because value_of reads the dropdown's own selection.
  d->item_selected.connect(this, [this, weak](int) {
    if (VRDropdown* slot = weak.get()) show_info(value_of(slot));
  });
  return d;
}

// Rebuilds the rows from the selected ship and the fit in GameState. Weapon picks not yet saved
// are lost here, because they exist only in the dropdowns being replaced.
void LoadoutScreen::build_slots() {
  ColumnLayout* list = slot_list_.get();
  if (!list) return;
  // The old rows are hidden now (out of the layout and the focus) and freed at the end of
  // the frame: one of them may be the very list whose choice got us here.
  for (size_t i = 0; i < list->child_count(); ++i) {
    Node* old = list->child(i);
    if (auto* w = dynamic_cast<Widget*>(old)) w->hide();
    old->free_later();
  }
  // Emptied at once, as the old dropdowns stay alive until the end of the frame. Otherwise
  // gun_slots and missile_slots would return them next to the new ones, and both the saved fit and
  // the focus chain would include them.
  gun_slots_.clear();
  missile_slots_.clear();
  // Cleared first, so that the early return below does not leave the previous ship's figures on
  // display.
  if (Label* s = stats_.get()) s->set_text("");

  const SceneTree* t = tree();
  const GameState* gs = t->svc<GameState>();
  const GameData* data = t->svc<GameData>();
  const ShipData* ship = data && gs ? data->get_ship(gs->selected_ship_id) : nullptr;
  // Reached without game data or state, or with an unknown ship id. The focus links are still
  // renewed, now without slots.
  if (!ship) {
    link_focus();
    return;
  }
  if (Label* s = stats_.get())
    s->set_text(fill_template(Loc::t("Speed %d  Hull %d  Shield %d/sec"),
                              {whole(ship->max_speed), whole(ship->hull_hp),
                               whole(ship->shield_per_sector)}) +
                "\n" +
                fill_template(Loc::t("Gun slots x%d   Missile slots x%d"),
                              {whole(ship->primary_slots), whole(ship->secondary_slots)}));

  Label* guns = list->add_child(UIKit::label(
      fill_template(Loc::t("LIGHT WEAPONS — guns (%d slots)"), {whole(ship->primary_slots)}), 16,
      UIKit::CYAN));
  guns->set_name("GunHeading");
  for (int i = 0; i < ship->primary_slots; ++i) {
    const auto& fit = gs->loadout_primaries;
    // The fit may be shorter than the slot count, since gun_list cuts the empty tail, so the index
    // is checked before it is used. A weapon that is no longer in the pool shows as empty, and
    // saving then stores it as empty. Entries beyond the ship's slot count are not shown.
    std::string shown = size_t(i) < fit.size() && contains(pools_.guns, fit[size_t(i)])
                            ? fit[size_t(i)]
                            : std::string();
    gun_slots_.emplace_back(add_slot(list, "L" + std::to_string(i + 1), pools_.guns, shown));
  }
  Label* missiles = list->add_child(UIKit::label(
      fill_template(Loc::t("HEAVY WEAPONS — missiles (%d slots)"), {whole(ship->secondary_slots)}),
      16, MISSILE_HEADING));
  missiles->set_name("MissileHeading");
  for (int i = 0; i < ship->secondary_slots; ++i) {
    const auto& fit = gs->loadout_secondaries;
    std::string shown = size_t(i) < fit.size() && contains(pools_.missiles, fit[size_t(i)])
                            ? fit[size_t(i)]
                            : std::string();
    missile_slots_.emplace_back(
        add_slot(list, "H" + std::to_string(i + 1), pools_.missiles, shown));
  }
  // The first entry can be "" when the first gun slot is bare and a later one is filled; the panel
  // then reads as an empty slot. With no guns fitted at all the info text stays as it was.
  if (!gs->loadout_primaries.empty()) show_info(gs->loadout_primaries.front());
  link_focus();
}

// Up and down walk the ship list, every slot in turn and the bottom bar; left and right cross
// between the panels. By geometry alone the slots' rows, at other heights than the ship list,
// would be skipped or reached in an order that depends on the window's shape.
void LoadoutScreen::link_focus() {
  // Has to run again after each rebuild, because the links point at the headers of the current
  // rows.
  VRDropdown* ships = ship_list_.get();
  Button* save = save_.get();
  Button* reset = reset_.get();
  if (!ships || !save || !reset) return;
  Button* ship_header = ships->header();
  std::vector<Widget*> slots;
  for (VRDropdown* d : gun_slots()) slots.push_back(d->header());
  for (VRDropdown* d : missile_slots()) slots.push_back(d->header());
  std::vector<Widget*> order{ship_header};
  order.insert(order.end(), slots.begin(), slots.end());
  order.push_back(save);
  link_column(order);
  // The sides are numbered 0 left, 1 up, 2 right, 3 down. These links are set after link_column so
  // that they have the last word: down from the last slot leads to reset, and save lies to the
  // left of it.
  save->set_neighbour(2, reset);
  reset->set_neighbour(0, save);
  reset->set_neighbour(1, slots.empty() ? static_cast<Widget*>(ship_header) : slots.back());
  if (!slots.empty()) {
    ship_header->set_neighbour(2, slots.front());
    for (Widget* s : slots) s->set_neighbour(0, ship_header);
    slots.back()->set_neighbour(3, reset);
  }
  // Joins the two ends into a ring: up from the ship list reaches save, and down from save returns
  // to the ship list.
  ship_header->set_neighbour(1, save);
  save->set_neighbour(3, ship_header);
}

// Reads the weapon id from the metadata of the selected item, not its visible text; a null
// dropdown counts as an empty slot.
std::string LoadoutScreen::value_of(const VRDropdown* d) {
  return d ? text_of(d->get_item_metadata(d->selected)) : std::string();
}

void LoadoutScreen::show_info(const std::string& id) {
  const GameData* data = tree() ? tree()->svc<GameData>() : nullptr;
  if (Label* l = info_.get()) l->set_text(data ? weapon_info(*data, id) : std::string());
}

// The order matters: the new id must be in place before its loadout is applied, and build_slots
// comes last because it reads both.
void LoadoutScreen::choose_ship(const std::string& id) {
  GameState* gs = tree()->svc<GameState>();
  if (!gs) return;
  gs->selected_ship_id = id;
  gs->apply_loadout_for_selected();
  build_slots();
}

// Takes effect in GameState immediately, unlike a weapon pick. The rebuild then shows the default
// fit, and a later save stores whatever the slots hold by that time.
void LoadoutScreen::reset() {
  GameState* gs = tree()->svc<GameState>();
  if (!gs) return;
  gs->clear_saved_loadout(gs->selected_ship_id);
  gs->apply_default_loadout();
  build_slots();
}

void LoadoutScreen::save_and_back() {
  SceneTree* t = tree();
  // Once the scene change has been requested, a second press of the button or of cancel does
  // nothing.
  if (!t || leaving_) return;
  if (GameState* gs = t->svc<GameState>()) {
    gs->loadout_primaries = gun_list(gun_values());
    gs->loadout_secondaries = missile_list(missile_values());
    gs->loadout_ammo.clear();  // a new fit starts from the weapons' own clips
    // Must follow the three writes above, as it is the current loadout that gets remembered.
    gs->remember_current_loadout();
  }
  play_sound(this, "ui_click", 1.0, -10.0);
  // If the briefing scene is not available the screen stays open with the fit already stored, and
  // leaving_ remains false so that the player can try again.
  if (!scene_in_build("LoadoutScreen", BRIEFING, "here")) return;
  leaving_ = true;
  t->go_to_scene(BRIEFING);
}

void LoadoutScreen::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || event.handled || !input->is_press_of(event, "ui_cancel")) return;
  // Marked before leaving, so that other handlers checking the flag do not act on the same press.
  event.handled = true;
  save_and_back();
}

// --- what the tests look at ---

std::vector<VRDropdown*> LoadoutScreen::gun_slots() const {
  std::vector<VRDropdown*> out;
  for (const auto& w : gun_slots_)
    if (VRDropdown* d = w.get()) out.push_back(d);
  return out;
}

std::vector<VRDropdown*> LoadoutScreen::missile_slots() const {
  std::vector<VRDropdown*> out;
  for (const auto& w : missile_slots_)
    if (VRDropdown* d = w.get()) out.push_back(d);
  return out;
}

// Empty slots are kept as "" here; gun_list and missile_list each decide what becomes of the gaps.
std::vector<std::string> LoadoutScreen::gun_values() const {
  std::vector<std::string> out;
  for (VRDropdown* d : gun_slots()) out.push_back(value_of(d));
  return out;
}

std::vector<std::string> LoadoutScreen::missile_values() const {
  std::vector<std::string> out;
  for (VRDropdown* d : missile_slots()) out.push_back(value_of(d));
  return out;
}

std::string LoadoutScreen::stats_text() const {
  Label* l = stats_.get();
  return l ? l->text() : std::string();
}

std::string LoadoutScreen::info_text() const {
  Label* l = info_.get();
  return l ? l->text() : std::string();
}

// Lists headings and row tags from top to bottom. A ship with two gun slots and one missile slot
// gives the gun heading, L1, L2, the missile heading and H1.
std::vector<std::string> LoadoutScreen::slot_list_texts() const {
  std::vector<std::string> out;
  ColumnLayout* list = slot_list_.get();
  if (!list) return out;
  for (size_t i = 0; i < list->child_count(); ++i) {
    Node* n = list->child(i);
    // Rows replaced earlier in this frame are still children, only hidden; without this check the
    // old and the new rows would both be listed.
    if (auto* w = dynamic_cast<Widget*>(n); w && !w->is_visible()) continue;
    if (auto* l = dynamic_cast<Label*>(n)) {
      out.push_back(l->text());
      continue;
    }
    if (auto* tag = dynamic_cast<Label*>(n->find_child("Tag"))) out.push_back(tag->text());
  }
  return out;
}

}  // namespace vx
