/*
 * Plays a scripted space battle as the opening and then hands over to the menu. Entering switches
 * AI combat off, builds the scenery, spawns ships as puppets and gives the shot list to a
 * CutsceneDirector, which asks IntroRunner where a group is and how large. The director times the
 * camera, while on_frame advances a separate clock that moves the puppets and fires the
 * explosions, so the shot durations, path keys and event times have to be tuned together. The
 * director's end brings up the title card, whose tween ends in _leave; pause or cancel goes there
 * directly.
 */
#include "src/flow/intro_cinematic.h"

#include <algorithm>
#include <cmath>

#include "engine/core/canvas_layer.h"
#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/input/input_state.h"
#include "engine/ui/controls.h"
#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/cutscene/cutscene_director.h"
#include "src/data/ship_data.h"
#include "src/effects/effects.h"
#include "src/game/ship_spawner.h"
#include "src/ship/combat_ship.h"
#include "src/ui/ui_kit.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

Dict vec(const Vec3& v) { return Dict::array({v.x, v.y, v.z}); }

// Adds the orbit's numbers to a subject made by at_pos or on_group, so the same shot can circle a
// fixed point or follow a moving puppet.
Dict orbit(Dict subject, double radius, double height, double from, double to, double duration,
           double fov) {
  Dict s = std::move(subject);
  s["type"] = "orbit";
  s["radius"] = radius;
  s["height"] = height;
  s["from_angle"] = from;
  s["to_angle"] = to;
  s["duration"] = duration;
  s["fov"] = fov;
  return s;
}

Dict at_pos(const Vec3& p) {
  Dict s = Dict::object();
  s["target_pos"] = vec(p);
  return s;
}

Dict on_group(const char* group) {
  Dict s = Dict::object();
  s["group"] = group;
  return s;
}

Dict track(const Vec3& from, const Vec3& to, const Vec3& look, double duration, double fov) {
  Dict s = Dict::object();
  s["type"] = "track";
  s["from"] = vec(from);
  s["to"] = vec(to);
  s["look_pos"] = vec(look);
  s["duration"] = duration;
  s["fov"] = fov;
  return s;
}

Dict told(Dict shot, const char* speaker, const char* caption) {
  shot["speaker"] = speaker;
  shot["caption"] = caption;
  return shot;
}

}  // namespace

// --- the runner ---

IntroRunner::IntroRunner(IntroCinematic* scene) : Node("IntroRunner"), scene_(scene) {}

Vec3 IntroRunner::group_center(const std::string& group_id) {
  // The runner does not keep the scene alive, so a lookup after the scene has gone answers with
  // the origin, and group_radius with 0.
  const IntroCinematic* s = scene_.get();
  return s ? s->point_of(group_id) : Vec3(0.0f);
}

float IntroRunner::group_radius(const std::string& group_id) {
  const IntroCinematic* s = scene_.get();
  return s ? s->radius_of(group_id) : 0.0f;
}

// --- the script ---

std::vector<IntroCinematic::PuppetDef> IntroCinematic::default_cast() {
  // Each key is a time on the scene's clock and a position, in rising order of time. The paths
  // start at 22, just before the first shot that films a ship (23), and run to 56, into the last
  // shot (54 to 61). The group names are what shot_list and the explosion events refer to.
  const Faction F = Faction::FRIENDLY, H = Faction::HOSTILE;
  return {
      {"etd_cap", "cap_corvette", F, {{22.0, {-620, -120, -2150}}, {56.0, {-470, -150, -2020}}}},
      {"csu_cap", "cap_corvette", H, {{22.0, {640, 150, -2240}}, {56.0, {520, 130, -2100}}}},
      {"alpha", "fighter_assault", F,
       {{22.0, {-760, 70, -1500}}, {38.0, {-40, 0, -1280}}, {56.0, {760, -40, -1080}}}},
      {"etd2", "fighter_interceptor", F,
       {{22.0, {-820, 110, -1580}}, {38.0, {-120, 24, -1330}}, {56.0, {640, 20, -1180}}}},
      {"red", "fighter_interceptor", H,
       {{22.0, {820, -70, -1300}}, {38.0, {120, -16, -1290}}, {56.0, {-640, 50, -1460}}}},
      {"csu2", "fighter_interceptor", H,
       {{22.0, {880, -110, -1380}}, {40.0, {220, -30, -1350}}, {56.0, {-520, 90, -1520}}}},
  };
}

