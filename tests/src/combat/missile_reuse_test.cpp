// A pooled missile's second flight: the same projectile node, its kept look and its two kept
// ribbons, and nothing of the first flight left in any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/shader.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/effects/effects.h"
#include "src/effects/fx/rocket_trail.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

std::vector<RocketTrail*> ribbons_of(Node* scene, const Projectile* p) {
  std::vector<RocketTrail*> out;
  for (const auto& c : scene->children())
    if (auto* r = dynamic_cast<RocketTrail*>(c.get()); r && r->source.get() == p) out.push_back(r);
  return out;
}

TEST(MissileReuse, SecondFlightTakesTheKeptNodesAndStartsClean) {
  CombatWorld w;
  auto* fx = w.tree.services().provide(w.tree, std::make_unique<Effects>(), "CinematicFx");
  const WeaponData* torpedo = w.weapon("torpedo");
  Projectile* p = w.bullets->spawn(torpedo, nullptr, Transform::at(Vec3(0)), Vec3(0));
  ASSERT_NE(p, nullptr);
  std::vector<RocketTrail*> first = ribbons_of(w.scene, p);
  ASSERT_EQ(first.size(), 2u);
  WorldNode* body = p->body();
  w.frame(90);  // lit and trailing
  ASSERT_TRUE(p->is_lit());
  ASSERT_GE(first[0]->points().size(), 2u);
  p->end_flight();
  w.frame(300);  // the smoke lingers, the ribbons fade
  EXPECT_FALSE(p->is_lingering());
  for (RocketTrail* r : first) EXPECT_TRUE(r->is_retired());
  EXPECT_EQ(fx->trail_free().size(), 2u);
  const int created = w.bullets->total_created;

  const Transform from(Mat3(1.0f), Vec3(200, 0, 0));
  Projectile* q = w.bullets->spawn(torpedo, nullptr, from, Vec3(0));
  ASSERT_EQ(q, p) << "the pooled node";
  EXPECT_EQ(w.bullets->total_created, created);
  EXPECT_EQ(q->body(), body) << "its look is kept";
  std::vector<RocketTrail*> second = ribbons_of(w.scene, q);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(std::set<RocketTrail*>(first.begin(), first.end()),
            std::set<RocketTrail*>(second.begin(), second.end()))
      << "the kept ribbons, no new one";
  EXPECT_TRUE(fx->trail_free().empty());

  // The flight's own state, as at a first launch.
  EXPECT_TRUE(q->active);
  EXPECT_FALSE(q->is_lit());
  EXPECT_FALSE(q->is_lingering());
  EXPECT_FLOAT_EQ(q->ignition_left(), Projectile::IGNITION_DELAY);
  EXPECT_EQ(q->homing_target.get(), nullptr);
  EXPECT_EQ(q->launch_position(), Vec3(200, 0, 0));
  EXPECT_TRUE(q->body()->is_visible());
  EXPECT_FALSE(q->flame_glow()->is_visible());
  EXPECT_FALSE(q->jet()->is_emitting());
  EXPECT_FALSE(q->smoke()->is_emitting());
  ASSERT_EQ(q->trails().size(), 2u);
  // Each ribbon in its own style again, with no point of the first flight.
  const auto smoke_shader = ShaderLibrary::shared().load(RocketTrail::SMOKE_SHADER);
  RocketTrail* smoke = static_cast<RocketTrail*>(q->trails()[0].get());
  RocketTrail* fire = static_cast<RocketTrail*>(q->trails()[1].get());
  EXPECT_EQ(smoke->trail_shader, smoke_shader);
  EXPECT_EQ(smoke->render_prio, 0);
  EXPECT_EQ(smoke->trail_material()->shader(), smoke_shader);
  EXPECT_EQ(fire->trail_shader, nullptr);
  EXPECT_EQ(fire->trail_material()->render_priority, 1);
  for (RocketTrail* r : {smoke, fire}) {
    EXPECT_TRUE(r->is_visible());
    EXPECT_FALSE(r->is_retired());
    EXPECT_TRUE(r->points().empty());
  }
  w.frame(90);
  for (RocketTrail* r : {smoke, fire}) {
    ASSERT_GE(r->points().size(), 2u);
    for (const RocketTrail::Point& pt : r->points()) EXPECT_GT(pt.pos.x, 150.0f);
  }

  // Its second end lingers as long as a first one, on the countdown it kept, and the node
  // goes back to the free list at the end of it.
  ASSERT_TRUE(q->is_lit());
  q->end_flight();
  ASSERT_TRUE(q->is_lingering());
  int frames = 0;
  while (q->is_lingering() && frames < 1000) {
    w.frame();
    ++frames;
  }
  EXPECT_EQ(frames, int(std::lround(Projectile::SMOKE_LINGER / w.dt)));
  EXPECT_EQ(std::count(w.bullets->free_list().begin(), w.bullets->free_list().end(),
                       Weak<Projectile>(q)),
            1);
}

}  // namespace
}  // namespace vx
