// The 2D layers through the real GL back end, offscreen: text and widgets, blend modes, and a
// screen-reading shader on layer 0. Skips when no GL context can be made.
#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cstdlib>

#include "engine/canvas/canvas_node.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

// Runs the function it was given as its draw step, so a test can write its canvas commands inline.
// The function is stored in the node and runs when the tree is drawn, not when the node is made,
// so whatever it captures must still be valid then.
struct Painter : CanvasNode {
  explicit Painter(std::function<void(Canvas&)> f) : CanvasNode("Painter"), fn(std::move(f)) {}
  void draw(Canvas& c) override { fn(c); }
  std::function<void(Canvas&)> fn;
};

// Adds the three 8-bit channels and ignores alpha, so results run from 0 to 765 and a margin of 60
// in a test means about 20 per channel.
int brightness(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}

std::string out_path(const char* name) {
  return std::string(testing::TempDir()) + "/" + name;
}

TEST(GlCanvas, AMenuPanelWithTextIsDrawnLegibly) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 640, 400);
  SceneTree tree;
  tree.set_view_size(640, 400);
  tree.services().provide(tree, std::make_unique<UiStage>());
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(0.02f, 0.03f, 0.06f);
  auto* layer = tree.root()->make_child<CanvasLayer>("Menu", 5);
  auto* panel = layer->make_child<Panel>();
  FlatStyle ps;
  ps.bg = Color(0.08f, 0.12f, 0.2f, 0.95f);
  ps.border = Vec4(2);
  ps.border_color = rgb(0.3f, 0.8f, 1.0f);
  ps.corner_radius = 8;
  panel->set_style(ps);
  // Position, then size: the panel spans x 40 to 600 and y 30 to 370, which leaves (10, 10)
  // outside it for the background check.
  panel->place({40, 30}, {560, 340});
  auto* col = panel->make_child<ColumnLayout>();
  col->fill_parent(24);
  col->set_gap(10);
  auto* title = col->make_child<Label>("VOXMERION");
  title->set_font_size(36);
  title->set_color(rgb(1.0f, 0.8f, 0.3f));
  title->set_outline(2, Color(0, 0, 0, 0.6f));
  Button* first = nullptr;
  for (const char* text : {"Continue", "New Campaign", "Settings"}) {
    auto* b = col->make_child<Button>(text);
    b->set_min_size({0, 40});
    // Starts from a copy of the normal style, so the focused look differs only in its fill and
    // border.
    FlatStyle focus = b->style(Button::NORMAL);
    focus.bg = rgb(0.2f, 0.5f, 0.7f);
    focus.border = Vec4(2);
    focus.border_color = rgb(1, 1, 1);
    b->set_style(Button::FOCUS, focus);
    if (!first) first = b;
  }
  // No pixel check covers this row or the symbols below it; they can be judged only in the saved
  // picture.
  col->make_child<Label>("Пилот, к бою! Ёлки-палки.")->set_font_size(18);
  col->make_child<Label>("★ ● ▶ ✓ ◆ ◇ ✕ ◈ × ↻ — ◎ ▸ ▾ … ■ ▲ ← → ↑ ↓")->set_font_size(18);
  tree.advance(0.0);
  first->take_focus();
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, out_path("gl_canvas_menu.png")), 0);
  // The title's letters are bright gold on the dark panel; the focused button is lighter than
  // the one below it.
  int gold = 0;
  // Both conditions are needed: the red floor rejects the dark panel, and the blue ceiling rejects
  // white pixels.
  for (int y = 50; y < 100; ++y)
    for (int x = 60; x < 320; ++x)
      if (img.at(x, y)[0] > 200 && img.at(x, y)[2] < 150) ++gold;
  EXPECT_GT(gold, 200);
  // Six pixels in from the corner clears the 2-pixel focus border. Buttons are 40 high with a gap
  // of 10, so 50 further down is the same spot on the next, unfocused button.
  Vec2 f = first->world_position() + Vec2(6, 6);
  Vec2 s = f + Vec2(0, 50);
  EXPECT_GT(brightness(img, int(f.x), int(f.y)), brightness(img, int(s.x), int(s.y)) + 60);
  EXPECT_LT(brightness(img, 10, 10), 200);  // the dark background outside the panel
}

