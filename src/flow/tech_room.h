#pragma once
// TechRoom: the ship viewer of the main menu, the scene at PATH. It shows every entry of the
// ship table in the table's own order, one at a time, as a model turning on a lit pedestal
// beside a panel of its figures and default armament, in either hull build: Terran (the
// friendly model set) or Martian (the hostile one). Unlocks play no part: ships the player
// cannot fly yet are shown too. Back (or a ui_cancel no widget took) returns to the menu.
//
// The model lives in a world of its own: an OffscreenView (4x multisampling) holding the space
// environment with the default planet, three suns, a camera and the turning pivot with the
// pedestal and the model, drawn into a texture that an ImageBox stretches over its box. The
// widgets are built once on entry from the layout size (ui_layout_size); no rebuild follows a
// resize. The index and the build are the screen's own, so it always opens on the first ship
// in the Terran build.
//
// What it does not do: change anything in GameState, or load anything but the ship visuals.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/view.h"
#include "engine/ui/controls.h"

namespace vx {

class GameData;
struct ShipData;

class TechRoom : public Node {
 public:
  static constexpr const char* PATH = "scenes/ui/tech_room";
  static constexpr const char* MENU = "scenes/ui/main_menu";
  static constexpr Color TERRAN = rgb(0.45f, 0.82f, 1.0f);
  static constexpr Color MARTIAN = rgb(0.95f, 0.5f, 0.32f);
  static constexpr Color INFO_TEXT = rgb(0.82f, 0.87f, 0.92f);
  static constexpr float TURN_RATE = 0.6f;     // radians per second about +Y
  static constexpr float MODEL_LENGTH = 16.0f;  // units: the longest side of a loaded model
  static constexpr float RING_GLOW = 2.2f;     // the pedestal ring's emission multiplier
  static constexpr int MSAA = 4;

  // --- no tree needed ---
  // clamp(16 / max(radius, 1), 0.1, 4.0): what a procedural body is scaled by.
  static float model_scale(float radius);
  // The role line of a ship class ("interceptor" ... "drone"), "" for any other.
  static std::string role_line(const std::string& ship_class);
  // Ids grouped by first appearance: the name (the id when the table lacks it), " x<n>" past
  // one, and with rounds " (<ammo x n> rds)" for a weapon with ammo; joined by ", ".
  static std::string summary(const GameData& data, const std::vector<std::string>& ids,
                             bool rounds);
  // The "Default fit:" lines: unarmed, or the guns line and the missiles line.
  static std::string armament(const GameData& data, const ShipData& ship);
  static std::string info_text(const GameData& data, const ShipData& ship, bool martian);
  static std::string faction_line(bool martian);
  static std::string build_button_text(bool martian);

  TechRoom();

  // Entering: pointer, ambient music, background, the 3D view and the widgets, the first ship.
  void on_attach() override;
  // The pivot (pedestal and model) turns.
  void on_frame(double dt) override;
  // ui_cancel that no widget took: back to the menu (marked handled).
  void on_input(InputEvent& event) override;

  static void register_scene();

  // --- the actions (the buttons call these) ---
  void prev();
  void next();
  void flip_build();
  void back();

  // --- what the tests and the capture look at ---
  const std::vector<std::string>& ship_ids() const { return ids_; }
  int index() const { return index_; }
  bool martian() const { return martian_; }
  std::string shown_id() const;
  OffscreenView* view() const { return view_.get(); }
  ImageBox* view_box() const { return image_.get(); }
  WorldNode* pivot() const { return pivot_.get(); }
  WorldNode* model() const { return model_.get(); }
  Camera* camera() const { return camera_.get(); }
  const std::shared_ptr<SurfaceMaterial>& ring_material() const { return ring_mat_; }
  Label* faction_label() const { return faction_.get(); }
  Label* info_label() const { return info_.get(); }
  Button* prev_button() const { return prev_.get(); }
  Button* next_button() const { return next_.get(); }
  Button* build_button() const { return build_.get(); }
  Button* back_button() const { return back_.get(); }

 private:
  void build_view(Vec2 size);
  void build_widgets(Vec2 size);
  void show_ship();
  Color accent() const { return martian_ ? MARTIAN : TERRAN; }

  std::vector<std::string> ids_;
  int index_ = 0;
  bool martian_ = false;
  bool leaving_ = false;
  Weak<OffscreenView> view_;
  Weak<ImageBox> image_;
  Weak<WorldNode> pivot_, model_;
  Weak<Camera> camera_;
  std::shared_ptr<SurfaceMaterial> ring_mat_;
  Weak<Label> faction_, info_;
  Weak<Button> prev_, next_, build_, back_;
};

}  // namespace vx
