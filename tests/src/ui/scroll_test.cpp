/*
 * These tests cover two ways a ScrollView gets moved: DragScroll, which turns a pointer drag into
 * scrolling while a short one remains a click, and AutoScroll, which starts after a delay and runs
 * until the content ends or the player steps in. Pointer events go through the stage, so the
 * buttons under a drag take part too. Time moves by tree.advance, so an expected position is the
 * speed times the steps given.
 */
#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "src/ui/drag_scroll.h"
#include "tests/src/ui/ui_kit_test_util.h"

namespace vx {
namespace {

// A list of ten 40 px kit buttons in a 300 x 200 scroll area: 200 px to scroll.
class ListTest : public KitFixture {
 protected:
  void SetUp() override {
    KitFixture::SetUp();
    area = layer->make_child<ScrollView>();
    area->place({0, 0}, {300, 200});
    rows = area->make_child<ColumnLayout>();
    // Without a gap, row i has its centre at 40 * i + 20 while the scroll is 0.
    rows->set_gap(0);
    for (int i = 0; i < 10; ++i)
      buttons.push_back(rows->add_child(UIKit::button("Mission", [this] {
        // The drag pointer is read through this at click time, so it may be set after the buttons
        // are made. did_drag() has to stay true while the release is handled, or the end of a drag
        // would count as a click.
        if (!drag->did_drag()) ++clicks;
      }, 280, 40)));
    drag = DragScroll::attach(area);
    stage->update_layout();
  }
  ScrollView* area = nullptr;
  ColumnLayout* rows = nullptr;
  std::vector<Button*> buttons;
  DragScroll* drag = nullptr;
  int clicks = 0;
};

TEST_F(ListTest, AShortDragIsAClickALongOneScrollsAndIsNot) {
  struct Case {
    float dy;
    float scroll;
    bool click;
  } cases[] = {{-8, 0, true}, {8, 0, true}, {-10, 0, true}, {-12, 12, false}, {-60, 60, false},
               {12, 0, false} /* already at the top */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    // Back to the top, so that the centre of buttons[2] is at y = 100 again for the next case.
    area->set_scroll(0);
    clicks = 0;
    Vec2 at = centre(buttons[2]);  // y = 100
    press(at, true);
    EXPECT_TRUE(drag->is_pressing());
    EXPECT_FALSE(drag->did_drag());
    move_to(at + Vec2(0, c.dy * 0.5f));
    // Two moves per case: -12 passes through -6, still a click, and then scrolls 12, the whole
    // distance since the press and not just the part beyond the threshold.
    move_to(at + Vec2(0, c.dy));
    EXPECT_EQ(area->scroll(), c.scroll);
    EXPECT_EQ(rows->rect_position().y, -c.scroll);
    press(at + Vec2(0, c.dy), false);
    EXPECT_FALSE(drag->is_pressing());
    EXPECT_EQ(drag->did_drag(), !c.click);
    EXPECT_EQ(clicks, c.click ? 1 : 0);
  }
}

TEST_F(ListTest, TheDragIsConsumedAndTheNextPressStartsAfresh) {
  int motions_seen = 0;
  buttons[2]->pointer_event.connect([&](PointerEvent& e) {
    if (e.kind == PointerEvent::Kind::MOTION) ++motions_seen;
  });
  Vec2 at = centre(buttons[2]);
  press(at, true);
  move_to(at + Vec2(0, -5));
  EXPECT_EQ(motions_seen, 1);  // below the threshold the button still sees motion
  move_to(at + Vec2(0, -30));
  move_to(at + Vec2(0, -20));  // back a little: still a drag, still following
  EXPECT_EQ(motions_seen, 1);
  // The scroll follows the distance from the press point: going up 30 and back 10 leaves 20.
  EXPECT_EQ(area->scroll(), 20);
  press(at + Vec2(0, -20), false);
  EXPECT_EQ(clicks, 0);
  // Motion after the release scrolls nothing.
  move_to(at + Vec2(0, -80));
  EXPECT_EQ(area->scroll(), 20);
  // A fresh press is a click again; the remembered scroll is the area's at the press.
  click(buttons[3]);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(drag->did_drag());
  Vec2 p = centre(buttons[5]);
  press(p, true);
  // The area is at 20 when this press lands, so 50 px of travel ends at 20 + 50 = 70.
  move_to(p + Vec2(0, -50));
  EXPECT_EQ(area->scroll(), 70);
  press(p + Vec2(0, -50), false);
  // Attaching twice keeps the one there.
  EXPECT_EQ(DragScroll::attach(area), drag);
  EXPECT_EQ(DragScroll::of(area), drag);
}

TEST_F(ListTest, ATouchDragScrollsToo) {
  Vec2 at = centre(buttons[4]);
  PointerEvent touch = pointer(PointerEvent::Kind::TOUCH, at, true);
  send(touch);
  EXPECT_TRUE(drag->is_pressing());
  // Touch uses its own event kinds: TOUCH for down and up, DRAG for the movement, which also
  // carries its relative step.
  PointerEvent d = pointer(PointerEvent::Kind::DRAG, at + Vec2(0, -40));
  d.relative = Vec2(0, -40);
  send(d);
  EXPECT_EQ(area->scroll(), 40);
  send(pointer(PointerEvent::Kind::TOUCH, at + Vec2(0, -40), false));
  EXPECT_FALSE(drag->is_pressing());
  EXPECT_TRUE(drag->did_drag());
}

TEST_F(ListTest, FreedWithItsArea) {
  Weak<DragScroll> weak(drag);
  area->free_later();
  // A step of zero seconds is enough to carry out free_later.
  tree.advance(0.0);
  EXPECT_FALSE(weak.is_alive());
}

// An area over content of the given height (the area is 200 high).
class AutoScrollTest : public KitFixture {
 protected:
  ScrollView* make_area(float content_h) {
    auto* a = layer->make_child<ScrollView>();
    a->place({0, 0}, {300, 200});
    // The minimum height sets the scroll range: 400 leaves 200 px to scroll, 150 leaves none.
    a->make_child<ColorBox>()->set_min_size({0, content_h});
    stage->update_layout();
    return a;
  }
};

TEST_F(AutoScrollTest, ShortContentStopsOnTheFirstStepAfterTheDelay) {
  ScrollView* a = make_area(150);
  AutoScroll* as = UIKit::auto_scroll(a);  // 18 px/s after 3 s
  tree.advance(1.0);
  tree.advance(1.0);
  // 2.5 s so far, still inside the 3 s delay; the next half second reaches it exactly.
  tree.advance(0.5);
  EXPECT_FALSE(as->is_stopped());
  tree.advance(0.5);
  EXPECT_TRUE(as->is_stopped());
  EXPECT_EQ(a->scroll(), 0);
}

TEST_F(AutoScrollTest, ScrollsWholePixelsAtItsSpeedAndStopsAtTheLimit) {
  ScrollView* a = make_area(400);
  AutoScroll* as = UIKit::auto_scroll(a, 18, 1);
  tree.advance(0.5);
  EXPECT_EQ(a->scroll(), 0);  // waiting
  tree.advance(0.5);          // the delay is over on this step: its time counts
  // The step that ends the delay counts in full: 0.5 s * 18 px/s = 9.
  EXPECT_FLOAT_EQ(as->position(), 9);
  tree.advance(0.55);
  EXPECT_NEAR(as->position(), 18.9f, 1e-4f);
  // 9 + 0.55 * 18 = 18.9, and the area gets 18: the fraction is cut off, not rounded, but kept in
  // position().
  EXPECT_EQ(a->scroll(), 18);  // whole pixels
  // Twelve more seconds would add 216 px, well past the limit of 200.
  for (int i = 0; i < 12; ++i) tree.advance(1.0);
  EXPECT_EQ(a->scroll(), 200);
  EXPECT_TRUE(as->is_stopped());
  // Stopped for good: scrolling back up by hand stays.
  a->set_scroll(50);
  tree.advance(1.0);
  EXPECT_EQ(a->scroll(), 50);
}

TEST_F(AutoScrollTest, ThePlayerTakingOverStopsIt) {
  using K = PointerEvent::Kind;
  struct Case {
    const char* name;
    K kind;
    int button;
    bool pressed;
    bool stops;
  } cases[] = {
      {"left press", K::BUTTON, 1, true, true},    {"right release", K::BUTTON, 2, false, true},
      {"wheel", K::WHEEL, 1, false, true},         {"screen drag", K::DRAG, 1, false, true},
      {"pan", K::PAN, 1, false, true},             {"motion", K::MOTION, 1, false, false},
      {"screen touch", K::TOUCH, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScrollView* a = make_area(400);
    AutoScroll* as = UIKit::auto_scroll(a, 20, 0);
    tree.advance(1.0);
    ASSERT_EQ(a->scroll(), 20);
    PointerEvent e = pointer(c.kind, {100, 100}, c.pressed, c.button);
    send(e);
    // Let go of the button again so that no press is left open for the next case.
    if (c.kind == K::BUTTON && c.pressed) press({100, 100}, false);
    // Taken after the event, since a wheel or pan may itself move the area; what counts is whether
    // it moves on during the next second.
    float at = a->scroll();
    tree.advance(1.0);
    EXPECT_EQ(as->is_stopped(), c.stops);
    EXPECT_EQ(a->scroll() == at, c.stops);
    // The areas share one place, so this one must be gone before the next case sends its event
    // there.
    a->free_later();
    tree.advance(0.0);
  }
}

TEST_F(AutoScrollTest, APanGestureFromTheInputRoadStopsIt) {
  ScrollView* a = make_area(400);
  AutoScroll* as = UIKit::auto_scroll(a, 20, 0);
  tree.advance(0.5);
  InputEvent pan = pan_event({150, 100}, {0, 3});
  stage->offer_input(pan);
  EXPECT_TRUE(pan.handled);
  tree.advance(0.5);
  EXPECT_TRUE(as->is_stopped());
  // 0.5 s * 20 px/s = 10 from before the gesture, and the second half second adds nothing.
  EXPECT_EQ(a->scroll(), 10);
}

}  // namespace
}  // namespace vx
