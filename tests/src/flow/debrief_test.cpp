// The debrief through the screen rig on the "screens" fixture (campaign m01 → m02 → … → m05 →
// end): the values and their animations, the buttons each result offers, where each way out
// leads and what it saves, leaving once, keys, pad and clicks, the custom mission outside the
// graph, and the rebuild after a resize.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/core/xr_mode.h"
#include "src/flow/briefing.h"
#include "src/flow/debrief.h"
#include "src/flow/unlocks.h"
#include "src/ui/ui_kit.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

using Texts = std::vector<std::string>;

Dict summary(const std::string& result, Dict stats = Dict::object(), Dict rewards = Dict::array(),
             Dict reward_ids = Dict::array()) {
  return Dict{{"result", result},
              {"mission", "m01"},
              {"stats", std::move(stats)},
              {"rewards", std::move(rewards)},
              {"reward_ids", std::move(reward_ids)}};
}

Dict one_reward_ids() { return Dict::array({Dict{{"kind", "weapon"}, {"id", "heavy_blaster"}}}); }

// The rig with the debrief of a summary open at a node.
struct DebriefRig {
  explicit DebriefRig(Dict s, std::string node = "m01",
                      std::vector<std::pair<std::string, std::string>> files = {})
      : rig(ScreenRigOptions{}, std::move(files)) {
    rig.gs()->current_node = std::move(node);
    rig.gs()->last_summary = std::move(s);
    rig.tree.go_to_scene(Debrief::PATH);
    rig.frames(1);
  }
  Debrief* screen() { return rig.scene_as<Debrief>(); }
  // The save file's current_node, or "" with no file.
  std::string saved_node() const {
    std::ifstream in(rig.user_dir + "/" + GameState::SAVE_FILE);
    if (!in) return "";
    std::stringstream ss;
    ss << in.rdbuf();
    return dict_string(Dict::parse(ss.str()), "current_node");
  }
  Button* button(const std::string& text) {
    for (Button* b : screen()->buttons())
      if (b->text() == text) return b;
    return nullptr;
  }
  ScreenRig rig;
};

TEST(DebriefValues, TheStatisticsRows) {
  EXPECT_EQ(Debrief::accuracy(7, 9), 77);
  EXPECT_EQ(Debrief::accuracy(0, 0), 0);
  EXPECT_EQ(Debrief::accuracy(3, 0), 0);
  EXPECT_FLOAT_EQ(Debrief::accuracy_fraction(7, 9), 7.0f / 9.0f);
  EXPECT_EQ(Debrief::accuracy_fraction(0, 0), 0.0f);
  EXPECT_EQ(Debrief::accuracy_fraction(12, 9), 1.0f);  // more hits than shots: a full bar
  EXPECT_DOUBLE_EQ(Debrief::count_seconds(1), 0.3);
  EXPECT_DOUBLE_EQ(Debrief::count_seconds(10), 0.45);
  EXPECT_DOUBLE_EQ(Debrief::count_seconds(40), 0.9);
  EXPECT_DOUBLE_EQ(Debrief::count_seconds(400), 0.9);

  const Dict st{{"kills", 5},          {"shots_fired", 9},          {"shots_hit", 7},
                {"objectives_primary", 2}, {"objectives_secondary", 0}, {"friendly_losses", 2},
                {"time", 123.9}};
  const std::vector<Debrief::Row> rows = Debrief::rows(summary("success", st));
  ASSERT_EQ(rows.size(), 6u);
  const Texts names = {"Kills", "Accuracy", "Primary objectives", "Secondary objectives",
                       "Friendly losses", "Mission time"};
  const Texts shown = {"5", "77%", "2", "0", "2", "123 s"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(Debrief::show(rows[i].format, rows[i].value), shown[i]);
    EXPECT_EQ(rows[i].color, i == 4 ? UIKit::HOSTILE : UIKit::CYAN) << names[i];
  }
  // Nothing at all: zeros, no loss in red.
  for (const Debrief::Row& r : Debrief::rows(Dict::object())) {
    EXPECT_EQ(r.value, 0) << r.name;
    EXPECT_EQ(r.color, UIKit::CYAN) << r.name;
  }
}

