/*
 * Shows a progress overlay while it prepares, a piece per frame, the ship visuals, models and
 * effects a mission needs, then opens the mission scene. on_frame drives stages that only move
 * forward: WAITING, MESHES, REQUEST, MODELS, EFFECTS, DONE. _begin_warm reads the mission and
 * derives two lists from it, mesh kinds and model keys, which set both the work to do and the
 * length of the bar. The visuals built on the way stay in the scene so that the effect steps can
 * swap their materials. Master sound is off from _begin_warm until the screen finishes or leaves
 * the tree.
 */
#include "src/flow/loading.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/audio/audio_device.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/core/world_node.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/ui/controls.h"
#include "src/core/campaign.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/faction.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/mission_file.h"
#include "src/core/music.h"
#include "src/core/xr_mode.h"
#include "src/effects/shader_warmup.h"
#include "src/flow/cinematic_post.h"
#include "src/ship/model_loader.h"
#include "src/ship/ship_effects.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

constexpr float TITLE_SIZE = 40.0f;
constexpr float TITLE_TOP = -60.0f;  // from the middle of the layout height
constexpr float TITLE_BAND = 50.0f;
constexpr float LINE_BAND = 24.0f;   // centred on the middle
constexpr float BAR_TOP = 40.0f;     // from the middle
constexpr Color TRACK_COLOR = rgb(0.4f, 0.8f, 1.0f, 0.15f);  // the cyan at a sixth

// The spawn entries of a mission that is an object; none otherwise.
const Dict* spawns_of(const Dict& mission) {
  if (!mission.is_object()) return nullptr;
  auto it = mission.find("spawns");
  return it != mission.end() && it->is_array() ? &*it : nullptr;
}

// The text at key of an object entry; empty when absent or not text.
std::string text_at(const Dict& entry, const char* key) {
  if (!entry.is_object()) return {};
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A spawn's side: "faction" as text ("friendly", "hostile", anything else neutral); hostile
// when the entry names none.
Faction faction_of(const Dict& entry) {
  auto it = entry.find("faction");
  if (it == entry.end()) return Faction::HOSTILE;
  return SpaceScene::faction_id(it->is_string() ? it->get<std::string>() : std::string());
}

// Keeps the order of first appearance and drops empty items, so each kind or key is worked on
// once.
void add_once(std::vector<std::string>& list, const std::string& item) {
  if (item.empty()) return;
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// A centred label filling a band of the root's width, top at `top` px from the middle. A text
// taller than its band (the title's outline) grows both ways, so it stays centred on the band.
Label* band_label(Widget* root, std::unique_ptr<Label> label, float top, float height) {
  Label* l = root->add_child(std::move(label));
  // Both vertical anchors sit at half height, so `top` counts from the middle: -60 with a height
  // of 50 covers 60 to 10 px above it.
  l->set_anchors(0.0f, 0.5f, 1.0f, 0.5f);
  l->set_offsets(0.0f, top, 0.0f, top + height);
  l->set_grow(Grow::BOTH, Grow::BOTH);
  l->set_align(HAlign::CENTER, VAlign::CENTER);
  l->set_pointer_mode(PointerMode::IGNORE);
  return l;
}

}  // namespace

LoadingScreen::LoadingScreen() : Node("Loading") {}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LoadingScreen>(); });
}

// --- what the mission asks for ---

std::vector<std::string> LoadingScreen::_mission_mesh_kinds(const GameData& data,
                                                            const std::string& player_ship,
                                                            const Dict& mission) {
  // The player's ship comes first, so its kind is the first one built. Empty and unknown ids fall
  // out in the loop below; several ships of one mesh kind add it once.
  std::vector<std::string> ids{player_ship};
  if (const Dict* spawns = spawns_of(mission))
    for (const Dict& entry : *spawns) ids.push_back(text_at(entry, "ship"));
  std::vector<std::string> kinds;
  for (const std::string& id : ids)
    if (const ShipData* ship = id.empty() ? nullptr : data.get_ship(id))
      add_once(kinds, ship->mesh_kind);
  return kinds;
}

