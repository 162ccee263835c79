#pragma once
// OnFootHUD: the surface mode's overlay. Screen marks for the parked own ship, the other
// ships the player may board and the points of interest, with an arrow on a ring round the
// screen centre for each of those off the screen; on foot also a crosshair and the "ON FOOT"
// footer with the altitude; and in both states the surface mode's prompt in a box near the
// bottom.
//
// It draws everything itself on every redraw from the fields below, which the surface mode
// sets every frame; it keeps no other state (the scratch buffers only spare allocations), takes
// no input (pointer events pass through) and covers the whole view, following its size every
// frame. The eye is the tree's current 3D camera, read at draw time: without one nothing at
// all is drawn, the prompt included.
//
// Order of a redraw (later on top): own ship, boardables, points of interest, then on foot the
// crosshair and the footer, then the prompt.
//
// Screen coordinates are pixels, y down. Labels are shown as given (none is translated).
//
// What it does not do: decide what is boardable or near (the surface mode's), or sound.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/ui/widget.h"

namespace vx {

class Camera;
class CombatShip;
class Font;
class WorldNode;

class OnFootHUD : public Widget {
 public:
  static constexpr Color C_HUD = rgb(0.5f, 1.0f, 0.6f);
  static constexpr Color C_DIM = rgb(0.5f, 1.0f, 0.6f, 0.5f);
  static constexpr Color C_SHIP = rgb(0.4f, 0.8f, 1.0f);
  static constexpr Color C_HANGAR = rgb(0.4f, 1.0f, 0.9f);
  static constexpr Color C_FACTORY = rgb(1.0f, 0.8f, 0.35f);
  static constexpr Color C_PROMPT = rgb(0.7f, 1.0f, 0.75f);
  static constexpr Color C_PROMPT_BOX = rgb(0.05f, 0.1f, 0.08f, 0.55f);

  static constexpr float RING = 0.4f;          // of the smaller side of the view
  static constexpr float BAR_MIN = 14.0f;      // px, at 0.25 rad off the axis and nearer
  static constexpr float BAR_MAX = 90.0f;      // px, straight behind
  static constexpr float BAR_FROM = 0.25f;     // rad
  static constexpr float SHIP_ICON = 9.0f;     // px
  static constexpr float HANGAR_ICON = 9.0f;   // px
  static constexpr float FACTORY_ICON = 8.0f;  // px
  static constexpr int HANGAR_DOME_POINTS = 18;
  static constexpr int CROSSHAIR_POINTS = 24;
  static constexpr int PROMPT_SIZE = 20;

  // A point of interest as the surface mode lists it: "type" picks the icon and colour
  // ("factory", "hangar", anything else).
  struct Poi {
    Vec3 pos{0.0f};  // world
    std::string type;
    std::string label;
  };

  // Distance from the zone centre to the ground under a world position, metres (the same
  // shape as the walker's ground seam).
  using GroundQuery = std::function<double(const glm::dvec3& world_pos)>;

  // --- set by the surface mode every frame ---
  std::string mode = "foot";       // "foot" or "flight": crosshair and footer only on foot
  Weak<WorldNode> ship;            // the parked own ship, marked "MY SHIP"; none in flight
  std::vector<Weak<CombatShip>> boardables;  // marked by their record's name
  std::vector<Poi> pois;
  std::string prompt_text;         // "" draws no prompt

  OnFootHUD();
  ~OnFootHUD() override;

  // The ground the altitude reads; null gives SpaceScene::ground_radius back.
  void set_ground(GroundQuery ground) { ground_ = std::move(ground); }

  void on_attach() override;
  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

  // --- the arithmetic, public for the tests' worked numbers ---
  // Bar length of an arrow for a target `angle` radians off the view axis.
  static float bar_length(float angle);
  // Screen direction (unit, y down) and off-axis angle of world point w seen from cam; a point
  // on the view axis (ahead or behind) points up the screen.
  static Vec2 arrow_direction(const Camera& cam, const Vec3& w, float* angle);
  // The altitude the footer shows, in metres (not yet truncated), never below zero.
  double altitude(const Camera& cam) const;

 private:
  struct Frame {
    float w = 0.0f, h = 0.0f;
    Vec2 c{0.0f};
    const Camera* cam = nullptr;
  };
  enum class Icon : uint8_t { SHIP, HANGAR, FACTORY };

  Vec2 view_size() const;
  void marker(Canvas& c, const Frame& f, const Vec3& w, std::string_view label, Color k, Icon icon);
  void edge_arrow(Canvas& c, const Frame& f, Vec2 d, float angle, std::string_view label, Color k);
  void triangle(Canvas& c, Vec2 q, Vec2 d, float z, Color k);
  void icon(Canvas& c, Vec2 p, Icon which, Color k);
  void crosshair(Canvas& c, const Frame& f);
  void footer(Canvas& c, const Frame& f);
  void prompt(Canvas& c, const Frame& f);
  std::string_view ship_label(const CombatShip& s);

  std::shared_ptr<Font> font_;
  GroundQuery ground_;
  // Scratch, reused every redraw so a steady frame allocates nothing.
  std::vector<Vec2> points_;
  std::string label_;
};

}  // namespace vx
