/*
 * Builds a column of option rows from the Settings values in build() and hands each later change
 * straight to a Settings setter. Every control except Back is recorded in controls_ as its row is
 * made, and that one list drives the focus order, the row labels and the lookup by name, so the
 * order of calls in build() is also the order on screen. Widgets are held weakly and services are
 * looked up at each use, so a handler whose service is absent leaves the settings alone. The note
 * under the graphics mode is worked out afresh from the stored, failed and running methods
 * whenever the choice changes.
 */
#include "src/flow/cinematic_panel.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "engine/ui/modal.h"
#include "engine/ui/slider.h"
#include "engine/ui/switch.h"
#include "src/core/boot.h"
#include "src/core/loc.h"
#include "src/core/registry.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/ship/combat_ship.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr Color VEIL = Color(0.0f, 0.0f, 0.0f, 0.6f);
constexpr float ROW_HEIGHT = 30.0f;
constexpr const char* DASH = " \u2014 ";

void warn(const std::string& what) { std::fprintf(stderr, "CinematicPanel: %s\n", what.c_str()); }

void style_switch(Switch* s) {
  s->off_color = UIKit::alpha(UIKit::CYAN, 0.18f);
  s->on_color = UIKit::alpha(UIKit::ACCENT, 0.75f);
  s->focus_color = UIKit::alpha(UIKit::ACCENT, 0.9f);
}

void style_choice(OptionList* choice) {
  choice->set_min_size(Vec2(0.0f, 30.0f));
  choice->box_style[0].border_color = UIKit::alpha(UIKit::CYAN, 0.45f);
  choice->text_color = Color(0.92f, 0.97f, 1.0f, 1.0f);
}

}  // namespace

CinematicPanel::Method CinematicPanel::high_method_for(bool android) {
  return android ? Method{"mobile", "HD (Vulkan)"} : Method{"forward_plus", "High (Forward+)"};
}

// A failure of the high method outranks everything else. Otherwise the stored and running names
// are each reduced to one of the two methods, so an unknown name counts as standard and never asks
// for a restart by itself. With high and stored "forward_plus", running "gl_compatibility" and no
// mission, the untranslated note is "Active: Standard (Compatibility)", the dash, then "press
// Apply now to switch".
std::string CinematicPanel::status_note(const NoteInput& in) {
  // An empty name means no failure is recorded. Testing for it first also keeps an unset `high`,
  // whose method is empty, from matching.
  if (!in.failed.empty() && in.failed == in.high.method)
    return in.high.label + DASH + Loc::t("not supported on this device");
  const bool running_high = in.running == in.high.method;
  const std::string running_label = running_high ? in.high.label : STANDARD_LABEL;
  const std::string wanted = in.stored == in.high.method ? in.high.method : STANDARD_METHOD;
  const std::string running = running_high ? in.high.method : STANDARD_METHOD;
  std::string note = Loc::t("Active: ") + running_label;
  if (wanted == running) return note;
  return note + DASH +
         Loc::t(in.in_mission ? "restart to apply the new mode" : "press Apply now to switch");
}

CinematicPanel::CinematicPanel() : Widget("CinematicPanel") {
  set_pause_mode(PauseMode::ALWAYS);
  set_pointer_mode(PointerMode::IGNORE);
}

Settings* CinematicPanel::settings() const { return tree() ? tree()->svc<Settings>() : nullptr; }

