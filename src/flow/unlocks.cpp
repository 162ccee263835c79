/*
 * Builds the reward screen in one pass and then mostly waits for its button. on_attach lays out a
 * background layer and a UI layer, reads the reward list from GameState and passes each entry to
 * card_for, which picks a weapon, ship or fallback card by kind and table lookup. The card
 * builders share one panel style and header row, and get their number lines from templates that
 * are translated first and filled afterwards. Weak references to the built widgets serve the
 * accessors, and left_ lets the screen be left once.
 */
#include "src/flow/unlocks.h"

#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/flow/screens.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr float HEADING_TOP = 40.0f;
constexpr float HEADING_HEIGHT = 52.0f;
constexpr float LINE_TOP = 100.0f;
constexpr float CONTINUE_BOTTOM = 34.0f;  // above the bottom edge
constexpr float CONTINUE_HEIGHT = 46.0f;
constexpr float DESCRIPTION_WIDTH = 560.0f;
constexpr Color CARD_BG = rgb(0.05f, 0.08f, 0.115f, 0.92f);

// Each "%d" of a translated template filled in turn with the whole part of a value.
std::string fill(std::string tmpl, std::initializer_list<double> values) {
  // The search resumes after the inserted digits, so values land strictly by position and a
  // translation has to keep the order of its placeholders.
  size_t from = 0;
  for (double v : values) {
    const size_t at = tmpl.find("%d", from);
    // Surplus values are dropped; in the opposite case, leftover placeholders stay in the text as
    // they are.
    if (at == std::string::npos) break;
    // The cast cuts towards zero and does not round: 120.9 is shown as 120.
    const std::string n = std::to_string((long long)v);
    tmpl.replace(at, 2, n);
    from = at + n.size();
  }
  return tmpl;
}

FlatStyle card_style(Color border, float width) {
  FlatStyle s;
  s.bg = CARD_BG;
  s.border = Vec4(width);
  s.border_color = border;
  s.corner_radius = 6;
  s.margin = Vec4(14, 12, 14, 12);
  return s;
}

std::unique_ptr<Panel> card_panel(Color border, float width) {
  auto p = std::make_unique<Panel>("Card");
  p->set_style(card_style(border, width));
  p->set_holds_children(true);
  return p;
}

// The header row: a swatch, the name and the tag.
void header(ColumnLayout* col, Color c, const std::string& name, const std::string& tag) {
  auto* row = col->make_child<RowLayout>("Header");
  row->set_gap(10.0f);
  auto* swatch = row->make_child<ColorBox>(c, "Swatch");
  swatch->set_min_size(Vec2(10.0f, 28.0f));
  swatch->set_v_flags(SIZE_SHRINK_CENTER);
  Label* n = row->add_child(UIKit::label(name, 24, c));
  n->set_name("Name");
  // The name takes the row's spare width, which pushes the tag to the far end.
  n->set_h_flags(SIZE_EXPAND_FILL);
  n->set_v_flags(SIZE_SHRINK_CENTER);
  Panel* chip = row->add_child(UIKit::chip(tag, c));
  chip->set_name("Tag");
  chip->set_v_flags(SIZE_SHRINK_CENTER);
}

// A label's own text comes before its children's, so a card's texts come out in the order its rows
// were added, starting with the name.
void collect_texts(const Node* n, std::vector<std::string>& out) {
  if (auto* l = dynamic_cast<const Label*>(n)) out.push_back(l->text());
  for (size_t i = 0; i < n->child_count(); ++i) collect_texts(n->child(i), out);
}

// The length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t utf8_len(unsigned char b) {
  // Tested from the highest lead byte down, so each test needs only a lower bound. Continuation
  // bytes (0x80 to 0xBF) fall through to 1.
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

// --- the texts ---

