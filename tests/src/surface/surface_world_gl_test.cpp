// The surface world through the real GL back end, offscreen, once every chunk is built: the
// drawn ground against SpaceScene::ground_radius (read back as depth over vertices of a level-0
// chunk), and pictures of "earth", "mars" and "ice" from one camera near the ground and of
// "earth" from above the clouds, with checks that the sky, the ground, the water and the clouds
// each show where they must. Skips without a GL context. VX_KEEP_SHOTS=<folder> keeps the
// pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/os/os.h"
#include "engine/render/camera.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/mesh_node.h"
#include "src/surface/surface_world.h"
#include "src/surface/terrain_gen.h"
#include "src/surface/terrain_streamer.h"
#include "src/util/space_scene.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/gl_test.h"
#include "tests/support/surface_shore.h"

namespace vx {
namespace {

void keep(const Image& img, const std::string& name) {
  EXPECT_EQ(save_png(img, std::string(testing::TempDir()) + "/" + name), 0);
  if (const char* dir = std::getenv("VX_KEEP_SHOTS")) save_png(img, std::string(dir) + "/" + name);
}

struct GlWorld {
  Os os;
  SceneTree tree;
  GlRenderer* gl = nullptr;
  Camera* cam = nullptr;
  SurfaceWorld* world = nullptr;

  GlWorld(std::unique_ptr<GlRenderer> r, int w, int h) {
    test_space::reset_space_scene();
    tree.set_os(&os);
    tree.make_active();
    gl = r.get();
    tree.services().provide<Renderer>(tree, std::move(r), "Renderer");
    tree.set_view_size(w, h);
    cam = tree.root()->make_child<Camera>();
    cam->set_fov(70.0f);
    cam->set_near(0.5f);
    cam->set_far(24000.0f);
  }
  ~GlWorld() { test_space::reset_space_scene(); }

