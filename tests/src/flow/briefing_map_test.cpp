// The tactical map: its geometry and timing as numbers, its stage walk through the buttons and
// the clock, and what one redraw records (the canvas's call record), at 800 x 600.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/canvas/canvas.h"
#include "src/flow/briefing_map.h"

namespace vx {
namespace {

constexpr float EPS = 1e-3f;

struct MapRig {
  explicit MapRig(std::vector<std::string> captions, std::vector<Dict> blips = {}) {
    map.fill_parent();
    map.layout_in(Vec2(800.0f, 600.0f));
    map.setup(std::move(captions), std::move(blips));
  }
  // Frame steps of dt seconds until t seconds have gone.
  void run(double seconds, double dt = 0.25) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) map.on_frame(dt);
  }
  const std::vector<CanvasCall>& redraw() {
    canvas.clear();
    canvas.set_recording(true);
    map.draw(canvas);
    return canvas.calls();
  }
  std::string caption() const { return map.caption_label()->text(); }
  BriefingMap map;
  Canvas canvas;
};

std::vector<const CanvasCall*> of_kind(const std::vector<CanvasCall>& calls, CanvasCallKind k) {
  std::vector<const CanvasCall*> out;
  for (const CanvasCall& c : calls)
    if (c.kind == k) out.push_back(&c);
  return out;
}

bool near(Vec2 a, Vec2 b, float eps = EPS) { return glm::length(a - b) < eps; }

TEST(BriefingMap, GeometryAndTimingAsNumbers) {
  const BriefingMap::Rect r = BriefingMap::map_rect(Vec2(800.0f, 600.0f));
  EXPECT_TRUE(near(r.pos, Vec2(14.0f, 66.0f)));
  EXPECT_TRUE(near(r.size, Vec2(772.0f, 484.0f)));
  struct Point {
    float x, y;
    Vec2 px;
  };
  for (const Point& p : {Point{0, 0, {400, 524}}, Point{1, 1, {760, 92}},
                         Point{-1, 0.5f, {40, 308}}, Point{0, 1.5f, {400, -124}}}) {
    SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
    EXPECT_TRUE(near(BriefingMap::map_point(r, p.x, p.y), p.px));
  }
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(BriefingMap::arc_radius(r, i), 108.0f * float(i));

  struct Age {
    double age;
    bool fresh;
    float appear, travel;
  };
  for (const Age& a : {Age{0.0, true, 0.0f, 0.0f}, Age{0.225, true, 0.5f, 0.0f},
                       Age{0.4, true, 0.888889f, 0.0f}, Age{1.6, true, 1.0f, 0.5f},
                       Age{2.8, true, 1.0f, 1.0f}, Age{9.0, true, 1.0f, 1.0f},
                       Age{BriefingMap::LONG_AGO, false, 1.0f, 1.0f}}) {
    SCOPED_TRACE(a.age);
    EXPECT_NEAR(BriefingMap::appearance(a.age), a.appear, 1e-5f);
    EXPECT_NEAR(BriefingMap::travelled(a.age, a.fresh), a.travel, 1e-5f);
  }
  EXPECT_NEAR(BriefingMap::sweep(1.0), 0.25f, 1e-6f);
  EXPECT_NEAR(BriefingMap::sweep(4.5), 0.125f, 1e-6f);
  EXPECT_NEAR(BriefingMap::pulse_radius(0.0, 0), 5.0f, 1e-6f);
  EXPECT_NEAR(BriefingMap::pulse_radius(0.0, 1), 5.0f + 2.0f * std::sin(1.0f), 1e-5f);
  EXPECT_EQ(BriefingMap::faction_color("objective"), BriefingMap::C_OBJ);
  EXPECT_EQ(BriefingMap::faction_color("pirate"), BriefingMap::C_NEUT);

  // Absent and wrongly typed keys take the defaults; either "to_" key makes a mover.
  BriefingMap::Blip d = BriefingMap::read_blip(Dict{{"x", "left"}, {"label", 3}, {"to_y", 0.9}});
  EXPECT_EQ(d.intro, 0);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.5f);
  EXPECT_EQ(d.faction, "neutral");
  EXPECT_EQ(d.label, "");
  EXPECT_TRUE(d.moving);
  EXPECT_EQ(d.to_x, 0.0f);  // only to_y: straight ahead on its own line
  EXPECT_FLOAT_EQ(d.to_y, 0.9f);
  EXPECT_FALSE(BriefingMap::read_blip(Dict::object()).moving);
}

