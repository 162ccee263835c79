// The loading screen through the screen rig, on the "loading" fixture: its campaign names
// nodes with and without a "mission" field, and its mission files hold no spawns (m01), one
// friendly fighter (m02, whose node's "mission" names another file), a crowd with two capital
// ships, a duplicate kind, an unknown ship and a spawn without one (m07), and a list instead of
// an object (m09). The medium models come through the loader's web path and a fake fetcher
// that answers when the test says, or never; every frame is a fixed 1/60 s step.
#include "src/flow/loading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/audio/audio_device.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/shader.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/music.h"
#include "src/core/settings.h"
#include "src/flow/main_menu.h"
#include "src/mission/mission_runner.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

std::string key_of(const GameData& data, const char* ship, Faction f) {
  return ProcMesh::_model_key(data.get_ship(ship)->mesh_kind, int(f));
}
std::string kind_of(const GameData& data, const char* ship) {
  return data.get_ship(ship)->mesh_kind;
}

// The fetches the loader starts, held until the test answers them (or never does).
struct HeldFetches {
  struct Fetch {
    std::string url;
    ModelLoader::FetchDone done;
  };
  std::vector<Fetch> fetches;
  void answer(size_t i) {  // a 404: the model fails to load, which counts as delivered
    ModelLoader::FetchDone done = std::move(fetches.at(i).done);
    if (done) done(0, 404, {});
  }
};

struct LoadingRig : ScreenRig {
  explicit LoadingRig(std::vector<std::string> args = {}) : ScreenRig(options(std::move(args))) {}
  static ScreenRigOptions options(std::vector<std::string> args) {
    ScreenRigOptions o;
    o.fixture = "loading";
    o.args = std::move(args);
    return o;
  }
  // The loader on its web path, fetching through held.
  void hold_fetches(HeldFetches& held) {
    auto* loader = tree.svc<ModelLoader>();
    loader->set_web(true, "https://game.example");
    loader->set_fetcher([&held](const std::string& url, ModelLoader::FetchDone done) {
      held.fetches.push_back({url, std::move(done)});
      return std::make_unique<Node>("HeldFetch");
    });
  }
  // Opens the screen at node: it enters at the end of this frame.
  LoadingScreen* open(const std::string& node) {
    gs()->current_node = node;
    tree.go_to_scene(LoadingScreen::PATH);
    frames(1);
    return scene_as<LoadingScreen>();
  }
  // The screen's log lines still in the diagnostics ring, unstamped, in order.
  std::vector<std::string> load_lines() const {
    std::vector<std::string> out;
    for (const std::string& l : tree.svc<Diag>()->lines())
      if (size_t at = l.find("LOAD "); at != std::string::npos) out.push_back(l.substr(at));
    return out;
  }
  // Frames until the screen has gone, at most `most`; how many ran.
  int run_out(int most = 2000) {
    int n = 0;
    while (scene_as<LoadingScreen>() && n < most) {
      frames(1);
      ++n;
    }
    return n;
  }
  float master_db() const { return tree.svc<AudioDevice>()->master_volume_db(); }
};