std::vector<std::string> LoadingScreen::_mission_model_keys(const GameData& data,
                                                            const std::string& player_ship,
                                                            const Dict& mission) {
  struct Pair {
    std::string ship;
    Faction faction;
  };
  // The side is kept with the ship because the model key is made from both. A ship flown by the
  // player and also spawned as hostile is asked for once per side, though it is a single mesh
  // kind.
  std::vector<Pair> pairs{{player_ship, Faction::FRIENDLY}};
  if (const Dict* spawns = spawns_of(mission))
    for (const Dict& entry : *spawns) {
      std::string ship = text_at(entry, "ship");
      if (!ship.empty()) pairs.push_back({ship, faction_of(entry)});
    }
  std::vector<std::string> keys;
  bool capital = false;
  for (const Pair& p : pairs) {
    const ShipData* ship = p.ship.empty() ? nullptr : data.get_ship(p.ship);
    if (!ship) continue;
    add_once(keys, ProcMesh::_model_key(ship->mesh_kind, int(p.faction)));
    capital = capital || ship->is_capital;
  }
  // One capital ship on any side, the player's included, is enough to add the turret keys, and
  // they are added once however many there are.
  if (capital)
    for (const char* k : TURRET_KEYS) add_once(keys, k);
  return keys;
}

// --- entering the scene ---

void LoadingScreen::on_attach() {
  SceneTree* t = tree();
  GameState* gs = t->svc<GameState>();
  if (gs) {
    // Comes before current_node is read, so a node set by this call is the one that gets loaded.
    gs->consume_cmdline_mission();
    node_ = gs->current_node;
  }
  build_overlay();
  stage_ = Stage::WAITING;
  frames_waited_ = 0;
}

void LoadingScreen::build_overlay() {
  SceneTree* t = tree();
  auto* layer = make_child<CanvasLayer>("LoadingUI", LAYER);
  overlay_ = layer;
  auto* root = layer->make_child<Widget>("Root");
  // Laid out from the layout size: in VR the panel's, elsewhere the window's.
  if (const XRMode* xr = t->svc<XRMode>(); xr && xr->active)
    root->place(Vec2(0.0f), ui_layout_size(t));
  else
    root->fill_parent();
  root->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(root);

  title_ = band_label(root, UIKit::title(Loc::t("LOADING"), int(TITLE_SIZE)), TITLE_TOP,
                      TITLE_BAND);
  // The node's own id is shown unless the campaign gives that node a mission name.
  std::string shown = node_;
  if (const Campaign* campaign = t->svc<Campaign>()) {
    std::string mission = text_at(campaign->node(node_), "mission");
    if (!mission.empty()) shown = mission;
  }
  line_ = band_label(root, UIKit::label(Loc::t("Warming systems — ") + shown, 16, UIKit::DIM),
                     -LINE_BAND * 0.5f, LINE_BAND);

  auto* track = root->make_child<ColorBox>(TRACK_COLOR, "BarTrack");
  track->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  track->set_offsets(-BAR_WIDTH * 0.5f, BAR_TOP, BAR_WIDTH * 0.5f, BAR_TOP + BAR_HEIGHT);
  track->set_pointer_mode(PointerMode::IGNORE);
  track_ = track;
  // A child of the track, so its position counts from the track's corner. It starts with no width,
  // and update_bar changes only the width.
  auto* fill = track->make_child<ColorBox>(UIKit::CYAN, "BarFill");
  fill->place(Vec2(0.0f), Vec2(0.0f, BAR_HEIGHT));
  fill->set_pointer_mode(PointerMode::IGNORE);
  fill_ = fill;
}

// --- the frames ---