// The captions are the translation keys; the speakers are shown as written.
Dict IntroCinematic::shot_list() {
  // Durations add up to the start times 0, 6, 12, 18, 23, 28, 33, 38, 43, 49 and 54, with the end
  // at 61. Changing one moves every later shot against the puppets' keys and the explosions, which
  // keep their own times.
  Dict shots = Dict::array();
  shots.push_back(told(orbit(at_pos(EARTH_POS), 1500, 320, 12, 54, 6.0, 46), "2291",
                       "Earth runs on fuel from the outer colonies. Every drop of it crosses "
                       "open space."));
  shots.push_back(told(orbit(at_pos(MARS_POS), 1280, 200, 205, 250, 6.0, 46), "",
                       "Mars refines it. Whoever holds the lanes between the two holds "
                       "the Earth."));
  shots.push_back(told(track({340, 140, -780}, {-260, 70, -1180}, KELVO_POS, 6.0, 50), "",
                       "Halfway between them lies the one relay every tanker must pass."));
  shots.push_back(told(orbit(at_pos(KELVO_POS), 460, 110, 0, 46, 5.0, 52), "",
                       "Kelvo Relay. For twenty years it belonged to no one."));
  shots.push_back(told(orbit(on_group("csu_cap"), 150, 44, 20, 86, 5.0, 50), "2294",
                       "Then the colonial Union sent its warships to claim it."));
  shots.push_back(told(orbit(on_group("alpha"), 115, 30, 30, 150, 5.0, 48), "Alpha One",
                       "Alpha One to Kelvo Control: bandits inbound, we are engaging!"));
  shots.push_back(told(orbit(on_group("red"), 110, 26, 200, 320, 5.0, 48), "Red Leader",
                       "The relay is ours. Burn every one of them!"));
  shots.push_back(told(track({40, 190, -940}, {-30, 70, -1520}, {0, -10, -1320}, 5.0, 54), "",
                       ""));
  Dict hold = Dict::object();
  hold["type"] = "hold";
  hold["pos"] = vec({0, 170, -1320});
  hold["look_pos"] = vec({0, 0, -2120});
  hold["duration"] = 6.0;
  hold["fov"] = 56.0;
  shots.push_back(told(std::move(hold), "",
                       "No one fired a warning. By nightfall the fuel lanes were a front line."));
  // Covers 49 to 54, so etd2 blows up at 50 while the camera circles alpha.
  shots.push_back(told(orbit(on_group("alpha"), 135, 32, 150, 224, 5.0, 50), "", ""));
  shots.push_back(told(track({0, 150, -1380}, {120, 560, -260}, {700, -120, -3600}, 7.0, 58),
                       "", "This is how the war for Kelvo began."));
  Dict config = Dict::object();
  config["shots"] = std::move(shots);
  return config;
}

// Applies the director's own default and minimum duration. The result has one entry more than
// there are shots, the last being the total length; an empty list gives a single 0.
std::vector<double> IntroCinematic::shot_starts(const Dict& shots) {
  std::vector<double> starts;
  double t = 0.0;
  for (const Dict& s : dict_array(shots, "shots")) {
    starts.push_back(t);
    t += std::max(CutsceneDirector::MIN_DURATION,
                  dict_number(s, "duration", CutsceneDirector::DEFAULT_DURATION));
  }
  starts.push_back(t);
  return starts;
}

// --- the paths ---

Vec3 IntroCinematic::path_position(const Path& path, double t) {
  if (path.empty()) return Vec3(0.0f);
  // Outside its keys a path rests at its first or last point, so a puppet waits at the start and
  // stops at the end. Keys must be sorted by time.
  if (t <= path.front().t) return path.front().pos;
  if (t >= path.back().t) return path.back().pos;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const Key& a = path[i];
    const Key& b = path[i + 1];
    // Skips segments that are already over. For alpha at 30, the segment from 22 to 38 gives f = 8
    // / 16 = 0.5 and so x = -400, halfway between -760 and -40.
    if (t > b.t) continue;
    // MIN_SEGMENT stands in for the length when two keys share a time, which would otherwise
    // divide by zero.
    const double f = (t - a.t) / std::max(b.t - a.t, MIN_SEGMENT);
    return a.pos + (b.pos - a.pos) * float(f);
  }
  return path.back().pos;
}

// Takes the direction from where the path will be LOOK_AHEAD later. At rest the two points
// coincide and define no direction, so it returns nothing and place keeps the ship's present
// facing.
std::optional<Mat3> IntroCinematic::path_facing(const Path& path, double t) {
  const Vec3 here = path_position(path, t);
  const Vec3 ahead = path_position(path, t + LOOK_AHEAD);
  if (glm::length(ahead - here) < REST_DISTANCE) return std::nullopt;
  return Transform(Mat3(1.0f), here).looking_at(ahead, UP).basis;
}

// --- the scene ---

IntroCinematic::IntroCinematic() : WorldNode("IntroCinematic") {}

IntroCinematic::~IntroCinematic() {
  // The tween's last step calls _leave on this object, so it must not outlive it.
  if (card_tween_) card_tween_->kill();
}

void IntroCinematic::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<IntroCinematic>(); });
}

