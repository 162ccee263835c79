#pragma once
// MainMenu: the hub of the game, the scene at MAIN_SCENE ("scenes/ui/main_menu"). Its root
// builds everything in code when it enters the scene: the space backdrop with its planet, the
// player's ship turning behind the cockpit glass (CockpitFrame), the title block, the command
// console with every way into play, and the row of status chips. Other screens come back by
// opening its path, and compare the current scene's path with it to tell the player is here.
//
// Ways out. Every scene change the console makes goes through _go (logged as
// "MENU -> <scene path> (node=<current node>)", with the click sound). A target scene that is
// not registered in this build, and a service or panel that is missing (the benchmark, the
// co-op panel), leave the menu as it is, with a warning: nothing in GameState changes for a
// way out that cannot be taken.
//
// Overlays: the difficulty choice and the custom mission list are dialogs on canvas layers of
// their own (level 200) behind a Modal veil, so clicks and focus stay in them; a rebuild of the
// menu (a language change, a window resize) leaves them open.
//
// Co-op (main_menu_coop.cpp), only while Net is there: a host's Continue, difficulty choice and
// custom mission row tell the room which mission it is launching ("invite"); a client shows such
// an invitation in a pop-up (a dialog like the two above) and can follow the host into that
// mission's briefing. While a room is open the squadron panel at the right edge lists its pilots.
// An invitation counts only when the host sent it, and each of its fields is checked before use:
// a mission id that is no content id, a difficulty the game does not have or an enemy scale
// outside 0.5..1.5 gives way to the default.
//
// The settings panel (SettingsPanel) opens on a layer of its own at level 5, at most one;
// its close action frees the layer and gives the focus back to the console.
//
// What it does not do: the settings panel itself, the co-op lobby, or anything of the screens
// it opens.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/render/camera.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "src/core/game_services.h"

namespace vx {

class SettingsPanel;
class TreeTimer;

class MainMenu : public Node {
 public:
  static constexpr const char* PATH = MAIN_SCENE;
  static constexpr const char* BRIEFING = "scenes/ui/briefing";
  static constexpr const char* LOADING = "scenes/loading";
  static constexpr const char* TECH_ROOM = "scenes/ui/tech_room";
  static constexpr const char* INTRO = "scenes/intro_video";

  // The custom mission list, in its order: (id, English name). A row opens the briefing of
  // the mission file named after the id, except the four whose scene is their own.
  struct MissionRow {
    const char* id;
    const char* name;
  };
  static const std::array<MissionRow, 22> MISSION_LIST;

  // Layout of the console (pixels of the layout size).
  static constexpr float TOP_RAIL = 132.0f;    // from the top
  static constexpr float BOTTOM_RAIL = 56.0f;  // from the bottom
  static constexpr float ENTRY_WIDTH = 280.0f;
  // The height of a console entry for a layout height h: clamp(floor((h - 372) / 9), 34, 46),
  // so the nine entries fit on short screens.
  static float entry_height(float h);
  // The console's middle as a fraction of the height: halfway between the rails, clamped to
  // 0.05..0.95.
  static float console_middle(float h);
  // "★" times stars, stars clamped to 0..3.
  static std::string stars_text(int stars);

  MainMenu();
  ~MainMenu() override;

  // Entering the scene: pointer shown, game unpaused, backdrop, connections, camera, hero
  // ship, the UI, ambient music.
  void on_attach() override;
  // The hero ship turns, the camera leans toward the pointer.
  void on_frame(double dt) override;

  static void register_scene();

