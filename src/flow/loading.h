#pragma once
// LoadingScreen: the scene "scenes/loading", between every way into a mission and the mission
// scene. Behind a progress bar it builds, once, what would otherwise stall the first seconds
// of flight (the mission's ship meshes, the medium-detail models, the effect and ship shaders,
// the mission's music), then opens "scenes/mission". It offers no operation and has no
// control: keys, pad and clicks do nothing here, and it always ends in the mission scene.
//
// It takes everything from GameState: current_node names the mission file (the file named
// after the node id, not after the node's "mission" field, so it reads the same file the
// runner will) and selected_ship_id the player's ship. Of the mission file it reads only
// "spawns" (each entry's "ship" and "faction") and "music". A missing file, or one that holds
// no object, warms only the player's ship and preloads no music.
//
// The order of a run:
//   entering: the "mission=" user argument is taken (once per run, first screen wins), the
//     overlay is built on layer 50; nothing else;
//   two frames later (_begin_warm), so the overlay is on screen first: the environment
//     without a planet, a camera with a ShaderWarmup and a CinematicPost layer (their shaders
//     compile now), the master bus muted, the mesh kinds and model keys collected, the music
//     preloaded;
//   then one frame per unit of work: stage 0 builds one mesh kind per frame, stage 1 asks the
//     model loader for every key, stage 2 waits for the deliveries (at most MODEL_WAIT_CAP
//     seconds), stage 3 runs one effect step per frame; the eighth finishes (_finish).
// A stage hands over to the next at the end of its frame; the next does its work in the
// following frame, so the bar moves and the overlay keeps redrawing.
//
// The mute: the master bus is set to -inf dB and the value found there is given back when the
// screen finishes, and also when it leaves the tree early (another part changes the scene), so
// the player's volume survives every way out.
//
// Model deliveries hold only a Weak of the screen: one that arrives after the screen has gone
// reaches nothing, and one that arrives after the wait has given up (stage 3) is not counted.
//
// What it does not do: keep any model (the loader keeps its own cache), pick the mission's
// fallback (the runner's), or decide what the warm-up nodes compile.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"
#include "engine/render/camera.h"
#include "engine/ui/controls.h"

namespace vx {

class GameData;

class LoadingScreen : public Node {
 public:
  static constexpr const char* PATH = "scenes/loading";
  static constexpr const char* MISSION_SCENE = "scenes/mission";
  static constexpr int LAYER = 50;
  static constexpr float BAR_WIDTH = 460.0f;  // pixels
  static constexpr float BAR_HEIGHT = 8.0f;
  static constexpr int WAIT_FRAMES = 2;           // before the warm-up starts
  static constexpr double MODEL_WAIT_CAP = 18.0;  // seconds stage 2 waits at most
  static constexpr int EFFECT_STEPS = 8;
  static constexpr float CAMERA_FAR = 2000.0f;
  static inline const Vec3 CAMERA_POS{0.0f, 0.0f, 6.0f};
  static inline const Vec3 VISUAL_OFFSET{0.0f, 0.0f, -8.0f};  // from the camera
  static inline const Color VISUAL_TINT = rgb(0.5f, 0.7f, 1.0f);
  // The wreck shader of the debris pieces, and the warp-in clip shader; a missing one skips
  // its step.
  static constexpr const char* WRECK_SHADER = "shaders/fx/wreck_dissolve";
  static constexpr const char* WARP_CLIP_SHADER = "shaders/warp_clip";
  static constexpr const char* TURRET_KEYS[] = {"turret_gun", "turret_laser"};

  enum class Stage { WAITING = -1, MESHES = 0, REQUEST = 1, MODELS = 2, EFFECTS = 3, DONE = 4 };

  LoadingScreen();
  ~LoadingScreen() override;

  void on_attach() override;
  void on_detach() override;
  void on_frame(double dt) override;

  static void register_scene();

  // --- what the mission asks for (no tree needed) ---
  // The mesh kinds: of player_ship, then of every spawn entry's "ship" in file order; ids the
  // table does not know are skipped, each kind once, in order of first appearance. mission
  // may be null or anything but an object (then only the player's ship).
  static std::vector<std::string> _mission_mesh_kinds(const GameData& data,
                                                      const std::string& player_ship,
                                                      const Dict& mission);
  // The medium-model keys: (player_ship, friendly), then ("ship", "faction") of every spawn
  // entry with a "ship" ("faction" absent: hostile); the model key of each known ship's kind
  // and side, empty keys left out, each once; then TURRET_KEYS when any of them is a capital
  // ship.
  static std::vector<std::string> _mission_model_keys(const GameData& data,
                                                      const std::string& player_ship,
                                                      const Dict& mission);

  // --- what the tests and the capture look at ---
  Stage stage() const { return stage_; }
  int effect_step() const { return effect_step_; }
  const std::string& node_id() const { return node_; }
  const std::vector<std::string>& kinds() const { return kinds_; }
  const std::vector<std::string>& keys() const { return keys_; }
  int kinds_built() const { return next_kind_; }
  int models_pending() const { return pending_; }
  int models_delivered() const { return delivered_; }
  double model_wait() const { return waited_; }
  // (kinds built + deliveries + effect steps) / max(1, kinds + keys + EFFECT_STEPS), 0..1.
  float progress() const;
  bool is_muted() const { return muted_; }
  CanvasLayer* overlay() const { return overlay_.get(); }
  Label* title() const { return title_.get(); }
  Label* line() const { return line_.get(); }
  ColorBox* bar_track() const { return track_.get(); }
  ColorBox* bar_fill() const { return fill_.get(); }
  Camera* camera() const { return camera_.get(); }
  // The warm visuals built so far (empty once finished).
  std::vector<WorldNode*> warm_visuals() const;

  // The steps, public for the tests that drive one by hand.
  void _begin_warm();
  void _finish();

 private:
  void build_overlay();
  void step_meshes();
  void request_models();
  void wait_for_models(double dt);
  void effect(int step);
  void replace_materials(const char* shader, bool warp_clip);
  void update_bar();
  void mute();
  void unmute();
  void log(const std::string& line) const;
  Vec3 camera_pos() const;

  Stage stage_ = Stage::WAITING;
  int frames_waited_ = 0;
  std::string node_;
  Dict mission_;  // null when there is none
  std::vector<std::string> kinds_;
  int next_kind_ = 0;
  std::vector<std::string> keys_;
  int pending_ = 0;
  int delivered_ = 0;
  double waited_ = 0.0;
  int effect_step_ = 0;
  std::vector<Weak<WorldNode>> visuals_;
  bool muted_ = false;
  float volume_found_db_ = 0.0f;

  Weak<CanvasLayer> overlay_;
  Weak<Label> title_, line_;
  Weak<ColorBox> track_, fill_;
  Weak<Camera> camera_;
};

}  // namespace vx
