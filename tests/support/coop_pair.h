#pragma once
// CoopPair: a co-op host and one client playing the same mission in one process. Each side is
// a MissionWorld of its own (its own tree, services and runner), online as host or as client,
// with a WireNetGame in the NetGame slot. The pair stands in for the relay: it hands out net ids
// for host ships, makes the client's replicas of them, and carries each hook's record from one
// runner to the other as JSON text, so nothing reaches a client but what survives the wire.
//
// Every call into one side makes that side's tree the active one first (the game's services are
// found through the active tree), and so must a test that reaches into a side by hand: use
// on_host / on_client.
//
// What it does not do: send on a timer. A test carries each record when it wants it
// (send_mission_state, send_hud, ...); the host's own "cut" and "mend" messages, which the
// runner hands to Net, go over with deliver().
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/game_data.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/mission_world.h"

namespace vx {

// NetGame with the replication answers a test sets: net ids of host ships, replicas by id.
class WireNetGame : public NetGame {
 public:
  int64_t net_id_of(const CombatShip* ship) const override {
    for (const auto& [w, id] : ids)
      if (ship && w.get() == ship) return id;
    return 0;
  }
  CombatShip* get_ghost(int64_t net_id) const override {
    auto it = ghosts.find(net_id);
    return it == ghosts.end() ? nullptr : it->second.get();
  }
  std::vector<std::pair<Weak<CombatShip>, int64_t>> ids;  // host side
  std::map<int64_t, Weak<CombatShip>> ghosts;             // client side
};

struct CoopPair {
  explicit CoopPair(const Dict& mission) {
    host = std::make_unique<MissionWorld>();
    host_net = join(*host, true, host_game);
    host_runner = open(*host, mission);
    client = std::make_unique<MissionWorld>();
    client_net = join(*client, false, client_game);
    client_runner = open(*client, mission);
  }
  ~CoopPair() {
    // Each world tears down with its own tree active; the client's first, as it was made last.
    client->tree.make_active();
    client.reset();
    host->tree.make_active();
    host.reset();
  }

  template <class F>
  decltype(auto) on_host(F&& fn) {
    host->tree.make_active();
    return fn();
  }
  template <class F>
  decltype(auto) on_client(F&& fn) {
    client->tree.make_active();
    return fn();
  }
  // n frames of each side, host first in every frame.
  void run(int n) {
    for (int i = 0; i < n; ++i) {
      run_host(1);
      run_client(1);
    }
  }
  void run_host(int n) { on_host([&] { host->run(n); }); }
  void run_client(int n) { on_client([&] { client->run(n); }); }

  // A record as the relay passes it on: written as text and read back.
  static Dict wire(const Dict& record) { return Dict::parse(record.dump()); }

  // The host's records carried to the client, as the relay's messages would.
  Dict send_mission_state() {
    const Dict m = wire(on_host([&] { return host_runner->net_mission_state(); }));
    apply_mission_state(m);
    return m;
  }
  Dict send_hud() {
    const Dict h = wire(on_host([&] { return host_runner->net_hud_state(); }));
    apply_hud(h);
    return h;
  }
  // Records of the test's own making, carried the same way.
  void apply_mission_state(const Dict& m) { on_client([&] { client_runner->net_apply_mission_state(wire(m)); }); }
  void apply_hud(const Dict& h) { on_client([&] { client_runner->net_apply_hud(wire(h)); }); }
  void apply_actions(const Dict& a) {
    on_client([&] { client->capture_out([&] { client_runner->net_apply_actions(wire(a)); }); });
  }
  void apply_cutscene(const Dict& cfg) { on_client([&] { client_runner->net_play_cutscene(wire(cfg)); }); }
  void apply_end(const std::string& result, const Dict& summary) {
    on_client([&] { client->capture_out([&] { client_runner->net_mission_end(result, wire(summary)); }); });
  }
  // The host's sent "cut" and "mend" messages, in order, handed to the client's hooks; the
  // rest dropped. How many were handed on.
  int deliver() {
    std::vector<Dict> sent = std::exchange(host_net->stand_in_sent, {});
    int n = 0;
    for (const Dict& raw : sent) {
      const Dict m = wire(raw);
      const std::string t = dict_string(m, "t");
      if (t == "cut") {
        apply_cutscene(dict_object(m, "cfg"));
      } else if (t == "mend") {
        apply_end(dict_string(m, "r"), dict_object(m, "sum"));
      } else {
        continue;
      }
      ++n;
    }
    return n;
  }

  // A host ship given a net id, and the client's replica of it: a ship of the same record and
  // side, marked a replica, with pilot_name as given ("" as the replication makes one before
  // its name arrives). made false: the id only, the replica still to come (make_replica).
  int64_t share(CombatShip* host_ship, const std::string& pilot_name = "", bool made = true) {
    const int64_t id = ++last_id_;
    host_game->ids.emplace_back(host_ship, id);
    if (made) make_replica(id, host_ship, pilot_name);
    return id;
  }
  CombatShip* make_replica(int64_t id, const CombatShip* like, const std::string& pilot_name = "") {
    return on_client([&]() -> CombatShip* {
      std::unique_ptr<CombatShip> made = CombatShip::create(like->data, like->faction, pilot_name);
      if (!made) return nullptr;
      made->pilot_name = pilot_name;
      made->net_ghost = true;
      made->net_id = int(id);
      made->set_position(like->world_position());
      CombatShip* ship = client_runner->add_child(std::move(made));
      client_game->ghosts[id] = ship;
      return ship;
    });
  }

  std::unique_ptr<MissionWorld> host, client;
  Net* host_net = nullptr;
  Net* client_net = nullptr;
  WireNetGame* host_game = nullptr;
  WireNetGame* client_game = nullptr;
  MissionRunner* host_runner = nullptr;
  MissionRunner* client_runner = nullptr;

 private:
  static Net* join(MissionWorld& w, bool as_host, WireNetGame*& game) {
    w.tree.make_active();
    Net* net = w.tree.svc<Net>();
    net->stand_in_online = true;
    net->stand_in_host = as_host;
    auto made = std::make_unique<WireNetGame>();
    game = made.get();
    w.provide<NetGame>(std::move(made), "WireNetGame");
    return net;
  }
  // The mission opened and its intro done, so the run has begun.
  static MissionRunner* open(MissionWorld& w, const Dict& mission) {
    w.tree.make_active();
    MissionRunner* r = w.open_record(mission);
    w.run(1);
    if (!r->_running) r->_force_intro_done();
    if (!r->_running) r->_begin_running();
    return r;
  }
  int64_t last_id_ = 0;
};

}  // namespace vx
