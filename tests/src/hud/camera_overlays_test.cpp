// The two camera overlays: the zoom scope (when it shows, what its vignette takes, its frame's
// geometry) and the missile camera (its frame in flight and after the hit). Frames are
// asserted on the canvas calls of one draw at 1280 x 720 (tests/support/hud_world.h gives the
// view and a camera 4 m above and 14 m behind the origin, looking down -Z).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/canvas/canvas.h"
#include "engine/render/material.h"
#include "engine/ui/controls.h"
#include "src/hud/missile_cam_hud.h"
#include "src/hud/overlay_surface.h"
#include "src/hud/zoom_scope.h"
#include "tests/support/hud_world.h"

namespace vx {
namespace {

using Kind = CanvasCallKind;

float amount_of(const GlslMaterial& m) {
  const UniformValue* v = m.param("amount");
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}
std::vector<CanvasCall> draw_of(OverlaySurface& frame) {
  Canvas c;
  c.set_recording(true);
  frame.draw(c);
  return c.calls();
}
std::vector<const CanvasCall*> of_kind(const std::vector<CanvasCall>& calls, Kind k) {
  std::vector<const CanvasCall*> out;
  for (const CanvasCall& c : calls)
    if (c.kind == k) out.push_back(&c);
  return out;
}

TEST(ZoomScope, ShowsAboveTheThresholdAndClampsTheAmount) {
  HudWorld w;
  auto* scope = w.scene->make_child<ZoomScope>();
  EXPECT_EQ(scope->layer(), 80);
  EXPECT_FALSE(scope->is_visible()) << "hidden at first";
  ASSERT_NE(scope->vignette(), nullptr);
  EXPECT_EQ(scope->vignette()->material(), scope->material());

  scope->set_zoom(0.5f, 3.0f);
  EXPECT_TRUE(scope->is_visible());
  EXPECT_FLOAT_EQ(amount_of(*scope->material()), 0.5f);
  EXPECT_EQ(scope->frame()->size(), Vec2(1280, 720)) << "the frame covers the view at once";
  EXPECT_FALSE(draw_of(*scope->frame()).empty());

  struct Case {
    float amount;
    bool shown;
    float stored, vignette;
  };
  for (const Case& k : {Case{0.003f, false, 0.003f, 0.5f}, Case{0.0031f, true, 0.0031f, 0.0031f},
                        Case{1.7f, true, 1.0f, 1.0f}, Case{-2.0f, false, 0.0f, 1.0f},
                        Case{NAN, false, 0.0f, 1.0f}}) {
    SCOPED_TRACE(k.amount);
    scope->set_zoom(k.amount, 2.0f);
    EXPECT_EQ(scope->is_visible(), k.shown);
    EXPECT_FLOAT_EQ(scope->amount(), k.stored);
    EXPECT_FLOAT_EQ(amount_of(*scope->material()), k.vignette)
        << "a hidden scope leaves the vignette as it was";
  }
}

TEST(ZoomScope, FrameGeometry) {
  HudWorld w;
  auto* scope = w.scene->make_child<ZoomScope>();
  const Vec2 view(1280, 720);
  auto frame_at = [&](float a, float mag) {
    scope->set_zoom(a, mag);
    Canvas c;
    c.set_recording(true);
    scope->draw_frame(c, view);
    return c.calls();
  };

  // Full zoom at the rig's narrowest view.
  const std::vector<CanvasCall> full = frame_at(1.0f, 60.0f / 9.0f);
  const auto bars = of_kind(full, Kind::RECT);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0]->points[0], Vec2(0, 0));
  EXPECT_NEAR(bars[0]->points[1].y, 72.0f, 1e-4f);
  EXPECT_NEAR(bars[1]->points[0].y, 720.0f - 72.0f, 1e-4f);
  EXPECT_NEAR(bars[0]->color.a, 0.92f, 1e-6f);
  const auto lines = of_kind(full, Kind::LINE);
  ASSERT_EQ(lines.size(), 12u) << "four brackets of two arms, four cross ticks";
  const float my = 72.0f + 72.0f, mx = 0.14f * 1280.0f;
  EXPECT_NEAR(lines[0]->points[0].x, mx, 1e-3f);
  EXPECT_NEAR(lines[0]->points[0].y, my, 1e-3f);
  EXPECT_NEAR(glm::length(lines[0]->points[1] - lines[0]->points[0]), 0.045f * 720.0f, 1e-3f);
  EXPECT_GT(lines[0]->points[1].x, lines[0]->points[0].x) << "the arm points inwards";
  EXPECT_NEAR(lines[0]->color.a, 0.55f, 1e-6f);
  EXPECT_FLOAT_EQ(lines[0]->width, 1.5f);
  const float gap = 0.018f * 720.0f;
  EXPECT_NEAR(lines[8]->points[0].x, 640.0f - gap, 1e-3f);
  EXPECT_NEAR(lines[8]->points[1].x, 640.0f - gap * 2.8f, 1e-3f);
  const auto label = of_kind(full, Kind::STRING);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0]->text, "ZOOM \xC3\x97" "6.7");
  EXPECT_EQ(label[0]->size, 15);
  EXPECT_NEAR(label[0]->points[0].y, 720.0f - my + 0.055f * 720.0f, 1e-3f);
  EXPECT_NEAR(label[0]->color.a, 0.7f, 1e-6f);
  EXPECT_EQ(of_kind(frame_at(1.0f, 60.0f / 28.0f), Kind::STRING)[0]->text, "ZOOM \xC3\x97" "2.1");

  // Barely in: the 0.0214-px bars are left out, the faint brackets and label are there.
  const std::vector<CanvasCall> faint = frame_at(0.01f, 2.1f);
  EXPECT_TRUE(of_kind(faint, Kind::RECT).empty());
  EXPECT_EQ(of_kind(faint, Kind::LINE).size(), 12u);
  EXPECT_NEAR(of_kind(faint, Kind::LINE)[0]->color.a, 0.0055f, 1e-6f);
  EXPECT_EQ(of_kind(faint, Kind::STRING).size(), 1u);
  // Part way: the bars' alpha follows 0.92 clamp(1.3 a).
  EXPECT_NEAR(of_kind(frame_at(0.5f, 3.0f), Kind::RECT)[0]->color.a, 0.92f * 0.65f, 1e-5f);
}

