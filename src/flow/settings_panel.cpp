/*
 * Builds the settings rows from the stored values and writes each change straight back to the
 * Settings service, so there is no apply step. build() makes everything under the panel and can
 * run again: a language change hides the old children and calls it with the same close action. The
 * rows record their controls in the order they are made, and that list serves the focus order, the
 * first focus and the lookup by English text. Closing is left to the owner's callback, while
 * sub-panels are added beside this panel, under its parent, and return the focus when they close.
 */
#include "src/flow/settings_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "engine/ui/modal.h"
#include "engine/ui/ui_stage.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/flow/cinematic_panel.h"
#include "src/flow/controls_panel.h"
#include "src/ship/combat_ship.h"
#include "src/ship/player_controller.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr Color VEIL = Color(0.0f, 0.0f, 0.0f, 0.62f);
constexpr float ROW_HEIGHT = 38.0f;
constexpr float VALUE_WIDTH = 56.0f;

void warn(const std::string& what) { std::fprintf(stderr, "SettingsPanel: %s\n", what.c_str()); }

// The kit's look on the three controls.
void style_slider(Slider* s) {
  s->track_color = UIKit::alpha(UIKit::CYAN, 0.18f);
  s->fill_color = UIKit::alpha(UIKit::CYAN, 0.85f);
  s->focus_color = UIKit::alpha(UIKit::ACCENT, 0.9f);
}

void style_switch(Switch* s) {
  s->off_color = UIKit::alpha(UIKit::CYAN, 0.18f);
  s->on_color = UIKit::alpha(UIKit::ACCENT, 0.75f);
  s->focus_color = UIKit::alpha(UIKit::ACCENT, 0.9f);
}

}  // namespace

SettingsPanel::SettingsPanel() : Widget("SettingsPanel") {
  set_pause_mode(PauseMode::ALWAYS);
  set_pointer_mode(PointerMode::IGNORE);
  // The scroll area's minimum depends on the layout size, so a resize works it out again. Before
  // build() there is no scroll area and the call changes nothing.
  resized.connect(this, [this] { update_scroll_minimum(); });
}

Settings* SettingsPanel::settings() const {
  return tree() ? tree()->svc<Settings>() : nullptr;
}

// --- what the rows show ---

std::string SettingsPanel::value_text(double value, double top) {
  char buf[32];
  // A range that ends at 1 is a fraction and shows as a whole percentage, so 0.35 gives "35%". The
  // slack of 0.01 absorbs rounding in the top value.
  if (top <= 1.01) {
    std::snprintf(buf, sizeof buf, "%ld%%", std::lround(value * 100.0));
    return buf;
  }
  // Wider ranges show two decimals less one trailing zero: 1.25 stays "1.25", 1.5 becomes "1.5"
  // and 2 becomes "2.0".
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  if (s.size() > 1 && s.back() == '0') s.pop_back();
  return s;
}

// The comparison is strict, so a strength midway between two levels goes to the earlier one. The
// result is an index into SNAP_LEVELS, which fill_rows uses as the index in the list too.
int SettingsPanel::nearest_snap_level(double strength) {
  int best = 0;
  for (int i = 1; i < int(SNAP_LEVELS.size()); ++i)
    if (std::fabs(SNAP_LEVELS[i].strength - strength) <
        std::fabs(SNAP_LEVELS[best].strength - strength))
      best = i;
  return best;
}

Vec2 SettingsPanel::scroll_minimum(Vec2 layout) {
  // A 1280 x 720 layout gives about 538 x 432. At 1920 x 1080 the width stops at 560 and the
  // height is about 712; at 800 x 450 both fall to their floors, 440 x 240.
  return Vec2(std::clamp(0.42f * layout.x, 440.0f, 560.0f),
              std::clamp(0.78f * layout.y - 130.0f, 240.0f, 780.0f));
}

// --- building ---

