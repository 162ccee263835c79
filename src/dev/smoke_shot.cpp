/*
 * Stages a missile shot between two ships and photographs the flight at set times. The helpers in
 * dev build the studio, the ships and the shot; SmokeShot::build places everything at once, then
 * queues the launch, the clock and the pictures in that order.
 */
#include "src/dev/smoke_shot.h"

#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "src/combat/projectile_pool.h"
#include "src/core/game_data.h"
#include "src/dev/dev_setups.h"
#include "src/dev/move_test.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace dev {

void build_missile_studio(DevScene& scene, const Vec3& camera_at) {
  StudioSetup studio;
  studio.background = Color(0.02f, 0.03f, 0.05f, 1.0f);
  studio.ambient_color = SceneEnvironment{}.ambient_color;
  studio.ambient_energy = 0.6f;
  StudioLight key;
  key.energy = SunLight{}.energy;
  key.turn_x = -45.0f;
  key.turn_y = 25.0f;
  // Replaces the whole light list, so this key light is the only one the setup names.
  studio.lights = {key};
  build_studio(&scene, studio);
  add_camera(&scene, 55.0f, 20000.0f, camera_at, Vec3(0.0f));
}

CombatShip* missile_ship(Node* root, Faction faction, const std::string& name, const Vec3& pos) {
  const GameData* data = root ? root->svc<GameData>() : nullptr;
  const ShipData* record = data ? data->get_ship(MISSILE_SHIP) : nullptr;
  if (!record) return nullptr;
  // The factory's bodies, unless a caller installed a visual maker of its own.
  if (!CombatShip::visual_maker) CombatShip::visual_maker = CombatShip::procedural_visual();
  std::unique_ptr<CombatShip> made = CombatShip::create(record, faction, name);
  if (!made) return nullptr;
  made->ship_kind = MISSILE_SHIP;
  CombatShip* ship = root->add_child(std::move(made));
  // Set once the ship has its parent, so pos holds in world space whatever transform root has.
  ship->set_world_position(pos);
  return ship;
}

Projectile* fire_missile(const Node& context, CombatShip* shooter, const Vec3& from, CombatShip* target) {
  Bullets* bullets = context.svc<Bullets>();
  const GameData* data = context.svc<GameData>();
  const WeaponData* weapon = data ? data->get_weapon(MISSILE_WEAPON) : nullptr;
  // A null target is not refused here; it is passed on to spawn as it is.
  if (!bullets || !weapon || !shooter) return nullptr;
  const Transform launch(facing(Vec3(1.0f, 0.0f, 0.0f)), from);
  return bullets->spawn(weapon, shooter, launch, Vec3(0.0f), target);
}

}  // namespace dev

void SmokeShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<SmokeShot>(); });
}

void SmokeShot::build() {
  // Has to be set before the launch step below, which is where spawn is called.
  if (args().flag("field=1"))
    if (Bullets* bullets = svc<Bullets>()) bullets->use_missile_field = true;
  set_window_size(IVec2(1600, 600));
  dev::build_missile_studio(*this, Vec3(0.0f, 1.0f, 66.0f));
  if (CombatShip* s = dev::missile_ship(this, Faction::FRIENDLY, "S", Vec3(-90.0f, 0.0f, 0.0f))) {
    // Only the missile should be seen: the shooter sits at x = -90, and the missile starts 32
    // units ahead of it at -58.
    s->hide();
    shooter_ = Weak<CombatShip>(s);
  }
  target_ = Weak<CombatShip>(dev::missile_ship(this, Faction::HOSTILE, "T", Vec3(500.0f, 0.0f, 0.0f)));

  const std::optional<std::string> out = args().value("out=");
  const std::string prefix = out ? *out : dev::capture_file(*this, DEFAULT_NAME);
  wait_frames(8);
  // The ships are looked up when the step runs, so one that is gone by then arrives as null.
  then([this] { dev::fire_missile(*this, shooter(), Vec3(-58.0f, 0.0f, 0.0f), target()); });
  // Started after the launch, so the marks count from the shot: 1.2 is 1.2 seconds into the flight
  // and gives the suffix t12.
  start_clock();
  series(prefix, MARKS, "SMOKE", SeriesNaming::TENTHS);
  finish("SMOKE DONE");
}

}  // namespace vx