void LoadingScreen::on_frame(double dt) {
  // Each stage does one small piece and returns, so the overlay can be redrawn between pieces.
  // WAITING returns without touching the bar, as nothing is counted yet.
  switch (stage_) {
    case Stage::WAITING:
      // The overlay is drawn in these frames before the heavy work starts.
      if (++frames_waited_ >= WAIT_FRAMES) _begin_warm();
      return;
    case Stage::MESHES:
      step_meshes();
      break;
    case Stage::REQUEST:
      request_models();
      break;
    case Stage::MODELS:
      wait_for_models(dt);
      break;
    case Stage::EFFECTS:
      // Counts up before the call, so the steps run from 1, one per frame. The first number
      // without a case of its own ends the screen.
      effect(++effect_step_);
      break;
    case Stage::DONE:
      return;
  }
  // The effect call above may have finished the screen during this same frame.
  if (stage_ != Stage::DONE) update_bar();
}

void LoadingScreen::_begin_warm() {
  if (stage_ != Stage::WAITING) return;
  SceneTree* t = tree();
  log("LOAD warm begin " + node_);
  SpaceScene::build_environment(this, false);
  auto* cam = make_child<Camera>("LoadingCamera");
  cam->set_position(CAMERA_POS);
  cam->set_far(CAMERA_FAR);
  cam->make_current();
  cam->make_child<ShaderWarmup>();
  camera_ = cam;
  make_child<CinematicPost>();
  // Before any effect is fired, so that the sounds the warm-up sets off are not heard.
  mute();
  log("LOAD env+warmup built");

  const GameData* data = t->svc<GameData>();
  const GameState* gs = t->svc<GameState>();
  const std::string player = gs ? gs->selected_ship_id : std::string();
  const Os* os = t->os();
  DataObject read = read_mission(os ? os->data_root() : std::string(), node_);
  if (read.ok()) {
    mission_ = std::move(read.value);
  } else {
    // An empty mission has no spawns, so both lists shrink to what the player's ship needs and
    // loading still goes on to the end.
    mission_ = Dict();
    std::fprintf(stderr, "LoadingScreen: no mission for '%s' (%s); warming the player's ship\n",
                 node_.c_str(), read.error.c_str());
  }
  // Without the data service both lists stay empty, and the mesh and model stages pass straight
  // through.
  if (data) {
    kinds_ = _mission_mesh_kinds(*data, player, mission_);
    keys_ = _mission_model_keys(*data, player, mission_);
  }
  std::string music = text_at(mission_, "music");
  if (!music.empty())
    if (auto* m = t->svc<Music>()) m->preload_track(music);

  char line[96];
  std::snprintf(line, sizeof line, "LOAD stages start kinds=%d med=%d", int(kinds_.size()),
                int(keys_.size()));
  log(line);
  stage_ = Stage::MESHES;
}

void LoadingScreen::step_meshes() {
  // One kind per frame, and the frame after the last one only changes the stage: three kinds take
  // four frames.
  if (next_kind_ >= int(kinds_.size())) {
    stage_ = Stage::REQUEST;
    return;
  }
  const std::string& kind = kinds_[size_t(next_kind_)];
  log("LOAD skel " + kind);
  // A kind that yields no visual is still counted below, so it can neither stall the stage nor be
  // tried again.
  if (std::unique_ptr<WorldNode> vis = ProcMesh::build_ship_visual(kind, VISUAL_TINT, 1.0f)) {
    vis->set_name("Warm_" + kind);
    WorldNode* kept = add_child(std::move(vis));
    kept->set_world_position(camera_pos() + VISUAL_OFFSET);
    visuals_.emplace_back(kept);
  }
  ++next_kind_;
}

