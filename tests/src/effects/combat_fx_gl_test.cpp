// The combat effects of this folder through the real GL back end, offscreen: a missile's smoke
// and fire ribbons, a fighter's slim beam mid-flash, a capital ship's full beam with pulses,
// and an exhaust plume from the puff field. The pictures go to the test temp folder
// (fx_missile_trail.png, fx_fighter_beam.png, fx_capital_beam.png, fx_exhaust_plume.png).
// Skips without a GL context.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/clock.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "src/effects/exhaust_field.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/effects/laser_beam.h"
#include "src/effects/shader_warmup.h"
#include "src/util/proc_mesh.h"
#include "tests/src/effects/effects_test_util.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

constexpr double DT = 1.0 / 60.0;
constexpr int W = 800, H = 450;

int lum(const Image& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return p[0] + p[1] + p[2];
}
int bright(const Image& img, int x0, int y0, int x1, int y1, int threshold) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(W, x1); ++x) n += lum(img, x, y) > threshold;
  return n;
}

struct GlScene {
  // The puffs age on the tree's clock; frames here take longer than the time they step, so
  // the clock follows the frames.
  ManualClock clock;
  fx_test::EffectsWorld w{false, true, false};
  GlRenderer* gl = nullptr;
  Camera* cam = nullptr;

  bool start(std::unique_ptr<GlRenderer> r) {
    gl = r.get();
    w.tree.services().provide<Renderer>(w.tree, std::move(r), "Renderer");
    w.tree.set_view_size(W, H);
    w.tree.set_clock(&clock);
    w.new_scene();
    auto* sun = w.scene->make_child<SunLight>();
    sun->turn_to(Vec3(-0.4f, -0.6f, -1.0f));
    cam = w.scene->make_child<Camera>();
    cam->make_current();
    return true;
  }
  Image run(double seconds, const std::function<void(double)>& each = {}) {
    int n = int(seconds / DT + 0.5);
    double t = 0.0;
    for (int i = 0; i < n; ++i) {
      t += DT;
      if (each) each(t);
      clock.advance(DT);
      w.tree.advance(DT);
      gl->draw(w.tree);
    }
    return gl->screenshot(w.tree);
  }
  ~GlScene() { w.tree.set_clock(nullptr); }
  void save(const Image& img, const char* file) {
    const std::string path = std::string(testing::TempDir()) + "/" + file;
    EXPECT_EQ(save_png(img, path), 0);
    std::printf("picture: %s\n", path.c_str());
  }
};

TEST(CombatFxGl, MissileTrail) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, W, H);
  GlScene s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(4, 5, 17));
  s.cam->turn_to(Vec3(4, 0, 0));
  // A missile of size 0.6 weaving from left to right, with the projectile service's ribbons.
  auto* missile = s.w.scene->make_child<MeshNode>("Missile", Mesh::from_arrays(make_capsule(0.18f, 1.2f, 8, 2)));
  missile->set_material_override(ProcMesh::material(rgb(0.6f, 0.62f, 0.66f), 0.2f));
  const float size = 0.6f, wv = std::max(size, 0.5f);
  for (int k = 0; k < 2; ++k) {
    auto r = std::make_unique<RocketTrail>();
    r->source = missile;
    r->emit_offset = Vec3(0, 0, 1.1f * std::max(size, 0.4f));
    if (k == 0) {
      r->trail_shader = ShaderLibrary::shared().load(RocketTrail::SMOKE_SHADER);
      r->width = 0.9f * wv;
      r->life = 1.8f;
      r->min_dist = 0.28f;
      r->max_points = 110;
      r->render_prio = 0;
    } else {
      r->width = 0.45f * wv;
      r->life = 1.0f;
      r->min_dist = 0.12f;
      r->max_points = 80;
      r->render_prio = 1;
    }
    s.w.scene->add_child(std::move(r));
  }
  auto path = [](double t) {
    return Vec3(-16.0f + 20.0f * float(t), 3.0f * std::sin(float(t) * 4.0f), -3.0f * std::sin(float(t) * 2.0f));
  };
  Image img = s.run(1.3, [&](double t) {
    const Vec3 p = path(t), ahead = path(t + 0.01);
    missile->set_transform(Transform(facing(ahead - p) * Mat3(1.0f), p));
    missile->rotate_local(Vec3(1, 0, 0), -1.5707963f);  // the capsule stands along Y
  });
  ASSERT_FALSE(img.is_empty());
  s.save(img, "fx_missile_trail.png");
  const Vec2 head = s.cam->to_screen(path(1.3));
  const Vec2 mid = s.cam->to_screen(path(0.9));
  EXPECT_GT(bright(img, int(head.x) - 60, int(head.y) - 40, int(head.x) + 10, int(head.y) + 40, 300), 80)
      << "fire just behind the missile";
  EXPECT_GT(bright(img, int(mid.x) - 40, int(mid.y) - 40, int(mid.x) + 40, int(mid.y) + 40, 90), 100)
      << "smoke further back";
  EXPECT_LT(bright(img, 0, 0, 60, 60, 120), 10);
}