// Call it once the panel is in its tree: the settings, the platform and the mission state are read
// here, and without a tree the rows show defaults and no service is found.
void CinematicPanel::build(std::function<void()> on_close) {
  on_close_ = std::move(on_close);
  controls_.clear();
  lists_.clear();
  fill_parent();

  Settings fallback;  // what the rows show in a tree without the service: the defaults
  Settings* live = settings();
  const Settings& s = live ? *live : fallback;

  auto* veil = make_child<Modal>(VEIL, "Dim");
  veil_ = veil;
  Panel* box = UIKit::over_panel(veil, Vec2(BOX_MIN_WIDTH, BOX_MIN_HEIGHT));
  box_ = box;

  auto* list = box->make_child<ColumnLayout>("Content");
  list->set_gap(6.0f);
  list->add_child(UIKit::title(Loc::t("Visual FX"), 26))->set_name("Title");

  // Added first, so the mode choice heads controls_ and takes the first focus; when the group is
  // left out, the master switch does.
  add_mode_group(list, s);

  switch_row(list, "Cinematic FX (master)", s.cinematic_fx,
             [](Settings& st, bool v) { st.set_cinematic_fx(v); });
  switch_row(list, "Motion blur", s.motion_blur, [](Settings& st, bool v) { st.set_motion_blur(v); });

  RowLayout* q = row(list, "Motion blur quality");
  auto* quality = q->make_child<OptionList>("Motion blur quality");
  style_choice(quality);
  quality->set_h_flags(SIZE_EXPAND_FILL);
  // The two levels read the same in every language.
  quality->add_item("High", Dict("High"));
  quality->add_item("Low", Dict("Low"));
  // Any stored text but "Low" selects High. Index 1 means Low both here and in the handler below,
  // so the two add_item calls must keep their order.
  quality->select_quietly(s.motion_blur_quality == "Low" ? 1 : 0);
  quality->item_selected.connect(this, [this](int i) {
    if (Settings* st = settings()) st->set_motion_blur_quality(i == 1 ? "Low" : "High");
  });
  controls_.push_back({"Motion blur quality", Weak<Widget>(quality)});
  // Every option list has to be in lists_ as well: on_input looks there for an open one, and a
  // list missing from it would let a cancel close the whole panel.
  lists_.push_back(Weak<OptionList>(quality));

  RowLayout* b = row(list, "Motion blur strength");
  auto* strength = b->make_child<Slider>("Motion blur strength");
  strength->track_color = UIKit::alpha(UIKit::CYAN, 0.18f);
  strength->fill_color = UIKit::alpha(UIKit::CYAN, 0.85f);
  strength->focus_color = UIKit::alpha(UIKit::ACCENT, 0.9f);
  strength->set_h_flags(SIZE_EXPAND_FILL);
  strength->set_min_size(Vec2(SLIDER_WIDTH, 0.0f));
  strength->set_range(0.0, 3.0, 0.05);
  strength->set_value_quietly(s.motion_blur_strength);
  strength->value_changed.connect(this, [this](double v) {
    if (Settings* st = settings()) st->set_motion_blur_strength(v);
  });
  controls_.push_back({"Motion blur strength", Weak<Widget>(strength)});

  switch_row(list, "Film grain", s.film_grain, [](Settings& st, bool v) { st.set_film_grain(v); });
  switch_row(list, "Chromatic aberration", s.chromatic_ab,
             [](Settings& st, bool v) { st.set_chromatic_ab(v); });
  switch_row(list, "Vignette", s.vignette, [](Settings& st, bool v) { st.set_vignette(v); });
  switch_row(list, "Cinematic bars (cutscenes)", s.cinematic_bars,
             [](Settings& st, bool v) { st.set_cinematic_bars(v); });
  switch_row(list, "Camera shake", s.camera_shake,
             [](Settings& st, bool v) { st.set_camera_shake(v); });
  // Vibration only where there is a handheld to vibrate.
  const Os* os = tree() ? tree()->os() : nullptr;
  // An active touch service counts as a handheld even when the platform reports neither feature.
  const Touch* touch = tree() ? tree()->svc<Touch>() : nullptr;
  const bool handheld = (os && (os->has_feature("android") || os->has_feature("ios"))) ||
                        (touch && touch->active);
  if (handheld)
    switch_row(list, "Haptics (vibration)", s.haptics, [](Settings& st, bool v) { st.set_haptics(v); });
  switch_row(list, "Rich explosion FX", s.rich_fx, [](Settings& st, bool v) { st.set_rich_fx(v); });

  auto* gap = list->make_child<Widget>("Gap");
  gap->set_min_size(Vec2(0.0f, 8.0f));
  gap->set_pointer_mode(PointerMode::IGNORE);
  Button* back = list->add_child(UIKit::button(Loc::t("Back"), [this] { close(); }, BACK_WIDTH, 40.0f));
  back->set_name("Back");
  back->set_h_flags(SIZE_SHRINK_CENTER);
  back_ = back;

  UIKit::appear(box, 0.02, 0.25);
  // Has to follow the last row and the setting of back_, because the chain is made from the
  // controls recorded so far.
  link_focus();
  focus_first_control();
}

