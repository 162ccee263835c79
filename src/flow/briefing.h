#pragma once
// Briefing: the screen in front of every campaign and custom mission, the scene at PATH. Its
// root builds everything in code when it enters the scene: the mission's name and act, the
// briefing text (read aloud), the objectives, the missiles fitted, the difficulty chips and
// the tactical map (BriefingMap). From here the player goes to the loadout screen, back to
// the menu, or launches the mission through the loading screen.
//
// It takes no arguments: the node is current_node of GameState, the mission file the one
// Campaign::mission_id_for names for it (the node's "mission", else the node id). The loading
// screen and the runner read the file named after the node id itself, so a node whose
// "mission" names another file is briefed from that other file. An id becomes a file name only
// when it is a content id; any other counts as a missing file, with a warning. A missing file
// gives the built-in "Skirmish"; a file that holds no JSON object gives an empty mission, every
// key at its default, as does a key of the wrong type.
//
// What it changes: GameState only through ensure_unlocks_for, unlock_weapon,
// apply_mission_default and set_difficulty; the loadout itself is the loadout screen's. Nothing
// is saved at launch: the loading screen and the mission take what GameState holds.
//
// Co-op (while Net is online): the roster of pilots with their ready flags. The host's launch
// button waits until every pilot is ready, then sends "go" and leaves; a client's launch button
// is its ready switch, and a "go" from the host (and only from the host) while this screen is
// open takes it into the loading screen. The room closing leads back to the menu.
//
// Timers: the "auto" launch (AUTO_DELAY after entering, when the user arguments hold "auto")
// and the rebuild after a burst of size changes (REBUILD_DELAY, never in VR) are tree timers
// whose signal is bound to the screen: once it is gone, neither does anything. A rebuild makes
// the widgets again from the mission kept since entering: nothing is reloaded, replayed,
// stored or sent, and the map starts from its first stage.
//
// What it does not do: fit ships (the loadout screen), warm anything up (the loading screen),
// or run the co-op lobby.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/tween.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "src/flow/briefing_map.h"

namespace vx {

class GameData;
class TreeTimer;

class Briefing : public Node {
 public:
  static constexpr const char* PATH = "scenes/ui/briefing";
  static constexpr const char* LOADOUT = "scenes/ui/loadout";
  static constexpr const char* LOADING = "scenes/loading";
  static constexpr const char* MENU = "scenes/ui/main_menu";
  static constexpr double AUTO_DELAY = 1.5;      // seconds from entering to the auto launch
  static constexpr double REBUILD_DELAY = 0.25;  // seconds after the last size change
  static constexpr double PULSE_LEG = 0.85;      // seconds of each leg of the launch pulse
  static constexpr float SCROLL_SPEED = 16.0f;   // px/s of the briefing text's own scroll
  static constexpr double SCROLL_DELAY = 3.2;    // seconds before it starts
  static constexpr float LEFT_FRACTION = 0.36f;  // the left column's right edge, of the width
  static constexpr float SIDE = 40.0f;           // px from the left and right edges
  static constexpr float BAND = 96.0f;           // px the column and map keep off top, bottom
  static constexpr float COOP_WIDTH = 260.0f;
  static constexpr Color PRIMARY_TEXT = rgb(0.85f, 0.92f, 1.0f);
  static constexpr Color MISSILE_TEXT = rgb(0.8f, 0.9f, 1.0f);

  // A missing mission file briefs this.
  static Dict skirmish();
  // The mission of a node: the file mission_id names (see the top), or skirmish() when there
  // is none, or an empty object when the file holds no object. *warning (when given) says why
  // it is not the file's own object; empty when it is.
  static Dict load_mission(const std::string& data_root, const std::string& mission_id,
                           std::string* warning = nullptr);

  // --- the stage set (no tree needed) ---
  // "brief_stages" when the mission has it, else the built-in set its "id" names, else the
  // automatic stages of its "spawns"; ru picks the Russian template of the contact captions.
  static BriefingStages stage_set(const Dict& mission, bool ru);
  // One of the four built-in sets ("m00", "m01", "m09", "m04"); false for any other id.
  static bool built_in_stages(const std::string& id, BriefingStages& out);
  static BriefingStages auto_stages(const Dict& mission, bool ru);
  // The caption of a hostile group: "%s%s — %d contact%s inbound.", or in Russian
  // "%s%s — %d на подходе.".
  static std::string contact_caption(const std::string& name, bool warp, long long count, bool ru);