std::string Unlocks::upper(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = (unsigned char)text[i];
    // Clamped to what is left: a text cut off after a lone 0xD0 gives n = 1, so the byte is copied
    // and text[i + 1] is not read.
    const size_t n = std::min(utf8_len(b), text.size() - i);
    if (n == 1) {
      out += b >= 'a' && b <= 'z' ? char(b - 'a' + 'A') : char(b);
    } else if (n == 2) {
      // Five bits come from the lead byte and six from the next. For ё, bytes D1 91 give 0x451;
      // less 0x50 that is 0x401, written back as D0 81. Both shifted ranges land in 0x400 to
      // 0x42F, which is still two bytes, so the output keeps the input's length.
      unsigned cp = ((b & 0x1Fu) << 6) | ((unsigned char)text[i + 1] & 0x3Fu);
      if (cp >= 0x430 && cp <= 0x44F)
        cp -= 0x20;  // а..я
      else if (cp >= 0x450 && cp <= 0x45F)
        cp -= 0x50;  // ѐ..џ, ё among them
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      // Longer sequences, such as a dash, are copied whole so that none of their bytes is taken
      // for a letter.
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string Unlocks::weapon_line(const WeaponData& w) {
  std::string line = fill(Loc::t("Shield dmg %d    Hull dmg %d    Speed %d"),
                          {w.damage_shield, w.damage_hull, w.projectile_speed});
  // A primary gets its energy figure even when that is zero; a secondary with no ammo ends after
  // the speed.
  if (w.kind == WeaponData::Kind::PRIMARY)
    line += fill(Loc::t("    Energy/shot %d"), {w.energy_cost});
  else if (w.ammo > 0)
    line += fill(Loc::t("    Ammo %d"), {double(w.ammo)});
  return line;
}

std::string Unlocks::weapon_tag(const WeaponData& w) {
  return Loc::t(w.kind == WeaponData::Kind::PRIMARY ? "LIGHT WEAPON" : "HEAVY WEAPON");
}

std::string Unlocks::ship_lines(const ShipData& s) {
  // The slot counts are cast because a braced list of doubles takes no implicit conversion from an
  // integer variable.
  return fill(Loc::t("Speed %d    Hull %d    Shield %d/sec\nLight slots x%d    Heavy slots x%d"),
              {s.max_speed, s.hull_hp, s.shield_per_sector, double(s.primary_slots),
               double(s.secondary_slots)});
}

std::string Unlocks::ship_tag(const ShipData& s) {
  // Translated before it is capitalised: the lookup key is the class as the record spells it, and
  // a capitalised key would be a different one.
  return Loc::t("SHIP — ") + upper(Loc::t(s.ship_class));
}

// --- the screen ---

Unlocks::Unlocks() : Node("Unlocks") {}

void Unlocks::register_scene() {
  // A factory, not an instance: each screen it makes starts with left_ false and an empty list.
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<Unlocks>(); });
}

void Unlocks::on_attach() {
  SceneTree* t = tree();
  // Input and music are optional here; without either service the screen is still built.
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
  auto* bg_layer = make_child<CanvasLayer>("UnlocksBackground", 0);
  auto* bg = bg_layer->make_child<Widget>("Background");
  bg->fill_parent();
  bg->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(bg);

  // Layer 1, against the background's 0, keeps the texts and cards in front.
  auto* layer = make_child<CanvasLayer>("UnlocksUI", 1);
  auto* root = layer->make_child<Widget>("Root");
  root->fill_parent();
  root->set_pointer_mode(PointerMode::IGNORE);

  Label* heading = root->add_child(UIKit::title(Loc::t("NEW HARDWARE"), 40));
  heading->set_name("Heading");
  heading->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  heading->set_offsets(0.0f, HEADING_TOP, 0.0f, HEADING_TOP + HEADING_HEIGHT);
  heading->set_pointer_mode(PointerMode::IGNORE);
  heading_ = heading;
  UIKit::appear(heading, 0.02, 0.45);

  Label* line = root->add_child(
      UIKit::label(Loc::t("Requisition has cleared the following for your loadout."), 16));
  line->set_name("Line");
  line->set_align(HAlign::CENTER);
  line->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  line->set_offsets(0.0f, LINE_TOP, 0.0f, LINE_TOP);
  line->set_pointer_mode(PointerMode::IGNORE);
  UIKit::appear(line, 0.12);

  auto* scroll = root->make_child<ScrollView>("Cards");
  scroll->set_anchors(0.5f, 0.0f, 0.5f, 1.0f);
  // A 640 px column, 320 px either side of the centre, that stretches with the window height. In a
  // root 720 px high it runs from 146 to 616, while the button below takes 640 to 686, leaving a
  // gap of 24.
  scroll->set_offsets(-LIST_WIDTH * 0.5f, LIST_TOP, LIST_WIDTH * 0.5f, -LIST_BOTTOM);
  scroll_ = scroll;
  DragScroll::attach(scroll);
  auto* cards = scroll->make_child<ColumnLayout>("List");
  cards->set_gap(12.0f);
  cards_ = cards;

  const GameState* gs = t->svc<GameState>();
  const GameData* data = t->svc<GameData>();
  // A named local, so that items still has something to refer to for the rest of the function when
  // there is no GameState.
  const Dict empty = Dict::array();
  const Dict& items = gs ? dict_array(gs->last_summary, "reward_ids") : empty;
  for (const Dict& item : items) cards->add_child(card_for(item, data));
  // card_for returns a card for every entry, so the list is empty only when there were no entries
  // or no GameState.
  if (cards->child_count() == 0) {
    Label* none = cards->add_child(UIKit::wrap_label(Loc::t(NOTHING_TEXT), 16, UIKit::DIM));
    none->set_name("Nothing");
    none->set_align(HAlign::CENTER);
  }
  // Comes after the list is filled, because it works on the children already there, the "Nothing"
  // label included.
  UIKit::stagger_children(cards, CARD_DELAY, CARD_STEP, CARD_FADE);

  // The callback keeps a plain this; the button sits in this node's own subtree and goes away with
  // it.
  Button* b = root->add_child(
      UIKit::button(Loc::t("Continue"), [this] { _continue(); }, CONTINUE_WIDTH));
  b->set_name("Continue");
  b->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
  b->set_offsets(-CONTINUE_WIDTH * 0.5f, -CONTINUE_BOTTOM - CONTINUE_HEIGHT,
                 CONTINUE_WIDTH * 0.5f, -CONTINUE_BOTTOM);
  continue_ = b;
  UIKit::appear(b, 0.5);
  // Runs last, once the button is in the tree under root and can be found.
  UIKit::focus_first(root);

  play_sound(this, "lock_done", 1.1, -8.0);
}