// The three handles are cleared before the early return, so a group that is left out reads as null
// to the accessors and refresh_note finds no label to write to.
void CinematicPanel::add_mode_group(ColumnLayout* list, const Settings& s) {
  mode_.reset();
  apply_.reset();
  status_.reset();
  SceneTree* t = tree();
  const Os* os = t ? t->os() : nullptr;
  const XRMode* xr = t ? t->svc<XRMode>() : nullptr;
  // None of these can switch the rendering method.
  if ((os && (os->has_feature("web") || os->has_feature("ios"))) || (xr && xr->active)) return;

  // Kept as a member because choose_method and refresh_note compare against the same method later.
  high_ = high_method_for(os && os->has_feature("android"));
  const Registry* reg = t ? t->svc<Registry>() : nullptr;
  const CombatShip* player = reg ? reg->player() : nullptr;
  // No registry, no player or a dead player all count as being outside a mission.
  in_mission_ = player && !player->is_dead;

  RowLayout* r = row(list, "Graphics mode");
  auto* mode = r->make_child<OptionList>("Graphics mode");
  style_choice(mode);
  mode->set_h_flags(SIZE_EXPAND_FILL);
  // The method names read the same in every language.
  mode->add_item(STANDARD_LABEL, Dict(STANDARD_METHOD));
  mode->add_item(high_.label, Dict(high_.method));
  // A stored method that is neither shows as the standard one.
  mode->select_quietly(s.renderer == high_.method ? 1 : 0);
  mode->item_selected.connect(this, [this](int i) { choose_method(i); });
  mode_ = mode;
  controls_.push_back({"Graphics mode", Weak<Widget>(mode)});
  lists_.push_back(Weak<OptionList>(mode));

  if (!in_mission_) {
    Button* apply = list->add_child(
        UIKit::button(Loc::t("Apply now (restart)"), [this] { apply_now(); }, APPLY_WIDTH, 36.0f));
    apply->set_name("Apply now (restart)");
    apply->set_h_flags(SIZE_SHRINK_BEGIN);
    apply_ = apply;
    controls_.push_back({"Apply now (restart)", Weak<Widget>(apply)});
  }
  Label* note = list->add_child(UIKit::label("", 13, UIKit::DIM));
  note->set_name("Status");
  status_ = note;
  // Works only once status_ is set; any earlier it would return at once and leave the note blank.
  refresh_note();
}

// Makes the label half of a row; the caller adds the control and records it in controls_. The
// English text is both the row's name and the key for translation, and the fixed label width lines
// the controls up.
RowLayout* CinematicPanel::row(ColumnLayout* list, const char* english) {
  auto* r = list->make_child<RowLayout>(std::string("Row_") + english);
  r->set_gap(12.0f);
  r->set_min_size(Vec2(0.0f, ROW_HEIGHT));
  Label* label = r->add_child(UIKit::label(Loc::t(english), 15, UIKit::DIM));
  label->set_min_size(Vec2(LABEL_WIDTH, 0.0f));
  label->set_v_flags(SIZE_SHRINK_CENTER);
  return r;
}

