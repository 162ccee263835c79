// Compositor passes through the null back end: when a pass is set up and called, what it is
// handed, and the dispatches the GL path would make.
#include "engine/render/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"

namespace vx {
namespace {

std::string data_root() {
  const char* env = std::getenv("VOXMERION_DATA");
  return env ? env : ".";
}

// Dispatches over the whole render size, for every view with colour, with the given values.
class TestPass : public CompositorPass {
 public:
  TestPass(std::string path, ShaderLibrary& lib, bool motion = false,
           CompositorPoint point = CompositorPoint::AFTER_TRANSPARENT)
      : CompositorPass(std::move(path), point, motion) {
    set_library(lib);
  }
  void render(PassFrame& f) override {
    ++calls;
    sizes.push_back(f.render_size());
    velocity_seen = f.has_velocity(0);
    PassConstants c{float(f.render_size().x), float(f.render_size().y), strength, samples};
    for (int v = 0; v < f.view_count(); ++v)
      if (f.has_color(v)) f.dispatch(v, c, PassFrame::groups_for(f.render_size()));
  }
  int calls = 0;
  std::vector<IVec2> sizes;
  bool velocity_seen = false;
  float strength = 1.0f;
  int32_t samples = 8;
};

struct PassScene {
  ShaderLibrary lib{data_root()};
  SceneTree tree;
  NullRenderer renderer{IVec2(1920, 1080)};
  SceneEnvironment* env;
  Camera* cam;
  PassScene() {
    env = tree.root()->make_child<SceneEnvironment>();
    env->compositor = std::make_shared<Compositor>();
    cam = tree.root()->make_child<Camera>();
    renderer.set_compute_available(true);
  }
  std::shared_ptr<TestPass> add(const char* path, bool motion = false,
                                CompositorPoint point = CompositorPoint::AFTER_TRANSPARENT) {
    auto p = std::make_shared<TestPass>(path, lib, motion, point);
    env->compositor->add(p);
    return p;
  }
};

constexpr const char* INVERT = "tests/fixtures/render/invert_comp";

TEST(Compositor, CallbackGetsTheRenderSizeAndDispatchesCoverItIn8x8Groups) {
  struct Case {
    IVec2 size;
    int calls;
    IVec3 groups;
  } cases[] = {
      {{1920, 1080}, 1, {240, 135, 1}},
      {{1280, 720}, 1, {160, 90, 1}},
      {{1281, 721}, 1, {161, 91, 1}},
      {{1, 1}, 1, {1, 1, 1}},
      {{0, 720}, 0, {}},  // a zero-wide view calls no pass
      {{640, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << "x" << c.size.y);
    PassScene s;
    auto pass = s.add(INVERT);
    s.renderer.set_viewport_size(c.size);
    ASSERT_TRUE(s.renderer.draw(s.tree));
    EXPECT_EQ(pass->calls, c.calls);
    ASSERT_EQ(s.renderer.dispatches().size(), size_t(c.calls));
    if (!c.calls) continue;
    EXPECT_EQ(pass->sizes[0], c.size);
    const ComputeDispatch& d = s.renderer.dispatches()[0];
    EXPECT_EQ(d.groups, c.groups);
    EXPECT_EQ(d.pass, pass.get());
    EXPECT_EQ(d.view, 0);
    EXPECT_EQ(d.image0, PassImage::VIEW_COLOR);
  }
}

TEST(Compositor, SixteenBytesGoInTheirOrderLittleEndian) {
  PassScene s;
  auto pass = s.add(INVERT);
  pass->strength = 0.75f;
  pass->samples = -3;  // the block carries what the pass gives; clamping is the pass's job
  ASSERT_TRUE(s.renderer.draw(s.tree));
  ASSERT_EQ(s.renderer.dispatches().size(), 1u);
  const auto& b = s.renderer.dispatches()[0].constants;
  // 1920.0f = 0x44F00000, 1080.0f = 0x44870000, 0.75f = 0x3F400000, -3 = 0xFFFFFFFD.
  const uint8_t want[16] = {0x00, 0x00, 0xF0, 0x44, 0x00, 0x00, 0x87, 0x44,
                            0x00, 0x00, 0x40, 0x3F, 0xFD, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[size_t(i)], want[i]) << "byte " << i;
  PassConstants back = unpack_constants(b);
  EXPECT_EQ(back.width, 1920.0f);
  EXPECT_EQ(back.height, 1080.0f);
  EXPECT_EQ(back.strength, 0.75f);
  EXPECT_EQ(back.samples, -3);
}

TEST(Compositor, PassesRunInOrderOnlyAfterTransparentAndOnlyWithCompute) {
  PassScene s;
  auto a = s.add(INVERT);
  auto early = s.add(INVERT, false, CompositorPoint::AFTER_OPAQUE);
  auto b = s.add("tests/fixtures/render/motion_red_comp", true);
  ASSERT_TRUE(s.renderer.draw(s.tree));
  ASSERT_EQ(s.renderer.dispatches().size(), 2u);
  EXPECT_EQ(s.renderer.dispatches()[0].pass, a.get());
  EXPECT_EQ(s.renderer.dispatches()[1].pass, b.get());
  EXPECT_EQ(early->calls, 0);
  // b asks for motion vectors, so the frame makes them and every pass may bind them.
  EXPECT_TRUE(s.renderer.last_frame().motion_vectors);
  EXPECT_TRUE(a->velocity_seen);
  EXPECT_EQ(s.renderer.dispatches()[0].image1, PassImage::VIEW_VELOCITY);

  // Without compute nothing is set up or called, and no motion vectors are made.
  PassScene off;
  off.renderer.set_compute_available(false);
  auto c = off.add("tests/fixtures/render/motion_red_comp", true);
  ASSERT_TRUE(off.renderer.draw(off.tree));
  EXPECT_EQ(c->calls, 0);
  EXPECT_TRUE(off.renderer.dispatches().empty());
  EXPECT_FALSE(off.renderer.last_frame().motion_vectors);
  // A plain NullRenderer has no compute; one made as forward_plus has, gl_compatibility not.
  EXPECT_FALSE(NullRenderer().compute_available());
  EXPECT_TRUE(NullRenderer({64, 64}, NullRenderer::capabilities_for(METHOD_FORWARD_PLUS)).compute_available());
  EXPECT_FALSE(NullRenderer({64, 64}, NullRenderer::capabilities_for(METHOD_COMPATIBILITY)).compute_available());
}

TEST(Compositor, PassThatCannotBeSetUpStaysInertAndQuiet) {
  struct Case {
    const char* path;
  } cases[] = {
      {"tests/fixtures/render/no_such_pass"},  // missing file
      {"tests/fixtures/render/banded_tint"},   // a drawing shader, not a compute one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PassScene s;
    auto bad = s.add(c.path, true);
    auto good = s.add(INVERT);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.renderer.draw(s.tree));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bad->calls, 0);
    EXPECT_EQ(good->calls, 3);  // the others run on
    // An inert pass asks for nothing: no motion vectors for it.
    EXPECT_FALSE(s.renderer.last_frame().motion_vectors);
  }
}

TEST(Compositor, MotionVectorsOnlyWhileAskedAndMovedDrawsMarked) {
  PassScene s;
  auto box = Mesh::from_arrays(make_box({1, 1, 1}));
  auto* still = s.tree.root()->make_child<MeshNode>("Still", box);
  still->set_position(Vec3(-2, 0, -10));
  auto* mover = s.tree.root()->make_child<MeshNode>("Mover", box);
  mover->set_position(Vec3(2, 0, -10));
  mover->set_material_override(SurfaceMaterial::make());  // its own draw, not batched with still
  auto* field = s.tree.root()->make_child<InstancedMesh>("Field", box);
  field->set_instance_count(4);
  field->set_position(Vec3(0, 3, -10));

  ASSERT_TRUE(s.renderer.draw(s.tree));
  EXPECT_FALSE(s.renderer.last_frame().motion_vectors);  // no pass asks yet
  EXPECT_TRUE(s.renderer.last_frame().prev_instances.empty());

  auto pass = s.add("tests/fixtures/render/motion_red_comp", true);
  ASSERT_TRUE(s.renderer.draw(s.tree));
  mover->set_position(Vec3(2.5f, 0, -10));
  field->set_instance_transform(2, Transform::at(Vec3(1, 0, 0)));
  ASSERT_TRUE(s.renderer.draw(s.tree));
  const FrameData& f = s.renderer.last_frame();
  EXPECT_TRUE(f.motion_vectors);
  EXPECT_EQ(f.prev_instances.size(), f.instances.size());
  int moved = 0, still_draws = 0;
  for (const DrawCall& d : f.draws) {
    std::vector<ObjectId> ids = s.renderer.nodes_of(d);
    bool has_mover = std::find(ids.begin(), ids.end(), mover->id()) != ids.end();
    bool has_field = d.instanced == field;
    if (has_mover || has_field) {
      EXPECT_TRUE(d.moved);
      ++moved;
    }
    if (std::find(ids.begin(), ids.end(), still->id()) != ids.end() && !has_mover) {
      EXPECT_FALSE(d.moved);
      ++still_draws;
    }
  }
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(still_draws, 1);
  // The mover's last-frame transform sits beside its current one.
  for (const DrawCall& d : f.draws) {
    if (d.instanced || !d.moved) continue;
    for (uint32_t i = 0; i < d.instance_count; ++i) {
      EXPECT_FLOAT_EQ(f.instances[d.first_instance + i].rows[0].w, 2.5f);
      EXPECT_FLOAT_EQ(f.prev_instances[d.first_instance + i].rows[0].w, 2.0f);
    }
  }
  // A frame later nothing moved any more.
  ASSERT_TRUE(s.renderer.draw(s.tree));
  for (const DrawCall& d : s.renderer.last_frame().draws) EXPECT_FALSE(d.moved);

  // Taking the pass away stops the motion vectors.
  s.env->compositor->remove(pass.get());
  ASSERT_TRUE(s.renderer.draw(s.tree));
  EXPECT_FALSE(s.renderer.last_frame().motion_vectors);
}

}  // namespace
}  // namespace vx
