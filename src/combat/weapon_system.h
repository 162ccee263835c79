#pragma once
// WeaponSystem: the weapon banks of one armed ship, its child node "WeaponSystem".
//
// It groups the ship's loadout into banks, counts their cooldowns, takes gun energy from the
// ship, fires every gun bank together while the trigger is held, launches the selected
// secondary on request, and hands every shot to spawn of Bullets.
//
// Who works with it. Whoever flies the ship drives it only through firing_primary,
// fire_secondary and the selection operations: the player's controls, AI pilots, the
// autopilot, the arcade gallery, mission end sequences and co-op replicas. The HUD and the
// autopilot read the bank records by their field names, and the co-op layer writes "ammo"
// and "cd" of the selected secondary bank of a replica just before a forced launch.
//
// The selected primary bank is a display choice only: firing never looks at it.
// Units: seconds, metres, ship space (forward -Z). Weapon records belong to GameData for the
// whole run and are never changed here.
// Beam banks run a shot cycle of their own (weapon_system_beams.cpp): warm glow, one spike
// that hits the first ship under the beam once, a fade, then the cooldown.
// What it does not do: flight, or deciding when to fire.
// Main thread only: the frame step or the caller's own step.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_player_3d.h"
#include "engine/core/dict.h"
#include "engine/core/node.h"
#include "engine/math/math.h"

namespace vx {

class CombatShip;
class ShipPart;
struct WeaponData;

class WeaponSystem : public Node {
 public:
  // Every shot meets the others this far ahead along the aim line.
  static constexpr float CONVERGE = 300.0f;  // m
  // The beam shot's phases, seconds.
  static constexpr double BEAM_CHARGE = 0.35;
  static constexpr double BEAM_SPIKE = 0.09;
  static constexpr double BEAM_DROP = 0.08;
  static constexpr double BEAM_FADE = 0.4;
  static constexpr float BEAM_REACH = 600.0f;  // m, for a beam without max_range

  // Makes the drawn beam of one shot (weapon colour, width, slim form): a node that is also a
  // BeamVisual. Unset (or answering something else), every shot gets the slim laser beam.
  using BeamMaker = std::function<std::unique_ptr<Node>(const Color& color, float width, bool slim)>;
  static inline BeamMaker beam_maker;

  // A gun or beam bank: every slot holding one weapon id.
  struct PrimaryBank {
    const WeaponData* weapon = nullptr;
    std::vector<int> slots;  // loadout slot indices, in loadout order
    double cd = 0.0;         // seconds until it may fire again; ready when not above 0
    // Beam banks only: "idle", "charge", "spike", "drop" or "fade"; the shot's visual (a
    // BeamVisual node); time in the phase; whether the shot has dealt its hit.
    std::string beam_phase = "idle";
    Weak<Node> beam_node;
    double beam_t = 0.0;
    bool beam_spiked = true;
  };
  // What a beam's trace met: the first ship under it (or none), where the beam ends and the
  // surface normal there (zero without a ship).
  struct BeamTrace {
    CombatShip* ship = nullptr;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
  };
  // A launcher bank: every copy of one secondary id.
  struct SecondaryBank {
    const WeaponData* weapon = nullptr;
    int ammo = 0;      // shots left
    double cd = 0.0;   // seconds until it may launch again
    int ammo_max = 0;  // rearm refills to it
  };

  WeaponSystem() : Node("WeaponSystem") {}

  // The parent ship, taken when the node enters a tree; without one the node does nothing.
  CombatShip* ship() const;

  // Written every frame by whoever flies the ship: while true every ready gun bank fires.
  bool firing_primary = false;

  std::vector<const WeaponData*> primaries;  // valid primaries, loadout order
  std::vector<int> primary_slot_of;          // parallel: the loadout slot of each
  std::vector<const WeaponData*> secondaries;
  std::vector<PrimaryBank> primary_banks;  // in order of first appearance
  int active_primary_bank = 0;
  std::vector<SecondaryBank> banks;  // secondary banks, in order of first appearance
  int active_bank = 0;

