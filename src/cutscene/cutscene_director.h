#pragma once
// CutsceneDirector: plays one scripted camera cutscene, "Cutscene": a list of shots, each
// moving a camera for a set time under a letterbox that shows the speaker and a caption, the
// caption also voiced. The mission runner makes one per cutscene (its intro, the event
// script's cutscene action, the ending cameras) and the intro cinematic makes its own.
//
// Order of use: setup(host, configuration) (before or after entering the tree), play() once in
// the tree, then wait for `finished`. The director never frees itself: its owner frees it after
// `finished`. A director plays once; a second play() does nothing.
//
// The configuration's "shots" is an array of shot records (every key optional):
//   "type"       "orbit" (default), "track" or "hold"; anything else puts the camera at the
//                look point + (0, 15, 60)
//   "duration"   seconds, default 5, at least 0.1
//   "fov"        degrees from this shot on (the first shot starts at the camera's 75)
//   "caption"    shown translated (Loc::t) and voiced; "speaker" is shown as written
//   orbit        centre "target_pos", else "pos", else the centre of "group"; "from_angle" and
//                "to_angle" in degrees (0, 90; 0 along +X, 90 along +Z), "radius" (60, kept at
//                least ORBIT_CLEAR x the radius of "group"), "height" (15)
//   track        "from" to "to" in a straight line; hold: at "pos"
//   look point   "look_pos", else the centre of "look_group", else the orbit centre; with
//                "look_to_pos" or "look_to_group" it moves from the "look_from_*" point (else
//                the look point) to the "look_to_*" point
// Positions are arrays of at least three numbers; anything else is the origin. A group's centre
// and radius come from the host (CutsceneHost) every frame; no host, a host that is not a
// CutsceneHost, or an empty id answer the origin and 0. An entry of "shots" that is not an
// object is dropped with one warning.
//
// Time runs in frame steps, each clamped to MAX_DELTA so that slow frames slow the shot down
// rather than jump it; a shot's leftover time at its end is dropped (each starts at t = 0). The
// camera moves on eased time e = t'^2 (3 - 2t'). After SKIP_GRACE of cutscene time a fresh
// press of any SKIP_ACTIONS action that the input map defines ends it at once.
//
// Flat screen: a camera "CineCam" (far plane 20000 m) under the director, made current while
// it plays and handed back at the end. In VR (XRMode active when play() starts) there is no own
// camera: every frame the pose goes to XRMode::cutscene_pose, cutscene_end once at the end, and
// the caption is also shown on a WorldText fixed under the VR camera.
//
// Co-op: on the host, net_cam_state() is what replication mirrors to the clients; on a client
// net_set_cam() makes this a net slave whose own camera follows the host's, while the captions
// and shot timing still run on the client's own clock (skipping is local too).
//
// What it does not do: hide the HUD, switch the player's controls, make the prop rock, or tell
// co-op clients to start (its owner does all of these); free itself.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class CanvasLayer;
class ColorBox;
class Label;
class WorldText;

class CutsceneDirector : public WorldNode {
 public:
  static constexpr double SKIP_GRACE = 1.2;  // seconds of cutscene time before a skip counts
  static constexpr double MAX_DELTA = 0.05;  // seconds: the longest frame step a shot takes
  static constexpr float ORBIT_CLEAR = 2.8f;  // group radii an orbit keeps away at least
  static constexpr const char* SKIP_ACTIONS[] = {"ui_accept", "fire_primary", "fire_secondary"};
  static constexpr double MIN_DURATION = 0.1;      // seconds
  static constexpr double DEFAULT_DURATION = 5.0;  // seconds
  static constexpr float CAMERA_FAR = 20000.0f;    // metres
  // Beyond this cosine between the view and the vertical the camera takes world -Z as up, so a
  // look straight down (or up) never flips or spins.
  static constexpr float VERTICAL_COS = 0.985f;
  static constexpr float NET_FOLLOW_RATE = 16.0f;  // per second, toward the host's camera
  static constexpr float NET_DEFAULT_FOV = 60.0f;

  // The letterbox, in pixels of the view.
  static constexpr int LAYER = 18;
  static constexpr float TOP_BAR = 78.0f;
  static constexpr float BOTTOM_BAR = 120.0f;
  static constexpr float SPEAKER_FROM_BOTTOM = 108.0f;
  static constexpr float CAPTION_FROM_BOTTOM = 82.0f;
  static constexpr float CAPTION_MARGIN = 80.0f;  // each side: wrapped lines stay off the edges
  static constexpr int SPEAKER_SIZE = 20;
  static constexpr int CAPTION_SIZE = 28;
  static constexpr int CAPTION_OUTLINE = 6;
  static constexpr int HINT_SIZE = 16;
  static constexpr float HINT_RIGHT = 20.0f;
  static constexpr float HINT_TOP = 24.0f;
  static constexpr Color SPEAKER_COLOR = rgb(0.55f, 0.8f, 1.0f);
  static constexpr Color CAPTION_COLOR = rgb(0.95f, 0.97f, 1.0f);
  static constexpr Color CAPTION_OUTLINE_COLOR = rgb(0.0f, 0.0f, 0.0f, 0.9f);
  static constexpr Color HINT_COLOR = rgb(0.7f, 0.75f, 0.82f, 0.7f);