struct MissileCam : HudWorld {
  MissileCam() { hud_cam = scene->make_child<MissileCamHUD>(); }
  // A flight frame: the missile at the camera, flying ahead at 300 m/s.
  std::vector<CanvasCall> flight(std::optional<Vec3> target, float r = 40.0f, bool locked = false,
                                 float fuel = 1.0f) {
    hud_cam->set_state(cam, Vec3(0, 4, 14), Vec3(0, 0, -300), target, r, 300.0f, 514.0f, 1.71f,
                       2.0f, true, locked, fuel);
    return draw_of(*hud_cam->frame());
  }
  MissileCamHUD* hud_cam = nullptr;
};

TEST(MissileCamHud, AfterTheHitOnlyTheCardRemains) {
  MissileCam w;
  EXPECT_EQ(w.hud_cam->layer(), 90);
  EXPECT_FLOAT_EQ(amount_of(*w.hud_cam->material()), 0.5f) << "the vignette's first amount";
  w.hud_cam->set_state(w.cam, Vec3(0, 0, -100), Vec3(0.0f), std::nullopt, 0, 0, 0, 0, 1.3f,
                       false);
  EXPECT_NEAR(amount_of(*w.hud_cam->material()), 0.35f * (0.5f + 0.05f * std::sin(4.0f * 1.3f)),
              1e-6f);
  const std::vector<CanvasCall> calls = draw_of(*w.hud_cam->frame());
  ASSERT_EQ(calls.size(), 2u + 8u + 1u) << "letterbox, brackets, the card";
  const float bar = 0.055f * 720.0f;
  EXPECT_EQ(calls[0].kind, Kind::RECT);
  EXPECT_NEAR(calls[0].points[1].y, bar, 1e-4f);
  EXPECT_NEAR(calls[0].color.a, 0.9f, 1e-6f);
  for (size_t i = 2; i < 10; ++i) EXPECT_NEAR(calls[i].color.a, 0.18f, 1e-6f) << "dim brackets";
  const CanvasCall& card = calls[10];
  EXPECT_EQ(card.text, "IMPACT");
  EXPECT_EQ(card.size, 34);
  EXPECT_EQ(card.color, Color(1.0f, 0.42f, 0.36f, 0.6f));
  EXPECT_NEAR(card.points[0].y, bar + 0.06f * 720.0f - 12.0f, 1e-3f);
}