  // Clears and rebuilds every bank: one primary id per loadout slot ("" leaves a slot empty,
  // and the guns after it keep their hardpoints), the secondary ids, and starting rounds by
  // weapon id (replacing the sum of the copies). Ids the weapon table lacks are skipped. Both
  // selections return to 0.
  void setup(const std::vector<std::string>& primaries, const std::vector<std::string>& secondaries,
             const Dict& ammunition = Dict::object());
  // Every secondary bank back to its ammo_max.
  void rearm();

  // The selected primary bank's weapon; null without banks.
  const WeaponData* active_primary() const;
  // The first primary weapon, else the active one; null without banks. Its projectile_speed
  // is the speed lead marks and aiming use.
  const WeaponData* lead_primary() const;
  // The selected secondary bank's weapon; null when none is selected.
  const WeaponData* active_secondary() const;
  int active_secondary_ammo() const;
  // Shots left in the first anti-capital bank; 0 without one.
  int anti_capital_ammo() const;
  // Selects the first anti-capital bank (false when there is none); emits nothing.
  bool select_anti_capital();

  // Select a bank and emit primary_changed / secondary_changed; ignored when out of range or
  // already selected.
  void select_primary(int idx);
  void select_secondary(int idx);
  // The next bank, wrapping to 0, with its signal even when there is only one bank.
  void cycle_primary();
  void cycle_secondary();

  // Takes one round from the selected secondary bank for a missile the caller launches itself
  // (the player-piloted one) and starts its cooldown; null (nothing changed) without a bank,
  // without ammo or while it cools down.
  const WeaponData* consume_active_secondary();
  // Launches the selected secondary: "fired", "no_ammo", "cooldown" or "no_lock" (a lock
  // weapon without a live lock_target; force, or VR on the player's ship, launches it
  // unguided instead). Only "no_lock" makes a sound ("warn").
  std::string fire_secondary(CombatShip* lock_target = nullptr, bool force = false);

  // A gun slot's hardpoint in ship space: the kind's muzzle marker for that slot, else spread
  // across the nose by the slot's place among total (= max(primary_slots, primaries)).
  Vec3 hardpoint(int slot) const;

  // The beam's trace from origin along the unit direction, up to reach metres: hull bodies by
  // ray (the shooter's own excluded), then every registered ship's hit box or sphere.
  BeamTrace beam_trace(const Vec3& origin, const Vec3& dir, float reach) const;
  // The beam hum, made on first use; null before.
  SoundPlayer3D* beam_hum() const { return hum_.get(); }
  bool beam_hum_on() const { return hum_on_; }

  void on_attach() override;
  void on_frame(double dt) override;

 private:
  void step(double dt);
  void fire_guns();
  // One shot of w from the ship-space offset, aimed at the convergence point; jitter (pitch
  // about the ship's right axis, then yaw about its up axis, radians) spreads a salvo.
  void spawn_shot(const WeaponData* w, const Vec3& offset, CombatShip* homing, const Vec2& jitter,
                  ShipPart* part);
  // Beam banks (weapon_system_beams.cpp).
  void advance_beams(double dt);
  void advance_beam(PrimaryBank& b, double dt);
  bool start_beam(PrimaryBank& b);
  void end_beam(PrimaryBank& b);
  void end_beams();
  void hum(bool on);
  void count_shots(int n) const;
  void play(const std::string& key, double pitch, double volume_db) const;
  float ship_radius() const;
  static const std::string& sound_key(const WeaponData* w);
  static double interval(const WeaponData* w);

  Weak<CombatShip> ship_;
  Dict ammo_overrides_ = Dict::object();
  std::vector<const std::string*> keys_;  // one volley's sound keys (records outlive them)
  Weak<SoundPlayer3D> hum_;
  bool hum_on_ = false;
};

}  // namespace vx
