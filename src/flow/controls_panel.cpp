/*
 * Shows a list of actions with their bindings and rebinds one from the next input that arrives.
 * listening_ holds the whole state: empty means idle, otherwise it names the action that waits. A
 * row's button calls listen; on_raw_input then takes every event, read_capture sorts it,
 * InputSetup stores the binding and stop_listening puts the row's text back. build fills the panel
 * and needs to run before there are rows to pick or a callback for close.
 */
#include "src/flow/controls_panel.h"

#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/ui/modal.h"
#include "src/core/input_setup.h"
#include "src/core/loc.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr Color VEIL = Color(0.0f, 0.0f, 0.0f, 0.7f);
// Shared by the row and its button, so both keep the same height.
constexpr float ROW_HEIGHT = 34.0f;

void warn(const std::string& what) { std::fprintf(stderr, "ControlsPanel: %s\n", what.c_str()); }

}  // namespace

// Sorts one event without touching the panel. *binding is written only when the answer is BIND, so
// callers must not read it otherwise. Escape always cancels and therefore cannot be bound here.
ControlsPanel::Capture ControlsPanel::read_capture(const InputEvent& e, InputEvent* binding) {
  switch (e.kind) {
    case InputKind::KEY:
      // Releases and repeats do not count: the key that picked the row may still be held or on its
      // way up, and would otherwise bind itself.
      if (!e.pressed || e.repeat || e.key == Key::NONE) return Capture::IGNORE;
      // Physical codes only: the key in the Escape place is the player's Escape.
      if (e.key == Key::ESCAPE) return Capture::CANCEL;
      *binding = key_binding(e.key);
      return Capture::BIND;
    case InputKind::MOUSE_BUTTON:
      if (!e.pressed) return Capture::IGNORE;
      *binding = mouse_button_binding(e.button);
      return Capture::BIND;
    case InputKind::PAD_BUTTON:
      if (!e.pressed) return Capture::IGNORE;
      *binding = pad_button_binding(e.button);
      return Capture::BIND;
    case InputKind::PAD_AXIS:
      // Small stick movements are ignored. Past the threshold only the direction is kept: a push
      // to -0.9 that counts is bound as -1.0.
      if (std::fabs(e.value) < AXIS_CAPTURE) return Capture::IGNORE;
      *binding = pad_axis_binding(e.axis, e.value > 0.0f ? 1.0f : -1.0f);
      return Capture::BIND;
    default:
      return Capture::IGNORE;
  }
}

ControlsPanel::ControlsPanel() : Widget("ControlsPanel") {
  // The panel keeps working while the tree is paused.
  set_pause_mode(PauseMode::ALWAYS);
  set_pointer_mode(PointerMode::IGNORE);
}

// Null outside a tree or without the service, so each caller checks the result.
InputSetup* ControlsPanel::setup() const { return tree() ? tree()->svc<InputSetup>() : nullptr; }

void ControlsPanel::on_attach() { watch_input(); }

void ControlsPanel::watch_input() {
  // Called from both on_attach and build, because the panel may not be in a tree at the first
  // call. A handler already in place ends the call, so events are not delivered twice.
  if (raw_handler_ || !tree()) return;
  auto* input = tree()->svc<InputState>();
  if (!input) return;
  raw_handler_ = input->router().add_raw_handler(this, [this](InputEvent& e) { on_raw_input(e); });
}

void ControlsPanel::build(std::function<void()> on_close) {
  on_close_ = std::move(on_close);
  set_pause_mode(PauseMode::ALWAYS);
  buttons_.clear();
  listening_.clear();
  fill_parent();
  watch_input();

  auto* veil = make_child<Modal>(VEIL, "Dim");
  veil_ = veil;
  Panel* box = UIKit::over_panel(veil, Vec2(560.0f, 620.0f));
  box_ = box;

  auto* content = box->make_child<ColumnLayout>("Content");
  content->set_gap(8.0f);
  content->add_child(UIKit::title(Loc::t("CONTROLS"), 26))->set_name("Title");
  Label* hint = content->add_child(
      UIKit::label(Loc::t("Pick a row, then press the key / button you want. Esc cancels."), 13));
  hint->set_name("Hint");
  hint->set_align(HAlign::CENTER);

  auto* scroll = content->make_child<ScrollView>("Scroll");
  // Moving the focus to a row outside the visible part scrolls it into view, which link_focus
  // relies on.
  scroll->set_follow_focus(true);
  scroll->set_min_size(Vec2(520.0f, 460.0f));
  scroll->set_v_flags(SIZE_EXPAND_FILL);
  scroll_ = scroll;
  auto* inset = scroll->make_child<Padding>(Vec4(0.0f, 0.0f, 12.0f, 0.0f), "Inset");
  auto* list = inset->make_child<ColumnLayout>("List");
  list->set_gap(4.0f);
  InputSetup* in = setup();
  for (const Row& r : ROWS) {
    auto* line = list->make_child<RowLayout>(std::string("Row_") + r.action);
    line->set_gap(12.0f);
    line->set_min_size(Vec2(0.0f, ROW_HEIGHT));
    Label* name = line->add_child(UIKit::label(Loc::t(r.name), 15, UIKit::DIM));
    name->set_h_flags(SIZE_EXPAND_FILL);
    name->set_v_flags(SIZE_SHRINK_CENTER);
    // A copy for the button's callback, which runs long after this loop has ended. Without a
    // binding service the button shows a dash.
    const std::string action = r.action;
    Button* b = line->add_child(UIKit::button(in ? in->describe_action(action) : "\u2014",
                                              [this, action] { listen(action); }, BINDING_WIDTH,
                                              ROW_HEIGHT));
    b->set_name("Binding");
    // Kept in the order of ROWS; the focus links and the first focus follow this order.
    buttons_.push_back({action, Weak<Button>(b)});
  }

  auto* bar = content->make_child<RowLayout>("Bar");
  bar->set_gap(16.0f);
  bar->set_h_flags(SIZE_SHRINK_CENTER);
  Button* reset = bar->add_child(
      UIKit::button(Loc::t("Reset to defaults"), [this] { reset_defaults(); }, RESET_WIDTH, 40.0f));
  reset->set_name("Reset to defaults");
  reset_ = reset;
  Button* back = bar->add_child(UIKit::button(Loc::t("Back"), [this] { close(); }, BACK_WIDTH, 40.0f));
  back->set_name("Back");
  back_ = back;

  UIKit::appear(box, 0.02, 0.25);
  // Comes after the rows and both bar buttons exist, since the links join them all.
  link_focus();
  focus_first_control();
}

