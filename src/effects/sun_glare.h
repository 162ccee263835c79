#pragma once
// SunGlare: the lens flare toward the sun on the renderers without the 3D glare (everything but
// "forward_plus"): a full-screen 2D item on the HUD layer, drawn additively over the picture,
// never under the pointer, redrawn every frame. A veil, three halos, a streak, five ghosts on
// the axis through the screen centre and a ring, all from four textures made at start; they dim
// as planets cover the sun (SpaceScene::sun_occlusion). Made by SpaceScene::add_sun_glare.
//
// What is drawn for a frame is composed first (compose, a pure function the tests read) and
// then put on the canvas; nothing is drawn without a camera, with the sun behind the camera or
// 90 degrees or more off the view, or when the sun is covered.
#include <memory>
#include <vector>

#include "engine/math/math.h"
#include "engine/ui/widget.h"

namespace vx {

class Texture;

class SunGlare : public Widget {
 public:
  static constexpr float SUN_DIST = 6000.0f;  // the sun's point, metres along sun_dir

  enum class Sprite { VEIL, HALO, SPARK, STREAK, RING };
  struct Piece {
    Sprite sprite = Sprite::HALO;
    Vec2 center{0.0f};
    Vec2 size{0.0f};  // pixels (the veil: the whole view)
    Color color{1.0f};
  };

  SunGlare();

  Vec3 sun_dir{-0.45f, 0.25f, -0.86f};

  // glow = smoothstep(0.2, 1.0, align), align the cosine between the view and the sun.
  static float glow_for(float align);
  // The veil's strength: smoothstep(0.55, 0.999, align) x visibility.
  static float veil_for(float align, float visibility);
  // The pieces of one frame, in drawing order, for a sun at screen point sp in a view of
  // view_size pixels; empty when align <= 0 or visibility <= 0.001.
  static void compose(float align, float visibility, Vec2 sp, Vec2 view_size,
                      std::vector<Piece>& out);

  // The four textures (made at start): white with alpha.
  const std::shared_ptr<Texture>& texture_of(Sprite s) const;
  static std::shared_ptr<Texture> make_radial(int size, float power);  // (1 - r)^power
  static std::shared_ptr<Texture> make_streak();                       // 512 x 48
  static std::shared_ptr<Texture> make_ring();                         // 192 x 192

  const std::vector<Piece>& pieces() const { return pieces_; }

  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

 private:
  std::shared_ptr<Texture> halo_, spark_, streak_, ring_;
  std::vector<Piece> pieces_;  // this frame's, reused
};

}  // namespace vx
