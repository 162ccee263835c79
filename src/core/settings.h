#pragma once
// Settings: the player's 24 options for the whole run, kept in settings.cfg in the per-user
// folder. Anyone reads an option straight from its field; changes go through the setter named
// after it, which stores the value, applies it where it reaches another service, writes the
// file (keeping the sections of the other writers: key bindings, renderer start-up) and emits
// `changed`. At start: touch and browser defaults, the file, "lang=" for this run, then the
// window mode, the volumes and the diagnostics switch are applied.
#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vx {

// What Audio and Music offer the settings (they implement it; looked up by service name).
class MusicVolumeTarget {
 public:
  virtual ~MusicVolumeTarget() = default;
  virtual void set_music_volume(float linear) = 0;
};

class Settings : public Node {
 public:
  static constexpr const char* PATH = "settings.cfg";

  Settings();
  void on_attach() override;

  // video
  bool fullscreen = false;
  bool cinematic_fx = true;
  bool motion_blur = true;
  bool film_grain = true;
  bool chromatic_ab = true;
  bool vignette = true;
  bool cinematic_bars = true;
  bool camera_shake = true;
  bool rich_fx = true;
  std::string motion_blur_quality = "High";
  double motion_blur_strength = 1.0;
  std::string renderer = "forward_plus";
  std::string renderer_failed;
  // input
  double mouse_sensitivity = 1.0;
  bool invert_pitch = false;
  bool absolute_aim = false;
  double aim_expo = 2.0;
  bool aim_assist = true;
  double aim_assist_strength = 0.35;
  bool haptics = true;
  // audio
  double master_volume = 0.9;
  double music_volume = 0.6;
  // debug
  bool diag = false;
  // ui
  std::string language = "en";

  Signal<> changed;

  void set_fullscreen(bool v);
  void set_cinematic_fx(bool v);
  void set_motion_blur(bool v);
  void set_film_grain(bool v);
  void set_chromatic_ab(bool v);
  void set_vignette(bool v);
  void set_cinematic_bars(bool v);
  void set_camera_shake(bool v);
  void set_rich_fx(bool v);
  void set_motion_blur_quality(const std::string& v);
  void set_motion_blur_strength(double v);
  void set_renderer(const std::string& v);
  void set_mouse_sensitivity(double v);
  void set_invert_pitch(bool v);
  void set_absolute_aim(bool v);
  void set_aim_expo(double v);
  void set_aim_assist(bool v);
  void set_aim_assist_strength(double v);
  void set_haptics(bool v);
  void set_master_volume(double v);
  void set_music_volume(double v);
  void set_diag(bool v);
  void set_language(const std::string& v);

  void load_settings();
  void save_settings();
  void apply_all();
  void apply_window();
  void apply_audio();
  void apply_diag();

  // Where settings.cfg lives; the tree's per-user folder unless a test sets one.
  void set_user_folder(std::string dir) { user_dir_ = std::move(dir); }
  // Whether this run counts as a touch device (decided once, at start).
  bool started_on_touch() const { return touch_device_; }

 private:
  std::string user_folder() const;
  bool touch_at_start() const;
  bool in_browser() const;
  void copy_language();
  void finish_setter();

  std::string user_dir_;
  bool touch_device_ = false;
};

}  // namespace vx
