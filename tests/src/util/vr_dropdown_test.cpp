// VRDropdown: items and values, the header, opening down or up inside the screen's own tree,
// the backdrop that closes without clicking through, picks by pointer and by keys.
#include "src/util/vr_dropdown.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/controls.h"
#include "engine/ui/modal.h"
#include "engine/ui/ui_stage.h"

namespace vx {
namespace {

// A screen in a 1280 x 720 view with one plain button on it, driven by hand-made pointer events
// and fixed frames. The signal handlers capture this, so the rig must stay at one address while
// its tree lives.
struct DropRig {
  SceneTree tree;
  UiStage* stage = nullptr;
  Widget* screen = nullptr;
  Button* under = nullptr;  // a button the open list's backdrop covers
  int under_clicks = 0;
  std::vector<int> picks;

  DropRig() {
    tree.set_view_size(1280, 720);
    stage = tree.services().provide(tree, std::make_unique<UiStage>());
    auto* layer = tree.root()->make_child<CanvasLayer>("UI", 1);
    screen = layer->make_child<Widget>("Screen");
    screen->fill_parent();
    screen->set_pointer_mode(PointerMode::IGNORE);
    under = screen->make_child<Button>("Under", "Under");
    // Covers x 900 to 1020 and y 600 to 640, so its centre is (960, 620), well below the short
    // list that the backdrop test opens in the same columns.
    under->place(Vec2(900, 600), Vec2(120, 40));
    under->pressed.connect(under, [this] { ++under_clicks; });
  }
  // Items and the selection are set while the dropdown is still outside the tree, then one frame
  // runs with it inside. The screen owns the widget and the returned pointer is borrowed.
  // Dropdowns made on one rig share its picks list, which holds indices in the order they were
  // emitted.
  VRDropdown* make(Vec2 at, int items, int selected = 0) {
    auto d = std::make_unique<VRDropdown>();
    for (int i = 0; i < items; ++i) d->add_item("item" + std::to_string(i));
    d->selected = selected;
    d->place(at, Vec2(300, 34));
    VRDropdown* raw = screen->add_child(std::move(d));
    raw->item_selected.connect(raw, [this](int i) { picks.push_back(i); });
    frames(1);
    return raw;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) tree.advance(1.0 / 60.0);
  }
  // A full click is a press and a release at the same point, then one frame.
  void click(Vec2 at) {
    PointerEvent e;
    e.kind = PointerEvent::Kind::BUTTON;
    e.position = at;
    e.pressed = true;
    stage->handle_pointer(e);
    e.pressed = false;
    // The same event object serves for the release, so the mark the press may have left must be
    // taken off, or the release could pass for one already dealt with.
    e.handled = false;
    stage->handle_pointer(e);
    frames(1);
  }
  static Vec2 centre(const Widget* w) { return w->world_position() + w->size() * 0.5f; }
};

TEST(VRDropdown, ItemsValuesAndTheHeader) {
  VRDropdown empty;
  EXPECT_EQ(empty.header()->text(), "");
  EXPECT_TRUE(empty.get_item_metadata(0).is_null());
  EXPECT_EQ(empty.minimum_size(), Vec2(260, 34));

  VRDropdown d;
  d.add_item("A");
  // Writing past the end grows the store: with one item, index 3 brings the count to 4, and the
  // slots skipped on the way read as null.
  d.set_item_metadata(3, "x");
  ASSERT_EQ(d.metadata_count(), 4);
  EXPECT_TRUE(d.get_item_metadata(1).is_null());
  EXPECT_TRUE(d.get_item_metadata(2).is_null());
  EXPECT_EQ(d.get_item_metadata(3), Dict("x"));
  EXPECT_TRUE(d.get_item_metadata(4).is_null());
  // A negative index names nothing: it reads none and writes nothing.
  d.set_item_metadata(-1, "y");
  EXPECT_EQ(d.metadata_count(), 4);
  EXPECT_TRUE(d.get_item_metadata(-1).is_null());
  // This dropdown never enters a tree and its selection was never set, yet the header already
  // shows the first item.
  EXPECT_EQ(d.header()->text(), "  A   ▾");

  // selected set before entering shows once it enters; select emits nothing.
  DropRig r;
  VRDropdown* s = r.make(Vec2(40, 40), 3, 2);
  EXPECT_EQ(s->header()->text(), "  item2   ▾");
  s->select(1);
  EXPECT_EQ(s->header()->text(), "  item1   ▾");
  EXPECT_TRUE(r.picks.empty());
  s->select(7);  // out of range: the header keeps its text
  EXPECT_EQ(s->header()->text(), "  item1   ▾");
}

TEST(VRDropdown, OpensBelowOrUpwardOnTheScreenItself) {
  struct Case {
    const char* name;
    float top;
    bool up;
  };
  // Eight items: 8 x 31 + 8 = 256 px.
  const Case cases[] = {
      {"room below", 100.0f, false},
      {"no room below, room above: upward", 600.0f, true},
      {"just fits below", 428.0f, false},
      {"a pixel short below", 429.0f, true},
  };
  // The list needs a 2 px gap and 256 px under the 34 px header. With the top at 428 that ends at
  // 428 + 34 + 2 + 256 = 720, exactly the view's height, so it still opens down. At 429 it would
  // end at 721, so it opens up, with its bottom edge 2 px above the header at 427 and its top at
  // 171.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropRig r;
    r.under->hide();
    VRDropdown* d = r.make(Vec2(40, c.top), 8);
    r.click(DropRig::centre(d->header()));
    ASSERT_TRUE(d->is_open());
    EXPECT_EQ(d->overlay(), r.screen) << "the topmost widget holds the list";
    ASSERT_NE(d->list(), nullptr);
    EXPECT_EQ(d->backdrop()->parent(), r.screen);
    r.frames(1);
    const float list_top = d->list()->world_position().y;
    if (c.up)
      EXPECT_FLOAT_EQ(list_top + 256.0f, c.top - 2.0f);
    else
      EXPECT_FLOAT_EQ(list_top, c.top + 34.0f + 2.0f);
    // The list is at least as wide as the header, which the rig makes 300 px wide; longer items
    // may make it wider.
    EXPECT_GE(d->list()->size().x, 300.0f);
    EXPECT_EQ(d->item_buttons().size(), 8u);
  }
}

