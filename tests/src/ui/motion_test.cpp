#include <gtest/gtest.h>

#include "engine/core/easing.h"
#include "tests/src/ui/ui_kit_test_util.h"

namespace vx {
namespace {

using MotionTest = KitFixture;

float scale_at(double k) { return 0.965f + 0.035f * float(ease(Trans::BACK, Ease::OUT, k)); }

TEST_F(MotionTest, AppearFadesAndGrowsAfterItsDelay) {
  auto* c = layer->make_child<ColorBox>();
  c->place({100, 100}, {100, 40});
  stage->update_layout();
  UIKit::appear(c, 0.2, 0.4);
  EXPECT_EQ(c->opacity(), 0.0f);
  EXPECT_EQ(c->widget_scale(), Vec2(0.965f));
  EXPECT_EQ(c->pivot(), Vec2(50, 20));
  tree.advance(0.2);  // the delay
  EXPECT_EQ(c->opacity(), 0.0f);
  EXPECT_FLOAT_EQ(c->widget_scale().x, 0.965f);
  tree.advance(0.2);  // half the fade; the growth runs 0.46 s
  EXPECT_FLOAT_EQ(c->opacity(), float(ease(Trans::SINE, Ease::IN_OUT, 0.5)));
  EXPECT_FLOAT_EQ(c->widget_scale().x, scale_at(0.2 / 0.46));
  tree.advance(0.2);
  EXPECT_FLOAT_EQ(c->opacity(), 1.0f);
  EXPECT_FLOAT_EQ(c->widget_scale().y, scale_at(0.4 / 0.46));
  EXPECT_GT(c->widget_scale().y, 1.0f);  // the back curve overshoots
  tree.advance(0.1);
  EXPECT_EQ(c->widget_scale(), Vec2(1.0f));
  // The pivot stays at the centre through later resizes.
  c->place({100, 100}, {240, 60});
  stage->update_layout();
  EXPECT_EQ(c->pivot(), Vec2(120, 30));
}

TEST_F(MotionTest, AppearOutsideTheTreeStartsWhenItEntersOnce) {
  auto owned = std::make_unique<ColorBox>();
  ColorBox* c = owned.get();
  c->place({0, 0}, {80, 20});
  UIKit::appear(c);
  EXPECT_EQ(c->opacity(), 0.0f);
  EXPECT_EQ(c->widget_scale(), Vec2(1.0f));  // not started
  tree.advance(1.0);
  EXPECT_EQ(c->opacity(), 0.0f);
  layer->add_child(std::move(owned));
  EXPECT_EQ(c->widget_scale(), Vec2(0.965f));  // started on entering
  run(0.5);
  EXPECT_FLOAT_EQ(c->opacity(), 1.0f);
  EXPECT_EQ(c->widget_scale(), Vec2(1.0f));
  // Leaving and entering again does not replay it.
  std::unique_ptr<Node> back = layer->remove_child(c);
  layer->add_child(std::move(back));
  tree.advance(0.01);
  EXPECT_EQ(c->opacity(), 1.0f);
  EXPECT_EQ(c->widget_scale(), Vec2(1.0f));
}

TEST_F(MotionTest, AWidgetFreedBeforeItStartsIsSkipped) {
  {
    auto orphan = std::make_unique<ColorBox>();
    UIKit::appear(orphan.get(), 0.1);
  }  // gone before it ever entered
  auto* c = layer->make_child<ColorBox>();
  UIKit::appear(c, 0.5);
  tree.advance(0.1);
  c->free_later();  // during its delay
  run(1.0);
  SUCCEED();  // nothing touched a freed widget (the sanitiser build checks)
}

TEST_F(MotionTest, StaggerCountsOnlyVisibleWidgetChildren) {
  auto* box = layer->make_child<ColumnLayout>();
  auto* a = box->make_child<ColorBox>();
  auto* hidden = box->make_child<ColorBox>();
  hidden->hide();
  box->make_child<Node>("NotAWidget");
  auto* b = box->make_child<ColorBox>();
  auto* c = box->make_child<ColorBox>();
  UIKit::stagger_children(box);  // 0.05 + i * 0.05, 0.34 s each
  EXPECT_EQ(hidden->opacity(), 1.0f);
  EXPECT_EQ(c->opacity(), 0.0f);
  tree.advance(0.125);
  EXPECT_GT(a->opacity(), 0.0f);
  EXPECT_GT(b->opacity(), 0.0f);  // second visible: after 0.10, not 0.15
  EXPECT_EQ(c->opacity(), 0.0f);  // third visible: after 0.15
  tree.advance(0.05);
  EXPECT_GT(c->opacity(), 0.0f);
  run(0.5);
  for (Widget* w : {static_cast<Widget*>(a), static_cast<Widget*>(b), static_cast<Widget*>(c)})
    EXPECT_FLOAT_EQ(w->opacity(), 1.0f);
  EXPECT_EQ(hidden->opacity(), 1.0f);
  EXPECT_EQ(hidden->widget_scale(), Vec2(1.0f));
}

}  // namespace
}  // namespace vx