TEST(BriefingMap, TheStagesAdvanceEveryFourSecondsAndTheButtonsMoveThem) {
  MapRig m({"Form up.", "Contacts.", "Engage.", "Home."});
  EXPECT_EQ(m.caption(), "1/4   Form up.");
  m.run(4.0);  // exactly 4 s: not yet past it
  EXPECT_EQ(m.map.stage(), 0);
  m.run(0.25);
  EXPECT_EQ(m.map.stage(), 1);
  EXPECT_EQ(m.map.stage_time(), 0.0);
  EXPECT_EQ(m.caption(), "2/4   Contacts.");
  m.run(20.0);
  EXPECT_EQ(m.map.stage(), 3);  // the last one holds
  EXPECT_EQ(m.caption(), "4/4   Home.");

  m.map.prev_button()->pressed.emit();
  EXPECT_EQ(m.map.stage(), 2);
  m.map.next_button()->pressed.emit();  // from the second-to-last: the last
  m.map.next_button()->pressed.emit();  // and no further
  EXPECT_EQ(m.map.stage(), 3);
  m.map.replay_button()->pressed.emit();
  EXPECT_EQ(m.map.stage(), 0);
  EXPECT_EQ(m.caption(), "1/4   Form up.");
  m.run(4.25);  // the automatic advance starts again from the first stage
  EXPECT_EQ(m.map.stage(), 1);
  m.map.prev_button()->pressed.emit();
  m.map.prev_button()->pressed.emit();
  EXPECT_EQ(m.map.stage(), 0);

  // The buttons: a row at the bottom left, 12 px in, 6 px up, 36 px high, 10 px apart.
  m.map.layout_in(Vec2(800.0f, 600.0f));
  const Button* buttons[] = {m.map.prev_button(), m.map.replay_button(), m.map.next_button()};
  const float x[] = {12.0f, 132.0f, 262.0f}, w[] = {110.0f, 120.0f, 110.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(buttons[i]->text());
    EXPECT_TRUE(near(buttons[i]->rect_position(), Vec2(x[i], 558.0f)));
    EXPECT_TRUE(near(buttons[i]->size(), Vec2(w[i], 36.0f)));
  }
  EXPECT_EQ(buttons[0]->text(), "< Prev");
  EXPECT_EQ(buttons[2]->text(), "Next >");
}

TEST(BriefingMap, OneStageOrNoneAtAll) {
  {
    SCOPED_TRACE("one stage: 1/1, never advancing");
    MapRig m({"Hold here."});
    m.run(60.0);
    EXPECT_EQ(m.map.stage(), 0);
    EXPECT_EQ(m.caption(), "1/1   Hold here.");
  }
  {
    SCOPED_TRACE("no stages: no caption, only stage-0 blips, the buttons stay at 0");
    MapRig m({}, {Dict{{"x", 0.5}}, Dict{{"x", -0.5}, {"intro", 1}}});
    m.run(10.0);
    m.map.next_button()->pressed.emit();
    EXPECT_EQ(m.map.stage(), 0);
    m.map.prev_button()->pressed.emit();
    EXPECT_EQ(m.map.stage(), 0);
    EXPECT_EQ(m.caption(), "");
    const auto& calls = m.redraw();
    auto discs = of_kind(calls, CanvasCallKind::CIRCLE);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_TRUE(near(discs[0]->points[0], Vec2(580.0f, 308.0f)));
  }
}