TEST(LoadingScreen, WhatAMissionAsksFor) {
  GameData data;
  const std::string player = "fighter_assault";
  const std::string me = key_of(data, "fighter_assault", Faction::FRIENDLY);
  struct Case {
    const char* name;
    Dict mission;
    std::vector<std::string> kinds, keys;
  };
  const Case cases[] = {
      {"no mission file", Dict(), {kind_of(data, "fighter_assault")}, {me}},
      {"not an object", Dict::parse("[1, 2]"), {kind_of(data, "fighter_assault")}, {me}},
      {"no spawns", Dict::parse(R"({"id": "x"})"), {kind_of(data, "fighter_assault")}, {me}},
      {"spawns not a list", Dict::parse(R"({"spawns": 5})"), {kind_of(data, "fighter_assault")},
       {me}},
      {"unknown ship and no ship add nothing",
       Dict::parse(R"({"spawns": [{"ship": "nope"}, {"faction": "friendly"}, 3, {"ship": 9}]})"),
       {kind_of(data, "fighter_assault")},
       {me}},
      {"factions: absent is hostile, others neutral; kinds and keys once",
       Dict::parse(R"({"spawns": [{"ship": "bomber"}, {"ship": "transport", "faction": "friendly"},
                                  {"ship": "bomber", "faction": "hostile"},
                                  {"ship": "fighter_assault", "faction": "friendly"},
                                  {"ship": "drone_kamikaze", "faction": "pirate"}]})"),
       {kind_of(data, "fighter_assault"), "bomber", kind_of(data, "drone_kamikaze")},
       {me, key_of(data, "bomber", Faction::HOSTILE), key_of(data, "bomber", Faction::FRIENDLY),
        key_of(data, "drone_kamikaze", Faction::NEUTRAL)}},
      {"two capital ships add the turret keys once, at the end",
       Dict::parse(R"({"spawns": [{"ship": "cap_corvette"}, {"ship": "fighter_interceptor"},
                                  {"ship": "cap_destroyer", "faction": "friendly"}]})"),
       {kind_of(data, "fighter_assault"), "corvette", "interceptor", "destroyer"},
       {me, key_of(data, "cap_corvette", Faction::HOSTILE),
        key_of(data, "fighter_interceptor", Faction::HOSTILE),
        key_of(data, "cap_destroyer", Faction::FRIENDLY), "turret_gun", "turret_laser"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadingScreen::_mission_mesh_kinds(data, player, c.mission), c.kinds);
    EXPECT_EQ(LoadingScreen::_mission_model_keys(data, player, c.mission), c.keys);
  }
  // An unknown player ship warms nothing of its own; a capital player ship still brings the
  // turrets.
  Dict one = Dict::parse(R"({"spawns": [{"ship": "bomber"}]})");
  EXPECT_EQ(LoadingScreen::_mission_mesh_kinds(data, "nope", one),
            (std::vector<std::string>{"bomber"}));
  EXPECT_EQ(LoadingScreen::_mission_model_keys(data, "cap_corvette", Dict()),
            (std::vector<std::string>{key_of(data, "cap_corvette", Faction::FRIENDLY),
                                      "turret_gun", "turret_laser"}));
}

