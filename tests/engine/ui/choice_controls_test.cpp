// The slider, the switch and the option list: set without a signal, driven by pointer, touch
// and the menu actions, and the open list's own rules (modal, closing without a pick).
#include <gtest/gtest.h>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/modal.h"
#include "engine/ui/option_list.h"
#include "engine/ui/slider.h"
#include "engine/ui/switch.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

struct ControlsWorld : testing::Test {
  void SetUp() override {
    tree.set_view_size(800, 600);
    stage = tree.services().provide(tree, std::make_unique<UiStage>());
    layer = tree.root()->make_child<CanvasLayer>("Screen", 1);
  }
  template <class T>
  T* put(Vec2 at, Vec2 size) {
    T* w = layer->make_child<T>();
    w->place(at, size);
    stage->update_layout();
    return w;
  }
  // A press and a release at a screen point: the left button, or a finger.
  void tap(Vec2 at, bool touch = false, Vec2 release_at = Vec2(-1)) {
    PointerEvent e;
    e.kind = touch ? PointerEvent::Kind::TOUCH : PointerEvent::Kind::BUTTON;
    e.position = at;
    e.pressed = true;
    stage->handle_pointer(e);
    e = PointerEvent{};
    e.kind = touch ? PointerEvent::Kind::TOUCH : PointerEvent::Kind::BUTTON;
    e.position = release_at.x < 0 ? at : release_at;
    e.pressed = false;
    stage->handle_pointer(e);
    stage->update_layout();
  }
  void act(const char* action) {
    stage->handle_action(action, true);
    stage->handle_action(action, false);
    stage->update_layout();
  }
  static Vec2 centre(const Widget* w) { return w->world_position() + w->size() * 0.5f; }

  SceneTree tree;
  UiStage* stage = nullptr;
  CanvasLayer* layer = nullptr;
};

