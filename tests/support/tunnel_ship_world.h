#pragma once
// TunnelShipWorld: a tunnel round a player ship on the ship preset's services (recording effects
// and sounds), with the foe table, the projectile service, the co-op stand-ins and a gates'
// clock of its own. The player has no shields, so hull damage lands whole; the test calls the
// tunnel's steps itself and reads the explosions and warnings the bus carried.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "src/combat/bolt_field.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/game_data.h"
#include "src/core/net.h"
#include "src/core/net_game.h"
#include "src/core/xr_mode.h"
#include "src/mission/tunnel_run.h"
#include "tests/support/fakes.h"
#include "tests/support/ship_world.h"

namespace vx {

inline constexpr double TUNNEL_DT = 1.0 / 60.0;

struct TunnelShipWorld : ShipWorld {
  explicit TunnelShipWorld(const Dict& block, bool simulate = true) : ShipWorld(Bare{}) {
    effects = add_ship_services(std::make_unique<RecordingEffects>(), false);
    data = add<GameData>();
    bullets = add<Bullets>();
    add<XRMode>();
    net = add<Net>();
    add<NetGame>();
    net->stand_in_online = !simulate;  // online and not the host: a client
    open_mission();
    bus->subscribe(scene, bus->explosion, [this](Vec3 p, float s, Vec3, Vec3) { blasts.push_back({p, s}); });
    bus->subscribe(scene, bus->hud_warn, [this](const std::string& t) { warns.push_back(t); });
    player = spawn_player();
    player->shields = {0.0f, 0.0f, 0.0f, 0.0f};
    tunnel = scene->make_child<TunnelRun>();
    tunnel->clock = &gates;
    tunnel->setup(block, player);
  }

  // The player at a course offset, displaced in the frame's plane, moving at vel.
  void place(double off, Vec3 local = Vec3(0.0f), Vec3 vel = Vec3(0.0f)) {
    player->set_world_position(tunnel->frame_at(off).xform(local));
    player->velocity = vel;
  }
  double poff() const { return tunnel->nearest_offset(player->world_position()); }
  void collide(double dt = TUNNEL_DT) { tunnel->_collide_player(dt, poff()); }
  Vec3 fwd(double off) const { return tunnel->frame_at(off).forward(); }
  int foes(TunnelRun::FoeKind kind) const {
    int n = 0;
    for (const TunnelRun::Foe& f : tunnel->_foes) n += f.kind == kind;
    return n;
  }
  const TunnelRun::Foe* first(TunnelRun::FoeKind kind) const {
    for (const TunnelRun::Foe& f : tunnel->_foes)
      if (f.kind == kind) return &f;
    return nullptr;
  }
  int shots() const {
    const BoltField* b = scene->find<BoltField>("Bolts");
    return b ? b->count : 0;
  }
  int bangs(double lo, double hi) const {
    int n = 0;
    for (const RecordingAudio::Played& p : audio->played) n += p.key == "explosion" && p.pitch >= lo && p.pitch <= hi;
    return n;
  }

  struct Blast {
    Vec3 pos;
    float scale;
  };
  GameData* data = nullptr;
  Bullets* bullets = nullptr;
  Net* net = nullptr;
  ManualClock gates;
  CombatShip* player = nullptr;
  TunnelRun* tunnel = nullptr;
  std::vector<Blast> blasts;
  std::vector<std::string> warns;
};

}  // namespace vx
