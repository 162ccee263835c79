#pragma once
// MissileCamHUD: the missile-camera overlay on canvas layer 90. While the player steers a
// guided missile from its nose it frames the view: letterbox bars, corner brackets, a
// reticle, the flight-path marker, brackets and range on the target, the lock state, speed,
// time to impact and fuel; after the hit only a short "IMPACT" card. The edges darken through
// the same vignette shader as the zoom scope, pulsing gently.
//
// The guided-missile pilot makes it (no arguments) under the mission scene at launch, calls
// set_state at every physics step of the flight and every frame of the impact shot, and frees
// it when the sequence ends. It ignores the pointer; texts (default font) are not translated.
//
// Children: "Vignette", a full-view ColorBox carrying the vignette material, then "Frame",
// the drawing surface over it.
#include <memory>
#include <optional>

#include "engine/canvas/canvas.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class ColorBox;
class Font;
class GlslMaterial;
class OverlaySurface;

class MissileCamHUD : public CanvasLayer {
 public:
  static constexpr int LAYER = 90;
  static constexpr const char* VIGNETTE_SHADER = "shaders/ui/zoom_vignette";
  static constexpr Color GREEN = rgb(0.5f, 1.0f, 0.6f);
  static constexpr Color RED = rgb(1.0f, 0.42f, 0.36f);
  static constexpr float FPM_AHEAD = 400.0f;   // metres: where the flight-path marker looks

  MissileCamHUD();
  ~MissileCamHUD() override;

  // One frame of the missile camera's state. camera: the camera looking out of the missile
  // (projects world points; may be null); positions and velocities world space (m, m/s);
  // target_position none when there is no target; its radius on the screen in pixels; speed
  // m/s, range m, time to impact s, elapsed s since launch; armed false once the missile hit or
  // ended; locked whether it homes on a lock; fuel its remaining life over its full life
  // (0..1). Stores all, sets the vignette's "amount" (0.5 + 0.05 sin(4 elapsed), times 0.35
  // once not armed) and redraws the frame.
  void set_state(const Camera* camera, const Vec3& missile_position, const Vec3& missile_velocity,
                 const std::optional<Vec3>& target_position, float target_screen_radius,
                 float speed, float range, float time_to_impact, float elapsed, bool armed,
                 bool locked = false, float fuel = 1.0f);

  ColorBox* vignette() const;
  OverlaySurface* frame() const;
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

  // The frame's drawing for a view of size w x h.
  void draw_frame(Canvas& c, Vec2 size) const;

  // --- the state last given (read by the frame) ---
  Weak<Camera> _cam;
  Vec3 _mpos{0.0f}, _mvel{0.0f};
  Vec3 _tgt_pos{0.0f};
  bool _tgt_valid = false;
  float _tgt_r = 0.0f;  // pixels
  float _spd = 0.0f;
  float _rng = 0.0f;
  float _tti = 0.0f;
  float _t = 0.0f;
  bool _armed = true;
  bool _locked = false;
  float _fuel = 1.0f;

 private:
  float text_width(const char* text, int size) const;

  std::shared_ptr<GlslMaterial> material_;
  std::shared_ptr<Font> font_;
  Weak<ColorBox> vig_;
  Weak<OverlaySurface> frame_;
};

}  // namespace vx
