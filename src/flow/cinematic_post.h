#pragma once
// CinematicPost: the full-screen look over the 3D view, on canvas layer 0 (below the HUD). One
// screen-reading shader (shaders/cinematic) adds film grain, chromatic aberration, a vignette
// and, where the renderer has no compute blur of its own (everything but "forward_plus"), a
// blur from the camera's motion: its turn (direction), its roll and its forward surge plus the
// afterburner of the followed ship (radial). Two black bars slide in from the top and the
// bottom while the CameraRig runs a cinematic view.
//
// Who adds it: the mission runner with its HUD, the arena, and the loading screen during its
// warm-up (so the shader is built before the mission). It reads the options of Settings once
// on entering and again on every `changed`; the visual-effects panel changes them.
//
// In VR (XRMode active) it takes itself out on entering: a screen-space look means nothing in
// a headset.
//
// It reads the current camera of its tree each fixed step and keeps nothing of it but a Weak
// and last step's orientation, position and forward speed; it writes only its own children
// and its material.
#include <memory>

#include "engine/core/canvas_layer.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class ColorBox;
class GlslMaterial;

class CinematicPost : public CanvasLayer {
 public:
  static constexpr const char* SHADER = "shaders/cinematic";
  static constexpr int LAYER = 0;
  static constexpr float DIR_GAIN = 0.62f;
  static constexpr float ROLL_GAIN = 0.4f;
  static constexpr float ACCEL_GAIN = 0.02f;   // radial per (m/s per step) of forward surge
  static constexpr float AB_RADIAL = 0.03f;    // radial at full afterburner glow
  static constexpr float MAX_DIR = 0.028f;     // screen units
  static constexpr float MAX_RADIAL = 0.045f;
  static constexpr float BAR_FRAC = 0.11f;     // of the view's height, each bar, when full
  static constexpr float LETTERBOX_RATE = 2.2f;  // per second
  static constexpr float GLOW_UP_RATE = 4.0f;    // per second
  static constexpr float GLOW_DOWN_RATE = 2.5f;
  static constexpr float RISE_RATE = 28.0f;      // smoothing per second toward a stronger blur
  static constexpr float FALL_RATE = 9.0f;       // ... toward a weaker one
  static constexpr float GRAIN = 0.028f;
  static constexpr float VIGNETTE = 0.34f;
  static constexpr float VIGNETTE_SOFTNESS = 0.5f;
  static constexpr float CA_HIGH = 0.0012f, CA_LOW = 0.0006f;
  static constexpr float CA_MOTION_HIGH = 0.0045f, CA_MOTION_LOW = 0.0022f;
  static constexpr float STILL_MOTION = 0.02f;  // below: one tap, the blur costs nothing

  // The option flags as last read (all on until read).
  struct Options {
    bool master = true;      // cinematic_fx
    bool blur = true;        // motion_blur, and no compute blur on this renderer
    bool grain = true;       // film_grain
    bool aberration = true;  // chromatic_ab
    bool vignette = true;
    bool bars = true;        // cinematic_bars
    bool high = true;        // motion_blur_quality "High"
  };

  CinematicPost();

  void on_start() override;
  void on_physics_step(double dt) override;

  // Reads the options from Settings (all on without it) and sets the shader's fixed values.
  void read_options();

  const Options& options() const { return options_; }
  // Null before entering a tree (and in VR, where none are made).
  ColorBox* screen_rect() const;
  ColorBox* top_bar() const;
  ColorBox* bottom_bar() const;
  const std::shared_ptr<GlslMaterial>& material() const { return material_; }

  float letterbox() const { return letterbox_; }     // 0..1
  float bar_height() const { return bar_height_; }   // pixels, each bar
  float afterburner_glow() const { return glow_; }   // 0..1
  Vec2 blur_dir() const { return dir_; }
  float blur_radial() const { return radial_; }
  float blur_roll() const { return roll_; }
  int base_samples() const { return base_samples_; }

 private:
  void step_letterbox(float dt, Camera* cam);
  void push();
  void build();

  Options options_;
  Weak<ColorBox> rect_, top_bar_, bottom_bar_;
  std::shared_ptr<GlslMaterial> material_;
  bool built_ = false;

  Weak<Camera> prev_cam_;
  bool prev_valid_ = false;
  Mat3 prev_basis_{1.0f};
  Vec3 prev_pos_{0.0f};
  float prev_speed_ = 0.0f;

  float glow_ = 0.0f;
  Vec2 dir_{0.0f};
  float radial_ = 0.0f;
  float roll_ = 0.0f;
  float letterbox_ = 0.0f;
  float bar_height_ = 0.0f;
  int base_samples_ = 8;
  float grain_time_ = 0.0f;
};

}  // namespace vx
