/*
 * Builds small scene trees of drawing nodes, collects them into a frame and inspects the batches,
 * indices and vertices that come out. It checks stacking order, inherited transform and tint, when
 * a node's draw function runs again, and what splits a batch. The last test drives a canvas
 * directly, without a tree, to check its record of calls.
 */
#include <gtest/gtest.h>

#include "engine/canvas/canvas_frame.h"
#include "engine/canvas/canvas_node.h"
#include "engine/canvas/font.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"

namespace vx {
namespace {

// A node whose drawing is supplied by the test. It counts its draw() calls, which shows whether a
// collected frame redrew the node or reused what it drew before.
struct Painter : CanvasNode {
  explicit Painter(std::function<void(Canvas&)> fn) : CanvasNode("Painter"), fn(std::move(fn)) {}
  void draw(Canvas& c) override {
    ++draws;
    fn(c);
  }
  std::function<void(Canvas&)> fn;
  int draws = 0;
};

TEST(Canvas, LayersStackByNumberAndTransformsCompose) {
  SceneTree tree;
  // The higher layer is created first, so tree order alone would give the wrong stacking; the
  // batches must come out by number.
  auto* top = tree.root()->make_child<CanvasLayer>("Top", 20);
  auto* low = tree.root()->make_child<CanvasLayer>("Low", 5);
  top->make_child<Painter>([](Canvas& c) { c.draw_rect({0, 0}, {1, 1}, rgb(1, 0, 0)); });
  auto* parent = low->make_child<Painter>([](Canvas&) {});
  parent->set_position({100, 50});
  parent->set_tint(Color(1, 1, 1, 0.5f));
  auto* child = parent->make_child<Painter>([](Canvas& c) { c.draw_rect({1, 2}, {1, 1}, rgb(0, 1, 0)); });
  child->set_scale({2, 2});
  CanvasFrame f;
  collect_canvas(tree, f);
  ASSERT_EQ(f.batches.size(), 2u);
  EXPECT_EQ(f.batches[0].layer, 5);
  EXPECT_EQ(f.batches[1].layer, 20);
  // A batch points into the index list and the index into the vertices, so this is the first
  // corner of the child's rectangle. The parent draws nothing and adds no batch.
  const CanvasVertex& v = f.vertices[f.indices[f.batches[0].first_index]];
  EXPECT_EQ(v.position, Vec2(102, 54));     // (1,2) scaled by 2, then moved by (100,50)
  EXPECT_FLOAT_EQ(v.color.a, 0.5f);         // the parent's modulate reaches the child

  top->set_visible(false);
  child->hide();
  // The same frame object is passed again, so an empty result also shows that collecting replaces
  // the old contents instead of adding to them.
  collect_canvas(tree, f);
  EXPECT_TRUE(f.batches.empty());
}

TEST(Canvas, RedrawOnlyWhenAskedOrEveryFrame) {
  SceneTree tree;
  auto* still = tree.root()->make_child<Painter>([](Canvas& c) { c.draw_rect({}, {2, 2}, Color(1)); });
  auto* hud = tree.root()->make_child<Painter>([](Canvas& c) { c.draw_rect({}, {2, 2}, Color(1)); });
  hud->set_redraw_every_frame(true);
  CanvasFrame f;
  // The first pass draws both nodes once; the two after it run draw() again just for the node set
  // to redraw each frame.
  for (int i = 0; i < 3; ++i) collect_canvas(tree, f);
  EXPECT_EQ(still->draws, 1);
  EXPECT_EQ(hud->draws, 3);
  still->request_redraw();
  collect_canvas(tree, f);
  EXPECT_EQ(still->draws, 2);
}

TEST(Canvas, ShapesAndTextShareABatchButBlendModesDoNot) {
  auto font = Font::default_font();
  if (!font) GTEST_SKIP() << "no font";
  SceneTree tree;
  // The lambda holds its own shared pointer to the font. Shapes and text can share a batch because
  // plain shapes sample a white spot in the font's atlas, so no texture change is needed between
  // them.
  tree.root()->make_child<Painter>([font](Canvas& c) {
    c.draw_rect({0, 0}, {50, 20}, rgb(0.1f, 0.1f, 0.2f));
    c.draw_string(font, {4, 16}, "HULL 100%", 14, Color(1));
    c.draw_line({0, 30}, {50, 30}, Color(1), 2);
    c.draw_circle({20, 50}, 8, Color(1));
  });
  tree.root()->make_child<Painter>([](Canvas& c) {
    c.set_blend(CanvasBlend::ADD);
    c.draw_circle({10, 10}, 5, Color(1));
  });
  CanvasFrame f;
  collect_canvas(tree, f);
  ASSERT_EQ(f.batches.size(), 2u);
  EXPECT_EQ(f.batches[0].state.font, font);
  EXPECT_EQ(f.batches[1].state.blend, CanvasBlend::ADD);
  // Every plain-shape vertex samples inside the atlas's white block.
  const Vec2 w = font->white_texel() / Vec2(font->atlas().width, font->atlas().height);
  const CanvasVertex& first = f.vertices[f.indices[0]];
  EXPECT_EQ(first.uv, w);
  // The text's vertices are in this list as well, so its glyph coordinates are checked along with
  // those of the shapes.
  for (const CanvasVertex& v : f.vertices) {
    EXPECT_GE(v.uv.x, 0.0f);
    EXPECT_LE(v.uv.x, 1.0f);
  }
}

// The call record keeps the outer calls as made (not the lines inside a polyline or an arc),
// keeps nothing while off, and empties with the triangles.
TEST(Canvas, RecordsOuterCallsOnlyWhileSwitchedOn) {
  Canvas c;
  c.draw_line({0, 0}, {5, 0}, rgb(1, 0, 0), 2.0f);
  EXPECT_TRUE(c.calls().empty());
  c.set_recording(true);
  c.draw_polyline({{0, 0}, {1, 0}, {1, 1}}, rgb(0, 1, 0), 1.5f, true);
  c.draw_arc({10, 10}, 20.0f, -PI * 0.5f, PI, rgb(0, 0, 1), 2.0f);
  c.draw_rect_outline({1, 2}, {3, 4}, Color(1), 1.0f);
  c.draw_polygon({{0, 0}, {4, 0}, {0, 4}}, std::vector<Color>{rgb(1, 1, 0), rgb(0, 0, 0), rgb(0, 0, 0)});
  c.draw_string(nullptr, {7, 8}, "LOCK", 13, rgb(1, 0.3f, 0.3f));
  // Six calls were made, but the first line came before recording was switched on.
  ASSERT_EQ(c.calls().size(), 5u);
  const CanvasCall& poly = c.calls()[0];
  EXPECT_EQ(poly.kind, CanvasCallKind::POLYLINE);
  EXPECT_EQ(poly.points.size(), 3u);
  EXPECT_TRUE(poly.closed);
  EXPECT_FLOAT_EQ(poly.width, 1.5f);
  const CanvasCall& arc = c.calls()[1];
  EXPECT_EQ(arc.kind, CanvasCallKind::ARC);
  EXPECT_FLOAT_EQ(arc.radius, 20.0f);
  EXPECT_FLOAT_EQ(arc.to - arc.from, PI * 1.5f);
  EXPECT_EQ(c.calls()[2].kind, CanvasCallKind::RECT_OUTLINE);
  // The polygon has a colour per corner and the record holds one, the first.
  EXPECT_EQ(c.calls()[3].color, rgb(1, 1, 0));
  // A string without a font draws nothing but is still what the caller asked for.
  EXPECT_EQ(c.calls()[4].text, "LOCK");
  EXPECT_EQ(c.calls()[4].size, 13);
  EXPECT_FALSE(c.is_empty());  // the triangles were made as ever
  // Clearing drops the recorded calls but leaves the recording switch on, so a canvas reused for
  // the next drawing goes on recording.
  c.clear();
  EXPECT_TRUE(c.calls().empty());
  EXPECT_TRUE(c.is_recording());
}

}  // namespace
}  // namespace vx