void SettingsPanel::build(std::function<void()> on_close) {
  on_close_ = std::move(on_close);
  ++builds_;
  // On a rebuild these still hold the previous controls, which live until their delayed freeing.
  // Left in, they would be found first by name and take the first focus.
  controls_.clear();
  value_labels_.clear();
  lists_.clear();
  fill_parent();

  auto* veil = make_child<Modal>(VEIL, "Dim");
  veil_ = veil;
  Panel* box = UIKit::centred_panel(veil);
  box_ = box;
  UIKit::appear(box, 0.02, 0.3);

  auto* content = box->make_child<ColumnLayout>("Content");
  content->set_gap(10.0f);
  Label* title = content->add_child(UIKit::title(Loc::t("SETTINGS"), 26));
  title->set_name("Title");
  title->set_align(HAlign::LEFT);
  content->add_child(UIKit::divider());

  auto* scroll = content->make_child<ScrollView>("Scroll");
  scroll->set_follow_focus(true);
  scroll_ = scroll;
  DragScroll::attach(scroll);
  // Needs scroll_ to be set, and gives the new area its size without waiting for a resize.
  update_scroll_minimum();
  // Room at the right for the scroll bar, so it never covers a control.
  auto* inset = scroll->make_child<Padding>(Vec4(0.0f, 0.0f, 12.0f, 0.0f), "Inset");
  auto* list = inset->make_child<ColumnLayout>("List");
  list->set_gap(8.0f);
  fill_rows(list);
  UIKit::stagger_children(list, 0.05, 0.02);

  Button* back = content->add_child(UIKit::button(Loc::t("Back"), [this] { close(); }, BACK_WIDTH));
  back->set_name("Back");
  back->set_h_flags(SIZE_SHRINK_CENTER);
  back_ = back;

  // Comes after the rows and Back are made, because focus_order() takes in only what is recorded
  // by now.
  link_focus();
  focus_first_control();
}

void SettingsPanel::update_scroll_minimum() {
  if (ScrollView* s = scroll_.get()) s->set_min_size(scroll_minimum(ui_layout_size(tree())));
}

void SettingsPanel::section(ColumnLayout* list, const char* english) {
  // The node is named by the English text and only the label is translated, so a name stays the
  // same in every language. The rows and controls below do likewise.
  list->add_child(UIKit::section(Loc::t(english)))->set_name(english);
}

RowLayout* SettingsPanel::row(ColumnLayout* list, const char* english) {
  auto* r = list->make_child<RowLayout>(std::string("Row_") + english);
  r->set_gap(12.0f);
  r->set_min_size(Vec2(0.0f, ROW_HEIGHT));
  Label* label = r->add_child(UIKit::label(Loc::t(english), 16, UIKit::DIM));
  // One label width for all rows makes their controls start at the same x.
  label->set_min_size(Vec2(LABEL_WIDTH, 0.0f));
  label->set_v_flags(SIZE_SHRINK_CENTER);
  return r;
}

void SettingsPanel::slider_row(ColumnLayout* list, const char* english, double min, double max,
                               double step, double stored,
                               std::function<void(Settings&, double)> set) {
  RowLayout* r = row(list, english);
  auto* slider = r->make_child<Slider>(english);
  style_slider(slider);
  slider->set_h_flags(SIZE_EXPAND_FILL);
  slider->set_range(min, max, step);
  // The stored value goes in before the handler is connected, so building a row writes nothing
  // back to the settings.
  slider->set_value_quietly(stored);
  // The text is made from the slider's own value, not from the stored one, so the two agree even
  // if the range or step changed it.
  Label* value = r->add_child(UIKit::label(value_text(slider->value(), max), 16, UIKit::ACCENT));
  value->set_name("Value");
  value->set_min_size(Vec2(VALUE_WIDTH, 0.0f));
  value->set_align(HAlign::RIGHT);
  value->set_v_flags(SIZE_SHRINK_CENTER);
  Weak<Label> weak_value(value);
  // The service is looked up at each change, so without one the number still follows the slider
  // and nothing is stored. The label is held weakly because the handler must not keep or assume it
  // alive.
  slider->value_changed.connect(this, [this, weak_value, max, set](double v) {
    if (Settings* s = settings()) set(*s, v);
    if (Label* l = weak_value.get()) l->set_text(value_text(v, max));
  });
  controls_.push_back({english, Weak<Widget>(slider)});
  value_labels_.push_back({english, weak_value});
}

void SettingsPanel::switch_row(ColumnLayout* list, const char* english, bool stored,
                               std::function<void(Settings&, bool)> set) {
  RowLayout* r = row(list, english);
  auto* sw = r->make_child<Switch>(english);
  style_switch(sw);
  sw->set_h_flags(SIZE_EXPAND_FILL);
  sw->set_on_quietly(stored);
  sw->toggled.connect(this, [this, set](bool on) {
    if (Settings* s = settings()) set(*s, on);
  });
  controls_.push_back({english, Weak<Widget>(sw)});
}

