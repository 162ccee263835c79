#pragma once
// IntroVideo: the intro film's screen, "scenes/intro_video". It plays intro/intro.ogv letterboxed
// to 16:9 in a FilmPlayer, shows the timed subtitles of intro/intro_script.json in the player's
// language and starts their numbered voice clips (intro/vo/<en|ru>/NN.ogg), offers a Skip
// button, and when the film ends or is skipped opens the scene named by next_path.
//
// next_path is class-wide and kept for the run: the screen that opens the film sets it first
// (the main menu sets the briefing after New Campaign, and itself for its intro entry); the
// film never resets it. A next_path that names no registered scene opens the main menu.
//
// The script: {"lines": [line, ...]}, each line with "i" (clip number; default: its position
// in the list), "start" (film seconds the clip starts; absent: never, and it holds back the
// cues of every line after it), "sub_start" / "sub_end" (the subtitle shows while the film
// time is in [sub_start, sub_end); both default 0), "en" and "ru" (the Russian text falls back
// to the English). A cue first reached at or after its line's sub_end is dropped. A missing
// script, text that is no JSON object, or "lines" that is no array: the film plays bare.
//
// Skipping: any key, mouse button or touch press and a press of ui_accept, ui_cancel, pause or
// fire_primary that no control took; the Skip button (which never takes focus); the end of the
// film. A film that cannot be opened or decoded ends the screen as if it had played out, so
// nobody is left before a black screen. Leaving happens once: the voice and the film stop, the
// music goes back to the player's music_volume and the random rotation, next_path opens.
//
// In VR nothing is shown: next_path opens at the end of the frame the screen entered in.
// Clip names are built from a number only, never from the script's text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/video/film_player.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"

namespace vx {


class IntroVideo : public Node {
 public:
  static constexpr const char* PATH = "scenes/intro_video";
  static constexpr const char* FILM = "intro/intro.ogv";
  static constexpr const char* SCRIPT = "intro/intro_script.json";
  static constexpr const char* MENU_PATH = "scenes/ui/main_menu";
  static constexpr float VOICE_DB = 2.0f;
  static constexpr int LAYER = 10;
  // Class-wide: set before the scene opens, read when it leaves.
  static inline std::string next_path = "scenes/ui/main_menu";

  struct Line {
    int clip = 0;                  // the clip's number; < 0 plays nothing
    std::optional<double> start;   // when the clip starts; none: never
    double sub_start = 0.0, sub_end = 0.0;
    std::string en, ru;
  };

  IntroVideo();
  ~IntroVideo() override;

  static void register_scene();

  // --- the rules, without a tree ---
  // The lines of a parsed script; empty for anything but an object with a "lines" array.
  static std::vector<Line> parse_script(const Dict& script);
  // intro/vo/<language>/NN.ogg, NN the number with at least two digits ("" for a negative).
  static std::string clip_path(const std::string& language, int number);
  // The largest 16:9 rectangle inside a screen, centred: (x, y, width, height).
  static Vec4 fit(Vec2 screen);

  void on_attach() override;
  void on_frame(double dt) override;
  void on_input(InputEvent& event) override;

  // One frame's cue walk and subtitle at film time t (what on_frame does with the film's
  // position).
  void _step(double t);
  void _leave();

  // --- what the tests and the captures look at ---
  const std::vector<Line>& lines() const { return lines_; }
  const std::string& language() const { return language_; }
  size_t next_cue() const { return next_cue_; }
  bool is_leaving() const { return leaving_; }
  int scene_changes() const { return scene_changes_; }
  // The clip started last ("" before any).
  const std::string& last_clip() const { return last_clip_; }
  int clips_started() const { return clips_started_; }
  FilmPlayer* film() const { return film_.get(); }
  Label* subtitle() const { return subtitle_.get(); }
  Label* hint() const { return hint_.get(); }
  Button* skip_button() const { return skip_.get(); }
  SoundPlayer* voice() const { return voice_.get(); }

 private:
  void build();
  void refit();
  void play_clip(const Line& line);

  std::vector<Line> lines_;
  std::string language_ = "en";
  size_t next_cue_ = 0;
  bool leaving_ = false;
  bool in_vr_ = false;
  int scene_changes_ = 0;
  int clips_started_ = 0;
  std::string last_clip_;
  std::string shown_text_;

  Weak<CanvasLayer> ui_;
  Weak<Widget> root_;
  Weak<FilmPlayer> film_;
  Weak<Label> subtitle_, hint_;
  Weak<Button> skip_;
  Weak<SoundPlayer> voice_;
};

}  // namespace vx