TEST(GlCanvas, AdditiveDiscsAddUpWhereTheyOverlapMixedOnesDoNot) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 200);
  SceneTree tree;
  tree.set_view_size(320, 200);
  Color grey = rgb(0.4f, 0.4f, 0.4f);
  // Captures the colour by value because the function is kept and called later, during the
  // screenshot.
  auto* add = tree.root()->make_child<Painter>([grey](Canvas& c) {
    c.set_blend(CanvasBlend::ADD);
    // With radius 40 the discs span x 20 to 100 and 60 to 140, so on row 100 x = 40 meets one disc
    // and x = 80 meets both. The second pair repeats this 150 pixels to the right, clear of the
    // first.
    c.draw_circle({60, 100}, 40, grey);
    c.draw_circle({100, 100}, 40, grey);
  });
  (void)add;
  tree.root()->make_child<Painter>([grey](Canvas& c) {
    c.draw_circle({210, 100}, 40, grey);
    c.draw_circle({250, 100}, 40, grey);
  });
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  save_png(img, out_path("gl_canvas_blend.png"));
  int add_one = brightness(img, 40, 100), add_both = brightness(img, 80, 100);
  int mix_one = brightness(img, 190, 100), mix_both = brightness(img, 230, 100);
  EXPECT_GT(add_both, add_one + 150);
  // An opaque grey laid over the same grey leaves it unchanged, so overlap and single disc must
  // match.
  EXPECT_NEAR(mix_both, mix_one, 6);
  // Without this floor, two black samples would pass the match above even if no disc were drawn.
  EXPECT_GT(mix_one, 200);
}

TEST(GlCanvas, ALayerZeroShaderReadsTheScreenAndHigherLayersStayAsDrawn) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 200);
  SceneTree tree;
  tree.set_view_size(320, 200);
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(0.2f, 0.5f, 0.05f);
  // Taken before the veil exists, as the reference for both later comparisons.
  Image plain = gl->screenshot(tree);
  ASSERT_FALSE(plain.is_empty());

  auto material = GlslMaterial::load("tests/fixtures/render/invert_screen");
  ASSERT_TRUE(material && material->has_shader());
  auto* post = tree.root()->make_child<CanvasLayer>("Post", 0);
  // Covers the whole view, so the shader decides every pixel of this layer.
  auto* veil = post->make_child<Painter>([](Canvas& c) { c.draw_rect({0, 0}, {320, 200}, Color(1)); });
  veil->set_material(material);
  auto* hud = tree.root()->make_child<CanvasLayer>("Hud", 1);
  hud->make_child<Painter>([](Canvas& c) { c.draw_rect({20, 20}, {40, 40}, rgb(1, 0, 0)); });
  Image img = gl->screenshot(tree);
  ASSERT_FALSE(img.is_empty());
  save_png(img, out_path("gl_canvas_invert.png"));
  // This point lies outside the red square. The background's red of 0.2 is stored as about 124, so
  // it should come back as about 131.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(img.at(200, 150)[k], 255 - plain.at(200, 150)[k], 2);
  EXPECT_GT(img.at(40, 40)[0], 250);  // the red square above it is not inverted
  EXPECT_LT(img.at(40, 40)[1], 5);
  // One call for the veil and one for the red square.
  EXPECT_EQ(gl->stats().canvas_draw_calls, 2);

  // The material's own values reach its shader.
  material->set_param("amount", 0.0f);
  veil->request_redraw();
  Image none = gl->screenshot(tree);
  // An amount of 0 must give back the screen as it was, even though the veil is still drawn over
  // it.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(none.at(200, 150)[k], plain.at(200, 150)[k], 2);
}

}  // namespace
}  // namespace vx
