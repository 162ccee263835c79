#pragma once
// SettingsPanel: the settings overlay. One scrolling list of every player option that is not
// a post-processing switch or a key binding, the three buttons that open the visual effects,
// key binding and phone-pad panels over it, and Back.
//
// It holds no option values: each control shows a field of Settings and hands each change to
// the setter named after the option, which stores it, writes settings.cfg and emits
// `changed`. Every control is set to the stored value before it is connected, so building the
// panel (or rebuilding it) writes nothing; there is no Apply and no Cancel.
//
// Owners open it the one way every overlay panel is opened: create it, put it on a canvas
// layer of its own (the main menu: level 5) or above themselves, give it a pause mode (it
// starts as ALWAYS, so it works over a paused game), and call build(on_close). Back and
// ui_cancel call on_close, which is expected to discard the panel; an empty on_close makes
// both do nothing (the developer capture shows the panel that way). ui_cancel closes the panel
// only while the game is not paused: over a paused game its owner (the pause menu) closes it.
// While a sub-panel or an option list is open over it, cancel is theirs.
//
// The panel is modal: its dimming veil keeps clicks and keyboard and pad focus inside it.
// What it does not do: free itself, or know which screen opened it.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/option_list.h"
#include "engine/ui/slider.h"
#include "engine/ui/switch.h"

namespace vx {

class Modal;
class Settings;

class SettingsPanel : public Widget {
 public:
  struct SnapLevel {
    double strength;
    const char* name;
  };
  // The aim-assist strengths the "Snap level" row offers.
  static constexpr std::array<SnapLevel, 3> SNAP_LEVELS = {
      {{0.35, "Light"}, {0.6, "Medium"}, {1.0, "Strong"}}};

  static constexpr float LABEL_WIDTH = 190.0f;
  static constexpr float SUB_BUTTON_WIDTH = 320.0f;
  static constexpr float BACK_WIDTH = 200.0f;

  SettingsPanel();

  // Fills the screen with the panel and keeps on_close for Back and cancel. Called again on
  // the same panel after its children were discarded, it builds afresh (the language row).
  void build(std::function<void()> on_close);

  // --- what the rows show ---
  // A slider's value as its row shows it: a percentage when the slider's top is at most
  // 1.01 (0.9 is "90%"), else two decimals with one final zero dropped (1.0, 1.5, 1.25).
  static std::string value_text(double value, double top);
  // The level nearest to a stored strength; an exact tie goes to the lower level.
  static int nearest_snap_level(double strength);
  // The scroll area's minimum for a layout size: 0.42 of the width within 440..560, by 0.78
  // of the height less 130 within 240..780.
  static Vec2 scroll_minimum(Vec2 layout);

  // --- sub-panels ---
  // Opens P (an overlay panel with build(on_close)) over this one: it takes this panel's
  // pause mode, becomes the last child of this panel's parent, and its close action discards
  // it and gives the focus back to this panel's first control.
  template <class P>
  P* open_sub_panel() {
    auto owned = std::make_unique<P>();
    P* panel = owned.get();
    if (!adopt_sub_panel(std::move(owned))) return nullptr;
    panel->build(sub_panel_closer(Weak<Widget>(panel)));
    return panel;
  }
  // Whether a sub-panel opened by this one is still up.
  bool has_sub_panel() const { return sub_panel_.get() != nullptr; }

  // --- what the tests and the capture look at ---
  ScrollView* scroll() const { return scroll_.get(); }
  Widget* box() const { return box_.get(); }
  Button* back_button() const { return back_.get(); }
  // A row's control by the row's English label ("Fullscreen", "Mouse sensitivity"), or a
  // sub-panel button by its English text ("Visual FX…"); null when there is none.
  Widget* control(std::string_view english) const;
  // The value label beside a slider row, or null.
  Label* value_label(std::string_view english) const;
  // The focusable controls top to bottom, Back last.
  std::vector<Widget*> focus_order() const;
  int builds() const { return builds_; }

  void on_input(InputEvent& event) override;

 private:
  Settings* settings() const;
  void fill_rows(ColumnLayout* list);
  void section(ColumnLayout* list, const char* english);
  RowLayout* row(ColumnLayout* list, const char* english);
  void slider_row(ColumnLayout* list, const char* english, double min, double max, double step,
                  double stored, std::function<void(Settings&, double)> set);
  void switch_row(ColumnLayout* list, const char* english, bool stored,
                  std::function<void(Settings&, bool)> set);
  OptionList* choice_row(ColumnLayout* list, const char* english);
  Button* sub_button(ColumnLayout* list, const char* english, std::function<void()> open);
  void link_focus();
  void focus_first_control();
  void update_scroll_minimum();
  void change_language(const std::string& lang);
  void change_aim_mode(bool absolute);
  void close();
  bool list_open() const;

  bool adopt_sub_panel(std::unique_ptr<Widget> panel);
  // The sub-panel's close action: it discards the sub-panel and, while this panel lives,
  // focuses this panel's first control.
  std::function<void()> sub_panel_closer(Weak<Widget> panel);

  std::function<void()> on_close_;
  Weak<Modal> veil_;
  Weak<Widget> box_;
  Weak<ScrollView> scroll_;
  Weak<Button> back_;
  Weak<Widget> sub_panel_;
  std::vector<std::pair<std::string, Weak<Widget>>> controls_;
  std::vector<std::pair<std::string, Weak<Label>>> value_labels_;
  std::vector<Weak<OptionList>> lists_;
  int builds_ = 0;
};

}  // namespace vx
