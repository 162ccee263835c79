// The mission runner's set-up: which file it reads and what a bad one gives (the fallback and
// one line), the order of its steps, and the environment it builds from the record.
#include "src/mission/mission_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/combat/bullets.h"
#include "src/combat/combat_director.h"
#include "src/combat/trail_field.h"
#include "src/core/bench.h"
#include "src/core/game_state.h"
#include "src/core/registry.h"
#include "src/effects/asteroid_manager.h"
#include "src/effects/atmo_clouds.h"
#include "src/util/space_scene.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

const char* const FALLBACK_TAIL = "; playing the built-in mission \"fallback\"\n";

// Comparing the size and then every key of the expected record makes this an equality test in both
// directions: an extra key fails on the size, a missing or changed one on its value. Going key by
// key names the entry that differs.
void expect_fallback(const MissionWorld& w) {
  const Dict want = MissionRunner::fallback_mission();
  ASSERT_EQ(w.runner->mission.size(), want.size());
  for (const auto& [key, value] : want.items()) EXPECT_EQ(w.runner->mission[key], value) << key;
}

TEST(MissionRunnerFile, ABadFileGivesOneLineAndTheSkirmish) {
  struct Case {
    const char* name;
    const char* node;  // a campaign node, or null to open `path`
    std::string path;
    std::string line;  // the whole line on stderr
  };
  // The parse error is given only up to its column, because the words after it are the parser's
  // own. That is why the test compares the start of the output and looks for the tail separately,
  // which covers the case whose line stops short.
  const Case cases[] = {
      {"missing", "nope", "",
       std::string("MissionRunner: could not load data/missions/nope.json (no such file)") + FALLBACK_TAIL},
      {"not parsing", nullptr, MissionWorld::fixture("broken.json"),
       "MissionRunner: could not load tests/fixtures/mission/broken.json (line 4, column 1: "},
      {"an array", nullptr, MissionWorld::fixture("array.json"),
       std::string("MissionRunner: could not load tests/fixtures/mission/array.json (not an object)") +
           FALLBACK_TAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    if (c.node) {
      w.open_node(c.node);
    } else {
      w.open_file(c.path);
    }
    ASSERT_NE(w.runner, nullptr);
    EXPECT_EQ(w.err.rfind(c.line, 0), 0u) << w.err;
    // One message in all: the reason and the fallback share a line and are not reported twice.
    EXPECT_EQ(w.err_lines_with("MissionRunner:"), 1) << w.err;
    EXPECT_NE(w.err.find(FALLBACK_TAIL), std::string::npos) << w.err;
    expect_fallback(w);
  }
}

// An id is checked before it is made into a path. "../x" would leave the missions folder and "M01"
// has a capital letter; both are refused with their own reason instead of "no such file".
TEST(MissionRunnerFile, ANodeIdThatIsNoContentIdOpensNothing) {
  // Files of both names exist under this data root: neither may be read.
  for (const char* node : {"../x", "M01"}) {
    SCOPED_TRACE(node);
    MissionWorld w;
    // The root is moved before the node is opened. Since the files exist there, the fallback can
    // only come from the check of the id, not from a failed read.
    w.os.set_data_root(w.os.data_root() + "/" + MissionWorld::fixture("decoys"));
    w.open_node(node);
    EXPECT_EQ(w.err, std::string("MissionRunner: could not load data/missions/") + node +
                         ".json (not a mission id)" + FALLBACK_TAIL);
    expect_fallback(w);
    EXPECT_TRUE(w.runner->mission_path.empty()) << "a refused id becomes no path";
  }
}

TEST(MissionRunnerFile, AGoodFileIsTheMissionAndABlockOfTheWrongKindReadsAsAbsent) {
  {
    MissionWorld w;
    // Each block here has the right kind, so the record must come through unchanged and without a
    // message, and the runner's own fields must hold the values read from it.
    const Dict record{{"id", "inline"}, {"spawns", Dict::array()}, {"music", "theme"},
                      {"scan_cluster", 120.0}, {"stealth", Dict{{"range", 300}}}};
    w.open_record(record);
    EXPECT_EQ(w.err, "");
    EXPECT_EQ(w.runner->mission, record);
    EXPECT_EQ(w.runner->_music_track, "theme");
    EXPECT_DOUBLE_EQ(w.runner->_scan_cluster, 120.0);
    EXPECT_EQ(w.runner->_stealth, (Dict{{"range", 300}}));
  }
  {
    MissionWorld w;
    w.open_file(MissionWorld::fixture("wrong_kinds.json"));
    EXPECT_EQ(w.err,
              "MissionRunner: tests/fixtures/mission/wrong_kinds.json: \"spawns\" is not an array; "
              "read as its default\n");
    // The block of the wrong kind is taken out of the mission, not just skipped while reading.
    // Later code that asks for "spawns" finds nothing and gets the default, while the rest of the
    // file is kept and the fallback is not used.
    EXPECT_EQ(w.runner->mission, (Dict{{"id", "wrong_kinds"}}));
    EXPECT_TRUE(dict_array(w.runner->mission, "spawns").empty());
    EXPECT_TRUE(w.runner->_groups.empty());
  }
}

TEST(MissionRunnerFile, PositionsReadThreeNumbersOrTheOrigin) {
  struct Case {
    Dict v;
    Vec3 want;
  };
  // Extra numbers are ignored, so four give the first three. Too few, or one entry that is no
  // number, give the origin as a whole: {1, "a", 3} reads as (0, 0, 0) and not as (1, 0, 3).
  const Case cases[] = {
      {Dict::array({5, 6}), Vec3(0.0f)},
      {Dict::array({1, 2, 3, 4}), Vec3(1.0f, 2.0f, 3.0f)},
      {Dict::array({1, "a", 3}), Vec3(0.0f)},
      {Dict("x"), Vec3(0.0f)},
      {Dict(), Vec3(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.dump());
    expect_vec(MissionRunner::_vec(c.v), c.want, 0.0f);
  }
  // Writing a vector and reading it back must lose nothing. The tolerance is zero, which works
  // because -1.5, 2 and 7 are exact as floats.
  expect_vec(MissionRunner::_vec(MissionRunner::_arr(Vec3(-1.5f, 2.0f, 7.0f))),
                   Vec3(-1.5f, 2.0f, 7.0f), 0.0f);
}

// --- the set-up order ---

struct StepLog {
  // Besides the names, this takes a sample at the moment the "CombatDirector" step is reported.
  // The final state could not show whether the switch was already reset by then.
  StepLog() {
    MissionRunner::step_hooks.on_set_up_step = [this](std::string_view s) {
      steps.emplace_back(s);
      if (s == "CombatDirector") visual_switch_at_passes = CombatShip::switches.no_visual;
    };
  }
  // Gives the position of the first step with that name. A missing step is reported as a failure
  // of its own, since the -1 would otherwise pass as the smaller side of a comparison.
  int at(const char* step) const {
    for (size_t i = 0; i < steps.size(); ++i)
      if (steps[i] == step) return int(i);
    ADD_FAILURE() << "no step " << step;
    return -1;
  }
  std::vector<std::string> steps;
  // Starts as true, the failing value, so the check also fails if the step is never reached.
  bool visual_switch_at_passes = true;
};

TEST(MissionRunnerSetUp, RunsItsStepsInTheirOrder) {
  MissionWorld w;
  Bullets* bullets = w.tree.svc<Bullets>();
  ASSERT_NE(bullets, nullptr);
  // From here to the stats everything is set to a value that set-up must undo. These switches are
  // static or belong to services and so outlive a scene; without the reset one mission would pass
  // them on to the next.
  bullets->use_missile_field = true;  // an earlier scene's
  CombatShip::switches.no_visual = true;
  CombatShip::switches.debug_invincible = true;
  AIPilot::all.combat_active = true;
  w.tree.svc<GameState>()->stats.shots_fired = 9;
  StepLog log;

  w.open_record(Dict{{"id", "order"}, {"asteroids", true}});
  EXPECT_TRUE(w.has_diag_line("MR ready (xr=false)"));
  EXPECT_NE(w.out.find("MR ready (xr=false)"), std::string::npos) << "the log line is printed too";
  EXPECT_FALSE(log.visual_switch_at_passes) << "the switches are reset before the passes enter";
  // Each comparison ties two neighbours together and the chain as a whole fixes the full order.
  // Steps not named here may lie in between without failing the test.
  EXPECT_LT(log.at("reset switches"), log.at("CombatDirector"));
  EXPECT_LT(log.at("CombatDirector"), log.at("TrailField"));
  EXPECT_LT(log.at("TrailField"), log.at("mission"));
  EXPECT_LT(log.at("mission"), log.at("reset stats"));
  EXPECT_LT(log.at("reset stats"), log.at("environment"));
  // The order matters for the pool: the bullets are reset first and the prewarm fills the free
  // list afterwards. The other way round, the reset would come after the filling.
  EXPECT_LT(log.at("environment"), log.at("Bullets::reset"));
  EXPECT_LT(log.at("Bullets::reset"), log.at("reset_fx"));
  EXPECT_LT(log.at("reset_fx"), log.at("asteroid field"));
  EXPECT_LT(log.at("asteroid field"), log.at("prewarm"));
  EXPECT_LT(log.at("prewarm"), log.at("player"));
  EXPECT_LT(log.at("player"), log.at("HUD"));
  EXPECT_LT(log.at("HUD"), log.at("pause menu"));
  EXPECT_LT(log.at("pause menu"), log.at("prepare"));
  EXPECT_LT(log.at("prepare"), log.at("signals"));
  EXPECT_LT(log.at("signals"), log.at("ensure_ambient"));

  EXPECT_FALSE(bullets->use_missile_field);
  EXPECT_FALSE(CombatShip::switches.debug_invincible);
  EXPECT_FALSE(AIPilot::all.combat_active) << "pilots idle until the run begins";
  EXPECT_EQ(w.tree.svc<GameState>()->stats.shots_fired, 0);
  // A lower bound, not an exact count, since the list may hold more than the prewarm put there.
  EXPECT_GE(int(bullets->free_list().size()), MissionRunner::PREWARM_PROJECTILES)
      << "the prewarmed projectiles survive the reset";
  ASSERT_NE(w.tree.svc<Registry>(), nullptr);
  // The record asks for asteroids, so the field must also be found through the registry and not
  // only as a child of the runner.
  EXPECT_NE(w.tree.svc<Registry>()->asteroid_field.get(), nullptr);

  // The passes are the runner's first children.
  ASSERT_GE(w.runner->children().size(), 2u);
  // Checks the positions and not just the presence: the combat director is child 0 and the trail
  // field child 1, ahead of whatever set-up adds later.
  EXPECT_NE(dynamic_cast<CombatDirector*>(w.runner->children()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TrailField*>(w.runner->children()[1].get()), nullptr);
  EXPECT_FALSE(w.runner->_running);
  EXPECT_FALSE(w.runner->_ended);

  // Set up once: stepping on adds nothing but the player's engine ribbons, which its first
  // steps hang under the scene.
  auto built = [&w] {
    size_t n = 0;
    for (const auto& c : w.runner->children()) n += c->name().rfind("EngineRibbon", 0) != 0;
    return n;
  };
  const size_t children = built();
  w.run_flying(3);
  EXPECT_EQ(built(), children);
}

TEST(MissionRunnerSetUp, AllInvincibleStaysOnlyUnderAnActiveBenchmark) {
  for (bool bench : {false, true}) {
    SCOPED_TRACE(bench ? "benchmark active" : "no benchmark");
    MissionWorld w;
    // The benchmark has to be active before the mission is opened, because set-up looks at it
    // while resetting the switches.
    if (bench) w.add<Bench>()->active = true;
    // True in both passes, so the first shows that the switch is cleared and the second that it is
    // kept.
    CombatShip::switches.all_invincible = true;
    w.open_record(Dict{{"id", "bench"}});
    EXPECT_EQ(CombatShip::switches.all_invincible, bench);
  }
}

TEST(MissionRunnerSetUp, DemoComesFromTheUserArguments) {
  MissionWorld plain;
  plain.open_record(Dict::object());
  EXPECT_FALSE(plain.runner->_demo);
  MissionWorld demo({"demo"});
  demo.open_record(Dict::object());
  EXPECT_TRUE(demo.runner->_demo);
}

TEST(MissionRunnerSetUp, ConnectsTheFlagSignals) {
  MissionWorld w;
  w.open_record(Dict{{"id", "signals"}});
  EventBus* bus = w.tree.svc<EventBus>();
  ASSERT_NE(bus, nullptr);
  EXPECT_FALSE(w.runner->_detected);
  EXPECT_FALSE(w.runner->_resupplied);
  // The ship handle is empty here, and the flag is still set: the detection counts, whichever ship
  // the signal carries.
  bus->player_detected.emit(EventBus::Ship());
  bus->resupplied.emit();
  EXPECT_TRUE(w.runner->_detected);
  EXPECT_TRUE(w.runner->_resupplied);
  w.signals.clear();  // what the set-up itself emitted (the first directive list)
  bus->hud_banner.emit("WARNING");
  ASSERT_FALSE(w.signals.empty());
  EXPECT_EQ(w.signals.back(), "hud_banner WARNING") << "the world records the bus";
}

// --- the environment ---

int named(const Node* root, const char* name) {
  int n = 0;
  for (const auto& c : root->children())
    if (c->name() == name) ++n;
  return n;
}

// Counts by type where the name is not of interest; derived classes count too, and only direct
// children are seen.
template <class T>
int of_type(const Node* root) {
  int n = 0;
  for (const auto& c : root->children())
    if (dynamic_cast<const T*>(c.get())) ++n;
  return n;
}

TEST(MissionRunnerEnvironment, PlanetsFromTheRecord) {
  struct Case {
    const char* name;
    Dict record;
    int planets;      // "Planet" nodes
    int backdrop;     // "BackdropPlanet" nodes
  };
  // The default planet stands in only when the record has neither key. An empty list is an answer
  // of its own and means no planet, and an empty backdrop record still builds a backdrop with its
  // defaults.
  const Case cases[] = {
      {"neither: the default planet", Dict{{"spawns", Dict::array()}}, 1, 0},
      {"an empty planets list", Dict{{"planets", Dict::array()}}, 0, 0},
      {"a backdrop planet", Dict{{"backdrop_planet", Dict::object()}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MissionWorld w;
    w.open_record(c.record);
    EXPECT_EQ(named(w.runner, "Planet"), c.planets);
    EXPECT_EQ(named(w.runner, "BackdropPlanet"), c.backdrop);
    EXPECT_EQ(w.err, "");
  }
}

TEST(MissionRunnerEnvironment, APlanetRecordHasNoZoneUnlessItAsks) {
  struct Case {
    Dict planet;
    bool zone;
    float radius;
  };
  // A planet given just a position gets a radius of 400 and no zone. The zone appears only with
  // "no_zone" written out as false, so leaving the key out means the same as true.
  const Case cases[] = {
      {Dict{{"pos", Dict::array({0, 0, -3000})}}, false, 400.0f},
      {Dict{{"pos", Dict::array({0, 0, -3000})}, {"no_zone", false}, {"radius", 900}}, true, 900.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planet.dump());
    MissionWorld w;
    w.open_record(Dict{{"planets", Dict::array({c.planet})}});
    EXPECT_EQ(named(w.runner, "Planet"), 1);
    ASSERT_EQ(SpaceScene::scene.planets.size(), 1u);
    EXPECT_FLOAT_EQ(SpaceScene::scene.planets[0].surface, c.radius);
    EXPECT_EQ(SpaceScene::zone.active, c.zone);
    // The defaults for radius and zone are applied while building and are not written back into
    // the mission's record.
    EXPECT_EQ(w.runner->mission["planets"][0], c.planet) << "the record itself stays as written";
  }
}

TEST(MissionRunnerEnvironment, AsteroidsCloudsAndTheSun) {
  {
    SCOPED_TRACE("asteroids and clouds");
    struct Case {
      Dict record;
      int field_count;  // -1: no field
      int clouds;
    };
    // Read from the config instead of written as a number, so the test follows a change of the
    // default.
    const int defaults = AsteroidManager::Config{}.count;
    // The value may be a flag or a block: true gives a field with the default count, a block gives
    // its own count, here 7, and false means the same as leaving the key out. Clouds are there in
    // every case but the tunnel, where even an empty block removes them.
    const Case cases[] = {
        {Dict::object(), -1, 1},
        {Dict{{"asteroids", true}}, defaults, 1},
        {Dict{{"asteroids", false}}, -1, 1},
        {Dict{{"asteroids", Dict{{"count", 7}}}}, 7, 1},
        {Dict{{"tunnel", Dict::object()}}, -1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.record.dump());
      MissionWorld w;
      w.open_record(c.record);
      const auto* field = w.runner->find<AsteroidManager>("AsteroidField");
      EXPECT_EQ(field ? field->config().count : -1, c.field_count);
      EXPECT_EQ(of_type<AtmoClouds>(w.runner), c.clouds);
    }
  }
  {
    SCOPED_TRACE("the sun");
    // Pins the hash to a fixed value: a mission without a seed takes its sun from its id, so a
    // different hash would move the sun in every such mission.
    EXPECT_EQ(MissionRunner::id_hash("a"), 0xe40c292cu);  // FNV-1a's published value
    const Vec3 up(0.0f, 1.0f, 0.0f);
    struct Case {
      Dict record;
      Vec3 want;
    };
    // The cases go down the order of precedence: a written direction beats the seed, the seed
    // beats the id, and a record with none of them uses the hash of "m". The direction is brought
    // to length one, so {0, 2, 0} gives (0, 1, 0). One with two numbers counts as absent and the
    // seed decides, instead of the origin that _vec would give.
    const Case cases[] = {
        {Dict{{"sun_dir", Dict::array({0, 2, 0})}, {"seed", 3}, {"id", "a"}}, up},
        {Dict{{"seed", 3}, {"id", "a"}}, SpaceScene::sun_for_seed(3)},
        {Dict{{"sun_dir", Dict::array({0, 0})}, {"seed", 3}}, SpaceScene::sun_for_seed(3)},
        {Dict{{"id", "a"}}, SpaceScene::sun_for_seed(0xe40c292c)},
        {Dict::object(), SpaceScene::sun_for_seed(MissionRunner::id_hash("m"))},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.record.dump());
      expect_vec(MissionRunner::sun_direction(c.record), c.want, 1e-6f);
    }
    // Two files with one id: one sun, in the scene as in the record.
    Vec3 suns[2];
    const char* files[] = {"twin_a.json", "twin_b.json"};
    // Each world is destroyed before the next is opened, and the active sun is shared scene state,
    // so it has to be copied out within its own pass.
    for (int i = 0; i < 2; ++i) {
      MissionWorld w;
      w.open_file(MissionWorld::fixture(files[i]));
      EXPECT_EQ(w.err, "");
      suns[i] = SpaceScene::scene.active_sun;
      expect_vec(w.runner->_sun_dir, suns[i], 1e-6f);
    }
    expect_vec(suns[0], suns[1], 1e-6f);
    // Ties the sun to the id "twin" that both files carry. The file names differ, so a sun taken
    // from the name would fail here or in the comparison above.
    expect_vec(suns[0], SpaceScene::sun_for_seed(MissionRunner::id_hash("twin")), 1e-6f);
  }
}

}  // namespace
}  // namespace vx
