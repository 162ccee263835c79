#pragma once
// BriefingMap: the animated tactical map on the right of the briefing screen. A top-down radar
// sketch with the player's ship at the bottom centre looking up the map; the mission's contacts
// appear stage by stage while the caption line above says what each stage means.
//
// The briefing makes one map per build of its widgets, gives it its place, and hands it a
// stage set through setup. From then on the map runs by itself: every STAGE_SECONDS it moves
// on to the next stage (and stays on the last), each stage's blips fade in, movers glide along
// their tracks, and three kit buttons at the bottom left page back, replay and page on. The
// whole picture is drawn again every frame from the clock and the stage time; the geometry and
// the timing are the pure functions below, so tests check numbers without a tree.
//
// Coordinates of a blip: x from -1 (left inner margin) through 0 (the player's line) to 1
// (right inner margin), y from 0 (the player) to 1 (the far inner margin). They are not
// clamped: a value outside those ranges draws outside the margin.
//
// What it does not do: read mission files or choose the stages (the briefing's), or take any
// pointer input but its own buttons'.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"
#include "engine/ui/controls.h"

namespace vx {

class Font;

// What the briefing hands the map: one caption per stage, in order, and the blip records
// ({"intro", "x", "y", "faction", "label", "to_x", "to_y", "warp"}; absent keys take the
// defaults of BriefingMap::Blip).
struct BriefingStages {
  std::vector<std::string> captions;
  std::vector<Dict> blips;
};

class BriefingMap : public Widget {
 public:
  static constexpr Color C_HOST = rgb(1.0f, 0.4f, 0.35f);          // hostile blips
  static constexpr Color C_FRIEND = rgb(0.4f, 0.8f, 1.0f);         // friendlies, the player
  static constexpr Color C_OBJ = rgb(0.45f, 1.0f, 0.6f);           // objectives
  static constexpr Color C_NEUT = rgb(0.9f, 0.85f, 0.4f);          // every other faction
  static constexpr Color C_GRID = rgb(0.4f, 1.0f, 0.7f, 0.16f);    // range arcs, grid lines
  static constexpr Color C_HUD = rgb(0.5f, 1.0f, 0.7f);            // the "YOU" tag
  static constexpr Color CAPTION_COLOR = rgb(0.85f, 0.92f, 1.0f);

  // Timing, seconds.
  static constexpr double STAGE_SECONDS = 4.0;  // a stage holds this long, then the next comes
  static constexpr double FADE_IN = 0.45;       // new blips fade in over this
  static constexpr double MOVE_DELAY = 0.4;     // movers wait this long after the reveal
  static constexpr double MOVE_TIME = 2.4;      // and travel for this long
  static constexpr double LONG_AGO = 999.0;     // the age of a blip of an earlier stage

  // Geometry, pixels of the map widget.
  static constexpr float EDGE = 14.0f;    // R from the left and right edges
  static constexpr float TOP = 66.0f;     // R below the top (room for the caption)
  static constexpr float BOTTOM = 50.0f;  // R above the bottom (room for the buttons)
  static constexpr float MARGIN = 26.0f;  // the inner margin of R

  // A blip record read once, its absent or wrongly typed keys at their defaults.
  struct Blip {
    int intro = 0;  // the stage that reveals it
    float x = 0.0f, y = 0.5f;
    std::string faction = "neutral";
    std::string label;
    bool moving = false;  // it had "to_x" or "to_y"
    float to_x = 0.0f, to_y = 0.5f;
    bool warp = false;
  };
  static Blip read_blip(const Dict& record);

  // The map rectangle R (position, size) for a widget of this size.
  struct Rect {
    Vec2 pos{0.0f};
    Vec2 size{0.0f};
  };
  static Rect map_rect(Vec2 widget_size);
  // Where the map point (x, y) lies in the widget's pixels.
  static Vec2 map_point(const Rect& r, float x, float y);
  // Range arc i (1..4): (height of R - 52) * i / 4.
  static float arc_radius(const Rect& r, int i);
  // Opacity share of a blip of this age: it fades in over FADE_IN.
  static float appearance(double age);
  // The travelled share of a mover: from MOVE_DELAY on over MOVE_TIME when just revealed,
  // else all of it.
  static float travelled(double age, bool just_revealed);
  // The sweep's place (map y), one pass every 4 s of the clock.
  static float sweep(double clock);
  // The pulse radius of a blip revealed at stage intro.
  static float pulse_radius(double clock, int intro);
  static Color faction_color(std::string_view faction);

  BriefingMap();

  // Keeps the stage set, starts at stage 0 with no time gone, builds the buttons and the
  // caption label and shows the first caption. Called once, after the map has its place.
  void setup(std::vector<std::string> captions, std::vector<Dict> blips);

  // The buttons' actions.
  void prev();    // one stage back (not below 0)
  void next();    // one stage on (not past the last)
  void replay();  // back to stage 0

  // The clock and the stage time grow; past STAGE_SECONDS the stage moves on (not past the
  // last). The map is redrawn every frame.
  void on_frame(double dt) override;
  void draw(Canvas& c) override;

  // --- what the tests and the screen look at ---
  int stage() const { return stage_; }
  int stage_count() const { return int(captions_.size()); }
  double stage_time() const { return stage_time_; }
  double clock() const { return clock_; }
  const std::vector<Blip>& blips() const { return blips_; }
  const std::vector<std::string>& captions() const { return captions_; }
  Label* caption_label() const { return caption_.get(); }
  Button* prev_button() const { return prev_.get(); }
  Button* replay_button() const { return replay_.get(); }
  Button* next_button() const { return next_.get(); }

 private:
  void go_to(int stage);
  void refresh_caption();
  void draw_blip(Canvas& c, const Rect& r, const Blip& b) const;

  std::vector<std::string> captions_;
  std::vector<Blip> blips_;
  int stage_ = 0;
  double stage_time_ = 0.0;
  double clock_ = 0.0;
  std::shared_ptr<Font> font_;
  Weak<Label> caption_;
  Weak<Button> prev_, replay_, next_;
};

}  // namespace vx