void IntroCinematic::on_attach() {
  // Attaching again must not spawn a second cast or restart the director.
  if (started_ || !tree()) return;
  started_ = true;
  // This switch is shared by all AI pilots and outlasts the scene, so _leave or on_detach has to
  // turn it back on; combat_restored_ records whether that has happened.
  AIPilot::all.combat_active = false;
  combat_restored_ = false;
  if (auto* music = svc<Music>()) music->play_track(MUSIC_TRACK);

  Dict space = Dict::object();
  space["fog"] = Dict::array({0.05, 0.055, 0.09});
  space["fog_density"] = 0.0001;
  SpaceScene::build_environment(this, false, SpaceScene::SUN_DIR, space);
  for (auto [preset, pos, radius] : {std::tuple{"earth", EARTH_POS, EARTH_RADIUS},
                                     std::tuple{"mars", MARS_POS, MARS_RADIUS}}) {
    Dict cfg = Dict::object();
    cfg["preset"] = preset;
    cfg["no_zone"] = true;
    SpaceScene::add_planet(this, pos, radius, cfg);
  }

  // Names for places that have no ship; point_of tries the puppets first and then these.
  points_ = {{"earth", EARTH_POS}, {"mars", MARS_POS}, {"kelvo", KELVO_POS}};
  build_battle();

  auto* runner = make_child<IntroRunner>(this);
  runner_ = runner;
  auto* director = make_child<CutsceneDirector>();
  director_ = director;
  director->setup(runner, shot_list());
  // Connected before play() so that the end cannot be missed.
  director->finished.connect(this, [this] { _show_title_card(); });
  director->play();
}

void IntroCinematic::build_battle() {
  Dict relay_opts = Dict::object();
  relay_opts["inert"] = true;
  relay_opts["scale"] = RELAY_SCALE;
  if (CombatShip* relay =
          Spawner::spawn(this, relay_ship, Faction::NEUTRAL, KELVO_POS, relay_opts)) {
    relay->set_physics_enabled(false);
    // An empty path marks a puppet that on_frame leaves where it was spawned.
    puppets_["relay"] = Puppet{relay, {}};
  }
  Dict opts = Dict::object();
  opts["inert"] = true;
  for (const PuppetDef& def : cast) {
    // The spawn position is read from the first key, which an empty path does not have.
    if (def.path.empty()) continue;
    CombatShip* ship = Spawner::spawn(this, def.ship, def.faction, def.path.front().pos, opts);
    if (!ship) continue;  // the factory said which id it lacks
    // With physics off, the position set by place stays the ship's position until the next frame.
    ship->set_physics_enabled(false);
    // Called for the facing alone: the next line puts the ship back on its first key. While the
    // path rests, place keeps this facing, so the ship waits already turned along its course.
    place(ship, def.path, T0 + 0.1);
    ship->set_world_position(def.path.front().pos);
    puppets_[def.group] = Puppet{ship, def.path};
  }
  // Both times fall inside the paths. At 40 csu2 is exactly on its second key, during the wide
  // shot from 38 to 43.
  events_.push_back({40.0, false, [this] { blow_up("csu2"); }});
  events_.push_back({50.0, false, [this] { blow_up("etd2"); }});
}

void IntroCinematic::place(CombatShip* ship, const Path& path, double t) {
  const Vec3 pos = path_position(path, t);
  const std::optional<Mat3> facing = path_facing(path, t);
  ship->set_world_transform(Transform(facing ? *facing : ship->world_transform().basis, pos));
}

// When _leave has already restored combat this changes nothing, so a value set by the next scene
// in the meantime is not overwritten.
void IntroCinematic::on_detach() {
  // However the scene ends, AI combat is not left switched off behind it.
  if (!combat_restored_) AIPilot::all.combat_active = true;
  combat_restored_ = true;
}

void IntroCinematic::on_frame(double dt) {
  if (!started_) return;
  // A long hitch advances the battle by at most MAX_STEP, so the puppets do not jump; a negative
  // step counts as 0.
  clock_ += std::clamp(dt, 0.0, MAX_STEP);
  for (auto& [group, puppet] : puppets_)
    if (CombatShip* ship = puppet.ship.get(); ship && !puppet.path.empty())
      place(ship, puppet.path, clock_);
  // Runs after the puppets have moved, so a blast appears at the ship's place in this frame. It
  // must also stay out of the loop above, because blow_up erases from puppets_, which that loop
  // walks.
  for (Event& e : events_) {
    if (e.done || clock_ < e.t) continue;
    e.done = true;
    e.action();
  }
}

void IntroCinematic::on_input(InputEvent& event) {
  if (leaving_) return;
  const InputState* input = svc<InputState>();
  if (!input) return;
  // Either action skips the intro, also while the title card is showing.
  for (const char* action : {"pause", "ui_cancel"}) {
    if (input->is_press_of(event, action)) {
      event.handled = true;
      _leave();
      return;
    }
  }
}