// --- listening ---

void ControlsPanel::listen(const std::string& action) {
  // Picking another row while one still waits gives the first its binding text back, so only one
  // row shows the prompt.
  if (!listening_.empty() && listening_ != action) refresh_row(listening_);
  listening_ = action;
  if (Button* b = binding_button(action)) b->set_text(Loc::t("Press input…"));
}

void ControlsPanel::stop_listening() {
  std::string was = std::move(listening_);
  // A moved-from string may hold anything, and the panel counts as idle only when this one is
  // empty.
  listening_.clear();
  refresh_row(was);
}

void ControlsPanel::on_raw_input(InputEvent& e) {
  // The handler stays registered while the panel is hidden, so a hidden panel must let all input
  // pass.
  if (!is_shown()) return;
  if (listening_.empty()) {
    // Idle: only cancel is the panel's; everything else goes on to the controls.
    const InputState* input = svc<InputState>();
    if (input && input->is_press_of(e, "ui_cancel")) {
      e.handled = true;
      close();
    }
    return;
  }
  // Listening: nothing reaches the controls, whatever it is.
  e.handled = true;
  InputEvent binding;
  switch (read_capture(e, &binding)) {
    case Capture::IGNORE:
      return;
    case Capture::CANCEL:
      stop_listening();
      return;
    case Capture::BIND:
      break;
  }
  InputSetup* in = setup();
  if (!in) {
    // Neither failure is fatal: a warning is written, listening ends as usual and the action keeps
    // what it had.
    warn("no binding service; " + listening_ + " keeps its bindings");
  } else if (!in->rebind(listening_, binding)) {
    warn("could not bind " + InputSetup::describe_event(binding) + " to " + listening_);
  }
  stop_listening();
}

// --- the rows ---

Button* ControlsPanel::binding_button(std::string_view action) const {
  // Null when no row has that action or its button is gone; refresh_row and listen then do nothing
  // to the screen.
  for (const auto& [name, b] : buttons_)
    if (name == action) return b.get();
  return nullptr;
}

void ControlsPanel::refresh_row(const std::string& action) {
  Button* b = binding_button(action);
  InputSetup* in = setup();
  if (b && in) b->set_text(in->describe_action(action));
}

void ControlsPanel::refresh_rows() {
  for (const Row& r : ROWS) refresh_row(r.action);
}

void ControlsPanel::reset_defaults() {
  if (InputSetup* in = setup()) in->reset_defaults();
  // Every row is read again, as a reset can change any of them.
  refresh_rows();
}

// --- focus ---

std::vector<Widget*> ControlsPanel::focus_order() const {
  std::vector<Widget*> out;
  for (const auto& [name, b] : buttons_)
    if (Button* w = b.get()) out.push_back(w);
  if (Button* r = reset_.get()) out.push_back(r);
  if (Button* b = back_.get()) out.push_back(b);
  return out;
}

// Down the rows button by button, also past those the scroll area hides for now; the bar's
// two buttons sit side by side under the last row.
void ControlsPanel::link_focus() {
  std::vector<Widget*> rows;
  for (const auto& [name, b] : buttons_)
    if (Button* w = b.get()) rows.push_back(w);
  Button* reset = reset_.get();
  Button* back = back_.get();
  // Sides are numbered 0 left, 1 up, 2 right, 3 down, as the links show. Writing i + 1 < size, not
  // i < size - 1, keeps an empty list from wrapping round to a huge count.
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    rows[i]->set_neighbour(3, rows[i + 1]);
    rows[i + 1]->set_neighbour(1, rows[i]);
  }
  if (rows.empty() || !reset || !back) return;
  // Down from the last row leads to the reset button, and up from either bar button leads back to
  // that row.
  rows.back()->set_neighbour(3, reset);
  reset->set_neighbour(1, rows.back());
  back->set_neighbour(1, rows.back());
  reset->set_neighbour(2, back);
  back->set_neighbour(0, reset);
}

void ControlsPanel::focus_first_control() {
  // The button is looked up when the focus is really set, not now; with no rows the answer is
  // null.
  focus_soon(*this, [this]() -> Widget* {
    return buttons_.empty() ? nullptr : buttons_.front().second.get();
  });
}

void ControlsPanel::close() {
  // Only tells the owner. The panel neither hides nor removes itself, so that is up to the
  // callback given to build.
  if (on_close_) on_close_();
}

}  // namespace vx
