// Offscreen pictures of capital ships with the real effects service: a beam turret firing at
// an enemy capital, and a capital breaking up. Written as PNGs into the test's temp folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/core/game_data.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/effects.h"
#include "src/effects/laser_beam.h"
#include "src/ship/ship_part.h"
#include "tests/support/ship_world.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

// Holds a scene tree with the real effects service. The raw pointers below refer to objects the
// tree owns, so they are valid only as long as this struct lives.
struct FxShipWorld {
  FxShipWorld() {
    reset_class_switches();
    tree.make_active();
    auto& t = tree.services();
    bus = t.provide(tree, std::make_unique<EventBus>());
    registry = t.provide(tree, std::make_unique<Registry>());
    t.provide(tree, std::make_unique<GameData>());
    t.provide(tree, std::make_unique<GameState>());
    t.provide(tree, std::make_unique<Touch>());
    auto s = std::make_unique<Settings>();
    // The process id in the folder name keeps test processes running side by side from sharing one
    // settings folder.
    s->set_user_folder((std::filesystem::temp_directory_path() /
                        ("vx_capshots_" + std::to_string(getpid())))
                           .string());
    Settings* settings = t.provide(tree, std::move(s));
    settings->rich_fx = true;
    t.provide(tree, std::make_unique<Effects>());
    tree.change_scene(std::make_unique<Node>("Mission"));
    // A zero-length advance separates the scene change from the read of current_scene, so no
    // simulated time has passed when the ships are spawned.
    tree.advance(0.0);
    scene = tree.current_scene();
    auto* env = scene->make_child<SceneEnvironment>();
    env->background_color = rgb(0.01f, 0.012f, 0.03f);
    env->ambient_color = rgb(0.35f, 0.4f, 0.55f);
    env->ambient_energy = 0.5f;
    env->glow_enabled = true;
    env->glow_intensity = 0.8f;
    auto* sun = scene->make_child<SunLight>("Sun");
    sun->turn_to(normalized(Vec3(0.4f, -0.6f, -0.7f)));
    sun->energy = 1.4f;
    // This maker is shared by the whole class, not held per ship, so the destructor resets the
    // switches to keep it from reaching the next test.
    CombatShip::visual_maker = CombatShip::procedural_visual();
  }
  ~FxShipWorld() { reset_class_switches(); }
  // Position and the optional setup are applied before the ship joins the scene, so values such as
  // turret_limit are already in place when it enters. The scene takes ownership and the returned
  // pointer only observes.
  CombatShip* spawn(const char* id, Faction f, Vec3 pos, const std::function<void(CombatShip&)>& set = {}) {
    auto s = CombatShip::create(tree.services().get<GameData>()->get_ship(id), f);
    s->set_position(pos);
    if (set) set(*s);
    return scene->add_child(std::move(s));
  }
  SceneTree tree;
  EventBus* bus = nullptr;
  Registry* registry = nullptr;
  Node* scene = nullptr;
};

std::string out_path(const char* file) { return std::string(testing::TempDir()) + "/" + file; }

TEST(CapitalShots, BeamTurretFiringAtAnEnemyCapital) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 960, 540);
  FxShipWorld w;
  // Beam turrets only: the gun turrets are left unbuilt.
  CombatShip* ours = w.spawn("cap_corvette", Faction::FRIENDLY, Vec3(0, 0, 0),
                             [](CombatShip& c) { c.turret_limit = 1; });
  CombatShip* theirs = w.spawn("cap_destroyer", Faction::HOSTILE, Vec3(-80, -20, -520),
                               [](CombatShip& c) { c.disarmed = true; });
  auto* cam = w.scene->make_child<Camera>();
  cam->set_fov(60.0f);
  cam->set_far(4000.0f);
  cam->set_position(Vec3(330, 260, -120));
  cam->turn_to(Vec3(-40, -10, -260));
  cam->make_current();
  // With turret_limit at 1 the beam turret is expected last in the list. That depends on the
  // ship's data, so the assertion checks it before the wait.
  ShipPart* beam = ours->get_subsystems().back();
  ASSERT_TRUE(beam->is_beam_turret);
  int steps = 0;
  // Nothing is drawn while the turret charges. The cap ends the wait if it never fires: at 60
  // steps a second, 600 steps are 10 s, beyond the longest charge of 6 s.
  while (beam->beam_state() != ShipPart::BeamState::FIRE && steps < 600) {
    w.tree.advance(w.tree.physics_dt());
    ++steps;
  }
  ASSERT_EQ(beam->beam_state(), ShipPart::BeamState::FIRE);
  // At the same rate 50 steps last about 0.83 s, enough for several damage ticks 0.3 s apart and
  // well inside the shortest burst of 5 s, so the beam is still on in the picture.
  for (int i = 0; i < 50; ++i) {
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
  }
  EXPECT_LT(theirs->hull, theirs->hull_max);
  Image img = gl->screenshot(w.tree);
  ASSERT_FALSE(img.is_empty());
  EXPECT_EQ(save_png(img, out_path("capital_beam_turret.png")), 0);
}

TEST(CapitalShots, CapitalBreakUp) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 960, 540);
  FxShipWorld w;
  CombatShip* c = w.spawn("cap_destroyer", Faction::HOSTILE, Vec3(0));
  auto* cam = w.scene->make_child<Camera>();
  cam->set_fov(60.0f);
  cam->set_far(4000.0f);
  cam->set_position(Vec3(380, 160, 300));
  cam->turn_to(Vec3(0));
  cam->make_current();
  w.tree.advance(w.tree.physics_dt());
  // The ship is freed during the break-up, so from here its end is watched through a weak handle,
  // which then yields null, and not through the raw pointer.
  const Weak<CombatShip> wc(c);
  c->force_destroy();
  ASSERT_TRUE(c->_cap_dying);
  for (int i = 0; i < 145; ++i) {  // the first blast has faded; the pops go on
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
  }
  Image tumble = gl->screenshot(w.tree);
  EXPECT_EQ(save_png(tumble, out_path("capital_breakup_tumble.png")), 0);
  int steps = 0;
  // Runs until the ship is gone; the cap turns a break-up that never ends into a failed check
  // instead of a hang.
  while (wc.get() && steps < 400) {
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
    ++steps;
  }
  EXPECT_EQ(wc.get(), nullptr);
  // Another 80 frames let what the ship leaves behind move apart before the second picture.
  for (int i = 0; i < 80; ++i) {
    w.tree.advance(w.tree.physics_dt());
    gl->draw(w.tree);
  }
  Image split = gl->screenshot(w.tree);
  ASSERT_FALSE(split.is_empty());
  EXPECT_EQ(save_png(split, out_path("capital_breakup_split.png")), 0);
}

}  // namespace
}  // namespace vx