TEST(VRDropdown, PicksClosesAndTheBackdropStopsTheClick) {
  DropRig r;
  VRDropdown* d = r.make(Vec2(900, 100), 3, 1);
  // Empty list opens empty.
  VRDropdown* none = r.make(Vec2(40, 40), 0);
  r.click(DropRig::centre(none->header()));
  EXPECT_TRUE(none->is_open());
  EXPECT_TRUE(none->item_buttons().empty());
  // The header's centre is (190, 57), so this press lands at (190, 357), away from both headers.
  r.click(DropRig::centre(none->header()) + Vec2(0, 300));  // on the backdrop
  EXPECT_FALSE(none->is_open());

  r.click(DropRig::centre(d->header()));
  ASSERT_TRUE(d->is_open());
  // A press outside lands on the backdrop: closed, nothing picked, the button under it
  // never clicked.
  r.click(DropRig::centre(r.under));
  EXPECT_FALSE(d->is_open());
  EXPECT_EQ(d->list(), nullptr);
  EXPECT_TRUE(r.picks.empty());
  EXPECT_EQ(r.under_clicks, 0);
  // The dropdown lets go of its list on closing, but the backdrop node is looked for one frame
  // later, when the deferred removal has had time to run.
  r.frames(1);
  EXPECT_EQ(r.screen->find_child("DropBackdrop"), nullptr) << "freed";

  // Picking the item already selected emits it too.
  r.click(DropRig::centre(d->header()));
  // Item 1 is the one make() selected, so this pick changes nothing in the header and still has to
  // reach picks.
  r.click(DropRig::centre(d->item_buttons()[1]));
  EXPECT_EQ(r.picks, std::vector<int>{1});
  r.click(DropRig::centre(d->header()));
  r.click(DropRig::centre(d->item_buttons()[2]));
  // The list of picks is never reset, so the earlier 1 stays in front of the new 2.
  EXPECT_EQ(r.picks, (std::vector<int>{1, 2}));
  EXPECT_EQ(d->selected, 2);
  EXPECT_EQ(d->header()->text(), "  item2   ▾");
  EXPECT_FALSE(d->is_open());

  // The header toggles; leaving the tree closes the list.
  r.click(DropRig::centre(d->header()));
  ASSERT_TRUE(d->is_open());
  // The backdrop is a child of the screen, not of the dropdown, so freeing the dropdown does not
  // take it along by ownership. The dropdown has to close its list as it leaves.
  d->free_later();
  r.frames(2);
  EXPECT_EQ(r.screen->find_child("DropBackdrop"), nullptr);
  EXPECT_EQ(r.screen->find_child("DropList"), nullptr);
}

// Walks one list from opening to cancel without a pointer after the first click. The steps depend
// on each other: focus starts on item 1, moves down to item 2, returns to the header after the
// pick, and that focus is what lets the next accept reopen the list.
TEST(VRDropdown, KeysAndPadsWorkTheOpenList) {
  DropRig r;
  VRDropdown* d = r.make(Vec2(40, 40), 4, 1);
  r.click(DropRig::centre(d->header()));
  ASSERT_TRUE(d->is_open());
  EXPECT_EQ(r.stage->focused(), d->item_buttons()[1]) << "the selected item has the focus";
  EXPECT_TRUE(r.stage->top_modal() == d->backdrop());
  // Each action is sent as a press and a release, as a real key would give it.
  r.stage->handle_action("ui_down", true);
  r.stage->handle_action("ui_down", false);
  EXPECT_EQ(r.stage->focused(), d->item_buttons()[2]);
  r.stage->handle_action("ui_accept", true);
  r.stage->handle_action("ui_accept", false);
  r.frames(1);
  EXPECT_EQ(r.picks, std::vector<int>{2});
  EXPECT_FALSE(d->is_open());
  EXPECT_EQ(r.stage->focused(), d->header());

  // The header has the focus here, so accept acts on it and opens the list again.
  r.stage->handle_action("ui_accept", true);
  r.stage->handle_action("ui_accept", false);
  r.frames(1);
  ASSERT_TRUE(d->is_open());
  r.stage->handle_action("ui_cancel", true);
  r.stage->handle_action("ui_cancel", false);
  r.frames(1);
  EXPECT_FALSE(d->is_open());
  EXPECT_EQ(r.picks, std::vector<int>{2}) << "cancel picks nothing";
}

}  // namespace
}  // namespace vx
