// ShaderWarmup: what it puts up for each detail configuration (variant list, the effects
// service's materials, the instanced pair, the ribbons, the emitters), where (0.4 m before the
// lens, carried by a moving camera), and that it frees itself after 6 frames, also when no
// shader file exists at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/shader.h"
#include "src/effects/shader_warmup.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;

// Tally of the warm-up node's direct children by kind; a child lands in at most one of the counts.
struct Counts {
  int quads = 0, instanced = 0, emitters = 0, meshes = 0;
};
Counts count_children(const ShaderWarmup& w) {
  Counts c;
  for (const auto& ch : w.children()) {
    // The order of these tests matters. ParticleEmitter goes first so that an emitter which is
    // also an InstancedMesh counts once, as an emitter. Quads are picked out by name before the
    // MeshNode test, which could otherwise take them for ribbons. A child that fits no branch is
    // not counted.
    if (dynamic_cast<ParticleEmitter*>(ch.get()))
      ++c.emitters;
    else if (dynamic_cast<InstancedMesh*>(ch.get()))
      ++c.instanced;
    else if (ch->name().rfind("Quad", 0) == 0)
      ++c.quads;
    else if (dynamic_cast<MeshNode*>(ch.get()))
      ++c.meshes;
  }
  return c;
}

// A camera with a ShaderWarmup under it, in a world with the chosen detail switches. The warm-up
// is created last because tests read its materials straight after construction, before any
// advance, so the renderer and the effects service must be settled by then.
struct WarmRig {
  explicit WarmRig(bool touch, bool rich, bool compute, bool with_effects = true)
      : w(touch, rich) {
    if (!with_effects) {
      w.effects->parent()->remove_child(w.effects);  // a scene started without the service
      w.effects = nullptr;
    }
    auto r = std::make_unique<NullRenderer>();
    r->set_compute_available(compute);
    w.tree.services().provide<Renderer>(w.tree, std::move(r), "Renderer");
    cam = w.scene->make_child<Camera>();
    warm = cam->make_child<ShaderWarmup>();
  }
  EffectsWorld w;
  Camera* cam = nullptr;
  ShaderWarmup* warm = nullptr;
};

TEST(ShaderWarmup, PutsUpTheVariantsOfEachConfiguration) {
  struct Case {
    bool touch, rich, compute, effects;
    // Materials expected without the effects service's own. Touch lowers the plain list from 24 to
    // 22 and rich raises it to 32. Compute adds one more only together with rich: compute alone
    // stays at 24.
    int variants;
  };
  const Case cases[] = {
      {false, false, false, true, 24}, {true, false, false, true, 22},
      {false, true, false, true, 32},  {false, true, true, true, 33},
      {true, true, true, true, 33},    {false, false, true, false, 24},
      {false, true, true, false, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "touch " << c.touch << " rich " << c.rich << " compute "
                                    << c.compute << " effects " << c.effects);
    WarmRig r(c.touch, c.rich, c.compute, c.effects);
    // For the rich compute row this gives 33 + 10 = 43 with the service and 33 without it. The
    // quad count below must match, one quad for each material.
    const int total = c.variants + (c.effects ? 10 : 0);
    EXPECT_EQ(int(r.warm->materials().size()), total);
    const Counts n = count_children(*r.warm);
    EXPECT_EQ(n.quads, total);
    EXPECT_EQ(n.instanced, 2) << "rock and bolt";
    EXPECT_EQ(n.emitters, c.rich ? 5 : 0);
    EXPECT_EQ(n.meshes, c.rich ? 3 : 1) << "engine ribbon, and with rich effects two trails";
    for (const auto& ch : r.warm->children()) {
      auto* g = dynamic_cast<GeometryNode*>(ch.get());
      ASSERT_NE(g, nullptr);
      EXPECT_FALSE(g->casts_shadow()) << ch->name();
      // The huge margin keeps frustum culling from dropping a child that sits this close to the
      // lens.
      EXPECT_FLOAT_EQ(g->extra_cull_margin(), 100000.0f) << ch->name();
    }
  }
}

