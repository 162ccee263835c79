// The energy split: key sequences on the player's ship and the pips and signals after each,
// the multipliers it writes, the start, and a ship that is not the player's.
#include "src/ship/ets_manager.h"

#include "engine/input/input_state.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

using Pips = ETSManager::Pips;

struct EtsWorld : ShipWorld {
  EtsWorld() {
    input = tree.services().provide(tree, std::make_unique<InputState>());
    for (const char* a : {"ets_cycle", "ets_engines", "ets_shields", "ets_weapons", "ets_balance"})
      input->actions().add_action(a);
    bus->ets_changed.connect([this](int e, int s, int w) { sent.push_back({e, s, w}); });
  }
  // The keys pressed and released within one frame, then the frame.
  void press(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      input->press_action(k);
      input->release_action(k);
    }
    tree.advance(tree.physics_dt());
  }
  InputState* input = nullptr;
  std::vector<Pips> sent;
};

TEST(ETSManager, StartAppliesTheSplitOnce) {
  EtsWorld w;
  CombatShip* p = w.spawn_player();
  p->ets_engine = p->ets_shield = p->ets_weapon = 0.0f;
  p->make_child<ETSManager>();
  w.step(3);
  EXPECT_EQ(w.sent, (std::vector<Pips>{{4, 4, 4}}));
  EXPECT_FLOAT_EQ(p->ets_engine, 1.0f);
  EXPECT_FLOAT_EQ(p->ets_shield, 1.0f);
  EXPECT_FLOAT_EQ(p->ets_weapon, 1.0f);
}

TEST(ETSManager, KeySequencesTable) {
  EtsWorld w;
  CombatShip* p = w.spawn_player();
  auto* ets = p->make_child<ETSManager>();
  w.step();
  w.sent.clear();
  struct Row {
    std::initializer_list<const char*> keys;  // pressed in the same frame
    Pips after;
    bool signal;
  };
  const Row rows[] = {
      {{"ets_engines"}, {5, 3, 4}, true},  // shields and weapons tie: shields give
      {{"ets_engines"}, {6, 3, 3}, true},
      {{"ets_engines"}, {7, 2, 3}, true},
      {{"ets_engines"}, {8, 2, 2}, true},
      {{"ets_engines"}, {8, 2, 2}, false},  // at MAXD: nothing at all
      {{"ets_shields"}, {7, 3, 2}, true},   // the larger share (engines) gives
      {{"ets_balance"}, {4, 4, 4}, true},
      {{"ets_cycle"}, {8, 2, 2}, true},  // engine, shield, weapon, balance presets
      {{"ets_cycle"}, {2, 8, 2}, true},
      {{"ets_cycle"}, {2, 2, 8}, true},
      {{"ets_cycle"}, {4, 4, 4}, true},
      {{"ets_cycle"}, {8, 2, 2}, true},  // wraps to the first
      {{"ets_cycle"}, {2, 8, 2}, true},
      {{"ets_weapons"}, {2, 7, 3}, true},
      {{"ets_cycle"}, {8, 2, 2}, true},  // a boost in between: the engine preset again
      {{"ets_cycle"}, {2, 8, 2}, true},
      {{"ets_weapons"}, {2, 7, 3}, true},
      {{"ets_balance"}, {4, 4, 4}, true},
      {{"ets_cycle"}, {8, 2, 2}, true},  // balance also restarts the presets
      {{"ets_weapons"}, {7, 2, 3}, true},
      {{"ets_balance"}, {4, 4, 4}, true},
      // One frame, several keys: the cycle runs first (8/2/2, then shields take from
      // engines); the reverse order would end at 8/2/2.
      {{"ets_shields", "ets_cycle"}, {7, 3, 2}, true},
      {{"ets_engines", "ets_balance"}, {4, 4, 4}, true},  // balance runs last
      {{}, {4, 4, 4}, false},
  };
  int i = 0;
  for (const Row& r : rows) {
    w.sent.clear();
    w.press(r.keys);
    EXPECT_EQ(ets->pips, r.after) << "row " << i;
    EXPECT_EQ(!w.sent.empty(), r.signal) << "row " << i;
    if (!w.sent.empty()) {
      EXPECT_EQ(w.sent.back(), r.after) << "row " << i;
    }
    ++i;
  }
}

TEST(ETSManager, MultipliersOnTheShip) {
  EtsWorld w;
  CombatShip* p = w.spawn_player();
  auto* ets = p->make_child<ETSManager>();
  w.step();
  w.press({"ets_cycle"});  // 8/2/2
  EXPECT_FLOAT_EQ(p->ets_engine, 1.75f);
  EXPECT_FLOAT_EQ(p->ets_shield, 0.625f);
  EXPECT_FLOAT_EQ(p->ets_weapon, 0.625f);
  w.press({"ets_balance"});
  EXPECT_FLOAT_EQ(p->ets_engine, 1.0f);
  EXPECT_FLOAT_EQ(ETSManager::multiplier(1), 0.4375f);
  EXPECT_EQ(ets->pips, (Pips{4, 4, 4}));
}

TEST(ETSManager, KeysDoNothingOnAShipThatIsNotThePlayers) {
  EtsWorld w;
  CombatShip* ai = w.spawn(Faction::FRIENDLY);
  auto* ets = ai->make_child<ETSManager>();
  w.step();
  w.sent.clear();
  for (const char* k : {"ets_engines", "ets_cycle", "ets_weapons", "ets_balance"}) w.press({k});
  EXPECT_EQ(ets->pips, (Pips{4, 4, 4}));
  EXPECT_EQ(ets->preset, -1);
  EXPECT_TRUE(w.sent.empty());
  EXPECT_FLOAT_EQ(ai->ets_engine, 1.0f);
}

}  // namespace
}  // namespace vx