  // Steps frames until every wanted chunk is built (a fault, not slowness, if it never is).
  bool settle() {
    TerrainStreamer* s = world->streamer.get();
    for (int i = 0; i < 60000; ++i) {
      tree.advance(1.0 / 60.0);
      if (s->wanted_count() > 0 && s->built_count() == s->wanted_count() && s->pending_count() == 0) {
        tree.advance(1.0 / 60.0);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

struct Rgb {
  float r, g, b;
};
Rgb mean(const Image& img, int x0, int y0, int x1, int y1) {
  double s[3] = {0, 0, 0};
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      for (int k = 0; k < 3; ++k) s[k] += img.at(x, y)[k];
  return {float(s[0] / n), float(s[1] / n), float(s[2] / n)};
}

TEST(SurfaceWorldGl, TheDrawnGroundIsTheGroundShipsStandOn) {
  for (const char* preset : {"earth", "mars"}) {
    SCOPED_TRACE(preset);
    MAKE_GL_OR_SKIP(r, METHOD_COMPATIBILITY, 65, 65);
    GlWorld s(std::move(r), 65, 65);
    s.cam->set_fov(10.0f);
    s.cam->set_position(Vec3(0.0f, 400.0f, 0.0f));
    s.world = SurfaceWorld::build(s.tree.root(), Dict{{"preset", preset}});
    ASSERT_TRUE(s.settle());
    TerrainStreamer* st = s.world->streamer.get();
    // The scatter stands on the ground and would hide it from the probe.
    for (const auto& c : st->children())
      for (const auto& item : c->children()) static_cast<WorldNode*>(item.get())->hide();
    s.world->clouds()->hide();

    // Vertices of one level-0 chunk: every 4th of its 64 x 64 grid.
    MeshNode* chunk = nullptr;
    for (const auto& c : st->children())
      if (c->name().rfind("0:", 0) == 0) chunk = static_cast<MeshNode*>(c.get());
    ASSERT_NE(chunk, nullptr);
    const Vec3 o = chunk->world_position();
    const float step = float(st->base_size) / float(st->active_res());
    int checked = 0, off_flat = 0;
    float worst = 0.0f, lo = 1e9f, hi = -1e9f;
    for (int j = 1; j < st->active_res(); j += 9)
      for (int i = 2; i < st->active_res(); i += 9) {
        const float x = o.x + float(i) * step, z = o.z + float(j) * step;
        const float h = s.world->gen->height(x, z);
        if (s.world->gen->has_water && h < s.world->gen->sea_level + 0.5f) continue;  // under the sea
        const Vec3 eye(x, h + 60.0f, z);
        s.cam->set_position(eye);
        s.cam->turn_to(Vec3(x, h - 1.0f, z), Vec3(0, 0, -1));
        s.tree.advance(0.0);
        DepthImage depth;
        s.gl->draw(s.tree);
        ASSERT_TRUE(s.gl->read_depth(depth));
        const float drawn = depth.at(32, 32);
        const float cpu = glm::length(eye - SpaceScene::zone.center) - SpaceScene::ground_radius(eye);
        SCOPED_TRACE(testing::Message() << "vertex " << i << "," << j << " drawn " << drawn << " cpu " << cpu);
        EXPECT_NEAR(drawn, cpu, 0.3f);
        worst = std::max(worst, std::fabs(drawn - cpu));
        lo = std::min(lo, h), hi = std::max(hi, h);
        ++checked;
      }
    off_flat = int(hi - lo);
    EXPECT_GE(checked, 8);
    EXPECT_GE(off_flat, 1) << "the relief shows, so the agreement means something";
    std::printf("flat ground probe %s: %d points over %.1f m of relief, worst %.3f m\n", preset, checked,
                hi - lo, worst);
  }
}

TEST(SurfaceWorldGl, EarthMarsAndIceNearTheGroundAndEarthAboveTheClouds) {
  const test_support::ShoreView view = test_support::find_shore(TerrainGen(1, "earth"));
  const Vec3 shore = view.point, look = view.look;
  struct Case {
    const char* name;
    const char* preset;
    bool high;
  } cases[] = {{"earth", "earth", false}, {"mars", "mars", false}, {"ice", "ice", false}, {"earth_above", "earth", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MAKE_GL_OR_SKIP(r, METHOD_FORWARD_PLUS, 960, 540);
    GlWorld s(std::move(r), 960, 540);
    const TerrainGen g(1, c.preset);
    Vec3 eye = shore;
    Vec3 target;
    if (!c.high) {
      eye.y = std::max(g.ground_height(eye.x, eye.z), std::max(TerrainGen(1, "mars").ground_height(eye.x, eye.z), 0.0f)) + 35.0f;
      target = eye + look * 1000.0f + Vec3(0.0f, 40.0f, 0.0f);
    } else {
      eye.y = 5200.0f;
      target = eye + look * 8000.0f - Vec3(0.0f, 2600.0f, 0.0f);
    }
    s.cam->set_position(eye);
    s.cam->turn_to(target);
    s.world = SurfaceWorld::build(s.tree.root(), Dict{{"preset", c.preset}});
    ASSERT_TRUE(s.settle());
    for (int i = 0; i < 3; ++i) {
      s.tree.advance(1.0 / 60.0);
      s.gl->draw(s.tree);
    }
    const Image img = s.gl->screenshot(s.tree);
    ASSERT_FALSE(img.is_empty());
    keep(img, std::string("surface_") + c.name + ".png");
    if (std::getenv("VX_DEBUG_WATER") && s.world->water()) {
      s.world->water()->hide();
      keep(s.gl->screenshot(s.tree), std::string("nowater_") + c.name + ".png");
      s.world->water()->show();
      s.world->clouds()->hide();
      keep(s.gl->screenshot(s.tree), std::string("noclouds_") + c.name + ".png");
      s.world->clouds()->show();
    }

    const Rgb top = mean(img, 0, 0, img.width, 30);
    const Rgb bottom = mean(img, 0, img.height - 30, img.width, img.height);
    std::printf("%s: top %.0f %.0f %.0f bottom %.0f %.0f %.0f\n", c.name, top.r, top.g, top.b, bottom.r,
                bottom.g, bottom.b);
    if (!c.high) {
      // Sky and clouds above: bluish on earth and ice, dusty on mars.
      EXPECT_GT(top.r + top.g + top.b, 250.0f);
      if (std::string(c.preset) != "mars") EXPECT_GT(top.b, top.r + 5.0f);
      else EXPECT_GT(top.r, top.b + 15.0f);
      // The ground or the sea below is darker than the sky.
      EXPECT_LT(bottom.r + bottom.g + bottom.b, top.r + top.g + top.b);
    } else {
      // From above the slab, the clouds lie below: bright, nearly white.
      EXPECT_GT(bottom.r + bottom.g + bottom.b, 450.0f);
    }
    // The picture is not one flat colour.
    const Rgb mid = mean(img, 0, img.height / 2 - 15, img.width, img.height / 2 + 15);
    EXPECT_GT(std::fabs(mid.r - top.r) + std::fabs(mid.g - top.g) + std::fabs(mid.b - top.b) +
                  std::fabs(bottom.r - top.r) + std::fabs(bottom.g - top.g) + std::fabs(bottom.b - top.b),
              20.0f);
  }
}

}  // namespace
}  // namespace vx
