#pragma once
// MissionWorld: the mission runner on the game world, with the executable's services,
// headless, at a fixed physics step (60 Hz, manual clock) and a fixed seed. A test hands it a
// mission (an inline record, a fixture file through mission_path, or a campaign node id) and
// reads what the run showed: the EventBus signals it recorded, the Diag lines, and what went
// to stdout and stderr while the world set up and stepped. The developer battle's robot can
// fly the player's ship (run_flying).
//
// The screen rig of the menus stands on the same game world; the later mission items add
// their cases on this one.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/io/json.h"
#include "src/core/diag.h"
#include "src/core/event_bus.h"
#include "src/core/game_state.h"
#include "src/flow/debrief.h"
#include "src/game/player_robot.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/game_world.h"

namespace vx {

struct MissionWorld : GameWorld {
  static constexpr uint64_t SEED = 1;

  explicit MissionWorld(std::vector<std::string> user_args = {}) {
    reset_class_switches();
    start_game(std::move(user_args));
    use_manual_clock();
    tree.rng().seed_with(SEED);
    record_signals();
  }
  ~MissionWorld() {
    // The scene and the recorder go first: both read this world's fields.
    MissionRunner::step_hooks = {};
    robot.let_go();
    if (Node* r = recorder_.get()) r->free_later();
    tree.change_scene(std::make_unique<Node>("Empty"));
    tree.advance(0.0);
    for (const std::string& f : temp_files_) std::remove(f.c_str());
    reset_class_switches();
    Extensions::clear();
    if (restore_debrief_) Debrief::register_scene();
  }

  // The mission file at path (relative to the packed data, or absolute).
  MissionRunner* open_file(const std::string& path) {
    auto runner = std::make_unique<MissionRunner>();
    runner->mission_path = path;
    return open(std::move(runner));
  }
  // The record, written to a file of this world's own and opened through mission_path. The
  // temporary folder is shared by every test process on the machine, other checkouts' among
  // them, so the name carries a token of this process as well as the test's name.
  MissionRunner* open_record(const Dict& record) {
    static const std::string process = std::to_string(std::random_device{}());
    const std::string path = testing::TempDir() + "mission_world_" + process + "_" +
                             std::to_string(++files_) + "_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
    EXPECT_TRUE(save_json_file(path, record).ok) << path;
    temp_files_.push_back(path);
    return open_file(path);
  }
  // The file named after a campaign node, as the loading screen opens the scene.
  MissionRunner* open_node(const std::string& node) {
    if (GameState* gs = tree.svc<GameState>()) gs->current_node = node;
    return open(std::make_unique<MissionRunner>());
  }
  // The runner's player ship freed (and gone by the next frame's step): what the groups do in a
  // mission without one. Its intro stops there.
  void drop_player() {
    if (CombatShip* p = runner ? runner->player.get() : nullptr) p->free_later();
    tree.advance(0.0);
  }
  // The existing ships of the runner's group, in spawn order; its first one (or null).
  std::vector<CombatShip*> ships(const std::string& gid) const {
    std::vector<CombatShip*> out;
    if (const ShipGroup* g = runner ? runner->_groups.find(gid) : nullptr)
      for (const Weak<CombatShip>& s : g->ships)
        if (CombatShip* c = s.get()) out.push_back(c);
    return out;
  }
  CombatShip* first(const std::string& gid) const {
    const std::vector<CombatShip*> s = ships(gid);
    return s.empty() ? nullptr : s.front();
  }
  // The debrief left out of the scene registry for this world's life, so a mission that ends
  // stays the current scene to be looked at (the end hands off to the debrief 3 s later).
  void keep_mission_scene() {
    SceneRegistry::instance().remove(Debrief::PATH);
    restore_debrief_ = true;
  }
  // Holds the end checks off in a world without a player ship, where they would start the
  // player's death sequence (and end the mission) on the run's first frame: for a world that
  // watches something else run on.
  void hold_end_checks() {
    if (runner) runner->_player_dying = true;
  }
  // The ship table gone before the mission opens: every ship spawn fails, the player's too.
  void drop_ship_table() {
    if (Node* data = tree.services().get("GameData")) data->free_later();
    tree.advance(0.0);
  }
  // A fixture file of tests/fixtures/mission.
  static std::string fixture(const std::string& name) { return "tests/fixtures/mission/" + name; }