  // The VR caption: under the VR camera, in metres of its frame.
  static constexpr Vec3 VR_CAPTION_AT = Vec3(0.0f, -0.32f, -1.5f);
  static constexpr float VR_CAPTION_PIXEL = 0.0016f;  // metres per pixel
  static constexpr int VR_CAPTION_SIZE = 64;
  static constexpr int VR_CAPTION_OUTLINE = 10;
  static constexpr float VR_CAPTION_WRAP = 1400.0f;  // pixels

  // Where the camera stands and what it looks at, world metres.
  struct Pose {
    Vec3 pos{0.0f};
    Vec3 look{0.0f};
  };
  // A camera as co-op sends it.
  struct CamState {
    Transform transform;
    float fov = NET_DEFAULT_FOV;
  };

  CutsceneDirector();
  ~CutsceneDirector() override;

  // Keeps the node that answers the group queries (a CutsceneHost, or anything else, which
  // then answers nothing) and the configuration's "shots".
  void setup(Node* host, const Dict& config);
  // Starts the cutscene; with no shots it finishes (and emits `finished`) before returning.
  void play();
  bool is_done() const { return ended_; }
  // Once, when the last shot ends or the cutscene is skipped.
  Signal<> finished;

  // --- co-op ---
  // Set by the first net_set_cam: the camera follows the host's instead of the shots.
  bool net_slave = false;
  // The director's own camera as it stands (world transform, field of view); none in VR or
  // before play() made the camera.
  std::optional<CamState> net_cam_state() const;
  // The host's camera. The first one puts the camera exactly there; later ones are followed
  // each frame at the weight clamp(dt x NET_FOLLOW_RATE, 0, 1), field of view taken as is.
  void net_set_cam(const Transform& transform, float fov);

  void on_frame(double dt) override;

  // --- the shot maths, for a shot record at eased time e (0..1), asking this host ---
  static double ease(double t);  // t clamped to 0..1 first
  Pose pose_for(const Dict& shot, float e) const;
  Vec3 group_center(const std::string& id) const;
  float group_radius(const std::string& id) const;

  // --- what it shows (null before play() and after the end) ---
  int shot_index() const { return index_; }  // -1 before the first shot
  double shot_time() const { return t_; }    // normalised, 0..1
  double shot_duration() const { return duration_; }
  bool is_running() const { return running_; }
  bool in_vr() const { return vr_; }
  Camera* camera() const;  // "CineCam"; stays (not current) after the end until freed
  CanvasLayer* overlay() const;
  Label* speaker_label() const;
  Label* caption_label() const;
  Label* hint_label() const;
  WorldText* vr_caption() const;

 private:
  // A spot a shot names: a fixed position, or a group's centre asked each frame.
  struct Spot {
    bool is_group = false;
    Vec3 pos{0.0f};
    std::string group;
  };
  enum class Kind { ORBIT, TRACK, HOLD, OTHER };
  struct Shot {
    Kind kind = Kind::ORBIT;
    double duration = DEFAULT_DURATION;
    bool has_fov = false;
    float fov = 0.0f;
    std::string caption, speaker;
    Spot centre;               // orbit centre
    std::string clear_group;   // "group": keeps the orbit clear of its radius
    float from_angle = 0.0f, to_angle = 90.0f;  // degrees
    float radius = 60.0f, height = 15.0f;
    Vec3 from{0.0f}, to{0.0f};  // track
    Vec3 hold{0.0f};            // "pos"
    Spot look;
    bool moving_look = false;
    Spot look_from, look_to;
  };
  static Shot read_shot(const Dict& shot);
  Vec3 where(const Spot& spot) const;
  Pose pose(const Shot& shot, float e) const;

  void build_overlay();
  void build_vr_caption();
  void next_shot();
  void place_camera(const Pose& p);
  void apply_pose();
  void finish();

  Weak<Node> host_;
  std::vector<Shot> shots_;
  int index_ = -1;
  double t_ = 0.0;
  double duration_ = DEFAULT_DURATION;
  double elapsed_ = 0.0;  // since play(), for the skip grace
  bool played_ = false;
  bool running_ = false;
  bool ended_ = false;
  bool vr_ = false;
  // The host's camera on a co-op client.
  Transform net_transform_;
  float net_fov_ = NET_DEFAULT_FOV;
  bool net_received_ = false;

  Weak<Camera> camera_;
  Weak<CanvasLayer> overlay_;
  Weak<Label> speaker_, caption_, hint_;
  Weak<WorldText> vr_caption_;
};

}  // namespace vx
