// The campaign loop around a mission, headless, with a stand-in at the mission's path that
// writes the summary a mission would and leaves for the debrief: briefing, Launch, loading,
// debrief, unlocks and the next node's briefing after a win; Retry and the same node's briefing
// after a loss. The scene, the node and the save file after each step, as a table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/flow/briefing.h"
#include "src/flow/debrief.h"
#include "src/flow/loading.h"
#include "src/flow/unlocks.h"
#include "src/mission/mission_runner.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

// Stands in for the mission: on its first frame it stores `next` as the summary and opens the
// debrief, as the runner does at a mission's end.
struct MissionStandIn : Node {
  explicit MissionStandIn(Dict s) : Node("MissionStandIn"), summary(std::move(s)) {}
  void on_frame(double) override {
    if (done) return;
    done = true;
    tree()->svc<GameState>()->last_summary = summary;
    tree()->go_to_scene(Debrief::PATH);
  }
  Dict summary;
  bool done = false;
};

// The stand-in at the mission's path while it lives; the real runner again afterwards.
struct StandInMission {
  Dict next = Dict::object();
  StandInMission() {
    SceneRegistry::instance().add(MissionRunner::PATH, [this] {
      return std::make_unique<MissionStandIn>(next);
    });
  }
  ~StandInMission() { MissionRunner::register_scene(); }
};

struct Step {
  std::string what, scene, node, saved;
  bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Step& s) {
  return o << "{" << s.what << ", " << s.scene << ", " << s.node << ", saved " << s.saved << "}";
}

TEST(AfterTheMission, WinThenLoseAroundTheLoop) {
  ScreenRig rig;
  ASSERT_EQ(rig.start_code, 0) << rig.start_error;
  StandInMission mission;  // after the start, which registers the real runner
  rig.stand_in(Briefing::LOADOUT);
  std::vector<Step> got;
  auto saved = [&] {
    std::ifstream in(rig.user_dir + "/" + GameState::SAVE_FILE);
    if (!in) return std::string();
    std::stringstream ss;
    ss << in.rdbuf();
    return dict_string(Dict::parse(ss.str()), "current_node");
  };
  auto note = [&](const std::string& what) {
    got.push_back({what, rig.scene_path(), rig.gs()->current_node, saved()});
  };
  // Until the scene is no longer `path` (the loading screen takes a while), at most 30 s.
  auto run_past = [&](const char* path) {
    for (int i = 0; i < 60 * 30 && rig.scene_path() == path; ++i) rig.frames(1);
  };
  auto launch = [&] {
    rig.frames(60);
    Briefing* b = rig.scene_as<Briefing>();
    ASSERT_NE(b, nullptr);
    rig.click(b->launch_button());
    note("launch");
    run_past(LoadingScreen::PATH);
    rig.frames(2);  // the stand-in's frame, then the debrief enters
    note("mission over");
  };
  auto press = [&](const std::string& text) {
    rig.frames(60);
    Button* found = nullptr;
    if (auto* d = rig.scene_as<Debrief>())
      for (Button* b : d->buttons())
        if (b->text() == text) found = b;
    if (auto* u = rig.scene_as<Unlocks>()) found = u->continue_button();
    ASSERT_NE(found, nullptr) << text;
    rig.click(found);
    rig.frames(1);
    note(text);
  };

  rig.gs()->current_node = "m01";
  rig.tree.go_to_scene(Briefing::PATH);
  rig.frames(1);
  note("briefing");
  mission.next = Dict{{"result", "success"},
                      {"mission", "m01"},
                      {"stats", Dict{{"kills", 3}}},
                      {"rewards", Dict::array({"Heavy Blaster"})},
                      {"reward_ids", Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}}})}};
  launch();
  press("▶   Continue");
  press("Continue");
  mission.next = Dict{{"result", "fail"}, {"mission", "m02"}};
  launch();
  press("▶   Retry");

  const std::vector<Step> want = {
      {"briefing", Briefing::PATH, "m01", ""},
      {"launch", LoadingScreen::PATH, "m01", ""},
      {"mission over", Debrief::PATH, "m01", ""},
      {"▶   Continue", Unlocks::PATH, "m02", "m02"},
      {"Continue", Briefing::PATH, "m02", "m02"},
      {"launch", LoadingScreen::PATH, "m02", "m02"},
      {"mission over", Debrief::PATH, "m02", "m02"},
      {"▶   Retry", Briefing::PATH, "m02", "m02"},
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vx
