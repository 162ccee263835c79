/*
 * Loads, stores and applies the player's options. A single table of section, key and field drives
 * both reading and writing. At attach, device defaults come first, then the file, then a
 * command-line language, and only then are values pushed to the window, audio and diagnostics
 * services; a service that is absent is passed over. A setter changes its field, pushes it on
 * where needed, and ends in the shared step that writes the file and emits the signal.
 */
#include "src/core/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/audio_device.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/ini_file.h"
#include "engine/os/os.h"

#include "engine/platform/platform.h"
#include "src/core/diag.h"
#include "src/core/game_state.h"
#include "src/core/touch.h"
#include "src/effects/motion_blur_effect.h"

namespace vx {

namespace {
// One table of the 24 options, so loading and saving can never disagree on a key.
template <class Fn>
void for_each_option(Settings& s, Fn&& fn) {
  // The callback gets a reference to the field, so one table serves to fill it or to read it, and
  // the field's type picks the read_value overload. Renaming a section or key here leaves the
  // value already in a player's file unread.
  fn("video", "fullscreen", s.fullscreen);
  fn("video", "cinematic_fx", s.cinematic_fx);
  fn("video", "motion_blur", s.motion_blur);
  fn("video", "film_grain", s.film_grain);
  fn("video", "chromatic_ab", s.chromatic_ab);
  fn("video", "vignette", s.vignette);
  fn("video", "cinematic_bars", s.cinematic_bars);
  fn("video", "camera_shake", s.camera_shake);
  fn("video", "rich_fx", s.rich_fx);
  fn("video", "motion_blur_quality", s.motion_blur_quality);
  fn("video", "motion_blur_strength", s.motion_blur_strength);
  fn("video", "renderer", s.renderer);
  fn("video", "renderer_failed", s.renderer_failed);
  fn("input", "mouse_sensitivity", s.mouse_sensitivity);
  fn("input", "invert_pitch", s.invert_pitch);
  fn("input", "absolute_aim", s.absolute_aim);
  fn("input", "aim_expo", s.aim_expo);
  fn("input", "aim_assist", s.aim_assist);
  fn("input", "aim_assist_strength", s.aim_assist_strength);
  fn("input", "haptics", s.haptics);
  fn("audio", "master_volume", s.master_volume);
  fn("audio", "music_volume", s.music_volume);
  fn("debug", "diag", s.diag);
  fn("ui", "language", s.language);
}

// A stored value of another type than the option's leaves the option as it was.
void read_value(const IniFile& cfg, const char* sec, const char* key, bool& v) {
  v = cfg.get_bool(sec, key, v);
}
void read_value(const IniFile& cfg, const char* sec, const char* key, double& v) {
  v = cfg.get_real(sec, key, v);
}
void read_value(const IniFile& cfg, const char* sec, const char* key, std::string& v) {
  v = cfg.get_string(sec, key, v);
}
}  // namespace

Settings::Settings() : Node("Settings") {
  set_frame_enabled(false);
  set_physics_enabled(false);
}

std::string Settings::user_folder() const {
  if (!user_dir_.empty()) return user_dir_;
  return tree() && tree()->os() ? tree()->os()->user_dir() : default_user_dir();
}

bool Settings::in_browser() const { return tree() && tree()->os() && tree()->os()->has_feature("web"); }

void Settings::on_attach() {
  touch_device_ = touch_at_start();
  // These defaults go in before the file is read, so on a touch device a stored
  // aim_assist_strength of 0.5 replaces 0.6, and only options absent from the file keep the
  // device's value.
  aim_assist_strength = touch_device_ ? 0.6 : 0.35;
  if (touch_device_) {
    motion_blur_quality = "Low";
    film_grain = false;
  }
  if (touch_device_ || in_browser()) renderer = "gl_compatibility";
  load_settings();
  if (tree() && tree()->os()) {
    // Comes after loading so that it overrides the stored language; with several such arguments
    // the last one wins. "lang=de" gives "de".
    for (const std::string& arg : tree()->os()->user_args())
      if (arg.rfind("lang=", 0) == 0) {
        language = arg.substr(5);
        copy_language();
      }
  }
  apply_all();
}

void Settings::copy_language() {
  if (auto* gs = svc<GameState>()) gs->language = language;
}

void Settings::load_settings() {
  IniFile cfg;
  if (!cfg.load(UserFiles(user_folder()), PATH).ok) return;
  for_each_option(*this, [&cfg](const char* sec, const char* key, auto& value) {
    read_value(cfg, sec, key, value);
  });
  copy_language();
}

void Settings::save_settings() {
  UserFiles files(user_folder());
  IniFile cfg;
  // A file that does not load is kept beside it as .bak, and the save starts from an empty one.
  std::string kept;
  // Must come before the options are set: it fills cfg with the file's present contents, and the
  // options then overwrite only their own keys.
  cfg.load_to_update(files, PATH, kept);
  if (!kept.empty()) {
    const std::string line = "Settings: " + std::string(PATH) + " did not load; kept it as " + kept;
    if (auto* d = svc<Diag>()) d->event(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
  }
  for_each_option(*this, [&cfg](const char* sec, const char* key, auto& value) {
    cfg.set(sec, key, Dict(value));
  });
  IoStatus saved = cfg.save(files, PATH);
  if (!saved.ok) {
    // The options in memory keep their new values; the file keeps its old ones, whole.
    if (auto* d = svc<Diag>()) d->event("Settings: could not save " + std::string(PATH) + ": " + saved.error);
  }
}

void Settings::apply_all() {
  apply_window();
  apply_audio();
  apply_diag();
}

void Settings::apply_window() {
  if (auto* p = svc<Platform>()) p->window().set_fullscreen(fullscreen);
}

bool Settings::touch_at_start() const {
  const auto* touch = svc<Touch>();
  return touch && touch->active;
}

void Settings::apply_diag() {
  if (auto* d = svc<Diag>()) d->set_enabled(diag);
}

void Settings::apply_audio() {
  // Zero has no finite logarithm, so the floor of 0.0001 turns a volume of 0 into 20 *
  // log10(0.0001) = -80 dB. The default 0.9 gives about -0.9 dB, and anything above 1 is held at 0
  // dB. master_volume itself stays unclamped.
  double m = std::clamp(master_volume, 0.0001, 1.0);
  if (auto* dev = svc<AudioDevice>()) dev->set_master_volume_db(float(20.0 * std::log10(m)));
  if (!tree()) return;
  // Found by service name and cast to the shared interface; a service that does not implement it
  // is skipped. This volume is passed on linear, not in dB.
  for (const char* name : {"Audio", "Music"})
    if (auto* target = dynamic_cast<MusicVolumeTarget*>(tree()->services().get(name)))
      target->set_music_volume(float(music_volume));
}

// Listeners hear of the change after the save attempt, even when it failed. Each call rewrites the
// file, also when the value is the same as before.
void Settings::finish_setter() {
  save_settings();
  changed.emit();
}

// For options that are only stored and saved. Setters with a further step, such as telling a
// service, are written out below.
#define VX_PLAIN_SETTER(name, type)         \
  void Settings::set_##name(type v) {       \
    name = v;                               \
    finish_setter();                        \
  }
VX_PLAIN_SETTER(cinematic_fx, bool)
VX_PLAIN_SETTER(motion_blur, bool)
VX_PLAIN_SETTER(film_grain, bool)
VX_PLAIN_SETTER(chromatic_ab, bool)
VX_PLAIN_SETTER(vignette, bool)
VX_PLAIN_SETTER(cinematic_bars, bool)
VX_PLAIN_SETTER(camera_shake, bool)
VX_PLAIN_SETTER(rich_fx, bool)
VX_PLAIN_SETTER(motion_blur_quality, const std::string&)
VX_PLAIN_SETTER(mouse_sensitivity, double)
VX_PLAIN_SETTER(invert_pitch, bool)
VX_PLAIN_SETTER(absolute_aim, bool)
VX_PLAIN_SETTER(aim_expo, double)
VX_PLAIN_SETTER(aim_assist, bool)
VX_PLAIN_SETTER(aim_assist_strength, double)
VX_PLAIN_SETTER(haptics, bool)
#undef VX_PLAIN_SETTER

void Settings::set_fullscreen(bool v) {
  fullscreen = v;
  apply_window();
  finish_setter();
}

void Settings::set_motion_blur_strength(double v) {
  motion_blur_strength = v;
  MotionBlurEffect::strength.store(float(v));
  finish_setter();
}

void Settings::set_renderer(const std::string& v) {
  renderer = v;
  // A new choice wipes the recorded failure, and both reach the file in the same save.
  renderer_failed.clear();
  finish_setter();
}

void Settings::set_master_volume(double v) {
  master_volume = v;
  apply_audio();
  finish_setter();
}

void Settings::set_music_volume(double v) {
  music_volume = v;
  apply_audio();
  finish_setter();
}

void Settings::set_diag(bool v) {
  diag = v;
  apply_diag();
  finish_setter();
}

void Settings::set_language(const std::string& v) {
  language = v;
  copy_language();
  finish_setter();
}

}  // namespace vx