// `english` names the row, the switch and the entry in controls_, so it must be unique for
// control() to find it. The handler keeps its own copy of `set` and looks up Settings at the
// moment of the toggle, not when the row is built.
void CinematicPanel::switch_row(ColumnLayout* list, const char* english, bool stored,
                                std::function<void(Settings&, bool)> set) {
  RowLayout* r = row(list, english);
  auto* sw = r->make_child<Switch>(english);
  style_switch(sw);
  sw->set_h_flags(SIZE_SHRINK_BEGIN);
  sw->set_v_flags(SIZE_SHRINK_CENTER);
  sw->set_on_quietly(stored);
  sw->toggled.connect(this, [this, set](bool on) {
    if (Settings* s = settings()) set(*s, on);
  });
  controls_.push_back({english, Weak<Widget>(sw)});
}

// Stores the choice first, since the note reads it back from Settings. The running method stays as
// it is: choosing the high one while the standard one runs adds the restart hint, and choosing
// standard again removes it.
void CinematicPanel::choose_method(int item) {
  if (Settings* s = settings()) s->set_renderer(item == 1 ? high_.method : STANDARD_METHOD);
  refresh_note();
}

void CinematicPanel::refresh_note() {
  Label* note = status_.get();
  if (!note) return;
  Settings fallback;
  Settings* live = settings();
  const Settings& s = live ? *live : fallback;
  const Os* os = tree() ? tree()->os() : nullptr;
  NoteInput in;
  in.failed = s.renderer_failed;
  in.stored = s.renderer;
  // Without an OS service the default method stands in for the running one.
  in.running = os ? os->running_method() : std::string(Os::default_method());
  in.high = high_;
  in.in_mission = in_mission_;
  note->set_text(status_note(in));
}

// Passes no method along, because choose_method has already stored it. Without the service the
// panel stays open and only a warning is printed.
void CinematicPanel::apply_now() {
  Boot* boot = tree() ? tree()->svc<Boot>() : nullptr;
  if (!boot) {
    warn("no start-up service; the new mode applies at the next start");
    return;
  }
  boot->apply_now();
}

// Down the rows control by control; the controls sit at different heights in their rows, so
// the stage's pick by geometry alone could skip one.
void CinematicPanel::link_focus() { link_column(focus_order()); }

// Skips controls that no longer exist. Back is appended by itself because it is not part of
// controls_, which also keeps it out of row_labels().
std::vector<Widget*> CinematicPanel::focus_order() const {
  std::vector<Widget*> out;
  for (const auto& [name, w] : controls_)
    if (Widget* c = w.get()) out.push_back(c);
  if (Button* b = back_.get()) out.push_back(b);
  return out;
}

std::vector<std::string> CinematicPanel::row_labels() const {
  std::vector<std::string> out;
  for (const auto& [name, w] : controls_)
    if (w.get()) out.push_back(name);
  return out;
}

// The first entry with the name decides; if its widget is gone the result is null, the same as for
// an unknown name.
Widget* CinematicPanel::control(std::string_view english) const {
  for (const auto& [name, w] : controls_)
    if (name == english) return w.get();
  return nullptr;
}

// The control is looked up inside the callback, through its weak handle, so no raw pointer is held
// until then.
void CinematicPanel::focus_first_control() {
  focus_soon(*this, [this]() -> Widget* {
    return controls_.empty() ? nullptr : controls_.front().second.get();
  });
}

void CinematicPanel::close() {
  if (on_close_) on_close_();
}

// Leaves the event unhandled in every case but the last: another input, a hidden panel or an open
// list all return early, so others can still take it.
void CinematicPanel::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || !input->is_press_of(event, "ui_cancel") || !is_shown()) return;
  // An open list takes its own cancel first.
  for (const Weak<OptionList>& l : lists_)
    if (OptionList* o = l.get(); o && o->is_open()) return;
  // Marked before close(), because on_close_ may discard the panel and nothing here should be
  // touched after it.
  event.handled = true;
  close();
}

}  // namespace vx