TEST(Debrief, TheScreenAndItsCountUps) {
  const Dict st{{"kills", 40}, {"shots_fired", 9}, {"shots_hit", 7}, {"objectives_primary", 1},
                {"friendly_losses", 10}, {"time", 123.9}};
  DebriefRig d(summary("success", st, Dict::array({"Heavy Blaster"}), one_reward_ids()));
  Debrief* s = d.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->heading()->text(), "MISSION COMPLETE");
  EXPECT_EQ(s->heading()->color(), UIKit::ACCENT);
  EXPECT_EQ(s->operation_line()->text(), "Operation M01 — debriefing");
  ASSERT_NE(s->reward_chip(), nullptr);
  EXPECT_EQ(s->row_widgets().size(), 6u);
  // Everything starts from nothing: values at 0 (the zero row for good), rows transparent.
  const Texts zero = {"0", "0%", "0", "0", "0", "0 s"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s->value_label(i)->text(), zero[i]);
  EXPECT_EQ(s->value_label(4)->color(), UIKit::HOSTILE);
  EXPECT_EQ(s->heading()->opacity(), 0.0f);

  // Frame by frame: row i shows from 0.35 + 0.09 i; each value runs from 0.1 s after its row
  // for its count-up's length; the bar from 0.55 s for 0.8 s.
  struct Watch {
    size_t row;
    long long target;
    const char* done;
  };
  const Watch watch[] = {{0, 40, "40"}, {1, 77, "77%"}, {2, 1, "1"}, {4, 10, "10"},
                         {5, 123, "123 s"}};
  double t = 0.0;
  std::vector<double> shown_at(6, -1.0), done_at(6, -1.0);
  for (int f = 0; f < 150; ++f) {
    d.rig.frames(1);
    t += ScreenRig::FRAME;
    const std::vector<Widget*> rows = s->row_widgets();
    for (size_t i = 0; i < 6; ++i)
      if (shown_at[i] < 0 && rows[i]->opacity() > 0.0f) shown_at[i] = t;
    for (const Watch& w : watch)
      if (done_at[w.row] < 0 && s->value_label(w.row)->text() == w.done) done_at[w.row] = t;
  }
  const double slack = 2.5 * ScreenRig::FRAME;
  for (size_t i = 0; i < 6; ++i)
    EXPECT_NEAR(shown_at[i], 0.35 + 0.09 * double(i), slack) << "row " << i;
  for (const Watch& w : watch) {
    const double start = 0.35 + 0.09 * double(w.row) + 0.1;
    // Eased out, the last step of the rounded value comes some time before the end.
    EXPECT_LE(done_at[w.row], start + Debrief::count_seconds(w.target) + slack) << w.done;
    EXPECT_GT(done_at[w.row], start) << w.done;
  }
  // Half way through its 0.9 s, the count of 40 is past half and short of the end.
  {
    DebriefRig again(summary("success", st));
    again.rig.frames(int((0.35 + 0.1 + 0.45) * 60));
    const long long mid = std::stoll(again.screen()->value_label(0)->text());
    EXPECT_GT(mid, 20);
    EXPECT_LT(mid, 40);
  }
  EXPECT_EQ(s->value_label(3)->text(), "0");
  // The bar: 7/9 of the track, the heading settled at its size, the rule 340 px.
  EXPECT_NEAR(s->bar_fill()->size().x, s->bar_track()->size().x * 7.0f / 9.0f, 1.0f);
  EXPECT_GT(s->bar_track()->size().x, 400.0f);
  EXPECT_EQ(s->heading()->opacity(), 1.0f);
  EXPECT_NEAR(s->heading()->widget_scale().x, 1.0f, 1e-4f);
  EXPECT_NEAR(s->rule()->size().x, 340.0f, 0.5f);
  // The panel 500 px wide, its middle at 52.5 % of 720; the chip 8 px below it.
  Panel* panel = s->stats_panel();
  EXPECT_NEAR(panel->size().x, 500.0f, 0.5f);
  EXPECT_NEAR(panel->world_position().y + panel->size().y * 0.5f, 720.0f * 0.525f, 1.0f);
  EXPECT_NEAR(s->reward_chip()->world_position().y,
              panel->world_position().y + panel->size().y + 8.0f, 1.0f);
  EXPECT_EQ(d.rig.focused(), s->buttons().front());
}