// m07 from the first frame to the mission: 6 kinds, 9 keys (7 ships and the two turrets), so
// the bar counts to 23.
TEST(LoadingScreen, AWholeRunStageByStage) {
  LoadingRig rig;
  HeldFetches held;
  rig.hold_fetches(held);
  // The whole log, from what is printed: the loader's lines crowd the short ring.
  testing::internal::CaptureStdout();
  LoadingScreen* s = rig.open("m07");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->overlay()->layer(), LoadingScreen::LAYER);
  EXPECT_EQ(s->line()->text(), "Warming systems — m07");  // the node has no "mission"
  auto fill = [&] { return s->bar_fill()->size().x; };
  auto expect_progress = [&](int done, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_FLOAT_EQ(s->progress(), float(done) / 23.0f);
    EXPECT_NEAR(fill(), 460.0f * float(done) / 23.0f, 0.01f);
  };

  // Two frames with the overlay alone; the warm-up starts in the second.
  rig.frames(1);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::WAITING);
  EXPECT_EQ(s->camera(), nullptr);
  EXPECT_TRUE(rig.load_lines().empty());
  rig.frames(1);
  ASSERT_EQ(s->stage(), LoadingScreen::Stage::MESHES);
  ASSERT_NE(s->camera(), nullptr);
  EXPECT_TRUE(s->camera()->is_current());
  EXPECT_EQ(s->camera()->world_position(), Vec3(0, 0, 6));
  EXPECT_NE(s->camera()->find_child("ShaderWarmup"), nullptr);
  EXPECT_NE(s->find_child("CinematicPost"), nullptr);
  EXPECT_NE(s->find_child(SpaceScene::ENVIRONMENT_NAME), nullptr);
  EXPECT_EQ(s->find_child("Planet"), nullptr);
  EXPECT_EQ(s->kinds().size(), 6u);
  EXPECT_EQ(s->keys().size(), 9u);
  EXPECT_EQ(fill(), 0.0f);

  // Stage 0: one kind a frame, in front of the camera, then one frame that finds none left.
  for (int i = 1; i <= 6; ++i) {
    rig.frames(1);
    EXPECT_EQ(s->kinds_built(), i);
    expect_progress(i, "a kind built");
  }
  ASSERT_EQ(s->warm_visuals().size(), 6u);
  for (WorldNode* v : s->warm_visuals()) EXPECT_EQ(v->world_position(), Vec3(0, 0, -2));
  rig.frames(1);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::REQUEST);
  EXPECT_TRUE(held.fetches.empty());

  // Stage 1 asks for every key at once; stage 2 waits for the answers.
  rig.frames(1);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::MODELS);
  ASSERT_EQ(held.fetches.size(), 9u);
  EXPECT_EQ(s->models_pending(), 9);
  for (size_t i = 0; i < 4; ++i) held.answer(i);
  rig.frames(30);
  EXPECT_EQ(s->models_pending(), 5);
  expect_progress(6 + 4, "four models delivered");
  for (size_t i = 4; i < 9; ++i) held.answer(i);
  rig.frames(1);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::EFFECTS);

  // Stage 3: one step a frame; the eighth opens the mission.
  for (int step = 1; step <= 7; ++step) {
    rig.frames(1);
    EXPECT_EQ(s->effect_step(), step);
    expect_progress(15 + step, "an effect step");
  }
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
  EXPECT_NE(rig.scene_as<MissionRunner>(), nullptr);
  EXPECT_EQ(rig.gs()->current_node, "m07");

  std::vector<std::string> lines;
  std::istringstream printed(testing::internal::GetCapturedStdout());
  for (std::string l; std::getline(printed, l);)
    if (l.rfind("[DIAG] LOAD ", 0) == 0) lines.push_back(l.substr(7));
  const std::vector<std::string> want = {
      "LOAD warm begin m07",
      "LOAD env+warmup built",
      "LOAD stages start kinds=6 med=9",
      "LOAD skel assault",
      "LOAD skel interceptor",
      "LOAD skel corvette",
      "LOAD skel destroyer",
      "LOAD skel bomber",
      "LOAD skel drone",
      "LOAD mediums req=9",
      "LOAD fx warm (med_pending=0 wait=0.5)",
      "LOAD finish -> scenes/mission",
  };
  EXPECT_EQ(lines, want);
}

TEST(LoadingScreen, InstantActionGoesThroughItIntoTheMission) {
  LoadingRig rig;
  auto* menu = rig.scene_as<MainMenu>();
  ASSERT_NE(menu, nullptr);
  rig.gs()->current_node = "m07";
  rig.frames(60);  // past the menu's entrance
  rig.click(menu->entry("Instant Action"));
  ASSERT_EQ(rig.scene_path(), LoadingScreen::PATH);
  EXPECT_EQ(rig.scene_as<LoadingScreen>()->node_id(), "m01");
  rig.run_out();
  EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
  EXPECT_EQ(rig.gs()->current_node, "m01");
}

TEST(LoadingScreen, ModelsThatNeverComeHoldTheScreenEighteenSeconds) {
  LoadingRig rig;
  HeldFetches held;
  rig.hold_fetches(held);
  Weak<LoadingScreen> s = rig.open("m02");  // two kinds, two keys
  rig.frames(2 + 3 + 1);                    // wait, two kinds and the empty frame, requests
  ASSERT_EQ(s->stage(), LoadingScreen::Stage::MODELS);
  ASSERT_EQ(held.fetches.size(), 2u);
  held.answer(0);
  // Just short of 18 s it still waits; just past, it goes on without the second model.
  rig.frames(1079);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::MODELS);
  rig.frames(2);
  ASSERT_EQ(s->stage(), LoadingScreen::Stage::EFFECTS);
  EXPECT_EQ(rig.load_lines().back(), "LOAD fx warm (med_pending=1 wait=18.0)");
  // A delivery after the wait gave up is not counted.
  const float before = s->progress();
  held.answer(1);
  EXPECT_EQ(s->models_delivered(), 1);
  EXPECT_EQ(s->progress(), before);
  rig.run_out();
  EXPECT_FALSE(s);
  EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
}