// Returns an empty list: the caller adds the items, selects the stored one and then connects its
// handler. Recording it in lists_ is what lets list_open() see it, so a list made without this
// method would lose its cancel press to the panel.
OptionList* SettingsPanel::choice_row(ColumnLayout* list, const char* english) {
  RowLayout* r = row(list, english);
  auto* choice = r->make_child<OptionList>(english);
  choice->set_h_flags(SIZE_EXPAND_FILL);
  choice->set_min_size(Vec2(0.0f, 34.0f));
  choice->box_style[0].border_color = UIKit::alpha(UIKit::CYAN, 0.45f);
  choice->text_color = Color(0.92f, 0.97f, 1.0f, 1.0f);
  controls_.push_back({english, Weak<Widget>(choice)});
  lists_.push_back(Weak<OptionList>(choice));
  return choice;
}

Button* SettingsPanel::sub_button(ColumnLayout* list, const char* english,
                                  std::function<void()> open) {
  Button* b = list->add_child(UIKit::button(Loc::t(english), std::move(open), SUB_BUTTON_WIDTH, 40.0f));
  b->set_name(english);
  b->set_h_flags(SIZE_SHRINK_BEGIN);
  controls_.push_back({english, Weak<Widget>(b)});
  return b;
}

void SettingsPanel::fill_rows(ColumnLayout* list) {
  Settings fallback;  // what the rows show in a tree without the service: the defaults
  Settings* live = settings();
  const Settings& s = live ? *live : fallback;

  section(list, "DISPLAY");
  OptionList* lang = choice_row(list, "Language");
  // The language names read the same in every language.
  lang->add_item("English", Dict("en"));
  lang->add_item("Русский", Dict("ru"));
  // Any stored language other than "ru" shows as English, and the handler maps the index back the
  // same way, so the order of the items matters.
  lang->select_quietly(s.language == "ru" ? 1 : 0);
  lang->item_selected.connect(this, [this](int i) { change_language(i == 1 ? "ru" : "en"); });
  switch_row(list, "Fullscreen", s.fullscreen, [](Settings& st, bool v) { st.set_fullscreen(v); });
  sub_button(list, "Visual FX…", [this] { open_sub_panel<CinematicPanel>(); });

  section(list, "CONTROLS");
  sub_button(list, "Controls / Rebind keys…", [this] { open_sub_panel<ControlsPanel>(); });
  // A sub-panel not in this build says so and stays closed.
  sub_button(list, "Phone controller (gamepad)…",
             [] { warn("the phone pad pairing panel is not in this build"); });
  OptionList* aim = choice_row(list, "Aim mode");
  aim->add_item(Loc::t("Absolute (Remote Desktop)"), Dict(true));
  aim->add_item(Loc::t("Relative (mouse capture)"), Dict(false));
  // Absolute is the first item, so index 0 means true both here and in the handler. Reordering the
  // items means changing both.
  aim->select_quietly(s.absolute_aim ? 0 : 1);
  aim->item_selected.connect(this, [this](int i) { change_aim_mode(i == 0); });
  switch_row(list, "Invert pitch", s.invert_pitch,
             [](Settings& st, bool v) { st.set_invert_pitch(v); });
  slider_row(list, "Mouse sensitivity", 0.4, 3.0, 0.05, s.mouse_sensitivity,
             [](Settings& st, double v) { st.set_mouse_sensitivity(v); });
  slider_row(list, "Aim precision curve", 1.0, 4.0, 0.05, s.aim_expo,
             [](Settings& st, double v) { st.set_aim_expo(v); });
  switch_row(list, "Aim assist", s.aim_assist, [](Settings& st, bool v) { st.set_aim_assist(v); });
  OptionList* snap = choice_row(list, "Snap level");
  for (const SnapLevel& level : SNAP_LEVELS) snap->add_item(Loc::t(level.name), Dict(level.strength));
  // A stored strength between the levels shows as its nearest and stays until a pick.
  snap->select_quietly(nearest_snap_level(s.aim_assist_strength));
  // The items were added in the order of SNAP_LEVELS, so the picked index is also the level's
  // index.
  snap->item_selected.connect(this, [this](int i) {
    if (Settings* st = settings()) st->set_aim_assist_strength(SNAP_LEVELS[size_t(i)].strength);
  });

  section(list, "AUDIO");
  slider_row(list, "Master volume", 0.0, 1.0, 0.05, s.master_volume,
             [](Settings& st, double v) { st.set_master_volume(v); });
  slider_row(list, "Music volume", 0.0, 1.0, 0.05, s.music_volume,
             [](Settings& st, double v) { st.set_music_volume(v); });

  section(list, "SYSTEM");
  switch_row(list, "Diagnostics (send telemetry)", s.diag,
             [](Settings& st, bool v) { st.set_diag(v); });
}

