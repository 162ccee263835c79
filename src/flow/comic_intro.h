#pragma once
// ComicIntro: the scene "scenes/intro_comic", the backstory told as a slide show of 17 painted
// panels, one caption each, with the narrator's voice where a clip exists, a pinned music track
// at a low level, a slow zoom on every panel and a noise-driven page turn between them; then
// the main menu. No screen opens it: the game starts on it when it is the first scene.
//
// One panel: its image comes in on layer B over layer A through the transition material
// (shaders/comic_transition.glsl, FADE seconds, "progress" 0 -> 1 with a sine ease), then it
// holds for its hold time; the layers swap after each transition and the material is taken
// off the one that now shows. A voice clip audio/voice/<key>.mp3, where key is the first 16
// hex digits of the MD5 of the panel's English caption (in every language: the clips are
// English), lengthens the hold to the clip's length plus VOICE_TAIL when it is longer.
//
// Skipping: a press of ui_accept, ui_cancel, pause or fire_primary that no control took
// leaves at once. Leaving happens once: the voice stops, the music goes back to the player's
// music_volume and to the random rotation, and the main menu opens.
//
// Fallbacks: a panel whose image is missing (or does not decode) is left out; with no image at
// all the main menu opens at once. A missing clip leaves the panel silent with its own hold;
// a missing music track is the music service's affair; a missing shader leaves the panels
// without their page turn (they cut in) and without grain.
//
// What it does not do: pause, go back a panel, or choose itself as the first scene.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/sound_player.h"
#include "engine/canvas/flat_particles.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/tween.h"
#include "engine/ui/controls.h"

namespace vx {

class GlslMaterial;

class ComicIntro : public Node {
 public:
  static constexpr const char* PATH = "scenes/intro_comic";
  static constexpr const char* MENU_PATH = "scenes/ui/main_menu";
  static constexpr const char* MUSIC_TRACK = "ashes_over_orion.mp3";
  static constexpr const char* TRANSITION_SHADER = "shaders/comic_transition.glsl";
  static constexpr const char* GRAIN_SHADER = "shaders/comic_grain.glsl";
  static constexpr const char* VOICE_FOLDER = "audio/voice/";
  static constexpr float MUSIC_LEVEL = 0.3f;  // linear, while the intro runs
  static constexpr double FADE = 1.1;         // seconds of each page turn
  static constexpr double VOICE_TAIL = 1.8;   // seconds kept after a clip ends
  static constexpr double ZOOM_EXTRA = 0.6;   // the zoom outlasts hold + FADE by this
  static constexpr float ZOOM_LOW = 1.04f, ZOOM_HIGH = 1.13f;
  static constexpr float VOICE_DB = 3.0f;
  static constexpr int LAYER = 10;
  static constexpr float BAR_HEIGHT = 70.0f;  // letterbox, pixels, once open
  static constexpr double BAR_TIME = 0.9;
  static constexpr float SCRIM_HEIGHT = 260.0f;
  static constexpr double CAPTION_OUT = 0.25, CAPTION_IN = 0.5;
  static inline const Color ACCENT = rgb(0.45f, 0.78f, 1.0f);
  static inline const Vec2 ACCENT_SIZE{140.0f, 3.0f};

  struct PanelDef {
    const char* image;
    const char* caption;  // English: the translation key, and what names the voice clip
    double hold;          // seconds
    int mode;             // the page turn's look, 0..4
  };
  static const std::array<PanelDef, 17> PANELS;

  ComicIntro();
  ~ComicIntro() override;

  static void register_scene();

  void on_attach() override;
  void on_frame(double dt) override;
  void on_input(InputEvent& event) override;

  // --- the rules, without a tree ---
  // The voice key of an English caption: 16 lower-case hex digits of its MD5.
  static std::string voice_key(std::string_view english);
  static std::string voice_path(std::string_view english);
  // The hold of a panel whose clip lasts clip_seconds (negative: no clip).
  static double hold_with_clip(double hold, double clip_seconds);
  // The zoom of the panel at index (counting from 0): even ones move in, odd ones out.
  static float zoom_from(int index) { return index % 2 == 0 ? ZOOM_LOW : ZOOM_HIGH; }
  static float zoom_to(int index) { return index % 2 == 0 ? ZOOM_HIGH : ZOOM_LOW; }

  // --- what the tests and the captures look at ---
  int index() const { return index_; }  // -1 before the first panel
  double hold() const { return hold_; }
  double shown_time() const { return shown_; }
  bool is_busy() const { return busy_; }
  bool is_leaving() const { return leaving_; }
  int scene_changes() const { return scene_changes_; }
  // The clip the current panel plays ("" when silent).
  const std::string& clip_path() const { return clip_path_; }
  double zoom_seconds() const { return zoom_seconds_; }
  ImageBox* incoming() const { return layer_b_.get(); }
  ImageBox* outgoing() const { return layer_a_.get(); }
  Label* caption() const { return caption_.get(); }
  ColorBox* accent_line() const { return accent_.get(); }
  ColorBox* top_bar() const { return bar_top_.get(); }
  ColorBox* bottom_bar() const { return bar_bottom_.get(); }
  Label* hint() const { return hint_.get(); }
  FlatParticles* dust() const { return dust_.get(); }
  SoundPlayer* voice() const { return voice_.get(); }
  const std::shared_ptr<GlslMaterial>& transition() const { return transition_; }
  float progress() const { return progress_; }

  void _show_next();
  void _leave();

 private:
  void build();
  void open_letterbox();
  double play_voice(const PanelDef& panel);
  void start_zoom(ImageBox* layer, int index, double seconds);
  void change_caption(const std::string& text);
  void set_progress(float p);
  void end_transition();
  void place_dust();

  int index_ = -1;
  double hold_ = 0.0;
  double shown_ = 0.0;
  bool busy_ = false;
  bool leaving_ = false;
  int scene_changes_ = 0;
  float progress_ = 0.0f;
  std::string clip_path_;
  double zoom_seconds_ = 0.0;

  Weak<CanvasLayer> ui_;
  Weak<Widget> root_;
  Weak<ImageBox> layer_a_, layer_b_;
  Weak<Label> caption_, hint_;
  Weak<ColorBox> accent_, bar_top_, bar_bottom_;
  Weak<FlatParticles> dust_;
  Weak<SoundPlayer> voice_;
  std::shared_ptr<GlslMaterial> transition_;
  std::shared_ptr<Tween> zoom_a_, zoom_b_, fade_, caption_tween_;
};

}  // namespace vx
