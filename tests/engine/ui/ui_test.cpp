/*
 * These tests build small widget trees in memory and check what the stage makes of them:
 * rectangles after a layout pass, focus after menu actions, and which widget or watcher hears a
 * pointer event. Most follow one path: make widgets under a canvas layer, call update_layout, send
 * events straight to the stage, then read the widgets' state. Layout has to come before any
 * pointer event, since hits are found from the laid-out rectangles. The last test goes the longer
 * way, injecting raw input and letting tree.advance carry it through the stage to the game.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

// Each test gets a fresh 800 by 600 tree. The stage and layer pointers do not own anything; both
// objects are handed to the tree and live as long as it does.
class UiTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.set_view_size(800, 600);
    stage = tree.services().provide(tree, std::make_unique<UiStage>());
    layer = tree.root()->make_child<CanvasLayer>("Menu", 5);
  }
  // Builds one half of a click. A test sends a press and a release as two separate events, because
  // an event is changed on its way: watchers can mark it handled, and its local position differs
  // for each listener.
  PointerEvent click(Vec2 p, bool down) {
    PointerEvent e;
    e.kind = PointerEvent::Kind::BUTTON;
    e.position = p;
    e.pressed = down;
    return e;
  }
  SceneTree tree;
  UiStage* stage = nullptr;
  CanvasLayer* layer = nullptr;
};

TEST_F(UiTest, ColumnPlacesByMinSizeAndSharesSpareByStretch) {
  auto* col = layer->make_child<ColumnLayout>();
  col->place({10, 20}, {200, 300});
  col->set_gap(10);
  auto* a = col->make_child<ColorBox>();
  a->set_min_size({50, 40});
  auto* b = col->make_child<ColorBox>();
  b->set_min_size({0, 20});
  b->set_v_flags(SIZE_EXPAND_FILL);
  auto* c = col->make_child<ColorBox>();
  c->set_min_size({0, 20});
  c->set_v_flags(SIZE_EXPAND_FILL);
  c->set_stretch(3);
  // The hidden child asks for more height than the column has, so if it counted at all, every
  // number below would be off. It takes no gap either: four visible children make three gaps.
  auto* hidden = col->make_child<ColorBox>();
  hidden->set_min_size({0, 500});
  hidden->hide();
  auto* narrow = col->make_child<ColorBox>();
  narrow->set_min_size({30, 10});
  narrow->set_h_flags(SIZE_SHRINK_CENTER);
  stage->update_layout();
  // 300 tall: 40 + 20 + 20 + 10 + 3 gaps of 10 = 120; 180 spare split 1:3.
  EXPECT_EQ(a->rect_position(), Vec2(0, 0));
  EXPECT_EQ(a->size(), Vec2(200, 40));
  EXPECT_EQ(b->rect_position().y, 50);
  // A child's share of the spare height comes on top of its minimum. The default stretch counts as
  // 1 against c's 3, so b gets 180 / 4 = 45 and c gets 135.
  EXPECT_EQ(b->size().y, 20 + 45);
  EXPECT_EQ(c->size().y, 20 + 135);
  // Shrinking to the centre keeps the minimum width: (200 - 30) / 2 = 85. Its top is at 290, so
  // its 10 pixels end exactly at the column's 300.
  EXPECT_EQ(narrow->rect_position(), Vec2(85, 50 + 65 + 10 + 155 + 10));
  EXPECT_EQ(narrow->size(), Vec2(30, 10));
  // The minimum comes from the children, not from the placed size: the widest visible child is 50,
  // and the height is the 120 before any spare is shared.
  EXPECT_EQ(col->minimum_size(), Vec2(50, 120));
}

// The stage keeps its top-level widgets as they come and go: one freed is dropped, one moved
// under a layout is that layout's to place, one added later is laid out.
TEST_F(UiTest, StageKeepsTopLevelWidgetsAsTheyComeAndGo) {
  // A first pass over the empty layer means that every widget below arrives after the stage has
  // already laid out once.
  stage->update_layout();
  auto* col = layer->make_child<ColumnLayout>();
  col->place({10, 20}, {200, 300});
  auto* box = layer->make_child<ColorBox>();
  box->place({500, 400}, {30, 30});
  auto* gone = layer->make_child<ColorBox>();
  gone->free_later();
  tree.advance(0.0);  // frees it; the frame's layout runs over what is left
  box->move_to(col);
  stage->update_layout();
  EXPECT_EQ(box->rect_position(), Vec2(0, 0));  // placed by the column now
  EXPECT_EQ(box->size().x, 200);
  auto* late = tree.root()->make_child<ColumnLayout>();
  late->place({0, 0}, {100, 50});
  auto* inner = late->make_child<ColorBox>();
  stage->update_layout();
  // The width is filled from the column, but with no minimum size and no expand flag the height
  // stays 0.
  EXPECT_EQ(inner->size(), Vec2(100, 0));
}

TEST_F(UiTest, AnchorsFollowAResizeAndGrowPastMinimum) {
  auto* bar = layer->make_child<Panel>();
  bar->set_anchors(0, 1, 1, 1);  // along the bottom edge
  // Offsets are added to the anchor points in the order left, top, right, bottom. At 800 by 600
  // the edges are 10, 550, 790 and 590, which gives a size of 780 by 40.
  bar->set_offsets(10, -50, -10, -10);
  auto* small = layer->make_child<Panel>();
  small->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
  small->set_min_size({100, 40});
  // All four anchors meet at one point, (400, 300), so the panel's size comes from its minimum
  // alone. Growing both ways puts half of it on each side: 400 - 50 and 300 - 20.
  small->set_grow(Grow::BOTH, Grow::BOTH);
  int resizes = 0;
  bar->resized.connect([&] { ++resizes; });
  stage->update_layout();
  EXPECT_EQ(bar->rect_position(), Vec2(10, 550));
  EXPECT_EQ(bar->size(), Vec2(780, 40));
  EXPECT_EQ(small->rect_position(), Vec2(350, 280));  // centred on its anchor point
  tree.set_view_size(1000, 700);
  tree.advance(0.0);  // the stage lays out every frame
  EXPECT_EQ(bar->rect_position(), Vec2(10, 650));
  EXPECT_EQ(bar->size(), Vec2(980, 40));
  // One signal for the first layout and one for the wider view. The height stays 40 throughout, so
  // a change of width alone is enough to send it.
  EXPECT_EQ(resizes, 2);
}

TEST_F(UiTest, ScrollViewClampsAndTakesTheWheel) {
  auto* sv = layer->make_child<ScrollView>();
  sv->place({0, 0}, {200, 100});
  auto* list = sv->make_child<ColumnLayout>();
  // With no gap the content is exactly 10 * 30 = 300 tall, which leaves 300 - 100 = 200 to scroll.
  list->set_gap(0);
  for (int i = 0; i < 10; ++i) list->make_child<ColorBox>()->set_min_size({0, 30});
  stage->update_layout();
  EXPECT_EQ(sv->max_scroll(), 200);
  sv->set_scroll(500);
  EXPECT_EQ(sv->scroll(), 200);
  // The content is shifted up by the scroll amount at once, without another layout pass.
  EXPECT_EQ(list->rect_position().y, -200);
  sv->set_scroll(-5);
  EXPECT_EQ(sv->scroll(), 0);
  PointerEvent wheel;
  wheel.kind = PointerEvent::Kind::WHEEL;
  wheel.position = {50, 50};
  wheel.wheel = {0, -1};  // towards the user: scroll down
  EXPECT_TRUE(stage->handle_pointer(wheel));
  // One wheel notch moves the content 40 pixels, and a negative wheel y raises the scroll value.
  EXPECT_EQ(sv->scroll(), 40);
  // Content shorter than the view never scrolls.
  auto* sv2 = layer->make_child<ScrollView>();
  sv2->place({300, 0}, {100, 100});
  sv2->make_child<ColorBox>()->set_min_size({0, 50});
  stage->update_layout();
  sv2->set_scroll(30);
  EXPECT_EQ(sv2->scroll(), 0);
}

TEST_F(UiTest, MenuActionsMoveFocusAcrossEnabledButtons) {
  auto* col = layer->make_child<ColumnLayout>();
  col->place({0, 0}, {200, 200});
  auto* b1 = col->make_child<Button>("Continue");
  auto* b2 = col->make_child<Button>("Locked");
  b2->set_disabled(true);
  auto* b3 = col->make_child<Button>("Quit");
  stage->update_layout();
  b1->take_focus();
  EXPECT_TRUE(b1->has_focus());
  EXPECT_TRUE(stage->handle_action("ui_down", true));
  EXPECT_EQ(stage->focused(), b3);  // the disabled one is skipped
  // False means the action found no target and was not used up; focus stays on b3, as the step
  // back up shows.
  EXPECT_FALSE(stage->handle_action("ui_down", true));  // nothing further down
  EXPECT_TRUE(stage->handle_action("ui_up", true));
  EXPECT_EQ(stage->focused(), b1);
  int presses = 0;
  b1->pressed.connect([&] { ++presses; });
  EXPECT_TRUE(stage->handle_action("ui_accept", true));
  EXPECT_TRUE(stage->handle_action("ui_accept", false));
  // The accept press and its release together count as one press of the button.
  EXPECT_EQ(presses, 1);
  // Nothing here answers to cancel, so the stage reports it as unhandled.
  EXPECT_FALSE(stage->handle_action("ui_cancel", true));
}

TEST_F(UiTest, OneClickPressesOnceAndCursorFollowsTheWidget) {
  auto* panel = layer->make_child<Panel>();
  panel->place({0, 0}, {400, 400});
  auto* b = panel->make_child<Button>("Launch");
  b->place({50, 50}, {100, 30});
  stage->update_layout();
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  // An event with only its position set is a plain motion, the default kind.
  PointerEvent over;
  over.position = {60, 60};
  stage->handle_pointer(over);
  EXPECT_EQ(stage->cursor(), CursorShape::POINTING_HAND);
  EXPECT_EQ(b->visual_state(), Button::HOVER);
  PointerEvent down = click({60, 60}, true), up = click({60, 60}, false);
  EXPECT_TRUE(stage->handle_pointer(down));
  EXPECT_EQ(b->visual_state(), Button::PRESSED);
  EXPECT_TRUE(stage->handle_pointer(up));
  EXPECT_EQ(presses, 1);
  // Pressed on the button, released elsewhere: no press.
  PointerEvent down2 = click({60, 60}, true), up2 = click({300, 300}, false);
  // The press starts on the button, but the release lands on the panel at (300, 300), outside the
  // button's 50..150 by 50..80 area.
  stage->handle_pointer(down2);
  stage->handle_pointer(up2);
  EXPECT_EQ(presses, 1);
  PointerEvent over_panel;
  over_panel.position = {300, 300};
  stage->handle_pointer(over_panel);
  EXPECT_EQ(stage->cursor(), CursorShape::ARROW);
}

TEST_F(UiTest, AWatcherCanConsumeADragBeforeTheWidget) {
  // Counts what gets past the pointer_event signal to the widget's own handler.
  struct Recorder : ColorBox {
    void on_pointer(PointerEvent& e) override { ++seen; }
    int seen = 0;
  };
  auto* r = layer->make_child<Recorder>();
  r->place({0, 0}, {100, 100});
  stage->update_layout();
  int watched = 0;
  // The signal runs before on_pointer, and setting handled there stops the event from going on to
  // the widget. The watcher therefore counts both events and the widget one.
  r->pointer_event.connect([&](PointerEvent& e) {
    ++watched;
    if (e.kind == PointerEvent::Kind::DRAG) e.handled = true;
  });
  PointerEvent drag;
  drag.kind = PointerEvent::Kind::DRAG;
  drag.position = {10, 10};
  stage->handle_pointer(drag);
  PointerEvent move;
  move.position = {10, 10};
  stage->handle_pointer(move);
  EXPECT_EQ(watched, 2);
  EXPECT_EQ(r->seen, 1);  // only the motion reached it
}

TEST_F(UiTest, ASubtreeWatcherHearsEventsForWidgetsBelowFirst) {
  auto* outer = layer->make_child<Panel>();
  outer->place({0, 0}, {300, 300});
  auto* inner = outer->make_child<Panel>();
  inner->place({50, 50}, {200, 200});
  auto* b = inner->make_child<Button>("Row");
  b->place({10, 10}, {100, 40});
  stage->update_layout();
  std::vector<std::string> order;
  bool eat_motion = false;
  // Watchers are called from the outermost inwards, before the target widget. The outer panel sits
  // at the origin, so its local position equals the screen position, while the inner one sees it
  // less its own (50, 50).
  outer->subtree_pointer_event.connect([&](PointerEvent& e) {
    order.push_back("outer");
    EXPECT_EQ(e.local, e.position);  // in the watcher's own coordinates
    if (eat_motion && e.kind == PointerEvent::Kind::MOTION) e.handled = true;
  });
  inner->subtree_pointer_event.connect([&](PointerEvent& e) {
    order.push_back("inner");
    EXPECT_EQ(e.local, e.position - Vec2(50, 50));
  });
  b->pointer_event.connect([&](PointerEvent&) { order.push_back("button"); });
  PointerEvent down = click({70, 70}, true);
  stage->handle_pointer(down);
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "button"}));
  // While the button holds the pointer the watchers still hear it, and may keep it.
  order.clear();
  eat_motion = true;
  PointerEvent move;
  // The button spans y 60..100 on screen, so this point is below it but still inside both panels.
  // Only the outer watcher hears the motion, because it marks it handled.
  move.position = {70, 120};
  stage->handle_pointer(move);
  EXPECT_EQ(order, (std::vector<std::string>{"outer"}));
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  PointerEvent up = click({70, 70}, false);
  stage->handle_pointer(up);
  // The motion kept by the watcher did not break the hold: the button still counts the release as
  // a press.
  EXPECT_EQ(presses, 1);
  // Outside the subtree nothing is heard.
  order.clear();
  PointerEvent away;
  away.position = {500, 500};
  stage->handle_pointer(away);
  EXPECT_TRUE(order.empty());
}

TEST_F(UiTest, AMousePressFocusesAButtonThatTakesFocus) {
  auto* a = layer->make_child<Button>("A");
  a->place({0, 0}, {100, 40});
  auto* badge = layer->make_child<Button>("Badge");
  badge->place({0, 100}, {100, 40});
  // The badge can still be clicked but refuses focus, so pressing it leaves the focus on A instead
  // of clearing it.
  badge->set_focus_mode(FocusMode::NONE);
  stage->update_layout();
  PointerEvent down = click({10, 10}, true), up = click({10, 10}, false);
  stage->handle_pointer(down);
  stage->handle_pointer(up);
  EXPECT_EQ(stage->focused(), a);
  PointerEvent down2 = click({10, 110}, true), up2 = click({10, 110}, false);
  stage->handle_pointer(down2);
  stage->handle_pointer(up2);
  EXPECT_EQ(stage->focused(), a);
}

TEST_F(UiTest, APanelThatHoldsItsChildrenFitsThemInsideItsMargins) {
  auto* p = layer->make_child<Panel>();
  FlatStyle st;
  st.margin = Vec4(10, 2, 6, 4);
  p->set_style(st);
  p->set_holds_children(true);
  // Deliberately smaller than the content needs, so the panel has to grow: 10 + 100 + 6 = 116 wide
  // and 2 + 30 + 4 = 36 tall.
  p->place({20, 20}, {50, 10});
  auto* child = p->make_child<ColorBox>();
  child->set_min_size({100, 30});
  child->place({500, 500}, {1, 1});  // its own anchors do not count in a holding panel
  stage->update_layout();
  EXPECT_EQ(p->minimum_size(), Vec2(116, 36));
  EXPECT_EQ(p->size(), Vec2(116, 36));
  EXPECT_EQ(child->rect_position(), Vec2(10, 2));
  EXPECT_EQ(child->size(), Vec2(100, 30));
}

TEST_F(UiTest, PassThroughAndLayersPickTheTopWidget) {
  auto* low = layer->make_child<Button>("low");
  low->place({0, 0}, {100, 100});
  auto* over = tree.root()->make_child<CanvasLayer>("Over", 50);
  auto* veil = over->make_child<ColorBox>(Color(0, 0, 0, 0.5f));
  veil->place({0, 0}, {100, 100});
  stage->update_layout();
  // The higher layer number wins over the button on layer 5, and being half transparent does not
  // let the pointer through.
  EXPECT_EQ(stage->widget_at({10, 10}), veil);
  // Ignoring the pointer takes the veil out of the hit test though it stays visible.
  veil->set_pointer_mode(PointerMode::IGNORE);
  EXPECT_EQ(stage->widget_at({10, 10}), low);
}

TEST_F(UiTest, LabelWrapsToItsWidth) {
  if (!Font::default_font()) GTEST_SKIP() << "no font";
  auto* l = layer->make_child<Label>("one two three four five six seven");
  l->set_autowrap(true);
  // Too narrow for the text on one line and too low for several, so the label must both wrap and
  // grow in height.
  l->place({0, 0}, {80, 10});
  stage->update_layout();
  stage->update_layout();  // height follows the wrapped lines
  EXPECT_GT(l->lines().size(), 2u);
  EXPECT_GE(l->size().y, float(l->lines().size()) * Font::default_font()->line_height(16));
}

}  // namespace
}  // namespace vx

#include "engine/input/input_event.h"
#include "engine/input/input_state.h"

namespace vx {
namespace {

TEST(UiInput, MenuKeysAndClicksTravelTheInputRoad) {
  SceneTree tree;
  tree.set_view_size(800, 600);
  auto* input = tree.services().provide(tree, std::make_unique<InputState>());
  tree.services().provide(tree, std::make_unique<UiStage>());
  auto* col = tree.root()->make_child<ColumnLayout>();
  col->place({0, 0}, {200, 100});
  auto* a = col->make_child<Button>("A");
  auto* b = col->make_child<Button>("B");
  int b_presses = 0;
  b->pressed.connect([&] { ++b_presses; });
  // Stands in for game code that takes only the input the interface leaves over.
  struct Game : Node {
    void on_input(InputEvent& e) override { ++seen; }
    int seen = 0;
  };
  auto* game = tree.root()->make_child<Game>();
  tree.advance(0.0);  // lays out; the stage has joined the road
  a->take_focus();
  input->inject(key_event(Key::DOWN, true));
  input->inject(key_event(Key::DOWN, false));
  // The three keys are handled in order within one advance: DOWN moves the focus from A to B, then
  // ENTER acts on B. No release of ENTER is sent, so the key presses the button as it goes down.
  input->inject(key_event(Key::ENTER, true));
  tree.advance(0.0);
  EXPECT_EQ(tree.svc<UiStage>()->focused(), b);
  EXPECT_EQ(b_presses, 1);
  // A two-finger pan reaches the widget under it as a pointer event.
  int pans = 0;
  Vec2 pan_delta(0);
  b->pointer_event.connect([&](PointerEvent& e) {
    if (e.kind == PointerEvent::Kind::PAN) ++pans, pan_delta = e.relative;
  });
  // The pan's delta arrives as the event's relative movement.
  input->inject(pan_event(b->world_position() + Vec2(5), Vec2(0, 4)));
  tree.advance(0.0);
  EXPECT_EQ(pans, 1);
  EXPECT_EQ(pan_delta, Vec2(0, 4));
  // A click on empty space is the game's.
  int before = game->seen;
  input->inject(mouse_button_event(1, true, Vec2(500, 500)));
  tree.advance(0.0);
  // Compared with the count taken just before, since earlier input may already have reached the
  // game.
  EXPECT_EQ(game->seen, before + 1);
  // A click on a button is not.
  input->inject(mouse_button_event(1, true, a->world_position() + Vec2(5)));
  input->inject(mouse_button_event(1, false, a->world_position() + Vec2(5)));
  tree.advance(0.0);
  // Neither the press nor the release over the button gets through, so the count stays where the
  // empty-space click left it.
  EXPECT_EQ(game->seen, before + 1);
}

}  // namespace
}  // namespace vx
