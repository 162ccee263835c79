#pragma once
// SwarmOverlay: the swarm's top view, an orthographic 2D picture of the whole fight drawn over
// an empty 3D view. Bolts are small squares, missiles short strokes along their flight, ships
// triangles in their side's colour pointing where their noses point. Any pointer motion or
// touch drag orbits the view (it reads them through a raw handler and consumes none, so the
// rest of the screen still gets them); it redraws every frame.
#include "engine/math/math.h"
#include "engine/ui/widget.h"

namespace vx {

class SwarmOverlay : public Widget {
 public:
  static constexpr float VIEW_HALF = 1500.0f;  // m from the centre to the shorter side's edge
  static constexpr float SENS = 0.006f;        // rad per pixel of motion
  static constexpr float PITCH_LIMIT = 1.5f;
  static constexpr float START_YAW = 0.6f;
  static constexpr float START_PITCH = 0.9f;
  static inline const Vec3 CENTER{0.0f};

  // The projection for one view size and orbit.
  struct View {
    Vec2 centre{0.0f};
    float scale = 1.0f;  // px per m
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Vec2 point(const Vec3& p) const;      // a world point on screen
    Vec2 direction(const Vec3& d) const;  // a world direction, unscaled
  };
  static View view_for(Vec2 size, float yaw, float pitch);
  // The colour a ship of this faction is drawn in.
  static Color faction_color(int faction);
  // A ship's triangle: nose, then the two rear corners. forward is its projected -Z axis.
  static void ship_triangle(Vec2 p, Vec2 forward, Vec2 out[3]);

  SwarmOverlay();

  void on_attach() override;
  void draw(Canvas& canvas) override;

  // Orbits by a pointer motion of this many pixels.
  void orbit(Vec2 motion);
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }

 private:
  float yaw_ = START_YAW;
  float pitch_ = START_PITCH;
};

}  // namespace vx
