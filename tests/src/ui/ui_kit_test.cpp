/*
 * These tests pin down what the kit's calls build: sizes, colours, margins, focus, sound and
 * layout. Calls such as button and label hand over a widget that can be examined alone or passed
 * to add_child, while panel_box, fill_bg, center_box and add_brackets put theirs under a given
 * parent. Sizes and positions are read after stage->update_layout() or a tree.advance, which bring
 * the layout up to date. Much of the expected look is written out as numbers, so a change of style
 * in the kit has to be made here as well.
 */
#include "src/ui/ui_kit.h"

#include <gtest/gtest.h>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/ui_stage.h"
#include "tests/src/ui/ui_kit_test_util.h"

namespace vx {
namespace {

using UiKitTest = KitFixture;

// The sizes fit 0.4 of the height, held between 14 and 19: 37.5 gives 15, 46 gives 18.4 and so 18,
// while 20 and 100 land on the two limits.
TEST_F(UiKitTest, ButtonFontSizeFollowsItsHeight) {
  struct Case {
    float h;
    int size;
  } cases[] = {{20, 14}, {34, 14}, {35, 14}, {37.5f, 15}, {46, 18}, {47.5f, 19}, {100, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(UIKit::button_font_size(c.h), c.size);
    EXPECT_EQ(UIKit::button("Go", {}, 280, c.h)->font_size(), c.size);
  }
}

TEST_F(UiKitTest, ButtonStylesAndTextColoursPerState) {
  auto b = UIKit::button("Launch", {}, 300, 50);
  EXPECT_EQ(b->custom_min_size(), Vec2(300, 50));
  EXPECT_EQ(b->focus_mode(), FocusMode::ALL);
  EXPECT_EQ(b->cursor(), CursorShape::POINTING_HAND);
  // Shape and margins are the same in all states, so a button does not shift its text or change
  // size when its state changes; colours and shadow are what differ.
  for (int s = 0; s < Button::STATE_COUNT; ++s) {
    SCOPED_TRACE(s);
    const FlatStyle& st = b->style(Button::State(s));
    EXPECT_EQ(st.corner_radius, 7);
    EXPECT_EQ(st.border, Vec4(4, 1, 1, 1));
    EXPECT_EQ(st.margin, Vec4(18, 8, 14, 8));  // 50 * 0.16
  }
  // 20 * 0.16 would be 3.2, so the lower limit applies.
  EXPECT_EQ(UIKit::button("x", {}, 280, 20)->style(Button::NORMAL).margin.y, 4);  // at least 4
  EXPECT_EQ(b->style(Button::NORMAL).bg, rgb(0.045f, 0.085f, 0.125f, 0.88f));
  EXPECT_EQ(b->style(Button::NORMAL).border_color, UIKit::alpha(UIKit::CYAN, 0.45f));
  EXPECT_EQ(b->style(Button::NORMAL).shadow_size, 0);
  const FlatStyle& hover = b->style(Button::HOVER);
  EXPECT_EQ(hover.bg, rgb(0.07f, 0.14f, 0.19f, 0.95f));
  EXPECT_EQ(hover.border_color, UIKit::ACCENT);
  EXPECT_EQ(hover.shadow_color, UIKit::alpha(UIKit::ACCENT, 0.35f));
  EXPECT_EQ(hover.shadow_size, 8);
  // Keyboard and gamepad users see the same highlight as mouse users.
  EXPECT_EQ(b->style(Button::FOCUS).bg, hover.bg);  // focus looks like hover
  EXPECT_EQ(b->style(Button::FOCUS).shadow_size, 8);
  EXPECT_EQ(b->style(Button::PRESSED).bg, rgb(0.03f, 0.06f, 0.09f, 0.95f));
  EXPECT_EQ(b->style(Button::PRESSED).border_color, UIKit::ACCENT);
  EXPECT_EQ(b->style(Button::DISABLED).bg, rgb(0.03f, 0.045f, 0.06f, 0.6f));
  EXPECT_EQ(b->style(Button::DISABLED).border_color, UIKit::alpha(UIKit::CYAN, 0.15f));
  EXPECT_EQ(b->font_color(Button::NORMAL), rgb(0.82f, 0.92f, 1.0f));
  EXPECT_EQ(b->font_color(Button::HOVER), rgb(1, 1, 1));
  EXPECT_EQ(b->font_color(Button::PRESSED), UIKit::ACCENT);
  EXPECT_EQ(b->font_color(Button::DISABLED), rgb(0.45f, 0.52f, 0.58f));
}

TEST_F(UiKitTest, ButtonPressRunsTheCallbackAndHoverPlaysOnlyThroughAudio) {
  int presses = 0;
  Button* b = layer->add_child(UIKit::button("Launch", [&] { ++presses; }));
  b->place({100, 100}, {280, 46});
  stage->update_layout();
  // No Audio service yet: hovering and focusing are silent and harmless.
  hover(b);
  b->take_focus();
  click(b);
  EXPECT_EQ(presses, 1);

  auto* audio = provide_audio();
  // The mouse is still over b from the click, so it has to leave first; otherwise the next hover
  // would not count as entering.
  hover(nullptr);
  hover(b);  // the mouse enters
  // ASSERT, because the lines below index played[0].
  ASSERT_EQ(audio->played.size(), 1u);
  EXPECT_EQ(audio->played[0].key, "ui_hover");
  EXPECT_EQ(audio->played[0].pitch, 1.0);
  EXPECT_EQ(audio->played[0].db, -16.0);
  // b already holds the focus, and taking it again would not be a gain.
  b->drop_focus();
  b->take_focus();  // gaining focus plays it too
  EXPECT_EQ(audio->played.size(), 2u);
  // A disabled button stays silent and can have no focus.
  Button* off = layer->add_child(UIKit::button("Locked", {}));
  off->place({100, 200}, {280, 46});
  off->set_disabled(true);
  stage->update_layout();
  hover(off);
  off->take_focus();
  // Still 2: neither the hover nor the refused focus on the disabled button added a sound.
  EXPECT_EQ(audio->played.size(), 2u);
  // Without a callback a press is fine.
  click(off);
}

TEST_F(UiKitTest, SomethingElseNamedAudioIsNotASoundSink) {
  // A plain Node under the service name has no SoundSink side, unlike FakeAudio, which derives
  // from both. Finding a service by that name is therefore not enough to play through it.
  tree.services().provide(tree, std::make_unique<Node>("Audio"), "Audio");
  Button* b = layer->add_child(UIKit::button("Launch", {}));
  b->place({0, 0}, {280, 46});
  stage->update_layout();
  hover(b);  // must not crash, nothing to hear
  SUCCEED();
}

// The search passes over a disabled button and one with FocusMode::NONE, then goes down into the
// panel. Nested wins over Later although it lies deeper, because its branch comes first among the
// root's children.
TEST_F(UiKitTest, FocusFirstTakesTheFirstEnabledFocusableButtonDepthFirst) {
  auto* root = layer->make_child<Widget>("Root");
  root->fill_parent();
  auto* top = root->make_child<ColumnLayout>();
  Button* disabled = top->add_child(UIKit::button("Locked", {}));
  disabled->set_disabled(true);
  Button* unfocusable = top->add_child(UIKit::button("Badge", {}));
  unfocusable->set_focus_mode(FocusMode::NONE);
  auto* nested_panel = UIKit::panel_rect(top);
  auto* inner = nested_panel->make_child<ColumnLayout>();
  Button* nested = inner->add_child(UIKit::button("Nested", {}));
  Button* later = root->add_child(UIKit::button("Later", {}));
  EXPECT_EQ(UIKit::first_focusable_button(root), nested);
  UIKit::focus_first(root);
  EXPECT_EQ(stage->focused(), nullptr);  // not before the frame ends
  // focus_first waits for the end of the frame, and a zero-length step is enough to get there.
  tree.advance(0.0);
  EXPECT_EQ(stage->focused(), nested);
  nested->hide();
  // A hidden button is passed over too, so the search moves on to the next branch.
  EXPECT_EQ(UIKit::first_focusable_button(root), later);
  // Nothing to focus: nothing happens.
  auto* empty = layer->make_child<Widget>("Empty");
  empty->make_child<ColumnLayout>()->add_child(UIKit::label("just text"));
  UIKit::focus_first(empty);
  tree.advance(0.0);
  // The focus stays where it was, even though nested is hidden by now: finding no button does not
  // clear it.
  EXPECT_EQ(stage->focused(), nested);
}

TEST_F(UiKitTest, TitleAndLabels) {
  struct Case {
    // The outline grows with the font size, so small titles are not swamped by it.
    int sz, outline;
  } cases[] = {{48, 10}, {32, 7}, {20, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sz);
    auto t = UIKit::title("VOXMERION", c.sz);
    EXPECT_EQ(t->font_size(), c.sz);
    EXPECT_EQ(t->outline_width(), c.outline);
    EXPECT_EQ(t->color(), UIKit::ACCENT);
  }
  auto l = UIKit::label("status");
  EXPECT_EQ(l->font_size(), 16);
  EXPECT_EQ(l->color(), UIKit::DIM);
  // A plain label stays on one line; wrap_label is the one that breaks long text.
  EXPECT_FALSE(l->autowrap());
  auto w = UIKit::wrap_label("long text", 14, UIKit::HOSTILE);
  EXPECT_TRUE(w->autowrap());
  EXPECT_EQ(w->font_size(), 14);
  EXPECT_EQ(w->color(), UIKit::HOSTILE);
}

TEST_F(UiKitTest, FillBgAddsThreeMouseTransparentLayersFillingTheRoot) {
  auto* root = layer->make_child<Widget>("Root");
  root->place({0, 0}, {640, 480});
  // The root has to ignore the pointer as well, or widget_at below would return the root itself
  // instead of null.
  root->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(root);
  stage->update_layout();
  ASSERT_EQ(root->child_count(), 3u);
  auto* bg = dynamic_cast<ColorBox*>(root->child(0));
  auto* grad = dynamic_cast<GradientFill*>(root->child(1));
  auto* sky = dynamic_cast<MenuBackdrop*>(root->child(2));
  // The order of the children matters: flat colour first, then the gradient, then the backdrop,
  // each drawn over the one before.
  ASSERT_TRUE(bg && grad && sky);
  EXPECT_EQ(bg->color(), UIKit::BG);
  EXPECT_EQ(grad->top(), rgb(0.05f, 0.09f, 0.13f, 0.55f));
  // The gradient fades out completely at the bottom, so the flat colour shows there unchanged.
  EXPECT_EQ(grad->bottom().a, 0.0f);
  for (size_t i = 0; i < 3; ++i) {
    auto* w = static_cast<Widget*>(root->child(i));
    EXPECT_EQ(w->pointer_mode(), PointerMode::IGNORE);
    EXPECT_EQ(w->size(), Vec2(640, 480));
  }
  // The screen follows a resize of what it fills.
  root->place({0, 0}, {1024, 768});
  // The layers are tied to the root's size, not given a fixed one, so a new layout is all they
  // need.
  stage->update_layout();
  EXPECT_EQ(sky->size(), Vec2(1024, 768));
  // A click goes through all three.
  EXPECT_EQ(stage->widget_at({10, 10}), nullptr);
}

TEST_F(UiKitTest, PanelsChipsSectionsAndDividers) {
  auto* root = layer->make_child<Widget>("Root");
  root->fill_parent();
  Panel* p = UIKit::panel_box(root, {50, 40}, {300, 200});
  const FlatStyle& s = p->style();
  EXPECT_EQ(s.bg, UIKit::PANEL);
  EXPECT_EQ(s.border, Vec4(1));
  EXPECT_EQ(s.border_color, UIKit::alpha(UIKit::CYAN, 0.5f));
  EXPECT_EQ(s.corner_radius, 8);
  EXPECT_EQ(s.margin, Vec4(16));
  EXPECT_EQ(s.shadow_color, rgb(0, 0, 0, 0.45f));
  EXPECT_EQ(s.shadow_size, 12);
  auto* content = p->make_child<ColorBox>();
  // The size passed to panel_box is a minimum. The content needs 400 + 16 + 16 = 432 px across, so
  // the panel widens, while its height stays 200 and leaves 200 - 32 = 168 for the content.
  content->set_min_size({400, 10});  // wider than the panel's minimum
  stage->update_layout();
  EXPECT_EQ(p->rect_position(), Vec2(50, 40));
  EXPECT_EQ(p->size(), Vec2(432, 200));  // grown to hold the content and its margins
  EXPECT_EQ(content->rect_position(), Vec2(16, 16));
  EXPECT_EQ(content->size(), Vec2(400, 168));
  Brackets* br = nullptr;
  // The brackets are a child of the panel beside the content, so they are looked up by type and
  // not by index.
  for (const auto& c : p->children())
    if (auto* b = dynamic_cast<Brackets*>(c.get())) br = b;
  ASSERT_NE(br, nullptr);
  EXPECT_EQ(br->color(), UIKit::BRACKET);

  auto chip = UIKit::chip("NEW", UIKit::HOSTILE);
  EXPECT_EQ(chip->style().bg, UIKit::alpha(UIKit::HOSTILE, 0.13f));
  EXPECT_EQ(chip->style().border_color, UIKit::alpha(UIKit::HOSTILE, 0.75f));
  EXPECT_EQ(chip->style().corner_radius, 9);
  EXPECT_EQ(chip->style().margin, Vec4(10, 2, 10, 2));
  auto* text = dynamic_cast<Label*>(chip->child(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->font_size(), 13);
  Color lighter = text->color();  // 20 % toward white
  EXPECT_NEAR(lighter.r, 1.0f, 1e-6f);
  // Each channel moves a fifth of its way to 1: green goes from 0.45 to 0.56, blue from 0.35 to
  // 0.48, and red is at 1 already.
  EXPECT_NEAR(lighter.g, 0.45f + 0.55f * 0.2f, 1e-6f);
  EXPECT_NEAR(lighter.b, 0.35f + 0.65f * 0.2f, 1e-6f);
  // The margins add 10 + 10 across and 2 + 2 down to the text's own size.
  EXPECT_EQ(chip->minimum_size(), text->minimum_size() + Vec2(20, 4));

  auto sec = UIKit::section("LOADOUT");
  EXPECT_EQ(sec->gap(), 10);
  ASSERT_EQ(sec->child_count(), 2u);
  auto* heading = static_cast<Label*>(sec->child(0));
  auto* bar = static_cast<ColorBox*>(sec->child(1));
  EXPECT_EQ(heading->font_size(), 12);
  EXPECT_EQ(heading->color(), UIKit::alpha(UIKit::CYAN, 0.85f));
  EXPECT_EQ(bar->color(), UIKit::alpha(UIKit::CYAN, 0.2f));
  // Both parts are centred vertically, which keeps the thin bar level with the middle of the
  // heading; the bar alone expands to take the rest of the row.
  EXPECT_EQ(heading->v_flags(), SIZE_SHRINK_CENTER);
  EXPECT_EQ(bar->v_flags(), SIZE_SHRINK_CENTER);
  EXPECT_EQ(bar->h_flags(), SIZE_EXPAND_FILL);

  // Dividers in a column: one stretches across, one keeps its width; both 2 px high.
  auto* col = root->make_child<ColumnLayout>();
  col->place({0, 300}, {500, 50});
  // With no width given the divider takes the column's 500 px; with 120 it keeps that width.
  ColorBox* wide = col->add_child(UIKit::divider());
  ColorBox* fixed = col->add_child(UIKit::divider(120, UIKit::ACCENT, 0.6f));
  stage->update_layout();
  EXPECT_EQ(wide->size(), Vec2(500, 2));
  EXPECT_EQ(wide->color(), UIKit::alpha(UIKit::CYAN, 0.4f));
  EXPECT_EQ(fixed->size(), Vec2(120, 2));
  EXPECT_EQ(fixed->color(), UIKit::alpha(UIKit::ACCENT, 0.6f));
  EXPECT_EQ(wide->pointer_mode(), PointerMode::IGNORE);
}

TEST_F(UiKitTest, CenterBoxStaysCentredThroughAResize) {
  auto* root = layer->make_child<Widget>("Root");
  root->fill_parent();
  ColumnLayout* box = UIKit::center_box(root, 20);
  box->make_child<ColorBox>()->set_min_size({200, 50});
  box->make_child<ColorBox>()->set_min_size({100, 30});
  stage->update_layout();
  EXPECT_EQ(box->gap(), 20);
  // As wide as the widest child, 200, and 50 + 20 + 30 = 100 high with the gap.
  EXPECT_EQ(box->size(), Vec2(200, 100));
  EXPECT_EQ(box->rect_position(), Vec2(300, 250));  // 800 x 600 view
  tree.set_view_size(1280, 720);
  tree.advance(0.0);
  // (1280 - 200) / 2 = 540 and (720 - 100) / 2 = 310. There is no update_layout call here: the
  // step lays out the changed view.
  EXPECT_EQ(box->rect_position(), Vec2(540, 310));
}

// An arm is a quarter of the shorter side, at most 16: 40 x 60 gives 10, 300 x 20 gives 5, and 200
// x 100 would give 25 but stops at 16. An empty host gives arms of length 0.
TEST_F(UiKitTest, BracketArmsAndCorners) {
  struct Case {
    Vec2 size;
    float arm;
  } cases[] = {{{200, 100}, 16}, {{64, 80}, 16}, {{40, 60}, 10}, {{300, 20}, 5}, {{0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y);
    auto* host = layer->make_child<Panel>();
    host->place({10, 10}, c.size);
    Brackets* br = UIKit::add_brackets(host, UIKit::ACCENT);
    stage->update_layout();
    EXPECT_EQ(br->size(), c.size);  // fills its parent
    EXPECT_EQ(br->pointer_mode(), PointerMode::IGNORE);
    EXPECT_EQ(br->color(), UIKit::ACCENT);
    EXPECT_FLOAT_EQ(br->arm_length(), c.arm);
    const float w = c.size.x, h = c.size.y;
    auto cs = br->corners();
    // The corners lie 3 px outside the host, in the order top left, top right, bottom left, bottom
    // right.
    EXPECT_EQ(cs[0], Vec2(-3, -3));
    EXPECT_EQ(cs[1], Vec2(w + 3, -3));
    EXPECT_EQ(cs[2], Vec2(-3, h + 3));
    EXPECT_EQ(cs[3], Vec2(w + 3, h + 3));
    auto arms = br->arms();
    // Each arm starts at its corner and runs inward along an edge.
    EXPECT_EQ(arms[0][1], Vec2(-3 + c.arm, -3));
    // Arms come in pairs by corner, the horizontal one first: 0 and 1 at the top left, 2 at the
    // top right, 5 at the bottom left, 6 and 7 at the bottom right. Index [1] is the inner end.
    EXPECT_EQ(arms[1][1], Vec2(-3, -3 + c.arm));
    EXPECT_EQ(arms[2][1], Vec2(w + 3 - c.arm, -3));
    EXPECT_EQ(arms[5][1], Vec2(-3, h + 3 - c.arm));
    EXPECT_EQ(arms[6][1], Vec2(w + 3 - c.arm, h + 3));
    EXPECT_EQ(arms[7][1], Vec2(w + 3, h + 3 - c.arm));
    host->free_later();
    tree.advance(0.0);
  }
}

TEST_F(UiKitTest, BracketsRedrawOnResize) {
  auto* host = layer->make_child<Panel>();
  host->place({0, 0}, {100, 100});
  Brackets* br = UIKit::add_brackets(host);
  stage->update_layout();
  // Recording the drawing clears the redraw mark, so the mark seen after the resize must come from
  // the resize.
  br->recorded();
  EXPECT_FALSE(br->needs_redraw());
  // Changing the width alone must be enough, since the right-hand corners move with it.
  host->place({0, 0}, {120, 100});
  stage->update_layout();
  EXPECT_TRUE(br->needs_redraw());
  EXPECT_FALSE(br->recorded().is_empty());
}

}  // namespace
}  // namespace vx
