// Modal dialogs keep focus and clicks to themselves; a scroll area that follows the focus
// brings the focused row into view.
#include "engine/ui/modal.h"

#include <gtest/gtest.h>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/controls.h"
#include "engine/ui/layouts.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

struct ModalWorld : testing::Test {
  void SetUp() override {
    tree.set_view_size(800, 600);
    stage = tree.services().provide(tree, std::make_unique<UiStage>());
    auto* menu = tree.root()->make_child<CanvasLayer>("Menu", 1);
    auto* col = menu->make_child<ColumnLayout>();
    col->place({0, 0}, {200, 300});
    behind_a = col->make_child<Button>("Behind A");
    behind_b = col->make_child<Button>("Behind B");
  }
  // A dialog on its own layer: a modal veil with a column of two buttons.
  Modal* open_dialog(int level, Vec2 at, Button** first, Button** second) {
    auto* layer = tree.root()->make_child<CanvasLayer>("Dialog", level);
    auto* m = layer->make_child<Modal>(Color(0, 0, 0, 0.72f));
    auto* col = m->make_child<ColumnLayout>();
    col->place(at, {200, 100});
    *first = col->make_child<Button>("First");
    *second = col->make_child<Button>("Second");
    stage->update_layout();
    return m;
  }
  SceneTree tree;
  UiStage* stage = nullptr;
  Button* behind_a = nullptr;
  Button* behind_b = nullptr;
};

TEST_F(ModalWorld, FocusAndClicksStayInTheTopmostDialog) {
  stage->update_layout();
  behind_a->take_focus();
  Button *a = nullptr, *b = nullptr;
  Modal* m = open_dialog(200, {300, 200}, &a, &b);
  EXPECT_EQ(stage->top_modal(), m);
  // Focus left behind the veil: the next menu action starts inside the dialog, and no
  // direction leads out of it (the screen's buttons lie to the left and above).
  EXPECT_TRUE(stage->handle_action("ui_down", true));
  EXPECT_EQ(stage->focused(), a);
  for (const char* dir : {"ui_left", "ui_up", "ui_right"}) {
    SCOPED_TRACE(dir);
    stage->handle_action(dir, true);
    EXPECT_TRUE(m->holds(stage->focused()));
  }
  stage->set_focus(a);
  EXPECT_TRUE(stage->handle_action("ui_down", true));
  EXPECT_EQ(stage->focused(), b);
  // Asking for a control behind the dialog changes nothing.
  stage->set_focus(behind_b);
  EXPECT_EQ(stage->focused(), b);
  // A click on a button behind the veil reaches only the veil.
  int behind_presses = 0;
  behind_a->pressed.connect([&] { ++behind_presses; });
  PointerEvent e;
  e.kind = PointerEvent::Kind::BUTTON;
  e.position = behind_a->world_position() + Vec2(5);
  e.pressed = true;
  EXPECT_TRUE(stage->handle_pointer(e));
  e.pressed = false;
  stage->handle_pointer(e);
  EXPECT_EQ(behind_presses, 0);

  // A second dialog over the first takes the focus rules; hidden, it gives them back.
  Button *c = nullptr, *d = nullptr;
  Modal* top = open_dialog(300, {500, 400}, &c, &d);
  stage->handle_action("ui_up", true);
  EXPECT_TRUE(top->holds(stage->focused()));
  top->hide();
  EXPECT_EQ(stage->top_modal(), m);
  stage->handle_action("ui_down", true);
  EXPECT_TRUE(m->holds(stage->focused()));
  // Closed, the screen's controls are reachable again.
  m->hide();
  EXPECT_EQ(stage->top_modal(), nullptr);
  stage->set_focus(behind_a);
  EXPECT_EQ(stage->focused(), behind_a);
}

TEST_F(ModalWorld, AScrollAreaFollowingTheFocusShowsTheFocusedRow) {
  auto* layer = tree.root()->make_child<CanvasLayer>("List", 2);
  auto* sv = layer->make_child<ScrollView>();
  sv->place({400, 0}, {200, 100});
  sv->set_follow_focus(true);
  auto* rows = sv->make_child<ColumnLayout>();
  rows->set_gap(0);
  std::vector<Button*> row;
  for (int i = 0; i < 10; ++i) {
    row.push_back(rows->make_child<Button>("Row " + std::to_string(i)));
    row.back()->set_min_size({180, 30});
  }
  stage->update_layout();
  stage->set_focus(row[0]);
  // Walking down: each row is brought just into view at the bottom edge.
  for (int i = 1; i < 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(stage->handle_action("ui_down", true));
    ASSERT_EQ(stage->focused(), row[i]);
    stage->update_layout();
    EXPECT_FLOAT_EQ(sv->scroll(), std::max(0.0f, 30.0f * (i + 1) - 100.0f));
  }
  EXPECT_FLOAT_EQ(sv->scroll(), sv->max_scroll());
  // Back to the top row: scrolled so that it sits at the top edge.
  stage->set_focus(row[0]);
  EXPECT_FLOAT_EQ(sv->scroll(), 0.0f);
  // A row in view does not move the list.
  stage->set_focus(row[2]);
  EXPECT_FLOAT_EQ(sv->scroll(), 0.0f);
  // Without follow_focus nothing scrolls.
  sv->set_follow_focus(false);
  stage->set_focus(row[9]);
  EXPECT_FLOAT_EQ(sv->scroll(), 0.0f);
}

}  // namespace
}  // namespace vx