TEST(Debrief, NoShotLeavesTheBarEmpty) {
  DebriefRig d(summary("fail", Dict{{"kills", 3}}));
  d.rig.frames(120);
  Debrief* s = d.screen();
  EXPECT_EQ(s->heading()->text(), "MISSION FAILED");
  EXPECT_EQ(s->heading()->color(), UIKit::HOSTILE);
  EXPECT_EQ(s->value_label(1)->text(), "0%");
  EXPECT_EQ(s->bar_fill()->size().x, 0.0f);
}

TEST(Debrief, WhatEachResultOffers) {
  struct Case {
    const char* what;
    const char* result;
    const char* node;
    Texts buttons;
    bool chip;
  };
  const Case cases[] = {
      {"success with a successor", "success", "m01", {"▶   Continue", "Menu"}, true},
      {"success on the last node", "success", "m05", {"Campaign Complete — Menu"}, false},
      {"success off the graph", "success", "zzz", {"Campaign Complete — Menu"}, false},
      {"failure", "fail", "m01", {"▶   Retry", "Menu"}, false},
      {"no result at all", "", "m01", {"▶   Retry", "Menu"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case lists hardware: only a Continue shows the chip.
    DebriefRig d(summary(c.result, Dict::object(), Dict::array({"Heavy Blaster"}),
                         one_reward_ids()),
                 c.node);
    EXPECT_EQ(d.screen()->button_texts(), c.buttons);
    EXPECT_EQ(d.screen()->reward_chip() != nullptr, c.chip);
  }
}

TEST(Debrief, WhereEachWayOutLeadsAndWhatItSaves) {
  enum How { PRESS, ESCAPE, BOTH };
  struct Case {
    const char* what;
    const char* result;
    bool rewards;
    const char* button;  // pressed with Enter once focused; null for none
    How how;
    const char* scene;
    const char* node;   // current_node after leaving
    const char* saved;  // the save file's current_node ("" for no file)
  };
  const Case cases[] = {
      {"continue with rewards", "success", true, "▶   Continue", PRESS, Unlocks::PATH, "m02",
       "m02"},
      {"continue without", "success", false, "▶   Continue", PRESS, Briefing::PATH, "m02", "m02"},
      {"menu after a success", "success", false, "Menu", PRESS, Debrief::MENU, "m02", "m02"},
      {"escape after a success", "success", false, nullptr, ESCAPE, Debrief::MENU, "m02", "m02"},
      {"continue and escape at once", "success", true, "▶   Continue", BOTH, Unlocks::PATH,
       "m02", "m02"},
      {"retry", "fail", true, "▶   Retry", PRESS, Briefing::PATH, "m01", ""},
      {"menu after a failure", "fail", false, "Menu", PRESS, Debrief::MENU, "m01", ""},
      {"escape after a failure", "fail", false, nullptr, ESCAPE, Debrief::MENU, "m01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebriefRig d(summary(c.result, Dict::object(), Dict::array(),
                         c.rewards ? one_reward_ids() : Dict::array()));
    d.rig.frames(60);
    if (c.button) {
      Button* b = d.button(c.button);
      ASSERT_NE(b, nullptr);
      d.rig.stage().set_focus(b);
    }
    // Continue and Escape in the same frame: the first one wins, the campaign moves once.
    if (c.how != ESCAPE) d.rig.input().inject(key_event(Key::ENTER, true));
    if (c.how != PRESS) d.rig.input().inject(key_event(Key::ESCAPE, true));
    d.rig.input().inject(key_event(Key::ENTER, false));
    d.rig.input().inject(key_event(Key::ESCAPE, false));
    d.rig.frames(2);
    EXPECT_EQ(d.rig.scene_path(), c.scene);
    EXPECT_EQ(d.rig.gs()->current_node, c.node);
    EXPECT_EQ(d.saved_node(), c.saved);
    // The summary is read, never written.
    EXPECT_EQ(dict_string(d.rig.gs()->last_summary, "result"), c.result);
  }
}

TEST(Debrief, AWonCustomMissionKeepsTheSavedCampaign) {
  // The save holds the campaign at m03; this run flew "zzz", outside the graph.
  DebriefRig d(summary("success"), "zzz",
               {{GameState::SAVE_FILE, R"({"current_node": "m03", "campaign_id": "main"})"}});
  ASSERT_EQ(d.screen()->button_texts(), Texts{"Campaign Complete — Menu"});
  d.rig.frames(60);
  d.rig.key(Key::ENTER);
  d.rig.frames(1);
  EXPECT_EQ(d.rig.scene_path(), Debrief::MENU);
  EXPECT_EQ(d.rig.gs()->current_node, "end");
  EXPECT_EQ(d.saved_node(), "m03");
}

TEST(Debrief, KeysPadAndClicksReachAndPressEveryButton) {
  struct Case {
    const char* result;
    const char* node;
    const char* button;
    const char* scene;
  };
  const Case cases[] = {
      {"success", "m01", "▶   Continue", Briefing::PATH},
      {"success", "m01", "Menu", Debrief::MENU},
      {"success", "m05", "Campaign Complete — Menu", Debrief::MENU},
      {"fail", "m01", "▶   Retry", Briefing::PATH},
      {"fail", "m01", "Menu", Debrief::MENU},
  };
  for (const Case& c : cases)
    for (int hands = 0; hands < 3; ++hands) {  // keys, pad, mouse
      SCOPED_TRACE(std::string(c.result) + " " + c.button + " by " +
                   (hands == 0 ? "keys" : hands == 1 ? "pad" : "mouse"));
      DebriefRig d(summary(c.result), c.node);
      d.rig.frames(60);
      Button* target = d.button(c.button);
      ASSERT_NE(target, nullptr);
      if (hands == 2) {
        d.rig.click(target);
      } else {
        std::vector<Widget*> seen =
            hands == 1 ? d.rig.focus_walk(d.rig.pad_presses()) : d.rig.focus_walk();
        const std::vector<Button*> all = d.screen()->buttons();
        EXPECT_EQ(seen.size(), all.size());
        for (Button* b : all) EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
        // From the first button, the way there by the same hands.
        for (int step = 0; step < 4 && d.rig.focused() != target; ++step)
          hands == 1 ? d.rig.pad(PadButton::DPAD_RIGHT) : d.rig.key(Key::RIGHT);
        ASSERT_EQ(d.rig.focused(), target);
        hands == 1 ? d.rig.pad(PadButton::FACE_BOTTOM) : d.rig.key(Key::ENTER);
      }
      d.rig.frames(1);
      EXPECT_EQ(d.rig.scene_path(), c.scene);
    }
}

TEST(Debrief, AResizeRebuildsAndReplays) {
  DebriefRig d(summary("success", Dict{{"kills", 4}}));
  Debrief* s = d.screen();
  d.rig.frames(90);
  ASSERT_EQ(s->builds(), 1);
  ASSERT_EQ(s->value_label(0)->text(), "4");
  d.rig.tree.set_view_size(1000, 700);
  d.rig.frames(2);
  d.rig.tree.set_view_size(1100, 700);
  d.rig.frames(2);
  EXPECT_TRUE(s->rebuild_pending());
  EXPECT_EQ(s->builds(), 1);
  // 0.25 s after the first change; the entrance plays again from its start.
  for (int i = 0; i < 20 && s->builds() < 2; ++i) d.rig.frames(1);
  EXPECT_EQ(s->builds(), 2);
  EXPECT_EQ(s->value_label(0)->text(), "0");
  EXPECT_LT(s->heading()->opacity(), 0.1f);
  d.rig.frames(90);
  EXPECT_EQ(s->value_label(0)->text(), "4");
  EXPECT_EQ(s->builds(), 2);
  EXPECT_EQ(d.rig.gs()->current_node, "m01");  // nothing advanced by it
  // In VR the screen keeps its build.
  d.rig.tree.svc<XRMode>()->active = true;
  d.rig.tree.set_view_size(1280, 720);
  d.rig.frames(30);
  EXPECT_FALSE(s->rebuild_pending());
  EXPECT_EQ(s->builds(), 2);
}

}  // namespace
}  // namespace vx