  // --- what the tests and the screenshot look at ---
  CanvasLayer* ui_layer() const { return ui_layer_.get(); }
  Widget* ui_root() const { return ui_root_.get(); }
  Panel* console() const { return console_.get(); }
  // A console entry by its English text ("Continue", "Quit"), or null.
  Button* entry(std::string_view english) const;
  // The console entries, top to bottom.
  std::vector<Button*> entries() const;
  // The chips' texts, left to right.
  std::vector<std::string> chip_texts() const;
  const std::string& built_language() const { return built_language_; }
  int builds() const { return builds_; }
  CanvasLayer* difficulty_overlay() const { return difficulty_.get(); }
  CanvasLayer* custom_overlay() const { return custom_.get(); }
  // The open settings panel (on its layer at level 5), or null.
  SettingsPanel* settings_panel() const;
  ScrollView* custom_list() const { return custom_list_.get(); }
  // A button of the open dialog (the invitation pop-up over the custom list over the difficulty
  // choice) by its name: the English text ("Hard", "Back", "Not now") or, in the custom list, the
  // mission id. Null when none is open or found.
  Button* overlay_button(std::string_view name) const;
  // The custom list's row button of an id, and the stars shown beside it.
  Button* custom_row(std::string_view id) const;
  std::string custom_stars(std::string_view id) const;
  WorldNode* hero_pivot() const { return pivot_.get(); }
  Camera* camera() const { return camera_.get(); }
  // The camera's lean: pitch and yaw in radians.
  Vec2 lean() const { return lean_; }

  // --- the console's actions (the buttons call these) ---
  void on_continue();
  void open_difficulty();
  void choose_difficulty(const std::string& difficulty);
  void on_instant_action();
  void open_custom();
  void _launch_mission(const std::string& id);
  void on_tech_room();
  void on_intro();
  void on_settings();
  void on_coop();
  void on_quit();

  // Logs, clicks and changes the scene; false (a warning, nothing else) when path is not a
  // registered scene.
  bool _go(const std::string& path);

  // --- co-op (main_menu_coop.cpp) ---
  // An invitation as the client keeps it, every field checked.
  struct Invite {
    std::string mission_id;
    std::string mission_name;
    std::string diff;
    double scale = 1.0;
  };
  // The English name of a listed mission; the id itself when it is not listed.
  static std::string _mission_name(const std::string& id);
  // The fields of an "invite" message, each one missing or unfit replaced by its default: "m01",
  // "Mission", and the client's own difficulty and enemy scale.
  static Invite _read_invite(const Dict& msg, const std::string& own_diff, double own_scale);
  // Hosting: sends "invite" for the mission with the current difficulty and enemy scale.
  void _coop_invite(const std::string& mission_id);
  // Every message Net hands on; takes an "invite" from the host while this player is a client.
  void _on_net_invite(const Dict& msg);
  // Rebuilds the squadron panel from Net, or takes it away while offline.
  void _refresh_group_panel();
  void accept_invite();   // "Enter Briefing"
  void decline_invite();  // "Not now"

  CanvasLayer* invite_popup() const { return invite_popup_.get(); }
  const std::optional<Invite>& stored_invite() const { return invite_; }
  // The line under the pop-up's heading.
  std::string invite_line() const;
  Panel* group_panel() const { return group_panel_.get(); }
  // The panel's rows, top to bottom, as (text, text at the right): the header with the room
  // code, the host, each pilot, and the footer (with "" at the right).
  std::vector<std::pair<std::string, std::string>> group_rows() const;

 private:
  void connect_net();
  void show_invite_popup();
  void close_invite();
  void _build_ui();
  void rebuild_ui();
  void build_console(Widget* root, Vec2 size);
  void build_status(Widget* root);
  void close_overlay(Weak<CanvasLayer>& overlay);
  void on_settings_changed();
  void on_resized();
  void click();
  bool can_go(const std::string& path, const char* what) const;
  Node* make_hero_ship();

  Weak<CanvasLayer> ui_layer_;
  Weak<Widget> ui_root_;
  Weak<Panel> console_;
  Weak<RowLayout> status_;
  Weak<CanvasLayer> difficulty_;
  Weak<CanvasLayer> custom_;
  Weak<CanvasLayer> settings_;
  Weak<ScrollView> custom_list_;
  Weak<CanvasLayer> invite_popup_;
  Weak<Label> invite_line_;
  std::optional<Invite> invite_;
  Weak<Panel> group_panel_;
  Weak<WorldNode> pivot_;
  Weak<Camera> camera_;
  std::string built_language_;
  Vec2 built_size_{0.0f};
  int builds_ = 0;
  std::shared_ptr<TreeTimer> resize_timer_;
  Vec2 lean_{0.0f};
};

}  // namespace vx
