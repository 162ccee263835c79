// Widgets inside an offscreen 2D view: laid out, drawn and pointed at as the view's alone.
#include <gtest/gtest.h>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/null_renderer.h"
#include "engine/render/view.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

PointerEvent pointer(PointerEvent::Kind kind, Vec2 at, bool down = false) {
  PointerEvent e;
  e.kind = kind;
  e.position = at;
  e.pressed = down;
  return e;
}
PointerEvent motion(Vec2 at) { return pointer(PointerEvent::Kind::MOTION, at); }
PointerEvent button(Vec2 at, bool down) { return pointer(PointerEvent::Kind::BUTTON, at, down); }

// A window of 800 x 600 with its stage, and a 1280 x 720 2D view in the world (the menu panel).
class ViewUiTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.set_view_size(800, 600);
    window = tree.services().provide(tree, std::make_unique<UiStage>());
    layer = tree.root()->make_child<CanvasLayer>("Hud", 3);
    view = tree.root()->make_child<OffscreenView>("Panel", IVec2(1280, 720));
    view->canvas_only = true;
    ok = view->make_child<Button>("OK");
    ok->place({100, 100}, {200, 60});
    ok->pressed.connect([this] { ++presses; });
    tree.advance(1.0 / 60.0);
  }
  // Motion, press and release at one pixel of the view.
  void click_view(Vec2 at) {
    view->push_input(motion(at));
    view->push_input(button(at, true));
    view->push_input(button(at, false));
  }
  SceneTree tree;
  UiStage* window = nullptr;
  CanvasLayer* layer = nullptr;
  OffscreenView* view = nullptr;
  Button* ok = nullptr;
  int presses = 0;
};

TEST_F(ViewUiTest, AButtonInTheViewHearsOnlyTheViewsPointer) {
  // The window at the same point: nothing there for it, nothing pressed.
  EXPECT_EQ(window->widget_at({150, 130}), nullptr);
  PointerEvent down = button({150, 130}, true), up = button({150, 130}, false);
  EXPECT_FALSE(window->handle_pointer(down));
  EXPECT_FALSE(window->handle_pointer(up));
  EXPECT_EQ(presses, 0);

  // Motion hovers, press and release at its pixel press once; the view's stage takes focus.
  EXPECT_TRUE(view->push_input(motion({150, 130})));
  EXPECT_TRUE(ok->is_hovered());
  EXPECT_TRUE(view->push_input(button({150, 130}, true)));
  EXPECT_TRUE(view->push_input(button({150, 130}, false)));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(view->stage()->focused(), ok);
  EXPECT_EQ(window->focused(), nullptr);
  EXPECT_EQ(UiStage::serving(ok), view->stage());

  // Beside it: nothing. Pressed on it and let go beside it: the pair ends there, unpressed.
  click_view({400, 400});
  EXPECT_FALSE(ok->is_hovered());
  view->push_input(button({150, 130}, true));
  view->push_input(button({600, 130}, false));
  EXPECT_EQ(presses, 1);
}