// Never returns null. A weapon id missing from the weapon table is not tried as a ship: it drops
// through to the fallback card, as does every item when data is null.
std::unique_ptr<Widget> Unlocks::card_for(const Dict& item, const GameData* data) const {
  const std::string id = dict_string(item, "id");
  if (data && dict_string(item, "kind") == "weapon") {
    if (const WeaponData* w = data->get_weapon(id)) return weapon_card(*w);
  } else if (data) {
    if (const ShipData* s = data->get_ship(id)) return ship_card(*s);
  }
  return fallback_card(id.empty() ? "?" : id);
}

std::unique_ptr<Widget> Unlocks::weapon_card(const WeaponData& w) const {
  auto card = card_panel(w.color, 2.0f);
  card->set_name("WeaponCard");
  auto* col = card->make_child<ColumnLayout>("Rows");
  col->set_gap(6.0f);
  header(col, w.color, Loc::t(w.display_name), weapon_tag(w));
  Label* role = col->add_child(UIKit::label(Loc::t(w.role), 15, UIKit::CYAN));
  role->set_name("Role");
  Label* text = col->add_child(UIKit::wrap_label(Loc::t(w.description), 14, UIKit::DIM));
  text->set_name("Description");
  // Gives the wrapped text a width to break at, with the height left open. 560 fits the 640 px
  // list less the card's side margins of 14 each.
  text->set_min_size(Vec2(DESCRIPTION_WIDTH, 0.0f));
  Label* stats = col->add_child(UIKit::label(weapon_line(w), 14, UIKit::DIM));
  stats->set_name("Stats");
  return card;
}

// Has no role or description row; the stats label holds two lines because ship_lines contains a
// line break.
std::unique_ptr<Widget> Unlocks::ship_card(const ShipData& s) const {
  auto card = card_panel(UIKit::ACCENT, 2.0f);
  card->set_name("ShipCard");
  auto* col = card->make_child<ColumnLayout>("Rows");
  col->set_gap(6.0f);
  header(col, UIKit::ACCENT, Loc::t(s.display_name), ship_tag(s));
  Label* stats = col->add_child(UIKit::label(ship_lines(s), 14, UIKit::DIM));
  stats->set_name("Stats");
  return card;
}

std::unique_ptr<Widget> Unlocks::fallback_card(const std::string& id) const {
  auto card = card_panel(UIKit::CYAN, 1.0f);
  card->set_name("FallbackCard");
  // Ids are shown as they are: they are no texts of the translation table.
  Label* l = card->add_child(UIKit::label(id, 22, UIKit::ACCENT));
  l->set_name("Id");
  return card;
}

// --- leaving ---

void Unlocks::_continue() {
  SceneTree* t = tree();
  // left_ makes a second press during the scene change do nothing, so the sound and the change
  // happen once.
  if (!t || left_) return;
  // Checked before left_ is set, so a refusal leaves the button working.
  if (!scene_in_build("Unlocks", BRIEFING, "on the unlocks")) return;
  left_ = true;
  play_sound(this, "ui_click", 1.0, -10.0);
  t->go_to_scene(BRIEFING);
}

// --- what the tests look at ---

std::vector<Widget*> Unlocks::items() const {
  // Stays empty before the screen is built and after the list is gone, since cards_ is a weak
  // reference.
  std::vector<Widget*> out;
  if (ColumnLayout* col = cards_.get())
    for (size_t i = 0; i < col->child_count(); ++i)
      if (auto* w = dynamic_cast<Widget*>(col->child(i))) out.push_back(w);
  return out;
}

std::vector<std::string> Unlocks::item_texts(size_t i) const {
  std::vector<std::string> out;
  const std::vector<Widget*> all = items();
  // An index past the end gives an empty result, not an error.
  if (i < all.size()) collect_texts(all[i], out);
  return out;
}

}  // namespace vx
