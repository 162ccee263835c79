#pragma once
// EventBus: the 34 game-wide signals by which parts that do not know each other announce
// events, reached as a service (svc<EventBus>()). It carries no state and no behaviour.
//
// Any part may emit any signal. Delivery is synchronous, on the main thread, in subscription
// order, during the emit; a signal nobody listens to is dropped at the cost of the call.
//
// Ships travel as Weak<CombatShip> rather than CombatShip*: a DEFERRED listener gets its call
// at the end of the frame, and a listener may keep what it was given (the escort list, the
// killer) across frames; a ship freed in between must read as null, not as a dangling
// pointer. Records (WeaponData) are plain pointers: GameData keeps them for the whole run.
//
// Listeners subscribe for their own time in the scene with subscribe(), which ends the
// subscription when the listener leaves the tree (not only when it is freed), so a node that
// is moved and enters again does not end up subscribed twice.
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class ShipPart;
class Projectile;
struct WeaponData;

class EventBus : public Node {
 public:
  using Ship = Weak<CombatShip>;

  EventBus() : Node("EventBus") {}

  // Ships
  Signal<Ship> ship_spawned;                          // ship: it was registered
  Signal<Ship, Ship> ship_destroyed;                  // ship, killer (the last attacker) or null
  Signal<Ship> ship_critical;                         // ship: hull fell to the critical level
  Signal<Ship> player_set;                            // player: the player's ship was chosen
  Signal<Ship, float, int> damage_dealt;              // target, amount, sector (CombatShip::Sector)
  Signal<Ship, const WeaponData*> projectile_fired;   // shooter, weapon

  // Explosions and shake. explosion: position, scale, dir (zero for none), and the velocity of
  // the exploding body (zero when the emitter has none; use emit_explosion to leave it out).
  Signal<Vec3, float, Vec3, Vec3> explosion;
  Signal<Vec3, float, float> blast_shake;             // position, strength, max_range (metres)

  // Targeting and scanning (target_changed, subtarget_changed and scan_progress are declared
  // for listeners to come; the HUD reads those values directly).
  Signal<Ship> target_changed;                        // target or null (cleared)
  Signal<Weak<ShipPart>> subtarget_changed;           // subsystem or null
  Signal<int, const WeaponData*> primary_changed;     // index, weapon or null
  Signal<int, const WeaponData*> secondary_changed;   // index, weapon
  Signal<Ship, float> scan_progress;                  // target, t 0..1
  Signal<Ship> scan_complete;                         // target
  Signal<Ship> player_detected;                       // by: the ship that noticed the player

  // Support
  Signal<const std::string&> support_status;          // text; "" clears
  Signal<> resupplied;

  // Locks and missiles
  Signal<Ship, float> lock_progress;                  // target, t 0..1
  Signal<Ship> lock_acquired;                         // target
  Signal<> lock_lost;
  Signal<Weak<Projectile>> incoming_missile;          // the pooled missile

  // Energy split levels: engines, shields, weapons
  Signal<int, int, int> ets_changed;

  // Radio, HUD and voice
  Signal<const std::string&, const std::string&, Color> radio_message;  // speaker, text, colour
  Signal<const std::string&> hud_banner;                                 // text; "" clears
  Signal<const std::string&> hud_warn;                                   // text; "" clears
  // voice_id, speaker, text
  Signal<const std::string&, const std::string&, const std::string&> voice_line;

  // Objectives and mission flow
  // objectives: a list of objective dictionaries ({id, text, state 0/1/2, progress?})
  Signal<const Dict&> directive_updated;
  Signal<const std::string&, int> objective_changed;  // id, state
  Signal<const std::vector<Ship>&> escort_set;        // the ships to protect (a copy)
  Signal<float, float> dock_timer;                    // remaining, total seconds; (0, 0) clears
  Signal<const Dict&> mission_ended;                  // the mission summary, once
  Signal<bool> autopilot_changed;                     // on
  Signal<Vec3> warp_in;                               // position of the opening portal
  Signal<Ship> warp_out;                              // ship

  void emit_explosion(const Vec3& position, float scale, const Vec3& dir,
                      const Vec3& velocity = Vec3(0.0f)) {
    explosion.emit(position, scale, dir, velocity);
  }

  // Connects fn to signal for as long as listener stays in the tree: the connection ends when
  // the listener is freed or leaves the tree, whichever comes first.
  template <class... A>
  ConnectionId subscribe(Node* listener, Signal<A...>& signal,
                         typename Signal<A...>::Fn fn) {
    if (!listener) return 0;
    ConnectionId id = signal.connect(listener, std::move(fn));
    // Bound to the bus, so a listener leaving after the bus is gone touches nothing.
    listener->detached.connect(
        this, [&signal, id] { signal.disconnect(id); }, CONNECT_ONE_SHOT);
    return id;
  }
};

}  // namespace vx