// --- the puppets ---

CutsceneDirector* IntroCinematic::director() const { return director_.get(); }
CanvasLayer* IntroCinematic::title_card() const { return card_.get(); }

// Null for an unknown group, for one already blown up and for a ship that has been freed.
CombatShip* IntroCinematic::puppet(const std::string& group) const {
  auto it = puppets_.find(group);
  return it == puppets_.end() ? nullptr : it->second.ship.get();
}

// A group that has blown up and is no named place falls back to the origin, so a shot must not
// follow a group past its explosion.
Vec3 IntroCinematic::point_of(const std::string& group) const {
  if (const CombatShip* ship = puppet(group)) return ship->world_position();
  auto it = points_.find(group);
  return it == points_.end() ? Vec3(0.0f) : it->second;
}

float IntroCinematic::radius_of(const std::string& group) const {
  const CombatShip* ship = puppet(group);
  if (!ship) return UNKNOWN_RADIUS;
  // Ship data may be absent; the minimum then applies, as it does for very small ships.
  return std::max(ship->data ? ship->data->radius : 0.0f, MIN_RADIUS);
}

void IntroCinematic::blow_up(const std::string& group) {
  CombatShip* ship = puppet(group);
  if (!ship) return;
  // Position and radius are read before the erase, since radius_of looks the group up in puppets_.
  // The ship is hidden, not freed, and erasing its entry stops on_frame from moving it and makes a
  // second call for the group do nothing.
  const Vec3 p = ship->world_position();
  const float r = radius_of(group);
  if (EventBus* bus = svc<EventBus>()) bus->emit_explosion(p, BLAST_SCALE * r, Vec3(0.0f));
  if (Effects* fx = svc<Effects>()) fx->ship_chunks(p, r, Vec3(0.0f));
  if (SoundSink* sound = svc<SoundSink>()) sound->play(EXPLOSION_SOUND, 1.0, EXPLOSION_DB);
  ship->hide();
  puppets_.erase(group);
  ++explosions_;
}

// --- the end ---

void IntroCinematic::_show_title_card() {
  // The director can finish after a skip has begun; the card would then only cover the scene
  // change.
  if (leaving_ || card_.get() || !tree()) return;
  auto* layer = make_child<CanvasLayer>("TitleCard", CARD_LAYER);
  card_ = layer;
  auto* black = layer->make_child<ColorBox>(rgb(0.0f, 0.0f, 0.0f), "Black");
  black->fill_parent();
  black->set_pointer_mode(PointerMode::IGNORE);
  black->set_opacity(0.0f);
  ColumnLayout* column = UIKit::center_box(layer, 10.0f);
  column->set_pointer_mode(PointerMode::IGNORE);
  column->set_opacity(0.0f);
  // The title is shown as written, while the subtitle goes through the translation table.
  std::unique_ptr<Label> title = UIKit::title(TITLE, TITLE_SIZE);
  title->set_name("Title");
  title->set_align(HAlign::CENTER, VAlign::CENTER);
  column->add_child(std::move(title));
  std::unique_ptr<Label> subtitle = UIKit::label(Loc::t(SUBTITLE), SUBTITLE_SIZE, UIKit::ACCENT);
  subtitle->set_name("Subtitle");
  subtitle->set_align(HAlign::CENTER, VAlign::CENTER);
  column->add_child(std::move(subtitle));

  // The tween is made for the scene, not for these widgets, so its steps hold weak references and
  // do nothing once a widget is gone.
  Weak<ColorBox> b = black;
  Weak<ColumnLayout> c = column;
  card_tween_ = tree()->make_tween(this);
  card_tween_->value<float>([b](const float& a) {
      if (ColorBox* w = b.get()) w->set_opacity(a);
    }, 0.0f, 1.0f, CARD_BLACK_FADE);
  // Fades the text in beside the black, not after it.
  card_tween_->along().value<float>([c](const float& a) {
      if (ColumnLayout* w = c.get()) w->set_opacity(a);
    }, 0.0f, 1.0f, CARD_TEXT_FADE);
  card_tween_->wait(CARD_HOLD);
  card_tween_->call([this] { _leave(); });
}

void IntroCinematic::_leave() {
  if (leaving_) return;
  // Set first, so a skip and the end of the card, or two presses in one frame, change the scene
  // once.
  leaving_ = true;
  // Restored before the scene change is requested, without waiting for on_detach, so the menu does
  // not start with AI combat off.
  AIPilot::all.combat_active = true;
  combat_restored_ = true;
  if (auto* music = svc<Music>()) music->play_random();
  if (SceneTree* t = tree()) {
    ++scene_changes_;
    t->go_to_scene(MENU_PATH);
  }
}

}  // namespace vx