TEST(MissileCamHud, FlightFrame) {
  MissileCam w;
  EXPECT_NEAR(amount_of(*w.hud_cam->material()), 0.5f, 1e-6f);
  const Vec3 tgt(0, 4, -500);
  const std::vector<CanvasCall> calls = w.flight(tgt, 10.0f, false, 0.25f);
  EXPECT_NEAR(amount_of(*w.hud_cam->material()), 0.5f + 0.05f * std::sin(8.0f), 1e-6f);

  // The target's brackets: half-size clamped up to 22, four 2-px corners of 11-px arms.
  const Vec2 p = w.screen(tgt);
  int arms = 0;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::LINE && std::fabs(c.width - 2.0f) < 1e-4f) {
      ++arms;
      EXPECT_NEAR(std::fabs(c.points[0].x - p.x), 22.0f, 1e-3f);
      EXPECT_NEAR(glm::length(c.points[1] - c.points[0]), 11.0f, 1e-3f);
    }
  EXPECT_EQ(arms, 8);
  const CanvasCall* range = text(calls, "514 m");
  ASSERT_NE(range, nullptr);
  EXPECT_NEAR(range->points[0].x, p.x + 28.0f, 1e-3f);
  EXPECT_NE(text(calls, "HOLD FIRE \xE2\x96\xB8 LOCK"), nullptr);
  EXPECT_EQ(text(calls, "\xE2\x97\x8E LOCK"), nullptr);
  ASSERT_NE(text(calls, "TTI 1.7s"), nullptr);
  ASSERT_NE(text(calls, "SPD 300"), nullptr);
  EXPECT_NE(text(calls, "GUIDED  MSL"), nullptr);
  // The flight-path marker: 400 m ahead of the missile, straight down the view here.
  bool fpm = false;
  for (const CanvasCall& c : calls)
    fpm |= c.kind == Kind::ARC && std::fabs(c.radius - 8.0f) < 1e-4f &&
           glm::length(c.points[0] - w.screen(Vec3(0, 4, -386))) < 1e-3f;
  EXPECT_TRUE(fpm);
  // Fuel at a quarter: a 37.5-px fill a quarter of the way from red to green.
  bool fill = false;
  for (const CanvasCall& c : calls)
    if (c.kind == Kind::RECT && std::fabs(c.points[1].x - 37.5f) < 1e-3f) {
      fill = true;
      EXPECT_NEAR(c.color.r, 1.0f - 0.55f * 0.25f, 1e-5f);
      EXPECT_NEAR(c.color.g, 0.4f + 0.6f * 0.25f, 1e-5f);
      EXPECT_NEAR(c.color.a, 0.9f, 1e-6f);
    }
  EXPECT_TRUE(fill);

  // Locked on a huge target: 150-px brackets of 3 px, the ring and the lock texts.
  const std::vector<CanvasCall> locked = w.flight(tgt, 400.0f, true);
  int thick = 0;
  for (const CanvasCall& c : locked)
    if (c.kind == Kind::LINE && std::fabs(c.width - 3.0f) < 1e-4f) {
      ++thick;
      EXPECT_NEAR(std::fabs(c.points[0].y - p.y), 150.0f, 1e-3f);
    }
  EXPECT_EQ(thick, 8);
  ASSERT_NE(text(locked, "\xE2\x97\x8E LOCK"), nullptr);
  EXPECT_EQ(text(locked, "\xE2\x97\x8E LOCK")->points[0], p - Vec2(150, 158));
  EXPECT_NE(text(locked, "\xE2\x97\x8E LOCKED \xE2\x80\x94 HOMING"), nullptr);

  // Behind the camera: no brackets and no range, the time to impact stays.
  const std::vector<CanvasCall> behind = w.flight(Vec3(0, 4, 200));
  EXPECT_EQ(text(behind, "514 m"), nullptr);
  for (const CanvasCall& c : behind)
    EXPECT_FALSE(c.kind == Kind::LINE && std::fabs(c.width - 2.0f) < 1e-4f);
  EXPECT_NE(text(behind, "TTI 1.7s"), nullptr);
  // No target: no time to impact either.
  EXPECT_EQ(text(w.flight(std::nullopt), "TTI 1.7s"), nullptr);
}

}  // namespace
}  // namespace vx