TEST(LoadingScreen, ADeliveryAfterTheScreenHasGoneReachesNothing) {
  LoadingRig rig;
  HeldFetches held;
  rig.hold_fetches(held);
  Weak<LoadingScreen> s = rig.open("m01");  // the player's ship only
  rig.frames(2 + 2 + 1);
  ASSERT_EQ(held.fetches.size(), 1u);
  rig.tree.go_to_scene(MAIN_SCENE);  // someone else changes the scene
  rig.frames(1);
  EXPECT_FALSE(s);
  held.answer(0);  // nothing left to reach: no crash, no change
  rig.frames(1);
  EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
}

TEST(LoadingScreen, CachedModelsEndTheWaitOnItsFirstFrame) {
  LoadingRig rig;  // the native path: the fixture holds no model files, each fails at once
  LoadingScreen* s = rig.open("m01");
  rig.frames(2 + 2);  // wait, the player's kind and the empty frame
  ASSERT_EQ(s->stage(), LoadingScreen::Stage::REQUEST);
  rig.frames(1);
  EXPECT_EQ(s->models_pending(), 0);
  EXPECT_EQ(s->models_delivered(), 1);
  rig.frames(1);
  EXPECT_EQ(s->stage(), LoadingScreen::Stage::EFFECTS);
  EXPECT_EQ(rig.load_lines().back(), "LOAD fx warm (med_pending=0 wait=0.0)");
  // A mission without spawns counts to 1 kind + 1 key + 8 steps.
  EXPECT_FLOAT_EQ(s->progress(), 2.0f / 10.0f);
}

// A short silent 16-bit mono WAV, written by hand.
void write_wav(const std::filesystem::path& path, uint32_t samples) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + samples * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(22050);
  u32(22050 * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) u16(0);
}

TEST(LoadingScreen, TheMissionsMusicIsPreloaded) {
  LoadingRig rig;
  // The fixture with the track m07 names beside it.
  const std::filesystem::path data =
      std::filesystem::path(rig.user_dir) / "data_with_music";
  std::filesystem::copy(rig.os.data_root(), data, std::filesystem::copy_options::recursive);
  write_wav(data / "audio/music/combat_2.wav", 2205);
  rig.os.set_data_root(data.string());
  Music* music = rig.tree.svc<Music>();
  ASSERT_NE(music, nullptr);
  rig.open("m07");
  rig.frames(1);
  EXPECT_FALSE(music->is_cached("combat_2.wav"));
  rig.frames(1);  // the warm-up starts
  EXPECT_TRUE(music->is_cached("combat_2.wav"));
}

TEST(LoadingScreen, TheLineNamesTheNodesMissionAndTheFileTheNode) {
  struct Case {
    const char* node;
    std::vector<std::string> args;
    const char* line;
    size_t kinds;
  };
  const Case cases[] = {
      {"m02", {}, "Warming systems — m02b", 2},  // the field shown, m02.json read
      {"m07", {}, "Warming systems — m07", 6},   // no field
      {"m09", {}, "Warming systems — m09", 1},   // a field that is no text; a list for a file
      {"m99", {}, "Warming systems — m99", 1},   // no node, no file
      {"m01", {"mission=m02"}, "Warming systems — m02b", 2},    // the argument wins once
      {"m01", {"mission=../m07"}, "Warming systems — m01", 1},  // not a content id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node + std::string(" ") + (c.args.empty() ? "" : c.args[0]));
    LoadingRig rig(c.args);
    rig.gs()->current_node = c.node;
    rig.tree.go_to_scene(LoadingScreen::PATH);
    rig.frames(3);
    auto* s = rig.scene_as<LoadingScreen>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->line()->text(), c.line);
    EXPECT_EQ(s->kinds().size(), c.kinds);
    rig.run_out();
    EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
    if (c.args.empty()) continue;
    // A later screen keeps what the menus set.
    rig.gs()->current_node = "m07";
    rig.tree.go_to_scene(LoadingScreen::PATH);
    rig.frames(1);
    EXPECT_EQ(rig.scene_as<LoadingScreen>()->line()->text(), "Warming systems — m07");
  }
  // In Russian.
  LoadingRig rig;
  rig.tree.svc<Settings>()->set_language("ru");
  LoadingScreen* s = rig.open("m07");
  EXPECT_EQ(s->title()->text(), "ЗАГРУЗКА");
  EXPECT_EQ(s->line()->text(), "Прогрев систем — m07");
}

