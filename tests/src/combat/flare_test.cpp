#include "src/combat/flare.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "src/core/registry.h"

namespace vx {
namespace {

TEST(Flare, DriftsListsItselfAndFreesItselfAfterItsLife) {
  SceneTree tree;
  Registry* reg = tree.services().provide(tree, std::make_unique<Registry>());
  Flare* flare = tree.root()->make_child<Flare>();
  Weak<Flare> handle(flare);
  flare->faction = Faction::FRIENDLY;
  flare->vel = Vec3(0, 0, 30);
  EXPECT_EQ(reg->flares().count(), 1u);
  for (int i = 0; i < 60; ++i) tree.advance(tree.physics_dt());
  ASSERT_TRUE(handle.is_alive());
  EXPECT_NEAR(flare->position().z, 30.0f, 1e-3f);
  for (int i = 0; i < 60 * 3 - 1; ++i) tree.advance(tree.physics_dt());
  EXPECT_TRUE(handle.is_alive());  // one step short of 4 s
  tree.advance(tree.physics_dt());
  EXPECT_FALSE(handle.is_alive());
  EXPECT_TRUE(reg->flares().empty());
  // It took itself off the list rather than only dying there.
  for (const Weak<Flare>& w : reg->flares().raw()) EXPECT_TRUE(w.id().is_null());
}

}  // namespace
}  // namespace vx
