// Every row of the custom mission list that opens the briefing names a mission file of the
// shipped data (data/missions/<id>.json, whose own "id" is the row's), so no row briefs the
// built-in skirmish by a typo. The rows with a scene of their own and the benchmark row open no
// briefing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "src/flow/main_menu.h"
#include "tests/src/flow/flow_root.h"

namespace vx {
namespace {

TEST(MissionList, EveryBriefedRowNamesAShippedMissionFile) {
  const std::set<std::string> no_briefing = {"surface", "swarm", "massrender", "bench"};
  const char* env = std::getenv("VOXMERION_DATA");
  const std::filesystem::path missions = std::filesystem::path(env ? env : ".") / "data" / "missions";
  int checked = 0;
  for (const MainMenu::MissionRow& row : MainMenu::MISSION_LIST) {
    const std::string id = row.id;
    SCOPED_TRACE(id);
    if (no_briefing.count(id)) continue;
    const std::filesystem::path file = missions / (id + ".json");
    if (!std::filesystem::exists(file)) {
      ADD_FAILURE() << file << " is missing";
      continue;
    }
    const Dict m = Dict::parse(flow_read_text(file), nullptr, false);
    ASSERT_TRUE(m.is_object()) << file << " does not parse";
    EXPECT_EQ(dict_string(m, "id"), id);
    EXPECT_FALSE(dict_string(m, "name").empty());
    ++checked;
  }
  EXPECT_GE(checked, 18) << "every briefed row of the list";
}

}  // namespace
}  // namespace vx
