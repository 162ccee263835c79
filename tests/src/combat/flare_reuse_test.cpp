// Dropped flares kept for reuse: an ended flare comes back as the next one dropped, and a run
// that drops kept flares lists the same decoys and draws the same numbers from the tree's
// source as a run of new ones, frame by frame, in frames of one physics step or of several.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "src/combat/flare.h"
#include "src/core/registry.h"
#include "tests/support/combat_world.h"

namespace vx {
namespace {

// Drops a flare from inside its physics step at the given steps, as a ship does: through
// Flare::drop, or made new and added to the scene.
struct Dropper : Node {
  Dropper() : Node("Dropper") {}
  std::vector<uint64_t> at;
  bool kept = true;
  std::vector<Flare*> dropped;
  void on_physics_step(double) override {
    const uint64_t now = tree()->physics_steps();
    if (std::find(at.begin(), at.end(), now) == at.end()) return;
    Node* scene = tree()->current_scene();
    const Vec3 drift(float(now % 7), 0.0f, 10.0f);
    Flare* f = nullptr;
    if (kept) {
      f = Flare::drop(scene, Faction::HOSTILE, drift);
    } else {
      auto made = std::make_unique<Flare>();
      made->faction = Faction::HOSTILE;
      made->vel = drift;
      f = scene->add_child(std::move(made));
    }
    f->set_world_position(Vec3(float(now), 0.0f, 0.0f));
    dropped.push_back(f);
  }
};

// What missiles read of the listed flares after each frame, and the next draw of the tree's
// source (read from a copy, so the run itself draws nothing more).
std::vector<float> course(bool kept, int steps_per_frame, const std::vector<uint64_t>& at,
                          std::vector<Flare*>* dropped = nullptr) {
  CombatWorld w;
  w.dt = double(steps_per_frame) / 60.0;
  w.tree.rng().seed_with(9);
  Dropper* d = w.scene->make_child<Dropper>();
  d->kept = kept;
  d->at = at;
  std::vector<float> out;
  for (int i = 0; i < 900 / steps_per_frame; ++i) {
    w.frame();
    out.push_back(-1.0f);  // a frame's mark
    for (Flare* f : w.registry->flares()) {
      auto* m = dynamic_cast<SurfaceMaterial*>(f->mesh()->material_override().get());
      out.insert(out.end(), {f->ttl, f->world_position().x, f->world_position().z, f->vel.x,
                             m ? m->emission_energy : -1.0f,
                             glm::length(f->mesh()->transform().basis[0])});
    }
    Rng peek = w.tree.rng();
    out.push_back(float(peek.uniform()));
  }
  if (dropped) *dropped = d->dropped;
  return out;
}

TEST(FlareReuse, KeptFlaresRunAsNewOnesInFramesOfOneOrMoreSteps) {
  // Flares end 240 steps after the one they are dropped in: the first ends at step 241, the
  // first of a frame of two steps, where a new one still steps once before it is freed; the
  // drop at 242 comes in that frame, before any ended flare is retired.
  const std::vector<uint64_t> at = {1, 2, 30, 242, 243, 244, 300, 483, 484, 700};
  for (int steps : {1, 2, 3}) {
    SCOPED_TRACE(steps);
    std::vector<Flare*> dropped;
    EXPECT_EQ(course(true, steps, at, &dropped), course(false, steps, at));
    ASSERT_EQ(dropped.size(), at.size());
    const std::set<Flare*> nodes(dropped.begin(), dropped.end());
    EXPECT_LT(nodes.size(), dropped.size()) << "ended flares came back";
  }
  std::vector<Flare*> dropped;
  course(true, 2, at, &dropped);
  EXPECT_NE(dropped[3], dropped[0]) << "at 242 the first, ended in this frame, is not handed out";
  EXPECT_EQ(dropped[4], dropped[1]) << "at 243 the last kept comes back first";
  EXPECT_EQ(dropped[5], dropped[0]);
}

TEST(FlareReuse, AnEndedFlareIsRetiredAndComesBackAtTheSceneEnd) {
  CombatWorld w;
  Flare* first = Flare::drop(w.scene, Faction::HOSTILE, Vec3(0, 0, 10));
  ASSERT_NE(first, nullptr);
  w.scene->make_child<Node>("After");  // the old flare no longer stands last
  w.frame(240);
  EXPECT_TRUE(first->is_retired());
  w.frame();
  EXPECT_FALSE(first->is_visible());
  EXPECT_TRUE(w.registry->flares().empty());
  EXPECT_EQ(w.registry->kept_flares(), 1u);

  Flare* again = Flare::drop(w.scene, Faction::FRIENDLY, Vec3(1, 0, 0));
  EXPECT_EQ(again, first) << "the kept node itself";
  EXPECT_EQ(w.scene->children().back().get(), first) << "added again at the end";
  EXPECT_FALSE(again->is_retired());
  EXPECT_TRUE(again->is_visible());
  EXPECT_EQ(again->faction, Faction::FRIENDLY);
  EXPECT_EQ(again->ttl, Flare::LIFE);
  EXPECT_EQ(w.registry->flares().count(), 1u);
  EXPECT_EQ(w.registry->kept_flares(), 0u);

  // One made directly still frees itself at its end; past the keeper's cap the rest do too.
  const Weak<Flare> plain(w.scene->make_child<Flare>());
  std::vector<Weak<Flare>> many;
  for (size_t i = 0; i < Registry::FLARE_POOL_CAP + 3; ++i)
    many.emplace_back(Flare::drop(w.scene, Faction::HOSTILE, Vec3(0)));
  w.frame(241);
  EXPECT_FALSE(plain.is_alive());
  EXPECT_EQ(w.registry->kept_flares(), Registry::FLARE_POOL_CAP);
  EXPECT_EQ(size_t(std::count_if(many.begin(), many.end(),
                                 [](const Weak<Flare>& f) { return f.is_alive(); })),
            Registry::FLARE_POOL_CAP - 1)
      << "with the one dropped again, the keeper is full";
}

}  // namespace
}  // namespace vx
