#pragma once
// Debrief: the screen after every mission that ends through the mission runner, the scene at
// PATH. It shows the result and the run statistics of last_summary (GameState), with short
// count-ups, and is where the campaign moves on: leaving after a success advances the campaign
// graph once (Campaign::advance, which saves) and leads to the unlocks screen, the next
// briefing or the menu; after a failure it offers a retry of the same node and changes nothing.
//
// It reads the summary and never writes it. Missing keys read as 0, empty lists and "?" for
// the mission id; a summary whose "result" is not "success" is a failure.
//
// The screen leaves once: the first of Continue, Retry, Menu or the cancel input wins and any
// later one (in the same frame too, before the scene has changed) is ignored, so a success can
// never advance the campaign twice.
//
// Timers: the rebuild after a burst of size changes (REBUILD_DELAY, never in VR) is a tree
// timer bound to the screen. A rebuild makes the widgets again from the summary and replays
// the entrance; nothing is advanced or saved by it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"

namespace vx {

class TreeTimer;

class Debrief : public Node {
 public:
  static constexpr const char* PATH = "scenes/ui/debrief";
  static constexpr const char* UNLOCKS = "scenes/ui/unlocks";
  static constexpr const char* BRIEFING = "scenes/ui/briefing";
  static constexpr const char* MENU = "scenes/ui/main_menu";
  static constexpr double REBUILD_DELAY = 0.25;  // seconds after the last size change
  static constexpr int TITLE_SIZE = 44;
  static constexpr float RULE_WIDTH = 340.0f;
  static constexpr float PANEL_WIDTH = 500.0f;
  static constexpr float PANEL_MIDDLE = 0.525f;  // of the height
  static constexpr float BAR_HEIGHT = 6.0f;      // px of the accuracy bar
  static constexpr float CHIP_GAP = 8.0f;
  static constexpr double ROW_DELAY = 0.35;  // the first row's fade, then ROW_STEP apart
  static constexpr double ROW_STEP = 0.09;
  static constexpr double ROW_FADE = 0.3;
  static constexpr double COUNT_AFTER_ROW = 0.1;
  static constexpr double BAR_DELAY = 0.55, BAR_GROW = 0.8;

  static constexpr const char* CONTINUE_TEXT = "▶   Continue";
  static constexpr const char* RETRY_TEXT = "▶   Retry";
  static constexpr const char* MENU_TEXT = "Menu";
  static constexpr const char* COMPLETE_TEXT = "Campaign Complete — Menu";

  // One statistics row as the summary gives it: the English name, the whole-number target,
  // the template its value is shown through, and the value's colour.
  struct Row {
    std::string name;
    long long value = 0;
    std::string format;
    Color color;
  };
  // The six rows in order (Kills, Accuracy, Primary and Secondary objectives, Friendly
  // losses, Mission time) from a summary's "stats".
  static std::vector<Row> rows(const Dict& summary);
  // The whole part of 100 x hit / fired; 0 when nothing was fired.
  static long long accuracy(long long hit, long long fired);
  // How far the accuracy bar fills: hit / fired clamped to 0..1 (0 when nothing was fired).
  static float accuracy_fraction(long long hit, long long fired);
  // The count-up's length for a target: clamp(0.25 + 0.02 x target, 0.3, 0.9) seconds.
  static double count_seconds(long long target);
  // A row's template (translated) with a value put in: "%d", "%d%%", "%d s".
  static std::string show(const std::string& format, long long value);

  Debrief();
  ~Debrief() override;

  static void register_scene();

  // Entering: the pointer, the ambient music, the background, the screen, then size changes.
  void on_attach() override;
  // ui_cancel that no widget took: _to_menu.
  void on_input(InputEvent& event) override;

  // --- the ways out (the buttons call these) ---
  void _continue();
  void _retry();
  void _to_menu();

  // --- what the tests and the capture look at ---
  bool success() const { return success_; }
  // The successor a success leads to ("end" when the node names none); the node itself after
  // a failure.
  const std::string& successor() const { return successor_; }
  // Whether the screen offers Continue (a success with a successor that is not the end).
  bool offers_continue() const;
  bool has_left() const { return left_; }
  Label* heading() const { return heading_.get(); }
  Label* operation_line() const { return operation_.get(); }
  Widget* rule() const { return rule_.get(); }
  Panel* stats_panel() const { return panel_.get(); }
  // The row widgets, in order, and each row's value label.
  std::vector<Widget*> row_widgets() const;
  Label* value_label(size_t row) const;
  // The accuracy bar's cyan fill (its width is the filled part of the track's).
  Widget* bar_fill() const { return bar_fill_.get(); }
  Widget* bar_track() const { return bar_track_.get(); }
  Panel* reward_chip() const { return chip_.get(); }
  std::vector<Button*> buttons() const;
  std::vector<std::string> button_texts() const;
  bool rebuild_pending() const { return rebuild_pending_; }
  int builds() const { return builds_; }

 private:
  void build_ui();
  void build_heading(Widget* root, Color col);
  void build_stats(Widget* root);
  void build_buttons(Widget* root);
  void count_up(Label* value, const Row& row, double delay);
  void place_chip();
  bool leave();
  void go(const char* path);
  void on_resized();

  Dict summary_ = Dict::object();
  bool success_ = false;
  std::string successor_;
  bool successor_is_end_ = true;
  bool left_ = false;
  Weak<CanvasLayer> layer_;
  Weak<Widget> root_;
  Weak<Label> heading_, operation_;
  Weak<ColorBox> rule_;
  Weak<Panel> panel_;
  Weak<ColumnLayout> rows_;
  std::vector<Weak<Label>> values_;
  Weak<Widget> bar_track_;
  Weak<ColorBox> bar_fill_;
  Weak<Panel> chip_;
  Weak<RowLayout> bar_;
  std::shared_ptr<TreeTimer> resize_timer_;
  bool rebuild_pending_ = false;
  Vec2 built_size_{0.0f};
  int builds_ = 0;
};

}  // namespace vx