// What the effect service and the event bus are asked, in order.
class StepEffects : public Node, public ShipEffects {
 public:
  StepEffects(std::vector<std::string>& log) : Node("StepEffects"), log_(log) {}
  void hull_spark(const Vec3& p, const Vec3&) override { add("spark", p); }
  void hull_spark_source(CombatShip*, const Vec3&, const Vec3&) override {}
  void magma_plume(const Vec3&, const Vec3&) override {}
  void muzzle(const Vec3& p, const Color& c, float) override {
    add(c.r < 0.5f ? "muzzle blue" : "muzzle orange", p);
  }
  void shield_impact(const Vec3& p, const Vec3& n, const Color&) override {
    add(n == UP ? "shield up" : "shield", p);
  }
  void add(const std::string& what, const Vec3& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %g %g %g", what.c_str(), p.x, p.y, p.z);
    log_.push_back(buf);
  }

 private:
  std::vector<std::string>& log_;
};

// The override material each warm mesh has now: its shader file, "" for none.
std::vector<std::string> overrides(LoadingScreen* s) {
  std::vector<std::string> out;
  for (WorldNode* v : s->warm_visuals())
    for_each_geometry(v, [&](GeometryNode& g) {
      auto* m = dynamic_cast<GlslMaterial*>(g.material_override().get());
      out.push_back(m && m->shader() ? m->shader()->path() : "");
    });
  return out;
}

TEST(LoadingScreen, TheEffectStepsInOrderFromTheCamera) {
  LoadingRig rig;
  std::vector<std::string> log;
  auto* fx = rig.provide(std::make_unique<StepEffects>(log));
  rig.tree.svc<EventBus>()->explosion.connect(fx, [fx](Vec3 p, float scale, Vec3 dir, Vec3) {
    if (scale == 8.0f && dir == Vec3(0, 0, -1)) fx->add("explosion", p);
  });
  LoadingScreen* s = rig.open("m01");
  while (s->stage() != LoadingScreen::Stage::EFFECTS) rig.frames(1);
  std::vector<size_t> after_step;
  std::vector<std::vector<std::string>> mats;
  for (int step = 1; step <= 7; ++step) {
    rig.frames(1);
    after_step.push_back(log.size());
    mats.push_back(overrides(s));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"explosion 0 0 -8", "muzzle blue -2 0 -4",
                                           "muzzle orange 2 0 -4", "spark 0 1 -4",
                                           "shield up 0 -1 -4"}));
  EXPECT_EQ(after_step, (std::vector<size_t>{1, 3, 4, 5, 5, 5, 5}));
  // Steps 5 and 6 dress every warm mesh in the wreck and the warp clip shaders; 7 undresses.
  ASSERT_FALSE(mats[4].empty());
  for (const std::string& m : mats[4]) EXPECT_NE(m.find("wreck_dissolve"), std::string::npos);
  for (const std::string& m : mats[5]) EXPECT_NE(m.find("warp_clip"), std::string::npos);
  for (const std::string& m : mats[6]) EXPECT_EQ(m, "");
  rig.frames(1);  // the eighth
  EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
}

