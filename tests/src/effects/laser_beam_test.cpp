// LaserBeam: the full form's pulse pace and impact bursts (through a recording stand-in for
// the effects service's burst), the slim flash, aiming (coincident points, the side vector
// seen along the axis), lights on the low end, stop, and the flare texture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/texture.h"
#include "src/effects/laser_beam.h"
#include "tests/src/effects/effects_test_util.h"

namespace vx {
namespace {

using fx_test::EffectsWorld;
// One frame at 60 Hz. The time limits below are given as fractions of it, so they read as "within
// a frame".
constexpr double DT = 1.0 / 60.0;

// One recorded impact. Its time is the recorder's `now`, which the test moves by hand, not a clock
// inside the beam.
struct Burst {
  double at;
  Vec3 pos;
  Color color;
};

// Puts a recorder in the class-wide impact seam for one test; `now` is the test's time at the
// end of the frame being run.
struct BurstRecorder {
  // The lambda keeps the recorder's address, so the recorder must stay where it was built for as
  // long as the hook is set.
  BurstRecorder() {
    LaserBeam::impact_burst = [this](LaserBeam&, const Vec3& p, const Color& c) {
      bursts.push_back({now, p, c});
    };
  }
  // The hook is shared by the whole class, so leaving it set would let a later test's beam call
  // into a destroyed recorder.
  ~BurstRecorder() { LaserBeam::impact_burst = nullptr; }
  // Must be raised by DT before the tree advances, or bursts are stamped one frame early. Tests
  // that only check for the absence of bursts leave it at zero.
  double now = 0.0;
  std::vector<Burst> bursts;
};

// A world with a camera at z = 10 and one beam. The width is 2.1 for the full form and 0.8 for the
// slim one; the size checks below are worked out from 2.1.
struct BeamRig {
  explicit BeamRig(bool slim, bool low_end = false) {
    // Class-wide, so each rig writes it, which also undoes the value an earlier test left. It is
    // set after the world is built and before the beam is created and set up.
    Fx::low_end = low_end;
    cam = w.scene->make_child<Camera>();
    cam->set_position(Vec3(0.0f, 0.0f, 10.0f));
    beam = w.scene->make_child<LaserBeam>();
    beam->setup(rgb(0.3f, 0.6f, 1.0f), slim ? 0.8f : 2.1f, slim);
  }
  // Frames of the owner: aim, then the tree's step.
  void run(double seconds, const Vec3& from, const Vec3& to) {
    // The added half rounds to the nearest frame. Plain truncation could lose one when the
    // quotient lands just under a whole number: 0.2 s must give 12 frames, not 11.
    int n = int(seconds / DT + 0.5);
    for (int i = 0; i < n; ++i) {
      if (Weak<LaserBeam>(beam).is_alive()) beam->aim(from, to);
      w.tree.advance(DT);
    }
  }
  EffectsWorld w;
  Camera* cam = nullptr;
  LaserBeam* beam = nullptr;
};

// The three values fit 0.13 of the beam's length held between 8 and 46: 30 gives 3.9, raised to 8;
// 100 gives 13; 500 gives 65, cut to 46.
TEST(LaserBeam, PulseLengthClamps) {
  EXPECT_FLOAT_EQ(LaserBeam::pulse_length(30.0f), 8.0f);
  EXPECT_FLOAT_EQ(LaserBeam::pulse_length(100.0f), 13.0f);
  EXPECT_FLOAT_EQ(LaserBeam::pulse_length(500.0f), 46.0f);
}

TEST(LaserBeam, FullBeamPulsesEveryHalfSecondAndBurstsAtTheTarget) {
  BeamRig r(false);
  BurstRecorder rec;
  const Vec3 from(0, 0, 0), to(0, 0, -300);
  r.beam->aim(from, to);
  rec.now += DT;
  r.w.tree.advance(DT);
  ASSERT_EQ(r.beam->active_pulses().size(), 1u) << "the first pulse leaves in the first frame";
  size_t most = 0;
  // With the frame above this makes 241 frames, about 4.02 s. The sixth burst is due at 3.75 s and
  // a seventh not before 4.25 s, so the count has room on both sides.
  for (int i = 0; i < 240; ++i) {
    r.beam->aim(from, to);
    rec.now += DT;
    r.w.tree.advance(DT);
    most = std::max(most, r.beam->active_pulses().size());
    // Pulses come from a fixed pool of four. One that ends has to go back to the free list in the
    // same frame, or the sum drops.
    EXPECT_EQ(r.beam->active_pulses().size() + r.beam->free_pulses().size(), 4u);
  }
  // A flight takes 1.25 s and a pulse leaves every 0.5 s, so 2.5 are under way on average: two or
  // three at a time, which leaves one of the four spare.
  EXPECT_EQ(most, 3u);
  // 4.0 s in: bursts at 1.25, then every 0.5 s to 3.75. The first pulse takes its first
  // frame's step at once, so the later ones may trail the half-second grid by one frame.
  ASSERT_EQ(rec.bursts.size(), 6u);
  // 1.25 s is exactly 75 frames, so half a frame of tolerance pins the first burst to that very
  // frame. The loop below allows a whole frame plus rounding.
  EXPECT_NEAR(rec.bursts[0].at, 1.25, 0.5 * DT);
  for (size_t i = 0; i < rec.bursts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rec.bursts[i].at, 1.25 + 0.5 * double(i), 1.01 * DT);
    EXPECT_EQ(rec.bursts[i].pos, to);
    EXPECT_EQ(rec.bursts[i].color, rgb(0.3f, 0.6f, 1.0f));
  }
}

TEST(LaserBeam, PulsesTravelAlongTheBeamAtTheirLength) {
  struct Case {
    float length, pulse;
  };
  for (const Case& c : {Case{30.0f, 8.0f}, Case{500.0f, 46.0f}}) {
    SCOPED_TRACE(c.length);
    BeamRig r(false);
    // The start is off the origin, so a placement that forgot to add `from` would fail the
    // distance check.
    const Vec3 from(5, 0, 0), to = from + Vec3(0, 0, -c.length);
    r.run(0.5, from, to);
    ASSERT_FALSE(r.beam->active_pulses().empty());
    // A pulse holds its place as a fraction of the beam, `phase`, and names its pooled node by
    // `index`. The expected position is worked out from that phase, not from the frame count.
    const LaserBeam::Pulse& p = r.beam->active_pulses().front();
    MeshNode* n = r.beam->pulse_node(p.index);
    ASSERT_TRUE(n && n->is_visible());
    EXPECT_NEAR(glm::distance(n->position(), from + (to - from) * float(p.phase)), 0.0f, 1e-3f);
    const Vec3 s = n->transform().scale();
    EXPECT_NEAR(s.y, c.pulse, 1e-3f);
    EXPECT_NEAR(s.x, 1.9f * r.beam->effective_width(), 1e-4f);
    // The pulse's local Y axis runs along the beam, here toward -Z. That is why y carries the
    // length and x the width in the scale above.
    EXPECT_NEAR(glm::dot(normalized(n->basis()[1]), Vec3(0, 0, -1)), 1.0f, 1e-5f);
    auto* m = static_cast<GlslMaterial*>(n->material_override().get());
    EXPECT_FLOAT_EQ(m->params().get_float("beam_len"), c.pulse);
  }
}

TEST(LaserBeam, AimPlacesCoreGlowEndsAndLights) {
  BeamRig r(false);
  EXPECT_FALSE(r.beam->muzzle_glow()->is_visible()) << "ends hidden until the first aim";
  EXPECT_FALSE(r.beam->flare(0)->is_visible());
  r.beam->intensity = 0.5f;
  const Vec3 from(0, 0, 0), to(0, 0, -100);
  r.beam->aim(from, to);
  // Intensity scales only 0.7 of the width, so a beam at zero intensity still keeps 0.3 of it.
  // Here 2.1 * 0.65 = 1.365, giving a core of about 0.46 and a glow of about 2.05.
  const float w = 2.1f * (0.3f + 0.7f * 0.5f);
  EXPECT_FLOAT_EQ(r.beam->effective_width(), w);
  MeshNode* core = r.beam->core();
  ASSERT_TRUE(core && r.beam->glow());
  EXPECT_EQ(core->position(), Vec3(0, 0, -50));
  EXPECT_NEAR(core->transform().scale().y, 100.0f, 1e-3f);
  // The thickness may differ from the nominal value by a tenth, while the length above is held to
  // a thousandth.
  EXPECT_NEAR(core->transform().scale().x, 0.34f * w, 0.34f * w * 0.1f + 1e-5f);
  EXPECT_NEAR(r.beam->glow()->transform().scale().x, 1.5f * w, 1.5f * w * 0.1f + 1e-5f);
  // Glows, flares and lights sit a little inside the beam, each at its own distance: the muzzle
  // glow 1.5 in, its flare 1.8 and its light 2.5, the hit glow 1.0 short of the target and its
  // light 2.0.
  EXPECT_EQ(r.beam->muzzle_glow()->position(), Vec3(0, 0, -1.5f));
  EXPECT_EQ(r.beam->hit_glow()->position(), Vec3(0, 0, -99.0f));
  EXPECT_EQ(r.beam->flare(0)->position(), Vec3(0, 0, -1.8f));
  EXPECT_TRUE(r.beam->flare(1)->is_visible());
  PointLight* ml = r.beam->muzzle_light();
  PointLight* hl = r.beam->hit_light();
  ASSERT_TRUE(ml && hl);
  EXPECT_EQ(ml->position(), Vec3(0, 0, -2.5f));
  EXPECT_EQ(hl->position(), Vec3(0, 0, -98.0f));
  EXPECT_FLOAT_EQ(ml->range, 14.0f * w);
  // The energy is checked as a range, not a value. At intensity 0.5 the muzzle light lies in 0.75
  // to 1.5 and the hit light in 1.25 to 2.5.
  EXPECT_GE(ml->energy, 1.5f * 0.5f);
  EXPECT_LE(ml->energy, 3.0f * 0.5f);
  EXPECT_GE(hl->energy, 2.5f * 0.5f);
  EXPECT_LE(hl->energy, 5.0f * 0.5f);

  // Coincident points move nothing but are stored.
  const Transform before = core->transform();
  // The points are 0.005 apart, not equal, so this covers a minimum length and not just a zero
  // one.
  r.beam->aim(Vec3(3, 3, 3), Vec3(3, 3, 3.005f));
  EXPECT_EQ(core->transform(), before);
  EXPECT_EQ(r.beam->to(), Vec3(3, 3, 3.005f));
  r.w.tree.advance(DT);
  EXPECT_TRUE(r.beam->active_pulses().empty()) << "no pulses on a beam too short to hold one";
}

// On the low end both light pointers are null, so code that uses them has to check first. The
// glows and pulses stay.
TEST(LaserBeam, LowEndBeamHasNoLights) {
  BeamRig r(false, true);
  r.run(0.2, Vec3(0), Vec3(0, 0, -50));
  EXPECT_EQ(r.beam->muzzle_light(), nullptr);
  EXPECT_EQ(r.beam->hit_light(), nullptr);
  EXPECT_TRUE(r.beam->muzzle_glow()->is_visible());
  EXPECT_FALSE(r.beam->active_pulses().empty());
}

TEST(LaserBeam, SlimRibbonFacesTheCameraAndKeepsItsSideAlongTheAxis) {
  BeamRig r(true);
  r.beam->aim(Vec3(0, 0, 0), Vec3(20, 0, 0));
  MeshNode* rib = r.beam->ribbon();
  ASSERT_TRUE(rib && rib->is_visible());
  EXPECT_EQ(r.beam->core(), nullptr);
  EXPECT_EQ(r.beam->glow(), nullptr);
  // Seen from +Z the ribbon lies in the XY plane: its side is +-Y.
  const Vec3 side = r.beam->side();
  // Only the line of the side vector is fixed here; its sign depends on the order of the cross
  // product. The next check ties the ribbon's X axis to the same sign.
  EXPECT_NEAR(std::fabs(side.y), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(normalized(rib->basis()[0]), side), 0.0f, 1e-5f);
  EXPECT_NEAR(rib->transform().scale().y, 20.0f, 1e-3f);
  // Now aimed straight away from the camera: the cross product collapses, the side stays.
  r.beam->aim(Vec3(0, 0, 0), Vec3(0, 0, -40));
  EXPECT_EQ(r.beam->side(), side);
  const Vec3 x = rib->basis()[0];
  // A side of zero length would show up here as a NaN or an empty axis. The length must still
  // follow the new aim.
  EXPECT_TRUE(std::isfinite(x.x) && glm::length(x) > 0.0f);
  EXPECT_NEAR(rib->transform().scale().y, 40.0f, 1e-3f);
}

TEST(LaserBeam, SlimFlashRunsOnceAndRestartsFromTheMuzzle) {
  BeamRig r(true);
  auto* m = static_cast<GlslMaterial*>(r.beam->ribbon()->material_override().get());
  r.run(0.05, Vec3(0), Vec3(40, 0, 0));
  EXPECT_FLOAT_EQ(m->params().get_float("pulse_pos"), -1.0f);
  r.beam->fire_pulse();
  r.run(0.1, Vec3(0), Vec3(40, 0, 0));
  const float t = float(r.beam->flash_time() / LaserBeam::RPULSE_DUR);
  // The flash eases out, fast at the muzzle and slower toward the target: halfway through its time
  // it is already at 1 - 0.5^1.8, about 0.71 of the beam. The time is read from the beam, so the
  // check does not depend on the frame count.
  EXPECT_NEAR(m->params().get_float("pulse_pos"), 1.0f - std::pow(1.0f - t, 1.8f), 1e-5f);
  EXPECT_FLOAT_EQ(m->params().get_float("pulse_amt"), 1.0f);
  const float midway = m->params().get_float("pulse_pos");
  r.beam->fire_pulse();
  // A shot during a flash restarts it; it is neither queued nor ignored.
  EXPECT_EQ(r.beam->flash_time(), 0.0);
  r.run(DT, Vec3(0), Vec3(40, 0, 0));
  EXPECT_LT(m->params().get_float("pulse_pos"), midway) << "a second shot starts at the muzzle";
  r.run(0.3, Vec3(0), Vec3(40, 0, 0));
  // -1 means no flash, both for the time and for the shader's `pulse_pos`. Zero would be a flash
  // at the muzzle.
  EXPECT_EQ(r.beam->flash_time(), -1.0);
  EXPECT_FLOAT_EQ(m->params().get_float("pulse_pos"), -1.0f);
  EXPECT_FLOAT_EQ(m->params().get_float("pulse_amt"), 0.0f);
}

TEST(LaserBeam, FullBeamIgnoresFirePulse) {
  BeamRig r(false);
  r.beam->fire_pulse();
  EXPECT_EQ(r.beam->flash_time(), -1.0);
}

TEST(LaserBeam, StopShrinksAcrossThenFrees) {
  for (bool slim : {false, true}) {
    SCOPED_TRACE(slim ? "slim" : "full");
    BeamRig r(slim);
    BurstRecorder rec;
    // Long enough for a pulse to be under way, so front() below has one to return, and too short
    // for any to reach the target.
    r.run(0.8, Vec3(0), Vec3(0, 0, -60));
    MeshNode* body = slim ? r.beam->ribbon() : r.beam->core();
    const Vec3 s0 = body->transform().scale();
    MeshNode* pulse = slim ? nullptr : r.beam->pulse_node(r.beam->active_pulses().front().index);
    const float p0 = pulse ? pulse->transform().scale().x : 0.0f;
    // The beam frees itself after stop(), so the raw pointer may be used only while this handle is
    // alive. The local `w` is the handle; `r.w` is the world.
    Weak<LaserBeam> w(r.beam);
    r.beam->stop();
    EXPECT_FALSE(r.beam->muzzle_glow()->is_visible());
    EXPECT_FALSE(r.beam->hit_glow()->is_visible());
    EXPECT_FALSE(r.beam->flare(0)->is_visible());
    if (!slim) {
      EXPECT_FALSE(r.beam->muzzle_light()->is_visible());
    }
    const size_t pulses = r.beam->active_pulses().size();
    // The world is stepped directly, not through the rig's run(), so nothing aims the beam while
    // it shrinks.
    r.w.run(0.125);
    ASSERT_TRUE(w.is_alive());
    const Vec3 s = body->transform().scale();
    // Half the width after 0.125 s fits an even shrink over about 0.25 s. One frame is then about
    // 0.067 of the width, which the tolerance of 0.08 covers.
    EXPECT_NEAR(s.x / s0.x, 0.5f, 0.08f);
    EXPECT_NEAR(s.y, s0.y, 1e-3f) << "length kept";
    if (pulse) {
      EXPECT_NEAR(pulse->transform().scale().x / p0, 0.5f, 0.08f);
    }
    EXPECT_EQ(r.beam->active_pulses().size(), pulses) << "per-frame updates ended";
    r.w.run(0.15);
    EXPECT_FALSE(w.is_alive());
    EXPECT_TRUE(rec.bursts.empty());
  }
}

TEST(LaserBeam, FlareTextureIsAStarWithTwelveRays) {
  auto tex = LaserBeam::flare_tex();
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex, LaserBeam::flare_tex()) << "built once";
  ASSERT_EQ(tex->width(), 128);
  ASSERT_EQ(tex->height(), 128);
  const auto& b = tex->bytes();
  auto px = [&](int x, int y) { return &b[(size_t(y) * 128 + x) * 4]; };
  // Reads the alpha at a polar point of the unit circle, whose centre is pixel (64, 64). A radius
  // of 0.5 at angle 0 gives x = 1.5 * 64 = 96, y = 64.
  auto at = [&](float r, float angle) {
    const int x = int(std::floor((std::cos(angle) * r + 1.0f) * 64.0f));
    const int y = int(std::floor((std::sin(angle) * r + 1.0f) * 64.0f));
    return int(px(x, y)[3]);
  };
  EXPECT_EQ(px(64, 64)[3], 255) << "bright centre";
  EXPECT_EQ(px(0, 0)[3], 0) << "outside the unit circle";
  EXPECT_EQ(px(127, 127)[3], 0);
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; y += 7) {
      const uint8_t* p = px(x, y);
      ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << x << "," << y;
    }
  // A big ray (angle 0, i = 0) runs far out; between rays it is dark there.
  const float TAU = 6.2831853f;
  EXPECT_GT(at(0.5f, 0.0f), 50);
  EXPECT_GT(at(0.5f, TAU * 3.0f / 12.0f), 50) << "every third ray is big";
  EXPECT_LT(at(0.5f, TAU * 1.7f / 12.0f), 25);
  // A small ray (i = 1 at 1.37 / 12 of a turn) shows near the centre only.
  EXPECT_GT(at(0.25f, TAU * 1.37f / 12.0f), at(0.25f, TAU * 2.2f / 12.0f) + 10);
}

// Here setup() runs before the beam is in a tree, the reverse of the rig's order. After add_child
// the glow must still carry the service's own disc.
TEST(LaserBeam, EndGlowsUseTheServiceDiscAlsoWhenSetUpBeforeAdding) {
  EffectsWorld w;
  auto b = std::make_unique<LaserBeam>();
  b->setup(rgb(1.0f, 0.2f, 0.2f), 0.8f, true);
  LaserBeam* beam = w.scene->add_child(std::move(b));
  auto* glow = static_cast<SurfaceMaterial*>(beam->muzzle_glow()->material_override().get());
  EXPECT_EQ(glow->albedo_texture, w.effects->soft_disc());
  EXPECT_EQ(glow->billboard, BillboardMode::ENABLED);
  EXPECT_TRUE(glow->billboard_keep_scale);
  EXPECT_EQ(glow->state.blend, BlendMode::ADD);
  auto* flare = static_cast<SurfaceMaterial*>(beam->flare(1)->material_override().get());
  EXPECT_EQ(flare->albedo_texture, LaserBeam::flare_tex());
  EXPECT_FLOAT_EQ(flare->albedo_color.a, 0.7f);
}

}  // namespace
}  // namespace vx
