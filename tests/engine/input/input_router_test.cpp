/*
 * Follows injected events down their road: raw handlers first, then the UI stage, then on_input of
 * the nodes, until one of them sets the handled flag. inject() only queues; delivery happens in
 * flush_events() or in a tree advance, so the tests call one of these before they look at the
 * records. The nodes here write down what reaches them, and the order of those records is what is
 * checked. Handlers and the UI stage are tied to an owner node, which decides when they are heard
 * and how long they last.
 */
#include "engine/input/input_router.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"

namespace vx {
namespace {

// A stand-in for the widget tree: records what it was offered and takes what it is told to.
struct StubUi : Node, UiInputStage {
  StubUi() : Node("Ui") {}
  void offer_input(InputEvent& e) override {
    // Recorded before the decision, so offered also lists the events that the stub then takes.
    offered.push_back(e.kind);
    if (take && take(e)) e.handled = true;
  }
  // Left empty, it takes nothing and events pass on to the nodes.
  std::function<bool(const InputEvent&)> take;
  std::vector<InputKind> offered;
};

struct Listener : Node {
  Listener(std::string name, std::vector<std::string>* log) : Node(std::move(name)), log(log) {}
  void on_input(InputEvent& e) override {
    log->push_back(name());
    if (consume) e.handled = true;
  }
  // Borrowed from the test and shared by several listeners, so one list shows the order between
  // them.
  std::vector<std::string>* log;
  bool consume = false;
};

struct Game {
  // Must stay the first member: the initialisers of input and ui below both use it.
  SceneTree tree;
  // The unique_ptr goes to the tree's services; input is only a borrowed pointer to what they
  // hold.
  InputState* input = tree.services().provide(tree, std::make_unique<InputState>());
  StubUi* ui = tree.root()->make_child<StubUi>();
  Game() {
    input->actions().add_action("pause");
    input->actions().add_event("pause", key_binding(Key::ESCAPE));
    // The same object is passed twice, as the owner node and as the stage, so the stage goes when
    // the node is freed.
    input->router().set_ui_stage(ui, ui);
  }
};

TEST(InputRouter, APauseEventPassesTheUiAndReachesOnInput) {
  Game g;
  struct PauseMenu : Node {
    explicit PauseMenu(InputState* in) : Node("PauseMenu"), input(in) {}
    void on_input(InputEvent& e) override {
      if (input->is_press_of(e, "pause")) {
        ++toggles;
        e.handled = true;
      }
    }
    InputState* input;
    int toggles = 0;
  };
  auto* menu = g.tree.root()->make_child<PauseMenu>(g.input);
  std::vector<std::string> log;
  g.tree.root()->make_child<Listener>("Before", &log);  // later sibling: hears it first
  g.input->inject(action_event("pause", true));
  g.tree.advance(1.0 / 60.0);
  EXPECT_EQ(menu->toggles, 1);
  EXPECT_EQ(g.ui->offered, std::vector<InputKind>{InputKind::ACTION});
  EXPECT_EQ(log, std::vector<std::string>{"Before"});
  // The menu marked the event as handled, yet the action is held: handling ends the event's
  // travel, not its effect on the state.
  EXPECT_TRUE(g.input->is_held("pause"));
  // Escape takes the same road.
  g.input->inject(key_event(Key::ESCAPE, true));
  g.tree.advance(1.0 / 60.0);
  // The first press was never released, so the action was already held. is_press_of still says
  // yes, because it judges this key event and not the held state.
  EXPECT_EQ(menu->toggles, 2);
}

TEST(InputRouter, WhoeverHandlesTheEventEndsTheRoad) {
  struct Case {
    const char* what;
    bool raw_takes, ui_takes;
    std::vector<InputKind> ui_saw;
    std::vector<std::string> nodes_saw;
  };
  const Case cases[] = {
      {"nobody takes it", false, false, {InputKind::TOUCH}, {"Game"}},
      {"the raw handler takes it", true, false, {}, {}},
      {"the UI takes it", false, true, {InputKind::TOUCH}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game for each row, so no handler, count or log carries over from the row before.
    Game g;
    std::vector<std::string> log;
    auto* game = g.tree.root()->make_child<Listener>("Game", &log);
    int raw = 0;
    g.input->router().add_raw_handler(game, [&](InputEvent& e) {
      ++raw;
      if (c.raw_takes) e.handled = true;
    });
    g.ui->take = [&](const InputEvent&) { return c.ui_takes; };
    g.input->inject(touch_event(0, {5, 5}, true));
    g.input->flush_events();
    // Called once in every row, including the one where the UI takes the event, since raw handlers
    // come ahead of the UI.
    EXPECT_EQ(raw, 1);
    EXPECT_EQ(g.ui->offered, c.ui_saw);
    EXPECT_EQ(log, c.nodes_saw);
  }
}

TEST(InputRouter, DeepestAndLastAddedFirst) {
  Game g;
  std::vector<std::string> log;
  Node* root = g.tree.root();
  auto* a = root->make_child<Listener>("A", &log);
  a->make_child<Listener>("A1", &log)->make_child<Listener>("A1x", &log);
  a->make_child<Listener>("A2", &log);
  root->make_child<Listener>("B", &log);
  g.input->inject(key_event(Key::Q, true));
  g.input->flush_events();
  // This is a parent-first walk (A, A1, A1x, A2, B) read backwards: later siblings before earlier
  // ones, children before their parent.
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A2", "A1x", "A1", "A"}));

  // The first that handles it is the last to hear it.
  log.clear();
  // The cast holds because the nodes made under A are all Listeners.
  static_cast<Listener*>(a->find_child("A2"))->consume = true;
  g.input->inject(key_event(Key::Q, false));
  g.input->flush_events();
  EXPECT_EQ(log, (std::vector<std::string>{"B", "A2"}));
}

TEST(InputRouter, WhilePausedOnlyNodesThatRunHear) {
  Game g;
  std::vector<std::string> log;
  auto* gameplay = g.tree.root()->make_child<Listener>("Gameplay", &log);
  auto* menu = g.tree.root()->make_child<Listener>("Menu", &log);
  menu->set_pause_mode(PauseMode::ALWAYS);
  auto* touch = g.tree.root()->make_child<Listener>("Touch", &log);
  touch->set_pause_mode(PauseMode::ALWAYS);
  std::vector<std::string> raw;
  g.input->router().add_raw_handler(gameplay, [&](InputEvent&) { raw.push_back("gameplay"); });
  g.input->router().add_raw_handler(touch, [&](InputEvent&) { raw.push_back("touch"); });
  g.tree.set_paused(true);
  g.input->inject(key_event(Key::ESCAPE, true));
  g.input->flush_events();
  EXPECT_EQ(log, (std::vector<std::string>{"Touch", "Menu"}));
  // A raw handler follows the pause mode of its owner: gameplay has no ALWAYS mode, so its handler
  // is skipped along with its on_input.
  EXPECT_EQ(raw, std::vector<std::string>{"touch"});
  g.tree.set_paused(false);
  log.clear();
  raw.clear();
  g.input->inject(key_event(Key::ESCAPE, false));
  g.input->flush_events();
  EXPECT_EQ(log, (std::vector<std::string>{"Touch", "Menu", "Gameplay"}));
  EXPECT_EQ(raw, (std::vector<std::string>{"touch", "gameplay"}));  // newest first
}

TEST(InputRouter, HandlersAndTheUiGoWithTheirOwners) {
  Game g;
  std::vector<std::string> log;
  auto* owner = g.tree.root()->make_child<Listener>("Owner", &log);
  int raw = 0;
  g.input->router().add_raw_handler(owner, [&](InputEvent&) { ++raw; });
  EXPECT_EQ(g.input->router().raw_handler_count(), 1u);
  owner->free_later();
  g.ui->free_later();
  // free_later only marks the nodes; this frame has to end before their handler and the UI stage
  // are gone.
  g.tree.advance(1.0 / 60.0);
  g.input->inject(key_event(Key::Q, true));
  g.input->flush_events();
  EXPECT_EQ(raw, 0);
  EXPECT_EQ(g.input->router().raw_handler_count(), 0u);
  EXPECT_FALSE(g.input->router().has_ui_stage());
  EXPECT_TRUE(log.empty());
}

TEST(InputRouter, HandlersAddedOrRemovedWhileRoutingAreSafe) {
  Game g;
  std::vector<std::string> log;
  auto* owner = g.tree.root()->make_child<Listener>("Owner", &log);
  InputRouter& router = g.input->router();
  std::vector<std::string> raw;
  // Declared ahead of the handler because the lambda captures it by reference and the id is known
  // only once add_raw_handler has returned.
  uint64_t second = 0;
  router.add_raw_handler(owner, [&](InputEvent&) { raw.push_back("first"); });
  second = router.add_raw_handler(owner, [&](InputEvent&) {
    raw.push_back("second");
    router.remove_raw_handler(second);  // removes itself
    for (int i = 0; i < 64; ++i)        // and grows the list under the running loop
      router.add_raw_handler(owner, [&](InputEvent&) { raw.push_back("added"); });
  });
  g.input->inject(key_event(Key::Q, true));
  g.input->flush_events();
  // The handlers added during routing do not hear this event, and the older one still does
  // although the list changed under the loop.
  EXPECT_EQ(raw, (std::vector<std::string>{"second", "first"}));
  raw.clear();
  // Drops by owner, without ids: the first handler and the 64 added ones go together.
  router.remove_raw_handlers(owner);
  g.input->inject(key_event(Key::Q, false));
  g.input->flush_events();
  EXPECT_TRUE(raw.empty());
  EXPECT_EQ(router.raw_handler_count(), 0u);
}

}  // namespace
}  // namespace vx