TEST(BriefingMap, OneRedrawBackToFront) {
  // Stage 0 of two: a hostile mover labelled "Raiders" from the far line halfway in, a still
  // objective, a warping friendly; one blip of stage 1 and one beyond the last stage.
  MapRig m({"In.", "Out."},
           {Dict{{"faction", "hostile"}, {"x", 0}, {"y", 1}, {"to_y", 0.5}, {"label", "Raiders"}},
            Dict{{"faction", "objective"}, {"x", -1}, {"y", 0.5}},
            Dict{{"faction", "friendly"}, {"x", 1}, {"y", 0}, {"warp", true}},
            Dict{{"intro", 1}, {"x", 0.5}}, Dict{{"intro", 5}, {"x", -0.5}}});
  m.run(0.225, 0.225);  // the warp ring half closed, the fade half done
  {
    const auto& calls = m.redraw();
    auto arcs = of_kind(calls, CanvasCallKind::ARC);
    // Four range arcs, the player's ring, then per blip the pulse ring (and the warp ring).
    ASSERT_GE(arcs.size(), 5u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(near(arcs[size_t(i)]->points[0], Vec2(400.0f, 524.0f)));
      EXPECT_FLOAT_EQ(arcs[size_t(i)]->radius, 108.0f * float(i + 1));
      EXPECT_FLOAT_EQ(arcs[size_t(i)]->from, PI);
      EXPECT_FLOAT_EQ(arcs[size_t(i)]->to, TAU);
      EXPECT_EQ(arcs[size_t(i)]->color, BriefingMap::C_GRID);
    }
    EXPECT_FLOAT_EQ(arcs[4]->radius, 13.0f);
    const CanvasCall* warp = nullptr;
    for (const CanvasCall* a : arcs)
      if (a->width == 2.0f) warp = a;
    ASSERT_NE(warp, nullptr);
    EXPECT_NEAR(warp->radius, 16.0f, 1e-4f);
    EXPECT_NEAR(warp->color.a, 0.5f, 1e-4f);
    EXPECT_TRUE(near(warp->points[0], Vec2(760.0f, 524.0f)));
    // Three blips drawn: those of stage 0 only, each faded in halfway.
    auto discs = of_kind(calls, CanvasCallKind::CIRCLE);
    ASSERT_EQ(discs.size(), 3u);
    for (const CanvasCall* d : discs) EXPECT_NEAR(d->color.a, 0.85f * 0.5f, 1e-4f);
    EXPECT_TRUE(near(discs[0]->points[0], Vec2(400.0f, 92.0f)));  // not moving yet
    EXPECT_TRUE(near(discs[1]->points[0], Vec2(40.0f, 308.0f)));
  }
  m.run(1.6 - 0.225, 0.1375);
  const auto& calls = m.redraw();
  // R: the fill, then its outline.
  auto rects = of_kind(calls, CanvasCallKind::RECT);
  ASSERT_FALSE(rects.empty());
  EXPECT_TRUE(near(rects[0]->points[0], Vec2(14.0f, 66.0f)));
  EXPECT_TRUE(near(rects[0]->points[1], Vec2(772.0f, 484.0f)));
  EXPECT_NEAR(rects[0]->color.a, 0.55f, 1e-5f);
  auto outline = of_kind(calls, CanvasCallKind::RECT_OUTLINE);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_FLOAT_EQ(outline[0]->width, 1.5f);
  // The grid lines, the sweep (at map y 0.4 of the clock's 1.6 s, fading), the track.
  auto lines = of_kind(calls, CanvasCallKind::LINE);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(near(lines[0]->points[0], Vec2(400.0f - 0.66f * 360.0f, 524.0f)));
  EXPECT_TRUE(near(lines[0]->points[1], Vec2(400.0f - 0.66f * 360.0f, 92.0f)));
  EXPECT_TRUE(near(lines[4]->points[0], Vec2(20.0f, 524.0f - 0.4f * 432.0f)));
  EXPECT_TRUE(near(lines[4]->points[1], Vec2(780.0f, 524.0f - 0.4f * 432.0f)));
  EXPECT_NEAR(lines[4]->color.a, 0.18f * 0.6f, 1e-4f);
  EXPECT_TRUE(near(lines[5]->points[0], Vec2(400.0f, 92.0f)));
  EXPECT_TRUE(near(lines[5]->points[1], Vec2(400.0f, 308.0f)));
  EXPECT_NEAR(lines[5]->color.a, 0.35f, 1e-5f);
  // The player's triangle, then the arrowhead with its tip on the end of the track.
  auto polys = of_kind(calls, CanvasCallKind::POLYGON);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_TRUE(near(polys[0]->points[0], Vec2(400.0f, 515.0f)));
  EXPECT_TRUE(near(polys[1]->points[0], Vec2(400.0f, 308.0f)));
  EXPECT_TRUE(near(polys[1]->points[1], Vec2(395.0f, 299.0f)));
  EXPECT_TRUE(near(polys[1]->points[2], Vec2(405.0f, 299.0f)));
  EXPECT_NEAR(polys[1]->color.a, 0.7f, 1e-5f);
  // At 1.6 s the mover is halfway along its track; no warp ring once faded in.
  auto discs = of_kind(calls, CanvasCallKind::CIRCLE);
  ASSERT_EQ(discs.size(), 3u);
  EXPECT_TRUE(near(discs[0]->points[0], Vec2(400.0f, 200.0f)));
  EXPECT_NEAR(discs[0]->color.a, 0.85f, 1e-5f);
  for (const CanvasCall& c : calls) EXPECT_FALSE(c.kind == CanvasCallKind::ARC && c.width == 2.0f);
  // The texts: "YOU" under the player, the label beside its blip.
  auto texts = of_kind(calls, CanvasCallKind::STRING);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->text, "YOU");
  EXPECT_TRUE(near(texts[0]->points[0], Vec2(386.0f, 546.0f)));
  EXPECT_EQ(texts[0]->size, 11);
  EXPECT_EQ(texts[1]->text, "Raiders");
  EXPECT_TRUE(near(texts[1]->points[0], Vec2(410.0f, 204.0f)));
  EXPECT_EQ(texts[1]->size, 12);

  // Back on stage 1 the blip of stage 1 joins, its own reveal starting; the earlier ones stand
  // at their ends. The one beyond the last stage never shows.
  m.map.next_button()->pressed.emit();
  m.run(0.45, 0.45);
  auto later = of_kind(m.redraw(), CanvasCallKind::CIRCLE);
  ASSERT_EQ(later.size(), 4u);
  EXPECT_TRUE(near(later[0]->points[0], Vec2(400.0f, 308.0f)));
  EXPECT_TRUE(near(later[3]->points[0], Vec2(580.0f, 308.0f)));
}

}  // namespace
}  // namespace vx