  // n frames of one physics step each, their output recorded.
  void run(int n) {
    capture();
    step(n);
    release();
  }
  // The same with the battle's robot in the player's seat, pressing the player's controls
  // before each frame (a dead or missing ship: it lets go).
  void run_flying(int n) {
    capture();
    for (int i = 0; i < n; ++i) {
      robot.fly(runner ? runner->player.get() : nullptr, dt());
      step(1);
    }
    release();
  }

  // fn with its output recorded (a call made between runs).
  void capture_out(const std::function<void()>& fn) {
    capture();
    fn();
    release();
  }

  // Every line of stderr so far that contains text.
  int err_lines_with(const std::string& text) const {
    int n = 0;
    size_t at = 0;
    while ((at = err.find(text, at)) != std::string::npos) {
      ++n;
      at += text.size();
    }
    return n;
  }
  std::vector<std::string> diag_lines() const {
    const Diag* d = tree.svc<Diag>();
    return d ? std::vector<std::string>(d->lines().begin(), d->lines().end())
             : std::vector<std::string>{};
  }
  bool has_diag_line(const std::string& text) const {
    for (const std::string& l : diag_lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  MissionRunner* runner = nullptr;
  PlayerRobot robot{tree.root()};
  std::string out;  // stdout while opening and running
  std::string err;  // stderr likewise
  // "signal_name ..." per EventBus signal recorded, in order.
  std::vector<std::string> signals;

 private:
  MissionRunner* open(std::unique_ptr<MissionRunner> r) {
    runner = r.get();
    capture();
    tree.change_scene(std::move(r));
    tree.advance(0.0);  // the scene change lands at the end of the frame
    release();
    scene = tree.current_scene();
    EXPECT_EQ(scene, runner);
    return runner;
  }
  void capture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  void release() {
    std::fflush(stdout);
    std::fflush(stderr);
    out += testing::internal::GetCapturedStdout();
    err += testing::internal::GetCapturedStderr();
  }
  void record_signals() {
    EventBus* bus = tree.svc<EventBus>();
    if (!bus) return;
    Node* rec = tree.root()->make_child<Node>("SignalRecorder");
    recorder_ = rec;
    auto name = [](const EventBus::Ship& s) {
      const CombatShip* ship = s.get();
      return ship ? ship->pilot_name : std::string("none");
    };
    bus->subscribe(rec, bus->ship_spawned, [this, name](EventBus::Ship s) { signals.push_back("ship_spawned " + name(s)); });
    bus->subscribe(rec, bus->ship_destroyed, [this, name](EventBus::Ship s, EventBus::Ship) {
      signals.push_back("ship_destroyed " + name(s));
    });
    bus->subscribe(rec, bus->player_set, [this, name](EventBus::Ship s) { signals.push_back("player_set " + name(s)); });
    bus->subscribe(rec, bus->objective_changed, [this](const std::string& id, int state) {
      signals.push_back("objective_changed " + id + " " + std::to_string(state));
    });
    bus->subscribe(rec, bus->directive_updated, [this](const Dict& d) { signals.push_back("directive_updated " + d.dump()); });
    bus->subscribe(rec, bus->mission_ended, [this](const Dict& d) { signals.push_back("mission_ended " + d.dump()); });
    bus->subscribe(rec, bus->hud_banner, [this](const std::string& t) { signals.push_back("hud_banner " + t); });
    bus->subscribe(rec, bus->radio_message, [this](const std::string& who, const std::string& text, Color) {
      signals.push_back("radio_message " + who + ": " + text);
    });
  }

  Weak<Node> recorder_;
  bool restore_debrief_ = false;
  int files_ = 0;
  std::vector<std::string> temp_files_;
};

}  // namespace vx
