#pragma once
// ApWorld: the weapon suites' world with the player's ship (guns, a player controller and a
// lock system), an Autopilot bound to it and to a host whose answers a test writes, a manual
// clock for the aim sweep and the wander, and the radio and autopilot_changed signals
// recorded in order. Ships and rocks are placed by hand; the autopilot's operations are called
// directly or through its physics step (step()).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "src/ai/ai_pilot.h"
#include "src/dev/autopilot.h"
#include "src/dev/autopilot_host.h"
#include "src/effects/asteroid.h"
#include "src/effects/asteroid_manager.h"
#include "src/ship/player_controller.h"
#include "src/ship/ship_part.h"
#include "tests/support/combat_world.h"

namespace vx {

// A mission as the autopilot sees it.
struct FakeHost : Node, AutopilotHost {
  FakeHost() : Node("Runner") {}
  std::vector<Weak<CombatShip>> escort_list;
  Dict subsystem = Dict::object();
  std::vector<Weak<CombatShip>> targets;
  std::vector<std::string> ends;

  const std::vector<Weak<CombatShip>>& escorts() const override { return escort_list; }
  Dict objective_subsystem() const override { return subsystem; }
  std::vector<Weak<CombatShip>> objective_targets() const override { return targets; }
  void debug_force_end(const std::string& result) override { ends.push_back(result); }
};

struct ApWorld : CombatWorld {
  explicit ApWorld(std::vector<std::string> primaries = {"pulse_cannon"},
                   std::vector<std::string> secondaries = {}) {
    AIPilot::all = {};
    player = spawn(Faction::FRIENDLY, Vec3(0.0f), primaries, secondaries, true);
    pc = player->make_child<PlayerController>();
    host = scene->make_child<FakeHost>();
    ap = scene->make_child<Autopilot>();
    ap->clock = &clock;
    ap->setup(player, host);
    bus->subscribe(scene, bus->radio_message, [this](const std::string& who, const std::string& text, Color c) {
      said.push_back("radio " + who + ": " + text);
      radio_colors.push_back(c);
    });
    bus->subscribe(scene, bus->autopilot_changed,
                   [this](bool on) { said.push_back(on ? "autopilot on" : "autopilot off"); });
  }
  ~ApWorld() { AIPilot::all = {}; }

  // A ship of another side at pos, facing along dir (world forward when zero).
  CombatShip* hostile(Vec3 pos, Vec3 dir = Vec3(0.0f), const ShipData* record = nullptr) {
    CombatShip* s = spawn(Faction::HOSTILE, pos, {}, {}, false, record);
    if (glm::length(dir) > 0.0f) s->set_basis(facing(normalized(dir)));
    return s;
  }
  // A homing rock of radius 5 at pos flying at target with that velocity.
  Asteroid* rock(Vec3 pos, WorldNode* target, Vec3 vel) {
    auto* a = scene->make_child<Asteroid>();
    a->setup(5.0f, Asteroid::DEFAULT_COLOR, nullptr, rock_rng);
    a->set_position(pos);
    a->setup_hazard(target, 5.0f, glm::length(vel));
    a->set_linear_velocity(vel);
    return a;
  }
  // A subsystem of a capital, alive, in the ship's part list.
  ShipPart* part(CombatShip* cap, const std::string& id, const std::string& type, Vec3 offset = Vec3(0.0f)) {
    auto* p = cap->make_child<ShipPart>();
    p->sub_id = id;
    p->sub_type = type;
    p->is_turret = type == "turret";
    p->ship = cap;
    p->set_position(offset);
    cap->_parts.emplace_back(p);
    return p;
  }
  // Physics steps of the fixed time through the tree.
  void step(int n = 1) { frame(n); }
  // The radio lines and switch signals that carry this text.
  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : said) n += s == text;
    return n;
  }

  CombatShip* player = nullptr;
  PlayerController* pc = nullptr;
  FakeHost* host = nullptr;
  Autopilot* ap = nullptr;
  ManualClock clock;
  Rng rock_rng{7};
  std::vector<std::string> said;
  std::vector<Color> radio_colors;
};

}  // namespace vx