  // The missile summary's lines: "• %d × %s" per missile id in order of first appearance
  // (rounds summed over its slots, ids the table lacks left out), or the one line "• " and
  // "No missiles loaded".
  static std::vector<std::string> missile_lines(const GameData& data,
                                                const std::vector<std::string>& secondaries);

  Briefing();
  ~Briefing() override;

  // Entering: pointer, "mission=", the ready line, the auto timer, background and music,
  // unlocks, the mission and what it grants or suggests, the voice line, the own ready flag,
  // the widgets, and from then on size changes.
  void on_attach() override;
  // ui_cancel that no widget took: back to the menu.
  void on_input(InputEvent& event) override;

  static void register_scene();

  // --- the actions (the buttons call these) ---
  void launch();  // the launch button (and the auto timer)
  void on_loadout();
  void on_back();
  void choose_difficulty(const std::string& difficulty);

  // --- what the tests and the capture look at ---
  const Dict& mission() const { return mission_; }
  Widget* ui_root() const { return root_.get(); }
  BriefingMap* map() const { return map_.get(); }
  Button* launch_button() const { return launch_.get(); }
  Button* loadout_button() const { return loadout_.get(); }
  Button* back_button() const { return back_.get(); }
  // The difficulty chip of a name ("Easy", "Normal", "Hard"), or null.
  Button* chip(const std::string& difficulty) const;
  Label* title_label() const { return title_.get(); }
  Label* briefing_label() const { return briefing_.get(); }
  ScrollView* briefing_scroll() const { return scroll_.get(); }
  // The texts of the header's chips (act, "BRIEFING", then the difficulties).
  std::vector<std::string> chip_texts() const;
  // Each objective row as its mark and its text.
  std::vector<std::pair<std::string, std::string>> objective_rows() const;
  std::string loadout_heading() const;
  std::vector<std::string> missile_texts() const;
  // The co-op panel (null offline) and its roster as (name, tag) rows.
  Panel* coop_panel() const { return coop_.get(); }
  std::vector<std::pair<std::string, std::string>> roster_rows() const;
  std::string coop_hint() const;
  bool is_pulsing() const;
  bool rebuild_pending() const { return rebuild_pending_; }
  int builds() const { return builds_; }

 private:
  void build_widgets();
  void build_header(Widget* root);
  void build_left(Widget* root);
  void build_bottom(Widget* root);
  void build_launch(Widget* root);
  void build_coop(Widget* root);
  void refresh_coop();
  void style_chips();
  void start();
  void go(const char* path);
  void click(double db);
  void log(const std::string& line) const;
  void stop_voice();
  void on_resized();
  void on_launch_focus(bool gained);
  void set_launch_look(float brightness, float glow);
  void on_net_message(const Dict& msg);

  struct Chip {
    Weak<Button> button;
    std::string difficulty;
    Color color;
  };

  Dict mission_ = Dict::object();
  Weak<CanvasLayer> layer_;
  Weak<Widget> root_;
  Weak<Label> title_;
  Weak<RowLayout> chips_row_;
  std::vector<Chip> chips_;
  Weak<ScrollView> scroll_;
  Weak<Label> briefing_;
  Weak<ColumnLayout> objectives_;
  Weak<Label> loadout_heading_;
  Weak<ColumnLayout> missiles_;
  Weak<BriefingMap> map_;
  Weak<Button> loadout_, back_, launch_;
  Weak<Panel> coop_;
  Weak<ColumnLayout> roster_;
  Weak<Label> coop_hint_;
  std::shared_ptr<Tween> glow_tween_, bright_tween_;
  std::shared_ptr<TreeTimer> auto_timer_, resize_timer_;
  float launch_brightness_ = 1.0f;
  bool rebuild_pending_ = false;
  bool net_connected_ = false;
  Vec2 built_size_{0.0f};
  int builds_ = 0;
};

}  // namespace vx