// Down the list control by control, also past the rows the scroll area hides for now (by the
// look of the screen alone, Back under the area would lie nearer than the next hidden row).
void SettingsPanel::link_focus() { link_column(focus_order()); }

// Controls come in the order their rows were made, then Back. Those already freed are left out, so
// the result holds no null.
std::vector<Widget*> SettingsPanel::focus_order() const {
  std::vector<Widget*> out;
  for (const auto& [name, w] : controls_)
    if (Widget* c = w.get()) out.push_back(c);
  if (Button* b = back_.get()) out.push_back(b);
  return out;
}

void SettingsPanel::focus_first_control() {
  // The control is looked up when the callback runs, so a rebuild before then yields the new first
  // control. With no control the callback returns null.
  focus_soon(*this, [this]() -> Widget* {
    return controls_.empty() ? nullptr : controls_.front().second.get();
  });
}

Widget* SettingsPanel::control(std::string_view english) const {
  for (const auto& [name, w] : controls_)
    if (name == english) return w.get();
  return nullptr;
}

// Only slider rows record a value label; the name of a switch, list or button gives null.
Label* SettingsPanel::value_label(std::string_view english) const {
  for (const auto& [name, l] : value_labels_)
    if (name == english) return l.get();
  return nullptr;
}

// --- changes that reach further ---

void SettingsPanel::change_language(const std::string& lang) {
  // Stored before the rebuild, since fill_rows reads the stored language to choose the selected
  // item.
  if (Settings* s = settings()) s->set_language(lang);
  // The whole panel again in the new language, with the same close action.
  for (const auto& c : children())
    if (auto* w = dynamic_cast<Widget*>(c.get())) {
      // This runs inside a signal of the language list, which is itself under one of these
      // children. Freeing at once would destroy the sender during its own call and alter the
      // children being looped over, so they are hidden now and freed later.
      w->set_visible(false);
      w->free_later();
    }
  // The argument is a copy, so build() can move it into on_close_ although it came from there.
  build(on_close_);
}

void SettingsPanel::change_aim_mode(bool absolute) {
  Settings* s = settings();
  if (!s) return;
  s->set_absolute_aim(absolute);
  // The tree is known to exist here, because settings() returns null without one. With no live
  // player ship the mode is only stored.
  const Registry* reg = tree()->svc<Registry>();
  CombatShip* ship = reg ? reg->player() : nullptr;
  if (!ship || ship->is_dead) return;
  if (auto* pc = ship->find<PlayerController>("PlayerController")) pc->apply_mouse_mode();
}

// --- closing ---

void SettingsPanel::close() {
  // Hiding and freeing the panel are up to the callback; without one, closing does nothing.
  if (on_close_) on_close_();
}

bool SettingsPanel::list_open() const {
  for (const Weak<OptionList>& l : lists_)
    if (OptionList* o = l.get(); o && o->is_open()) return true;
  return false;
}

void SettingsPanel::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || !input->is_press_of(event, "ui_cancel")) return;
  // Over a paused game the owner closes the panel; over a sub-panel or an open list, cancel
  // is theirs.
  if (t->is_paused() || has_sub_panel() || list_open() || !is_shown()) return;
  // Marked as taken so that a handler which checks this flag, as the pause menu does, does not act
  // on the same press.
  event.handled = true;
  close();
}

// --- sub-panels ---

bool SettingsPanel::adopt_sub_panel(std::unique_ptr<Widget> panel) {
  // One sub-panel at a time: with one open, or without a parent to hold it, the call returns false
  // and the panel passed in is destroyed with its pointer.
  Node* up = parent();
  if (!up || has_sub_panel()) return false;
  // The sub-panel becomes a sibling and so cannot inherit from this panel. It is given the mode in
  // force here, so that it keeps working over a paused game as this panel does.
  panel->set_pause_mode(effective_pause_mode());
  sub_panel_ = up->add_child(std::move(panel));
  return true;
}

// Both panels are held weakly because the owner may free either before the closer runs; the pause
// menu, for one, frees them together. Each half then does only what is still possible.
std::function<void()> SettingsPanel::sub_panel_closer(Weak<Widget> panel) {
  Weak<SettingsPanel> self(this);
  return [self, panel] {
    if (Widget* p = panel.get()) {
      p->set_visible(false);
      p->free_later();
    }
    if (SettingsPanel* s = self.get()) {
      // Cleared now rather than when the delayed freeing happens, so the closing panel no longer
      // counts as the open one when the focus returns.
      s->sub_panel_.reset();
      s->focus_first_control();
    }
  };
}

}  // namespace vx
