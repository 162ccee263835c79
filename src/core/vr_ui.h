#pragma once
// VRUI: the menus in VR (svc<VRUI>(), after XRMode). While VR is live, every new scene but the
// mission (and the battle sandbox, which plays the mission's part) is carried onto a panel in
// front of the player: its 3D cameras are switched off, a tracking origin with a head camera
// and the right hand is put into it, and its 2D controls move into a 1280 x 720 off-screen view
// shown on a 2.2 m wide panel. The right hand's laser is the mouse, its trigger the left button.
//
// In the taken-over scene:
//   VRUIOrigin (TrackingOrigin, child of the scene's root)
//     VRUICam (HeadCamera, far 20000 m, made current; headset output on)
//     VRUIRight (TrackedController on "right_hand")
//       the laser (a cylinder stretched to the hit or to LASER_MISS)
//     VRUIViewport (2D view, LOGICAL): the scene's controls, moved in as they appear
//     VRUIPanel (quad at (0, HEIGHT, -DIST), both faces, showing the view)
//     the dot where the laser meets the panel
// These nodes belong to the scene and go with it; the next scene gets its own. Controls that
// appear later (a pop-up, a lazily built page) are moved on the next frame, once each, in
// drawing order.
//
// Screens lay themselves out for ui_size(): the logical size while VR is live, else the
// window's. A run that can never go live (headless, or the compatibility renderer, and not
// live at start) does nothing at all. Main thread only.
#include <set>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "src/ui/layout_size.h"

namespace vx {

class HeadCamera;
class MeshNode;
class OffscreenView;
class TrackedController;
class TrackingOrigin;
class Widget;

// Where a ray meets the panel: pure maths, the panel given by its world transform (a quad in
// its XY plane facing +Z, centred on the origin) and its size in metres.
struct PanelHit {
  bool on_panel = false;
  Vec3 point{0.0f};    // world, meaningful only on the panel
  Vec2 pixel{0.0f};    // in the logical view, meaningful only on the panel
  float laser = 0.0f;  // metres of laser to draw
};
// The pixel of the logical view at a panel-local point (y up, centre at 0).
Vec2 vr_panel_pixel(Vec2 local, Vec2 panel_size);
PanelHit vr_panel_hit(const Vec3& from, const Vec3& dir, const Transform& panel,
                      Vec2 panel_size);

class VRUI : public Node, public UiSizeSource {
 public:
  static constexpr int LOGICAL_W = 1280, LOGICAL_H = 720;  // px
  static constexpr float PANEL_W = 2.2f;                   // m; the height keeps the aspect
  static constexpr float PANEL_H = PANEL_W * LOGICAL_H / LOGICAL_W;
  static constexpr float DIST = 1.8f;     // m in front of the origin
  static constexpr float HEIGHT = 1.45f;  // m, panel centre above the origin
  static constexpr float CAMERA_FAR = 20000.0f;
  static constexpr float LASER_RADIUS = 0.004f, DOT_RADIUS = 0.013f;  // m
  static constexpr float LASER_MISS = 3.0f;   // m, the laser when it meets no panel
  static constexpr float LASER_MIN = 0.01f;   // m
  // Above this the trigger is down. Higher than flight's fire threshold: a finger resting on
  // the trigger must not click a menu.
  static constexpr float TRIGGER_DOWN = 0.6f;
  static constexpr float PARALLEL_EPS = 0.00001f;
  static constexpr const char* MISSION_PATH = "scenes/mission";

  VRUI();
  ~VRUI() override;

  Vec2 ui_size() const override;

  // What stands now (null when nothing is wrapped or the scene took it away).
  bool is_wrapped() const;
  TrackingOrigin* origin() const;
  HeadCamera* camera() const;
  TrackedController* right() const;
  OffscreenView* view() const;
  MeshNode* panel() const;
  MeshNode* laser() const;
  MeshNode* dot() const;
  Vec2 panel_size() const { return panel_size_; }
  bool trigger_sent_down() const { return press_; }
  bool runs() const { return runs_; }

  void on_start() override;
  void on_frame(double dt) override;

 private:
  bool xr_active() const;
  void wrap(Node* scene);
  void release();
  void absorb();
  void update_pointer();
  void take(Widget* w, bool fill_view);

  bool started_ = false;
  bool runs_ = false;
  Weak<Node> scene_;
  bool seen_scene_ = false;
  bool wrapped_ = false;
  Weak<TrackingOrigin> origin_;
  Weak<HeadCamera> cam_;
  Weak<TrackedController> right_;
  Weak<OffscreenView> sv_;
  Weak<MeshNode> quad_;
  Weak<MeshNode> laser_;
  Weak<MeshNode> dot_;
  std::set<ObjectId> wrapped_ids_;
  bool press_ = false;
  Vec2 panel_size_{PANEL_W, PANEL_H};
};

}  // namespace vx