TEST(ShaderWarmup, VariantListOrderAndEffectsMaterials) {
  WarmRig r(false, true, true);
  const auto& m = r.warm->materials();
  ASSERT_EQ(m.size(), 43u);
  // Gives "-" for a material that is not GLSL or has no shader, so a wrong slot fails the
  // comparison instead of dereferencing null.
  auto shader_of = [&](size_t i) {
    auto* g = dynamic_cast<GlslMaterial*>(m[i].get());
    return g && g->shader() ? g->shader()->path() : std::string("-");
  };
  EXPECT_EQ(m[0]->kind(), Material::Kind::SURFACE);
  EXPECT_EQ(shader_of(8), "shaders/fireball.glsl");
  EXPECT_EQ(shader_of(9), "shaders/shockwave.glsl");
  EXPECT_EQ(shader_of(16), "shaders/beam_energy.glsl");
  EXPECT_EQ(shader_of(19), "shaders/skybox.glsl");
  EXPECT_EQ(shader_of(20), "shaders/asteroid.glsl");
  auto* disc = dynamic_cast<SurfaceMaterial*>(m[23].get());
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->albedo_texture, r.w.effects->soft_disc());
  EXPECT_EQ(disc->billboard, BillboardMode::ENABLED);
  EXPECT_EQ(shader_of(24), "shaders/fx/fireball.glsl");
  EXPECT_EQ(shader_of(32), "shaders/fx/heat_distortion.glsl");
  // The effects service's ten follow: its spark material among them.
  EXPECT_EQ(m[33 + 3], r.w.effects->spark_mat());
  EXPECT_EQ(m.back(), r.w.effects->shard_mat());
}

// The camera turns and moves after a first frame, so children placed once in world space, or
// following the position but not the rotation, would miss the expected point.
TEST(ShaderWarmup, ObjectsSitBeforeTheLensAndMoveWithTheCamera) {
  WarmRig r(false, true, false);
  r.cam->set_position(Vec3(0));
  r.w.tree.advance(1.0 / 60.0);
  r.cam->set_transform(Transform(basis_from_axis_angle(Vec3(0, 1, 0), 1.1f), Vec3(40, -3, 7)));
  r.w.tree.advance(1.0 / 60.0);
  const Vec3 front = r.cam->world_transform().xform(Vec3(0, 0, -0.4f));
  int checked = 0;
  for (const auto& ch : r.warm->children()) {
    auto* n = static_cast<WorldNode*>(ch.get());
    // An instanced mesh carries its offset in the instance transform, so instance 0 is measured
    // rather than the node's own origin. Emitters are excluded here and fall through to a later
    // branch.
    if (auto* im = dynamic_cast<InstancedMesh*>(n); im && !dynamic_cast<ParticleEmitter*>(n)) {
      EXPECT_NEAR(glm::distance(n->world_transform().xform(im->instance_transform(0).origin), front),
                  0.0f, 1e-4f) << n->name();
    } else if (auto* mn = dynamic_cast<MeshNode*>(n); mn && n->name().rfind("Quad", 0) != 0) {
      // The ribbon triangles carry the depth in their vertices.
      const Vec3 v0 = mn->mesh()->surface_arrays(0).positions[0];
      EXPECT_NEAR(glm::distance(n->world_transform().xform(v0), front), 0.0f, 1e-4f) << n->name();
    } else {
      EXPECT_NEAR(glm::distance(n->world_position(), front), 0.0f, 1e-4f) << n->name();
    }
    ++checked;
  }
  // Guards against a loop over too few children. This configuration should give 42 quads, 2
  // instanced meshes, 5 emitters and 3 ribbons, 52 in all.
  EXPECT_GT(checked, 40);
}

TEST(ShaderWarmup, FreesItselfAfterSixFramesEvenWithoutShaderFiles) {
  for (bool no_files : {false, true}) {
    SCOPED_TRACE(no_files ? "no shader files" : "shader files");
    // The shader library is shared by the whole process, so its root is saved here and put back
    // after the rig is gone.
    const std::string old_root = ShaderLibrary::shared().data_root();
    // The process id keeps test processes running side by side from sharing, and deleting, one
    // directory.
    const auto empty = std::filesystem::temp_directory_path() /
                       ("vx_warmup_empty_" + std::to_string(getpid()));
    if (no_files) {
      std::filesystem::create_directories(empty);
      ShaderLibrary::shared().set_data_root(empty.string());
    }
    {
      WarmRig r(false, true, true);
      Weak<ShaderWarmup> w(r.warm);
      if (no_files) {
        int bare = 0;
        for (const auto& m : r.warm->materials())
          if (auto* g = dynamic_cast<GlslMaterial*>(m.get()); g && !g->shader()) ++bare;
        // Shows that the empty root took effect: the materials are still built, but many of the
        // GLSL ones have no shader.
        EXPECT_GE(bare, 20);
      }
      for (int f = 1; f <= 5; ++f) {
        r.w.tree.advance(1.0 / 60.0);
        ASSERT_TRUE(w.is_alive()) << "frame " << f;
        EXPECT_EQ(w->frames(), f);
      }
      r.w.tree.advance(1.0 / 60.0);
      EXPECT_FALSE(w.is_alive());
      EXPECT_EQ(r.cam->child_count(), 0u);
    }
    if (no_files) {
      ShaderLibrary::shared().set_data_root(old_root);
      std::filesystem::remove_all(empty);
    }
  }
}

}  // namespace
}  // namespace vx
