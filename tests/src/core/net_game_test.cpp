#include "src/core/net_game.h"

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "src/core/net.h"

namespace vx {
namespace {

TEST(NetGame, EveryHitIsAllowedWhileCoopIsOff) {
  SceneTree tree;
  NetGame* ng = tree.services().provide(tree, std::make_unique<NetGame>());
  // Set to false first, so neither true result below can come from this answer.
  ng->stand_in_online_answer = false;
  EXPECT_TRUE(ng->damage_allowed(nullptr, 1, 1, Vec3(0), nullptr));  // no relay service
  Net* net = tree.services().provide(tree, std::make_unique<Net>());
  EXPECT_TRUE(ng->damage_allowed(nullptr, 1, 1, Vec3(0), nullptr));  // offline
  net->stand_in_online = true;
  EXPECT_FALSE(ng->damage_allowed(nullptr, 1, 1, Vec3(0), nullptr));
}

}  // namespace
}  // namespace vx
