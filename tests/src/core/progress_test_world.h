#pragma once
// The progress suites' preset of the shared game world: its own Os (a scratch per-user folder and a
// chosen packed-data root) and the GameData, GameState and Campaign services, made in their
// start-up order. Two worlds over one folder are two runs of the game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"
#include "src/core/campaign.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "tests/engine/io/io_test_helpers.h"
#include "tests/support/game_world.h"

namespace vx::test {

inline std::string fixture(const std::string& rel) {
  const char* root = std::getenv("VOXMERION_DATA");  // the source tree, set for every test
  return std::string(root ? root : ".") + "/tests/fixtures/" + rel;
}

struct World : GameWorld {
  GameState* gs = nullptr;
  Campaign* campaign = nullptr;

  // data_root: a fixture folder ("" for none); user_dir: the run's per-user folder.
  World(const std::string& data_root, const std::string& user_dir,
        std::vector<std::string> args = {}) {
    os.set_data_root(data_root);
    os.set_user_dir(user_dir);
    os.set_user_args(std::move(args));
    use_os();
    tree.make_active();
    add<GameData>();
    gs = add<GameState>();
    campaign = add<Campaign>();
    add<Diag>();
  }
};

}  // namespace vx::test