TEST_F(ViewUiTest, PassThroughStoppingAndWatchersWorkInTheView) {
  struct Case {
    const char* name;
    PointerMode cover;  // a box over the button
    bool watcher_takes;  // a panel around the button consumes presses
    int presses;
  };
  const Case cases[] = {
      {"a stopping cover", PointerMode::STOP, false, 0},
      {"a cover that is ignored", PointerMode::IGNORE, false, 1},
      {"a watcher above takes it", PointerMode::IGNORE, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* frame = view->make_child<Panel>("Frame");
    frame->place({0, 0}, {1280, 720});
    frame->set_pointer_mode(PointerMode::IGNORE);
    auto* inner = frame->make_child<Button>("Inner");
    inner->place({500, 500}, {100, 40});
    int n = 0;
    inner->pressed.connect([&n] { ++n; });
    auto* cover = view->make_child<ColorBox>(Color(1), "Cover");
    cover->place({480, 480}, {200, 100});
    cover->set_pointer_mode(c.cover);
    if (c.watcher_takes)
      frame->subtree_pointer_event.connect([](PointerEvent& e) {
        if (e.kind == PointerEvent::Kind::BUTTON) e.handled = true;
      });
    tree.advance(1.0 / 60.0);
    click_view({520, 510});
    EXPECT_EQ(n, c.presses);
    frame->free_later();
    cover->free_later();
    tree.advance(1.0 / 60.0);
  }
}

TEST_F(ViewUiTest, WidgetsInTheViewLayOutAtItsSizeWhateverTheWindow) {
  auto* fill = view->make_child<Label>("Title");
  fill->fill_parent();
  auto* window_fill = layer->make_child<ColorBox>(Color(1), "Shade");
  window_fill->fill_parent();
  for (IVec2 win : {IVec2(800, 600), IVec2(300, 200), IVec2(1920, 1080)}) {
    SCOPED_TRACE(testing::Message() << win.x << "x" << win.y);
    tree.set_view_size(win.x, win.y);
    tree.advance(1.0 / 60.0);
    EXPECT_EQ(fill->size(), Vec2(1280, 720));
    EXPECT_EQ(window_fill->size(), Vec2(win));
  }
}

TEST_F(ViewUiTest, MoveToKeepsTheWidgetsPlaceIntoAndOutOfTheView) {
  // Centred in the 800 x 600 window by its anchors, at (350, 250).
  auto* box = layer->make_child<ColorBox>(Color(1), "Box");
  box->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  box->set_offsets(-50, -50, 50, 50);
  tree.advance(1.0 / 60.0);
  ASSERT_EQ(box->rect_position(), Vec2(350, 250));

  // Into the 1280 x 720 view: the same pixel, anchors kept, offsets for the new size.
  box->move_to(view);
  EXPECT_EQ(box->parent(), view);
  EXPECT_EQ(box->anchors(), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(box->offsets(), Vec4(350 - 640, 250 - 360, 450 - 640, 350 - 360));
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(box->rect_position(), Vec2(350, 250));
  EXPECT_EQ(box->size(), Vec2(100, 100));
  EXPECT_EQ(view->stage()->widget_at({360, 260}), box);
  EXPECT_EQ(window->widget_at({360, 260}), nullptr);

  // Spread over the whole view while keeping its rect (what the menu panel does).
  box->set_anchors_keep_rect(0, 0, 1, 1);
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(box->rect_position(), Vec2(350, 250));
  EXPECT_EQ(box->size(), Vec2(100, 100));

  // Out again, under a panel at (100, 50) of the window: the same place on its picture.
  auto* holder = layer->make_child<Panel>("Holder");
  holder->place({100, 50}, {600, 500});
  tree.advance(1.0 / 60.0);
  box->move_to(holder);
  tree.advance(1.0 / 60.0);
  EXPECT_EQ(box->rect_position(), Vec2(250, 200));
  EXPECT_EQ(box->world_position(), Vec2(350, 250));
  EXPECT_EQ(box->size(), Vec2(100, 100));
  EXPECT_EQ(window->widget_at({360, 260}), box);
}

TEST_F(ViewUiTest, TheViewsTrianglesGoIntoItsOwnFrameOnly) {
  auto* shade = layer->make_child<ColorBox>(Color(1), "Shade");
  shade->place({0, 0}, {50, 50});
  auto* bar = view->make_child<ColorBox>(Color(1), "Bar");
  bar->place({10, 300}, {400, 20});
  NullRenderer r({800, 600});
  tree.advance(1.0 / 60.0);
  ASSERT_TRUE(r.draw(tree));
  // The window's 2D frame: its own box only.
  const CanvasFrame& win = r.last_frame().canvas;
  EXPECT_EQ(win.item_count, 1u);
  EXPECT_EQ(win.vertices.size(), 4u);
  // The view's: the button and the bar, in view pixels, over a see-through picture.
  const FrameData* f = r.offscreen_frame(*view);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->canvas_only);
  EXPECT_EQ(f->canvas.item_count, 2u);
  ASSERT_FALSE(f->canvas.vertices.empty());
  bool bar_there = false;
  for (const CanvasVertex& v : f->canvas.vertices) bar_there |= v.position == Vec2(410, 320);
  EXPECT_TRUE(bar_there);
  EXPECT_TRUE(f->draws.empty());
  EXPECT_EQ(f->lights.background.a, 0.0f);
  EXPECT_EQ(f->view.output_size, IVec2(1280, 720));

  // A view of a world keeps its own 2D items too, drawn over its picture.
  auto* screen = tree.root()->make_child<OffscreenView>("Screen", IVec2(256, 256));
  screen->make_child<Camera>();
  screen->make_child<ColorBox>(Color(1), "Caption")->place({0, 0}, {256, 30});
  tree.advance(1.0 / 60.0);
  ASSERT_TRUE(r.draw(tree));
  EXPECT_EQ(r.last_frame().canvas.item_count, 1u);
  const FrameData* s3 = r.offscreen_frame(*screen);
  ASSERT_NE(s3, nullptr);
  EXPECT_FALSE(s3->canvas_only);
  EXPECT_TRUE(s3->view.has_camera);
  EXPECT_EQ(s3->canvas.item_count, 1u);
}

}  // namespace
}  // namespace vx