TEST(CombatFxGl, FighterBeam) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, W, H);
  GlScene s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(0, 3, 30));
  s.cam->turn_to(Vec3(0, 0, 0));
  auto* b = s.w.scene->make_child<LaserBeam>();
  b->setup(rgb(1.0f, 0.25f, 0.15f), 0.8f, true);
  const Vec3 from(-22, -4, 0), to(24, 5, -12);
  bool fired = false;
  Image img = s.run(0.42, [&](double t) {
    // The weapon's envelope: charge to 0.25 over 0.35 s, then the shot at full strength.
    b->intensity = t < 0.35 ? float(t / 0.35) * 0.25f : 1.0f;
    if (t >= 0.35 && !fired) {
      b->fire_pulse();
      fired = true;
    }
    b->aim(from, to);
  });
  ASSERT_FALSE(img.is_empty());
  s.save(img, "fx_fighter_beam.png");
  const Vec2 mid = s.cam->to_screen((from + to) * 0.5f);
  EXPECT_GT(bright(img, int(mid.x) - 30, int(mid.y) - 30, int(mid.x) + 30, int(mid.y) + 30, 200), 30);
  const Vec2 m = s.cam->to_screen(from);
  EXPECT_GT(bright(img, int(m.x) - 30, int(m.y) - 30, int(m.x) + 40, int(m.y) + 30, 400), 20) << "muzzle glow";
  // The core burns white; the sheath just beside it shows the weapon's red.
  int reddest = -255;
  for (int dy = -8; dy <= 8; ++dy) {
    const uint8_t* q = img.at(int(mid.x), int(mid.y) + dy);
    reddest = std::max(reddest, int(q[0]) - int(q[2]));
  }
  EXPECT_GT(reddest, 50) << "a red beam";
  EXPECT_LT(bright(img, 0, 0, 60, 60, 120), 10);
}

TEST(CombatFxGl, CapitalBeam) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, W, H);
  GlScene s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(0, 10, 90));
  s.cam->turn_to(Vec3(0, 0, 0));
  auto* b = s.w.scene->make_child<LaserBeam>();
  b->setup(rgb(0.3f, 0.6f, 1.0f), 2.1f, false);
  const Vec3 from(-70, -6, -10), to(70, 8, -30);
  Image img = s.run(1.1, [&](double) { b->aim(from, to); });
  ASSERT_FALSE(img.is_empty());
  s.save(img, "fx_capital_beam.png");
  EXPECT_EQ(b->active_pulses().size(), 3u);
  const Vec2 mid = s.cam->to_screen((from + to) * 0.5f);
  EXPECT_GT(bright(img, int(mid.x) - 40, int(mid.y) - 40, int(mid.x) + 40, int(mid.y) + 40, 300), 100);
  const uint8_t* c = img.at(int(mid.x), int(mid.y));
  EXPECT_GT(c[2], 150) << "a blue-white core";
  EXPECT_LT(bright(img, 0, 0, 60, 60, 120), 10);
}

TEST(CombatFxGl, ExhaustPlume) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, W, H);
  GlScene s;
  s.start(std::move(gl));
  s.cam->set_position(Vec3(0, 4, 30));
  s.cam->turn_to(Vec3(0, 0, 0));
  auto* field = s.w.scene->make_child<ExhaustField>("Exhaust");
  Rng rng(5);
  // A missile flying right at 30 m/s: 2 jet puffs and 3 trail puffs a step, as missiles emit.
  const float trail_size = 0.8f;
  Vec3 pos(-20, 0, 0);
  const Vec3 vel(30, 0, 0);
  Image img = s.run(1.2, [&](double) {
    pos += vel * float(DT);
    const Vec3 back = -normalized(vel);
    for (int i = 0; i < 2; ++i)
      field->emit(pos + back * 0.3f, back * 6.0f + Vec3(float(rng.range(-0.5, 0.5)), float(rng.range(-0.5, 0.5)), 0),
                  0.16f, 0.42f * trail_size, 0.05f, rgb(1.0f, 0.75f, 0.35f, 0.8f));
    for (int i = 0; i < 3; ++i) {
      const Vec3 jitter(float(rng.range(-1, 1)), float(rng.range(-1, 1)), float(rng.range(-1, 1)));
      field->emit(pos + back * (0.5f + 0.5f * float(i)) * 0.3f, back * 2.0f + jitter * 0.6f, 1.1f,
                  1.3f * trail_size, 1.9f, rgb(0.9f, 0.55f, 0.3f, 0.22f));
    }
  });
  ASSERT_FALSE(img.is_empty());
  s.save(img, "fx_exhaust_plume.png");
  const Vec2 nozzle = s.cam->to_screen(pos);
  const Vec2 tail = s.cam->to_screen(pos - vel * 0.6f);
  EXPECT_GT(bright(img, int(nozzle.x) - 25, int(nozzle.y) - 15, int(nozzle.x) + 5, int(nozzle.y) + 15, 300), 20)
      << "a hot jet at the nozzle";
  EXPECT_GT(bright(img, int(tail.x) - 30, int(tail.y) - 30, int(tail.x) + 30, int(tail.y) + 30, 60), 200)
      << "a fading plume behind";
  const Vec2 old = s.cam->to_screen(pos - vel * 1.15f);
  EXPECT_LT(bright(img, int(old.x) - 20, int(old.y) - 20, int(old.x) + 20, int(old.y) + 20, 60), 40)
      << "puffs past their life are gone";
}

// The warm-up drawn for real on both rendering methods: every material it puts up goes
// through the renderer's pipeline builds, and it leaves after its 6 frames.
TEST(CombatFxGl, ShaderWarmupDrawsOnBothMethods) {
  for (const char* method : {METHOD_FORWARD_PLUS, METHOD_COMPATIBILITY}) {
    SCOPED_TRACE(method);
    MAKE_GL_OR_SKIP(gl, method, 320, 180);
    GlScene s;
    s.start(std::move(gl));
    Weak<ShaderWarmup> w(s.cam->make_child<ShaderWarmup>());
    ASSERT_GT(w->materials().size(), 40u);
    Image img = s.run(5 * DT);
    EXPECT_TRUE(w.is_alive());
    EXPECT_GT(s.gl->stats().draw_calls, 30);
    s.run(DT);
    EXPECT_FALSE(w.is_alive());
  }
}

}  // namespace
}  // namespace vx
