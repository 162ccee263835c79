// Dbg: starts from "dbgon", F1 or F3 flips it once per fresh press, and the key goes on.
#include "src/core/dbg.h"

#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "tests/src/core/dev_test_tree.h"

namespace vx {
namespace {

// Sees what is left of each key event after everyone before it.
struct KeyWatcher : Node {
  void on_input(InputEvent& e) override {
    if (e.kind == InputKind::KEY) ++keys;
  }
  int keys = 0;
};

TEST(Dbg, StartsFromDbgonAndFlipsOnFreshF1OrF3Presses) {
  {
    DevTree g({"dbgon"});
    g.start();
    EXPECT_TRUE(g.dbg->enabled);
  }
  DevTree g;
  g.start();
  EXPECT_FALSE(g.dbg->enabled);
  auto* watcher = g.tree.root()->make_child<KeyWatcher>();
  std::vector<bool> emitted;
  g.dbg->toggled.connect([&](bool on) { emitted.push_back(on); });

  struct Case {
    InputEvent event;
    bool flips;
  } cases[] = {
      {key_event(Key::F1, true), true},   {key_event(Key::F1, true, /*repeat=*/true), false},
      {key_event(Key::F1, false), false}, {key_event(Key::F3, true), true},
      {key_event(Key::F2, true), false},  {key_event(Key::F1, true, false, MOD_SHIFT), true},
  };
  int keys = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(key_name(c.event.key) + (c.event.pressed ? " down" : " up") +
                 (c.event.repeat ? " repeat" : ""));
    const bool before = g.dbg->enabled;
    const size_t emits = emitted.size();
    g.input->inject(c.event);
    g.input->flush_events();
    EXPECT_EQ(g.dbg->enabled, c.flips ? !before : before);
    EXPECT_EQ(emitted.size(), emits + (c.flips ? 1 : 0));
    if (c.flips) {
      EXPECT_EQ(emitted.back(), g.dbg->enabled);
    }
    EXPECT_EQ(watcher->keys, ++keys);  // never consumed
  }
  // The touch controls' debug button.
  g.dbg->toggle();
  EXPECT_EQ(emitted.size(), 4u);
}

}  // namespace
}  // namespace vx
