#pragma once
// XRMode: the global VR service (svc<XRMode>()). It decides once, at start, whether the game
// is played in VR, brings the "OpenXR" headset up, builds the cockpit rig in the player's
// ship, and answers what flight and weapons ask of VR: the left thumbstick, the right
// controller's pointing (the gun pointer) and whether VR is live (`active`).
//
// Start (when the service enters the tree): VR is wanted with the user argument "vr" or on
// Android. Not wanted: a runtime the platform brought up is shut down, the headset output goes
// off, and nothing ever polls. Wanted: a runtime up at start goes live at once ("XRMode:
// OpenXR active — VR enabled"); otherwise, on a display and not under "gl_compatibility", a
// poll tries to bring it up every POLL_EVERY seconds without limit, and the first success goes
// live ("XRMode: headset connected — VR on the fly"). Live is for the rest of the run.
//
// The rig, one per attach (a mission scene), under the ship at the seat:
//   XROrigin (TrackingOrigin, ship-local at the seat, unrotated)
//     XRCamera (HeadCamera, far 20000 m, made current; headset output on)
//     LeftHand / RightHand (TrackedController on "left_hand" / "right_hand")
//       RightHand/VRGunLaser (made by the first vr_gun_pointer)
//     VRInput (the controllers on the game's named actions)
//     VRHudAnchor (made by ensure_vr_hud): HUDViewport (1024 x 520 2D view) and HUDPanel
//   VRMarkers, a child of the current scene, not of the rig.
// The rig lives with its ship and the markers with their scene: leaving the mission frees
// them, and the next attach, ensure_vr_hud or vr_gun_pointer builds new ones. `active`, the
// decoupled view's switch and its reference heading survive a change of scene.
//
// With "decouple" the origin leaves the seat every frame: it follows the player's ship's
// position 0.3 m up and 0.4 m back along a level reference heading, none of its turns. A
// cutscene pose holds the origin wherever the director puts it until cutscene_end.
//
// What it does not do: menus in VR (VRUI carries those), the HUD's drawing and the markers'
// (VRHud, VRMarkers), steering (the player's controls read stick_left and vr_gun_pointer).
// A scene without the service counts as not in VR. Main thread only.
#include <memory>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class HeadCamera;
class MeshNode;
class TrackedController;
class TrackingOrigin;
class VRHudAnchor;
class VRInput;
class VRMarkers;
class Widget;
class WorldNode;
class XrRuntime;

class XRMode : public Node {
 public:
  static constexpr double POLL_EVERY = 1.0;     // s between headset polls
  static constexpr float VIEW_UP = 0.3f;        // m, decoupled view above the ship's centre
  static constexpr float VIEW_BACK = 0.4f;      // m, and behind it along the heading
  static constexpr float AIM_DIST = 250.0f;     // m, length of the gun laser
  static constexpr float LASER_RADIUS = 0.004f;  // m
  static constexpr float CAMERA_FAR = 20000.0f;  // m
  static constexpr float HUD_PANEL_W = 0.86f, HUD_PANEL_H = 0.437f;  // m, the view's aspect
  static constexpr int HUD_VIEW_W = 1024, HUD_VIEW_H = 520;          // px
  static Vec3 default_seat() { return Vec3(0.0f, 0.6f, -0.5f); }     // ship-local m

  XRMode();
  ~XRMode() override;

  // VR is live. Once true it stays true for the run (tests of callers may set it by hand).
  bool active = false;

  // The current rig's parts; null without a rig (or once the mission freed it).
  TrackingOrigin* origin() const;
  HeadCamera* camera() const;
  TrackedController* xr_left() const;
  TrackedController* xr_right() const;
  VRMarkers* markers() const;
  VRHudAnchor* hud_anchor() const;
  MeshNode* gun_laser() const;
  bool view_decoupled() const { return view_decoupled_; }
  // VR was asked for ("vr" or Android), and the headset poll runs (wanted, waiting).
  bool is_wanted() const { return wanted_; }
  bool is_polling() const { return wanted_ && polls_ && !active; }

  // --- what the mission asks of it ---
  // Builds a cockpit rig in ship (a 3D node: the player's CombatShip) at seat; nothing unless
  // active and the ship is a live 3D node. Every call builds a new rig.
  void attach(Node* ship, const Vec3& seat = default_seat());
  // Makes sure the current rig has a HUD panel with a VRHud in it; true when one stands (the
  // mission then builds no flat HUD). False when not live or without a rig.
  bool ensure_vr_hud();
  // Puts hud in a new HUD panel of the current rig; false (hud dropped) when not live or
  // without a rig.
  bool build_hud(std::unique_ptr<Widget> hud);
  // Shows or hides the HUD panel and the markers, whichever stand.
  void set_hud_visible(bool on);

  // --- what flight and weapons ask ---
  // The left thumbstick with y negated (pushing forward gives negative y, as on a pad); zero
  // without a left controller.
  Vec2 stick_left() const;
  // The right controller's pointing direction in the world (its -Z, unit); zero without a
  // right controller. Shows the gun laser, making it on the first call of a rig.
  Vec3 vr_gun_pointer();
  // The same direction without touching the laser (the lock-on's cone follows it).
  Vec3 right_aim_dir() const;

  // --- views ---
  // The player's ship's present level heading becomes the decoupled view's reference; a ship
  // pointing straight up or down keeps the previous one.
  void recenter_view();
  // Holds the origin at pos looking at look (world points), for a cutscene shot; called every
  // frame of a shot. cutscene_end releases the hold and puts the origin back in the seat.
  void cutscene_pose(const Vec3& pos, const Vec3& look);
  void cutscene_end();
  bool is_cutscene_held() const { return cine_; }
  float reference_yaw() const { return ref_yaw_; }  // radians about +Y; 0 looks along -Z
  bool has_reference() const { return have_view_; }

  // Goes live (the poll calls it on success; at_boot when the runtime was up at start): the
  // start line, then a rig in the registry's player ship if one flies. Nothing when live.
  void go_live(bool at_boot);

  void on_start() override;
  void on_frame(double dt) override;

 private:
  XrRuntime* runtime();
  void poll(double dt);
  void update_decoupled_view();
  void build_gun_laser(TrackedController& right);
  void set_headset_output(bool on);

  bool started_ = false;
  bool wanted_ = false;
  bool polls_ = false;
  bool view_decoupled_ = false;
  Weak<TrackingOrigin> origin_;
  Weak<HeadCamera> camera_;
  Weak<TrackedController> left_;
  Weak<TrackedController> right_;
  Weak<VRInput> vr_input_;
  Weak<VRMarkers> markers_;
  Weak<VRHudAnchor> hud_anchor_;
  Weak<MeshNode> gun_laser_;
  Vec3 seat_ = default_seat();
  double poll_t_ = 0.0;
  float ref_yaw_ = 0.0f;
  bool have_view_ = false;
  bool logged_first_ = false;
  bool cine_ = false;
};

}  // namespace vx