TEST_F(ControlsWorld, SliderSnapsClampsAndSignalsOnlyRealMoves) {
  // Track 8..208 inside a 216-wide slider: the knob's radius is kept free at both ends.
  auto* s = put<Slider>({100, 100}, {216, 24});
  s->set_range(0.0, 1.0, 0.05);
  std::vector<double> heard;
  s->value_changed.connect([&](double v) { heard.push_back(v); });

  s->set_value_quietly(0.9);
  EXPECT_EQ(s->value(), 0.9);  // the double nearest 0.9, not a step sum beside it
  s->set_value_quietly(0.337);
  EXPECT_EQ(s->value(), 0.35);
  EXPECT_TRUE(heard.empty());

  struct Case {
    const char* what;
    std::function<void()> drive;
    double expect;
    size_t heard;
  };
  const Case cases[] = {
      {"ui_right steps up", [&] { s->take_focus(), act("ui_right"); }, 0.4, 1},
      {"ui_left steps down", [&] { act("ui_left"); }, 0.35, 2},
      {"a click sets by position", [&] { tap(s->world_position() + Vec2(8 + 150, 12)); }, 0.75, 3},
      {"a tap past the end clamps", [&] { tap(s->world_position() + Vec2(215, 12), true); }, 1.0, 4},
      {"a step at the top clamps, silently", [&] { act("ui_right"); }, 1.0, 4},
      {"set_value to the same value is silent", [&] { s->set_value(1.0); }, 1.0, 4},
      {"a value out of range clamps", [&] { s->set_value(-3.0); }, 0.0, 5},
      {"a step at the bottom clamps", [&] { act("ui_left"); }, 0.0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.drive();
    EXPECT_DOUBLE_EQ(s->value(), c.expect);
    EXPECT_EQ(heard.size(), c.heard);
  }
  // A range that is no whole number of steps keeps the top reachable only as the top, and a
  // new range brings the value into it quietly.
  s->set_range(0.4, 3.0, 0.05);
  EXPECT_DOUBLE_EQ(s->value(), 0.4);
  s->set_value(2.999);
  EXPECT_DOUBLE_EQ(s->value(), 3.0);
  EXPECT_EQ(heard.size(), 6u);

  // A drag moves it along; the slider keeps the pointer while pressed.
  s->set_range(0.0, 1.0, 0.05);
  PointerEvent e;
  e.kind = PointerEvent::Kind::BUTTON;
  e.position = s->world_position() + Vec2(8, 12);
  e.pressed = true;
  stage->handle_pointer(e);
  EXPECT_DOUBLE_EQ(s->value(), 0.0);
  e = PointerEvent{};
  e.kind = PointerEvent::Kind::MOTION;
  e.position = s->world_position() + Vec2(8 + 100, 200);  // off the slider, still held
  stage->handle_pointer(e);
  EXPECT_DOUBLE_EQ(s->value(), 0.5);
}

TEST_F(ControlsWorld, SwitchFlipsByClickTapAndAccept) {
  auto* sw = put<Switch>({100, 100}, {52, 26});
  std::vector<bool> heard;
  sw->toggled.connect([&](bool on) { heard.push_back(on); });
  sw->set_on_quietly(true);
  EXPECT_TRUE(sw->is_on());
  EXPECT_TRUE(heard.empty());
  tap(centre(sw));
  EXPECT_FALSE(sw->is_on());
  EXPECT_TRUE(sw->has_focus());
  tap(centre(sw), true);
  EXPECT_TRUE(sw->is_on());
  act("ui_accept");
  EXPECT_FALSE(sw->is_on());
  // A press that leaves the switch before it lets go flips nothing.
  tap(centre(sw), false, Vec2(500, 500));
  EXPECT_FALSE(sw->is_on());
  sw->set_on(false);  // no change, no signal
  EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

struct ListWorld : ControlsWorld {
  void SetUp() override {
    ControlsWorld::SetUp();
    behind = put<Button>({100, 300}, {200, 40});
    behind->pressed.connect([this] { ++behind_presses; });
    list = put<OptionList>({100, 100}, {240, 34});
    list->add_item("Light", Dict(0.35));
    list->add_item("Medium", Dict(0.6));
    list->add_item("Strong", Dict(1.0));
    list->item_selected.connect([this](int i) { picks.push_back(i); });
  }
  Button* behind = nullptr;
  int behind_presses = 0;
  OptionList* list = nullptr;
  std::vector<int> picks;
};

TEST_F(ListWorld, KeysOpenMoveAndPickAndCancelClosesOnly) {
  list->select_quietly(1);
  list->select_quietly(7);  // out of range: nothing
  EXPECT_EQ(list->selected(), 1);
  EXPECT_EQ(list->selected_item()->value, Dict(0.6));
  EXPECT_TRUE(picks.empty());

  list->take_focus();
  act("ui_accept");
  ASSERT_TRUE(list->is_open());
  std::vector<Button*> items = list->item_buttons();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(stage->focused(), items[1]);  // the chosen item
  // The open list is modal: no direction and no request leads out of it.
  EXPECT_EQ(stage->top_modal()->layer_number(), OptionList::POPUP_LAYER);
  act("ui_left");
  act("ui_right");
  stage->set_focus(behind);
  EXPECT_EQ(stage->focused(), items[1]);
  act("ui_down");
  EXPECT_EQ(stage->focused(), items[2]);
  act("ui_down");  // the last item: nowhere further
  EXPECT_EQ(stage->focused(), items[2]);
  act("ui_accept");
  EXPECT_FALSE(list->is_open());
  EXPECT_EQ(list->selected(), 2);
  EXPECT_EQ(picks, std::vector<int>{2});
  EXPECT_EQ(stage->focused(), list);

  // Cancel closes the open list without a pick; cancel on the closed list is not its own.
  act("ui_accept");
  act("ui_up");
  act("ui_cancel");
  EXPECT_FALSE(list->is_open());
  EXPECT_EQ(list->selected(), 2);
  EXPECT_EQ(stage->focused(), list);
  EXPECT_FALSE(stage->handle_action("ui_cancel", true));
  // Picking the item already chosen changes nothing and says nothing.
  act("ui_accept");
  act("ui_accept");
  EXPECT_EQ(picks, std::vector<int>{2});
}

TEST_F(ListWorld, PointerPicksAndAClickOutsideClosesWithoutAPick) {
  tap(centre(list));
  ASSERT_TRUE(list->is_open());
  Widget* box = list->popup_box();
  // Right under the list, at least as wide.
  EXPECT_FLOAT_EQ(box->world_position().y, list->world_position().y + list->size().y + 2.0f);
  EXPECT_GE(box->size().x, list->size().x);
  // A click on the button behind the open list only closes the list.
  tap(centre(behind));
  EXPECT_FALSE(list->is_open());
  EXPECT_EQ(behind_presses, 0);
  EXPECT_TRUE(picks.empty());

  tap(centre(list), true);
  ASSERT_TRUE(list->is_open());
  tap(centre(list->item_buttons()[1]), true);
  EXPECT_FALSE(list->is_open());
  EXPECT_EQ(picks, std::vector<int>{1});
  tap(centre(list));
  tap(centre(list->item_buttons()[0]));
  EXPECT_EQ(picks, (std::vector<int>{1, 0}));

  // In a scroll area that follows the focus, the open list's items (on their own layer) do
  // not scroll the area.
  auto* area = put<ScrollView>({400, 100}, {300, 60});
  area->set_follow_focus(true);
  auto* rows = area->make_child<ColumnLayout>();
  rows->make_child<Button>("Top")->set_min_size({100, 40});
  auto* inner = rows->make_child<OptionList>();
  inner->set_min_size({200, 30});
  inner->add_item("A");
  inner->add_item("B");
  inner->add_item("C");
  inner->select_quietly(2);
  rows->make_child<Button>("Bottom")->set_min_size({100, 200});  // room to scroll further
  stage->update_layout();
  EXPECT_FLOAT_EQ(area->scroll(), 0.0f);
  inner->take_focus();
  stage->update_layout();
  const float scrolled = area->scroll();
  EXPECT_GT(scrolled, 0.0f);
  act("ui_accept");
  ASSERT_TRUE(inner->is_open());
  EXPECT_EQ(stage->focused(), inner->item_buttons()[2]);
  EXPECT_FLOAT_EQ(area->scroll(), scrolled);
  act("ui_cancel");

  // Near the bottom of the screen the list opens above.
  list->place({100, 560}, {240, 34});
  stage->update_layout();
  tap(centre(list));
  ASSERT_TRUE(list->is_open());
  box = list->popup_box();
  EXPECT_FLOAT_EQ(box->world_position().y + box->size().y, list->world_position().y - 2.0f);
  // Freed while open, it takes its open list with it.
  list->free_later();
  tree.advance(0.0);
  EXPECT_EQ(stage->top_modal(), nullptr);
  EXPECT_TRUE(stage->handle_action("ui_down", true));  // focus starts afresh on the screen
  EXPECT_EQ(stage->focused(), behind);
}

}  // namespace
}  // namespace vx
