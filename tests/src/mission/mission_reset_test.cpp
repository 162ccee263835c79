#include "src/mission/mission_reset.h"

#include <gtest/gtest.h>

#include "src/ai/ai_pilot.h"

namespace vx {
namespace {

TEST(MissionReset, AIcombatWaitsForTheIntroToHandOver) {
  AIPilot::all.combat_active = true;  // the intro scene of the last mission left it on
  reset_mission_switches();
  EXPECT_FALSE(AIPilot::all.combat_active);
  AIPilot::all.combat_active = true;
}

}  // namespace
}  // namespace vx