void LoadingScreen::request_models() {
  char line[64];
  std::snprintf(line, sizeof line, "LOAD mediums req=%d", int(keys_.size()));
  log(line);
  // The count and the stage are set before the first request because a cached key may answer
  // inside request_medium. With three keys, two of them cached, pending_ is already down to 1 when
  // the loop ends; setting it afterwards would lose those two answers.
  pending_ = int(keys_.size());
  stage_ = Stage::MODELS;
  ModelLoader* loader = tree()->svc<ModelLoader>();
  if (!loader) {
    pending_ = 0;  // nobody would ever answer: nothing to wait for
    return;
  }
  // Captured by value in each callback: a delivery may come after this screen is gone, and the
  // handle then gives null.
  Weak<LoadingScreen> self(this);
  for (const std::string& key : keys_) {
    // The delivery may come at once (a cached key), later, or never; the model itself is
    // dropped here, since the loader keeps the parsed template for the mission's ships.
    loader->request_medium(key, [self](std::unique_ptr<WorldNode>) {
      LoadingScreen* s = self.get();
      // Once the wait is over, a late delivery no longer moves the counts, so the bar does not
      // jump during the effect steps.
      if (!s || s->stage_ > Stage::MODELS) return;
      --s->pending_;
      ++s->delivered_;
    });
  }
}

void LoadingScreen::wait_for_models(double dt) {
  waited_ += dt;
  // Goes on when every key has answered or when the time in this stage passes the cap, so a key
  // that never answers cannot hold the game here. With nothing pending the first frame passes.
  if (pending_ > 0 && waited_ <= MODEL_WAIT_CAP) return;
  char line[96];
  std::snprintf(line, sizeof line, "LOAD fx warm (med_pending=%d wait=%.1f)", pending_, waited_);
  log(line);
  stage_ = Stage::EFFECTS;
}

// The effect steps, all placed from the camera, so each effect's shaders are built now.
void LoadingScreen::effect(int step) {
  SceneTree* t = tree();
  const Vec3 p = camera_pos();
  ShipEffects* fx = t->svc<ShipEffects>();
  // Steps 1 to 4 fire effects in front of the camera; 5 to 7 reuse the ship visuals, first with
  // the wreck shader, then with the warp one, then with the override taken off. Step 8 finishes,
  // which leaves the last change a frame to be drawn. A missing service makes its step an empty
  // frame.
  switch (step) {
    case 1:
      if (auto* bus = t->svc<EventBus>())
        bus->emit_explosion(p + Vec3(0.0f, 0.0f, -14.0f), 8.0f, Vec3(0.0f, 0.0f, -1.0f));
      break;
    case 2:
      if (fx) {
        fx->muzzle(p + Vec3(-2.0f, 0.0f, -10.0f), rgb(0.4f, 0.8f, 1.0f));
        fx->muzzle(p + Vec3(2.0f, 0.0f, -10.0f), rgb(1.0f, 0.6f, 0.2f));
      }
      break;
    case 3:
      if (fx) fx->hull_spark(p + Vec3(0.0f, 1.0f, -10.0f), Vec3(0.0f));
      break;
    case 4:
      if (fx) fx->shield_impact(p + Vec3(0.0f, -1.0f, -10.0f), UP, rgb(0.4f, 0.75f, 1.0f));
      break;
    case 5:
      replace_materials(WRECK_SHADER, false);
      break;
    case 6:
      replace_materials(WARP_CLIP_SHADER, true);
      break;
    case 7:
      for (const Weak<WorldNode>& v : visuals_)
        if (WorldNode* n = v.get()) set_override_in_subtree(n, nullptr);
      break;
    default:
      _finish();
      break;
  }
}

void LoadingScreen::replace_materials(const char* shader, bool warp_clip) {
  // Without the shader the visuals keep the material they have and the step simply passes.
  if (!GlslMaterial::exists(shader)) return;
  std::shared_ptr<GlslMaterial> mat = GlslMaterial::load(shader);
  if (warp_clip) {
    // The point all visuals were placed at, so one material with one centre serves them all.
    const Vec3 centre = camera_pos() + VISUAL_OFFSET;
    mat->set_param("obj_radius", 20.0f);
    mat->set_param("obj_center", centre);
    mat->set_param("clip_point", centre);
    mat->set_param("clip_normal", UP);
  } else {
    mat->set_param("dissolve", 0.5f);
  }
  for (const Weak<WorldNode>& v : visuals_)
    if (WorldNode* n = v.get()) set_override_in_subtree(n, mat);
}

