#pragma once
// CinematicPanel: the "Visual FX" sub-panel of the settings. The rendering method with its
// status note and the button that relaunches the game into it, the switches of the cinematic
// post-process layer, motion blur with its quality and strength, camera shake, handheld
// vibration and rich explosion effects.
//
// Like the settings panel it holds no values: each control shows a field of Settings, is set
// before it is connected (building writes nothing) and hands each change to the setter named
// after the option. The settings panel opens it over itself through open_sub_panel, which
// gives it the settings panel's pause mode, so it works over a paused game too.
//
// The graphics-mode group is left out in the browser, on iOS and while VR is live (none of
// them can switch methods); the Apply button only outside a mission, since a relaunch would
// end it. Whether a mission runs, and which method counts as "high" on this platform, are
// fixed when the panel is built.
//
// The panel is modal and answers ui_cancel itself, paused or not: it calls on_close, which is
// expected to discard it; an empty on_close makes Back and cancel do nothing.
// What it does not do: scroll (its rows fit a 720-line screen), or free itself.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/option_list.h"

namespace vx {

class Modal;
class Settings;

class CinematicPanel : public Widget {
 public:
  static constexpr const char* STANDARD_METHOD = "gl_compatibility";
  static constexpr const char* STANDARD_LABEL = "Standard (Compatibility)";
  static constexpr float LABEL_WIDTH = 230.0f;
  static constexpr float SLIDER_WIDTH = 180.0f;
  static constexpr float APPLY_WIDTH = 220.0f;
  static constexpr float BACK_WIDTH = 200.0f;
  static constexpr float BOX_MIN_WIDTH = 460.0f;
  static constexpr float BOX_MIN_HEIGHT = 470.0f;

  // The high method of a platform and its label: "mobile" / "HD (Vulkan)" on Android,
  // "forward_plus" / "High (Forward+)" elsewhere.
  struct Method {
    std::string method;
    std::string label;
  };
  static Method high_method_for(bool android);

  // What the note under the graphics mode reads, from the failed, stored and running methods.
  struct NoteInput {
    std::string failed;   // Settings::renderer_failed
    std::string stored;   // Settings::renderer
    std::string running;  // Os::running_method
    Method high;
    bool in_mission = false;
  };
  static std::string status_note(const NoteInput& in);

  CinematicPanel();

  // Fills the screen with the panel and keeps on_close for Back and cancel.
  void build(std::function<void()> on_close);

  // --- what the tests and the capture look at ---
  Widget* box() const { return box_.get(); }
  Button* back_button() const { return back_.get(); }
  // Null when the group is left out (or, for the button, during a mission).
  OptionList* mode_choice() const { return mode_.get(); }
  Button* apply_button() const { return apply_.get(); }
  Label* status_label() const { return status_.get(); }
  const Method& high() const { return high_; }
  bool in_mission() const { return in_mission_; }
  // A row's control by the row's English label ("Motion blur"), or the Apply button by its
  // English text; null when there is none.
  Widget* control(std::string_view english) const;
  // The English labels of the rows shown, top to bottom (the Apply button included).
  std::vector<std::string> row_labels() const;
  // The focusable controls top to bottom, Back last.
  std::vector<Widget*> focus_order() const;

  void on_input(InputEvent& event) override;

 private:
  Settings* settings() const;
  void add_mode_group(ColumnLayout* list, const Settings& s);
  RowLayout* row(ColumnLayout* list, const char* english);
  void switch_row(ColumnLayout* list, const char* english, bool stored,
                  std::function<void(Settings&, bool)> set);
  void choose_method(int item);
  void refresh_note();
  void apply_now();
  void link_focus();
  void focus_first_control();
  void close();

  std::function<void()> on_close_;
  Weak<Modal> veil_;
  Weak<Widget> box_;
  Weak<Button> back_;
  Weak<OptionList> mode_;
  Weak<Button> apply_;
  Weak<Label> status_;
  std::vector<std::pair<std::string, Weak<Widget>>> controls_;
  std::vector<Weak<OptionList>> lists_;
  Method high_;
  bool in_mission_ = false;
};

}  // namespace vx
