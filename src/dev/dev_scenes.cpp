/*
 * Adds the developer scenes to the scene registry by calling the static register_scene() of each
 * scene class in turn. The work is left to the classes: DogfightTest, for one, hands the registry
 * its path and a factory, so registering it builds no scene. The calls are written out by hand, so
 * this list decides which of these scenes the registry learns about.
 */
#include "src/dev/dev_scenes.h"

#include "src/dev/make_capital_rigs.h"
#include "src/dev/make_dock_scene.h"
#include "src/dev/make_ship_rigs.h"
#include "src/dev/make_shipyard_rig.h"
#include "src/dev/asteroid_bench.h"
#include "src/dev/bolt_load_probe.h"
#include "src/dev/firing_bench.h"
#include "src/dev/freeze_probe.h"
#include "src/dev/mass_render_test.h"
#include "src/dev/settings_shot.h"
#include "src/dev/splash_shot.h"
#include "src/dev/swarm.h"
#include "src/dev/tunnel_shot.h"
#include "src/dev/bolt_hit_test.h"
#include "src/dev/flare_test.h"
#include "src/dev/loadout_test.h"
#include "src/dev/move_test.h"
#include "src/dev/planet_corot_test.h"
#include "src/dev/asteroid_test.h"
#include "src/dev/lod_px_test.h"
#include "src/dev/skel_area.h"
#include "src/dev/m21_loadout_test.h"
#include "src/dev/weapon_fx_shot.h"
#include "src/dev/raw_skel.h"
#include "src/dev/lod_compare.h"
#include "src/dev/turret_compare.h"
#include "src/dev/model_check.h"
#include "src/dev/cap_orient_shot.h"
#include "src/dev/probe_station.h"
#include "src/dev/lod_probe.h"
#include "src/dev/explo_shot.h"
#include "src/dev/fx_shot.h"
#include "src/dev/exhaust_shot.h"
#include "src/dev/smoke_shot.h"
#include "src/dev/missile_compare.h"
#include "src/dev/dogfight_test.h"
#include "src/dev/ship_shot.h"
#include "src/dev/turret_shot.h"
#include "src/dev/nozzle_check.h"
#include "src/dev/rig_check.h"

namespace vx {

// A new scene needs two edits here, its header above and its call below. With the call forgotten
// the program still builds, but the scene is not registered from here. The includes and the calls
// are in different orders, so compare them by name and not by position.
void register_dev_scenes() {
  SplashShot::register_scene();
  Swarm::register_scene();
  MassRenderTest::register_scene();
  SettingsShot::register_scene();
  MakeShipRigs::register_scene();
  MakeShipyardRig::register_scene();
  MakeCapitalRigs::register_scene();
  MakeDockScene::register_scene();
  AsteroidBench::register_scene();
  FiringBench::register_scene();
  BoltLoadProbe::register_scene();
  FreezeProbe::register_scene();
  TunnelShot::register_scene();
  BoltHitTest::register_scene();
  FlareTest::register_scene();
  LoadoutTest::register_scene();
  MoveTest::register_scene();
  // No include above carries this class's name, so its declaration comes in through another
  // scene's header. Check for that before removing an include that seems to have no matching call.
  MuleDiag::register_scene();
  PlanetCorotTest::register_scene();
  AsteroidTest::register_scene();
  LodPxTest::register_scene();
  SkelArea::register_scene();
  M21LoadoutTest::register_scene();
  WeaponFxShot::register_scene();
  RawSkel::register_scene();
  LodCompare::register_scene();
  TurretCompare::register_scene();
  ModelCheck::register_scene();
  CapOrientShot::register_scene();
  ProbeStation::register_scene();
  LodProbe::register_scene();
  ExploShot::register_scene();
  FxShot::register_scene();
  ExhaustShot::register_scene();
  SmokeShot::register_scene();
  MissileCompare::register_scene();
  DogfightTest::register_scene();
  ShipShot::register_scene();
  TurretShot::register_scene();
  NozzleCheck::register_scene();
  RigCheck::register_scene();
}

}  // namespace vx
