#pragma once
// IntroCinematic: the scene "scenes/intro_cinematic", the game's one-minute opening in space. A
// camera tour of Earth, Mars and the Kelvo relay, then a skirmish of two corvettes and four
// fighters in which two fighters blow up, told in eleven shots with captions and closed by a
// title card; then the main menu. The game starts on it (START_SCENE); no screen opens it.
//
// Nothing in it is simulated. Every ship is a puppet from the ship factory ("inert", its own
// physics step off) that the scene moves along a fixed key-framed path by its own clock, facing
// along the path; the shots are a CutsceneDirector's, asking IntroRunner where the groups are.
// The scene clock and the director both cap a frame's step at MAX_STEP, so slow frames slow the
// whole film down alike and ships and cameras stay in step.
//
// Order: shots (0 to 61 s, or until the director is skipped by confirm or fire after its grace)
// -> title card (CARD_FADE, then CARD_HOLD) -> leaving -> the main menu. A press of pause or
// ui_cancel that no control took leaves at once from either of the first two. Leaving happens
// once: AI combat (off while the scene runs, so no turret or pilot stirs) back on, the music back
// to the rotation, the menu opened. A `finished` that arrives while leaving shows no card.
//
// Fallbacks: a puppet whose ship id the table lacks is left out, and shots on its group circle
// the origin; without the relay the shots aimed at the station still aim at KELVO_POS; without
// the effects service a blown-up ship shows the explosion signal's blast only. The scene's track
// has no file in this build, so the music service falls back to the rotation.
//
// What it does not do: anything special in VR (the director moves the VR view itself), pause,
// or choose itself as the first scene.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "src/core/faction.h"
#include "src/core/game_services.h"
#include "src/cutscene/cutscene_host.h"

namespace vx {

class CanvasLayer;
class ColorBox;
class CombatShip;
class CutsceneDirector;
class IntroCinematic;
class Tween;
class Widget;

// Answers the director's group questions for its scene: a group's centre is point_of, its size
// radius_of. A runner whose scene is gone answers the origin and 0.
class IntroRunner : public Node, public CutsceneHost {
 public:
  explicit IntroRunner(IntroCinematic* scene);
  Vec3 group_center(const std::string& group_id) override;
  float group_radius(const std::string& group_id) override;

 private:
  Weak<IntroCinematic> scene_;
};

class IntroCinematic : public WorldNode {
 public:
  static constexpr const char* PATH = "scenes/intro_cinematic";
  static constexpr const char* MENU_PATH = MAIN_SCENE;
  static constexpr const char* MUSIC_TRACK = "kosmichesky_natisk";
  static constexpr const char* TITLE = "VOXMERION";  // shown as written in every language
  static constexpr const char* SUBTITLE = "THE KELVO WAR";
  static constexpr const char* EXPLOSION_SOUND = "explosion";
  static constexpr float EXPLOSION_DB = -2.0f;
  static constexpr float BLAST_SCALE = 2.6f;   // explosion scale per metre of ship radius
  static constexpr float MIN_RADIUS = 4.0f;    // metres: the least radius a puppet counts
  static constexpr float UNKNOWN_RADIUS = 8.0f;  // metres: what an unknown group answers
  static constexpr float RELAY_SCALE = 1.4f;
  static constexpr double MAX_STEP = 0.05;     // seconds of clock per frame at most
  static constexpr double T0 = 22.0;           // the puppets start to move
  static constexpr double T1 = 56.0;           // and stop
  static constexpr double LOOK_AHEAD = 0.6;    // seconds along the path a puppet faces
  static constexpr float REST_DISTANCE = 0.01f;  // metres: closer than this, facing holds
  static constexpr double MIN_SEGMENT = 0.001;   // seconds
  static constexpr int CARD_LAYER = 30;
  static constexpr double CARD_BLACK_FADE = 1.2;  // seconds to full black
  static constexpr double CARD_TEXT_FADE = 1.4;   // seconds to the full title
  static constexpr double CARD_HOLD = 2.6;        // seconds after the title is in
  static constexpr int TITLE_SIZE = 64;
  static constexpr int SUBTITLE_SIZE = 22;

  static inline const Vec3 EARTH_POS{-1400.0f, 240.0f, -5200.0f};
  static inline const Vec3 MARS_POS{1900.0f, -160.0f, -4300.0f};
  static inline const Vec3 KELVO_POS{0.0f, -40.0f, -1750.0f};
  static constexpr float EARTH_RADIUS = 900.0f;
  static constexpr float MARS_RADIUS = 760.0f;

  struct Key {
    double t;  // seconds of the scene clock
    Vec3 pos;
  };
  using Path = std::vector<Key>;  // in rising time order
  struct PuppetDef {
    std::string group;
    std::string ship;
    Faction faction = Faction::NEUTRAL;
    Path path;
  };

  // The skirmish's ships, their sides and paths.
  static std::vector<PuppetDef> default_cast();
  // The eleven shots as the director takes them ({"shots": [...]}).
  static Dict shot_list();
  // When each shot begins, seconds from the start, and the whole length.
  static std::vector<double> shot_starts(const Dict& shots);

  // --- the paths, without a tree ---
  // At or before the first key its position, at or after the last the last one, else the
  // linear blend within the segment that holds t. An empty path answers the origin.
  static Vec3 path_position(const Path& path, double t);
  // The basis a puppet at t takes: looking from its position at t to the one LOOK_AHEAD later,
  // world up; none when the two are under REST_DISTANCE apart (the facing holds).
  static std::optional<Mat3> path_facing(const Path& path, double t);

  IntroCinematic();
  ~IntroCinematic() override;

  // Who plays and which ship the relay is; set before the scene enters to change them.
  std::vector<PuppetDef> cast = default_cast();
  std::string relay_ship = "station_drum";

  static void register_scene();

  void on_attach() override;
  void on_detach() override;
  void on_frame(double dt) override;
  void on_input(InputEvent& event) override;

  // The live puppet's position (the relay included), else the point of interest of that name
  // ("earth", "mars", "kelvo"), else the origin.
  Vec3 point_of(const std::string& group) const;
  // A live puppet's record radius, at least MIN_RADIUS; else UNKNOWN_RADIUS.
  float radius_of(const std::string& group) const;

  // --- what the tests and the captures look at ---
  double clock() const { return clock_; }
  CombatShip* puppet(const std::string& group) const;
  CutsceneDirector* director() const;
  IntroRunner* runner() const { return runner_.get(); }
  CanvasLayer* title_card() const;  // null until the shots end
  bool is_leaving() const { return leaving_; }
  int scene_changes() const { return scene_changes_; }
  int explosions() const { return explosions_; }

  // Ends the shots' part: the title card, unless already leaving or already shown.
  void _show_title_card();
  void _leave();

 private:
  struct Puppet {
    Weak<CombatShip> ship;
    Path path;
  };
  struct Event {
    double t;
    bool done = false;
    std::function<void()> action;
  };

  void build_battle();
  void place(CombatShip* ship, const Path& path, double t);
  void blow_up(const std::string& group);

  std::map<std::string, Puppet> puppets_;
  std::map<std::string, Vec3> points_;
  std::vector<Event> events_;
  double clock_ = 0.0;
  bool started_ = false;
  bool leaving_ = false;
  bool combat_restored_ = false;
  int scene_changes_ = 0;
  int explosions_ = 0;
  Weak<IntroRunner> runner_;
  Weak<CutsceneDirector> director_;
  Weak<CanvasLayer> card_;
  std::shared_ptr<Tween> card_tween_;
};

}  // namespace vx