float LoadingScreen::progress() const {
  // At least 1, so the division holds even with nothing to do. With 3 kinds and 5 keys the total
  // is 8 plus EFFECT_STEPS, and each kind, delivery and effect step counts one. Keys that never
  // arrive are not made up for, so after a timed-out wait the bar can end short of full.
  int total = std::max(1, int(kinds_.size() + keys_.size()) + EFFECT_STEPS);
  float done = float(next_kind_ + delivered_ + effect_step_);
  return std::clamp(done / float(total), 0.0f, 1.0f);
}

void LoadingScreen::update_bar() {
  if (ColorBox* fill = fill_.get()) fill->place(Vec2(0.0f), Vec2(BAR_WIDTH * progress(), BAR_HEIGHT));
}

void LoadingScreen::_finish() {
  // Keeps a second call from changing the scene twice.
  if (stage_ == Stage::DONE) return;
  log(std::string("LOAD finish -> ") + MISSION_SCENE);
  stage_ = Stage::DONE;
  for (const Weak<WorldNode>& v : visuals_)
    if (WorldNode* n = v.get()) n->free_later();
  visuals_.clear();
  // The sound comes back before the scene change, so the mission starts at the volume found on
  // entry. If the scene is not registered, this screen stays up in DONE and does no more work.
  unmute();
  if (SceneTree* t = tree(); t && !t->go_to_scene(MISSION_SCENE))
    std::fprintf(stderr, "LoadingScreen: no scene '%s' in this build\n", MISSION_SCENE);
}

// Skips visuals that have been freed, and is empty once _finish has cleared the list.
std::vector<WorldNode*> LoadingScreen::warm_visuals() const {
  std::vector<WorldNode*> out;
  for (const Weak<WorldNode>& v : visuals_)
    if (WorldNode* n = v.get()) out.push_back(n);
  return out;
}

// --- leaving ---

void LoadingScreen::on_detach() { unmute(); }

void LoadingScreen::mute() {
  // A second call would read back the silence set by the first and store it as the volume to
  // restore.
  if (muted_) return;
  AudioDevice* dev = tree() ? tree()->svc<AudioDevice>() : nullptr;
  if (!dev) return;
  volume_found_db_ = dev->master_volume_db();
  // Minus infinity decibels is a gain of zero, true silence and not merely very quiet.
  dev->set_master_volume_db(-std::numeric_limits<float>::infinity());
  muted_ = true;
}

void LoadingScreen::unmute() {
  // Called by both _finish and on_detach. Only the first call after mute() restores the volume, so
  // a level set by someone else in between is not overwritten.
  if (!muted_) return;
  muted_ = false;
  // Leaving the tree is the last chance: the device is a service, freed after the scenes.
  if (AudioDevice* dev = tree() ? tree()->svc<AudioDevice>() : nullptr)
    dev->set_master_volume_db(volume_found_db_);
}

// Goes to the diagnostics service when there is one, else to standard output, so the stage lines
// are not lost without it.
void LoadingScreen::log(const std::string& line) const {
  if (const SceneTree* t = tree())
    if (auto* diag = t->svc<Diag>()) {
      diag->event(line);
      return;
    }
  std::printf("%s\n", line.c_str());
}

Vec3 LoadingScreen::camera_pos() const {
  // Effects and visuals are placed from the live camera; the constant answers while there is none.
  if (const Camera* cam = camera_.get()) return cam->world_position();
  return CAMERA_POS;
}

}  // namespace vx