TEST(LoadingScreen, MissingWarmShadersSkipTheirStepsButCount) {
  LoadingRig rig;
  ShaderLibrary& lib = ShaderLibrary::shared();
  const std::string root = lib.data_root();
  lib.set_data_root(rig.os.data_root());  // the fixture has no shaders at all
  LoadingScreen* s = rig.open("m01");
  while (s->stage() != LoadingScreen::Stage::EFFECTS) rig.frames(1);
  rig.frames(6);
  EXPECT_EQ(s->effect_step(), 6);
  for (const std::string& m : overrides(s)) EXPECT_EQ(m, "");
  EXPECT_FLOAT_EQ(s->progress(), (1 + 1 + 6) / 10.0f);
  rig.run_out();
  lib.set_data_root(root);
  EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
}

TEST(LoadingScreen, TheMasterBusIsSilentOnlyWhileItWorks) {
  const float player_db = 20.0f * std::log10(0.5f);
  const float silent = -std::numeric_limits<float>::infinity();
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "left early" : "finished");
    LoadingRig rig;
    HeldFetches held;
    rig.hold_fetches(held);
    rig.tree.svc<Settings>()->set_master_volume(0.5);
    ASSERT_NEAR(rig.master_db(), player_db, 1e-4f);
    LoadingScreen* s = rig.open("m02");
    rig.frames(1);
    EXPECT_NEAR(rig.master_db(), player_db, 1e-4f);  // the overlay's frames are not muted
    rig.frames(1);
    EXPECT_EQ(rig.master_db(), silent);
    EXPECT_TRUE(s->is_muted());
    rig.frames(10);
    EXPECT_EQ(rig.master_db(), silent);
    if (early) {
      rig.tree.go_to_scene(MAIN_SCENE);
      rig.frames(1);
      EXPECT_EQ(rig.scene_path(), MAIN_SCENE);
    } else {
      for (size_t i = 0; i < held.fetches.size(); ++i) held.answer(i);
      rig.run_out();
      EXPECT_EQ(rig.scene_path(), LoadingScreen::MISSION_SCENE);
    }
    EXPECT_NEAR(rig.master_db(), player_db, 1e-4f);
    EXPECT_DOUBLE_EQ(rig.tree.svc<Settings>()->master_volume, 0.5);
  }
}

// Every frame of a run: the stage and the progress.
struct Frame {
  LoadingScreen::Stage stage;
  float progress;
  bool operator==(const Frame&) const = default;
};

std::vector<Frame> record(LoadingRig& rig, const std::function<void()>& each_frame) {
  std::vector<Frame> out;
  LoadingScreen* s = rig.open("m02");
  while (rig.scene_as<LoadingScreen>() == s && out.size() < 200) {
    out.push_back({s->stage(), s->progress()});
    if (each_frame) each_frame();
    rig.frames(1);
  }
  return out;
}

TEST(LoadingScreen, KeysPadAndClicksChangeNothing) {
  LoadingRig quiet;
  std::vector<Frame> plain = record(quiet, {});
  LoadingRig busy;
  int n = 0;
  std::vector<Frame> pressed = record(busy, [&] {
    // One press a frame, in turn (each helper runs a frame of its own too).
    switch (n++ % 6) {
      case 0: busy.input().inject(key_event(Key::ESCAPE, true)); break;
      case 1: busy.input().inject(key_event(Key::ENTER, true)); break;
      case 2: busy.input().inject(key_event(Key::SPACE, true)); break;
      case 3:
        if (busy.input().connected_pads().empty()) busy.input().connect_pad("Rig Pad");
        busy.input().inject(
            pad_button_event(busy.input().connected_pads().front(), PadButton::START, true));
        break;
      case 4:
        busy.input().inject(mouse_button_event(MouseButton::LEFT, true, Vec2(640, 400)));
        break;
      case 5: busy.input().inject(action_event("pause", true)); break;
    }
  });
  EXPECT_EQ(pressed, plain);
  EXPECT_EQ(busy.scene_path(), LoadingScreen::MISSION_SCENE);
  EXPECT_FALSE(busy.tree.is_paused());
  EXPECT_EQ(busy.load_lines(), quiet.load_lines());
}

}  // namespace
}  // namespace vx
