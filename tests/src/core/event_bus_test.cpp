#include "src/core/event_bus.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "src/ship/combat_ship.h"

namespace vx {
namespace {

// A HUD-like listener: subscribes each time it enters the tree.
struct Listener : Node {
  int banners = 0;
  void on_attach() override {
    svc<EventBus>()->subscribe(this, svc<EventBus>()->hud_banner,
                               [this](const std::string&) { ++banners; });
  }
};

TEST(EventBus, AListenerThatLeftTheTreeGetsNoSignal) {
  SceneTree tree;
  EventBus* bus = tree.services().provide(tree, std::make_unique<EventBus>());
  Node* a = tree.root()->make_child<Node>("A");
  Node* b = tree.root()->make_child<Node>("B");
  Listener* l = a->make_child<Listener>();
  bus->hud_banner.emit("one");
  EXPECT_EQ(l->banners, 1);

  // Moved: it leaves and enters again, and must not end up subscribed twice.
  l->move_to(b);
  bus->hud_banner.emit("two");
  EXPECT_EQ(l->banners, 2);

  // Taken out of the tree but still alive: no more signals.
  std::unique_ptr<Node> held = b->remove_child(l);
  bus->hud_banner.emit("three");
  EXPECT_EQ(l->banners, 2);
  EXPECT_EQ(bus->hud_banner.listener_count(), 0u);

  // Freed while in the tree: likewise.
  Listener* gone = a->make_child<Listener>();
  EXPECT_EQ(bus->hud_banner.listener_count(), 1u);
  a->remove_child(gone).reset();
  bus->hud_banner.emit("four");
  EXPECT_EQ(bus->hud_banner.listener_count(), 0u);
}

TEST(EventBus, DeferredListenersSeeAFreedShipAsNull) {
  SceneTree tree;
  EventBus* bus = tree.services().provide(tree, std::make_unique<EventBus>());
  CombatShip* victim = tree.root()->make_child<CombatShip>();
  CombatShip* killer = tree.root()->make_child<CombatShip>();
  int calls = 0;
  bool victim_alive = true, killer_alive = true;
  bus->ship_destroyed.connect(
      [&](Weak<CombatShip> ship, Weak<CombatShip> by) {
        ++calls;
        victim_alive = ship.is_alive();
        killer_alive = by.is_alive();
      },
      CONNECT_DEFERRED);
  bus->ship_destroyed.emit(Weak<CombatShip>(victim), Weak<CombatShip>(killer));
  // Both are gone before the end of the frame, when the deferred call runs: it must read
  // null, not a dangling pointer.
  tree.root()->remove_child(victim).reset();
  tree.root()->remove_child(killer).reset();
  tree.advance(0.0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(victim_alive);
  EXPECT_FALSE(killer_alive);
}

TEST(EventBus, ExplosionVelocityIsOptional) {
  EventBus bus;
  std::vector<Vec3> velocities;
  bus.explosion.connect([&](Vec3, float, Vec3, Vec3 v) { velocities.push_back(v); });
  bus.emit_explosion(Vec3(1), 8.0f, FORWARD);
  bus.emit_explosion(Vec3(1), 8.0f, Vec3(0), Vec3(0, 5, 0));
  EXPECT_EQ(velocities, (std::vector<Vec3>{Vec3(0), Vec3(0, 5, 0)}));
}

}  // namespace
}  // namespace vx
