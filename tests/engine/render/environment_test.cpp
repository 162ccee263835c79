// The environment, lights, views and render scale through the null back end: what a frame asks
// the device to draw on each method, and the tone curve the picture goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/tonemap.h"
#include "engine/render/view.h"

namespace vx {
namespace {

// The curve is tested by properties it must have rather than by stored outputs: fixed ends, no
// reversals, neutral greys, and exposure acting as a plain multiplier.
TEST(ToneCurve, AgxTable) {
  const float white = 8.0f;
  // Black stays black.
  EXPECT_EQ(agx_tonemap(Vec3(0.0f), 1.05f, white), Vec3(0.0f));
  // Grey at the white point comes out white; brighter clips to it.
  for (float v : {white, 2.0f * white, 1000.0f}) {
    SCOPED_TRACE(v);
    Vec3 c = agx_tonemap(Vec3(v), 1.0f, white);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], 1.0f, 1.0f / 255.0f);
  }
  // Monotone from black to the white point, and grey stays grey.
  float last = -1.0f;
  // A constant factor spreads 44 samples evenly by ratio, from 0.0005 to about 7.3, where equal
  // steps would leave the dark end nearly untested. Starting last at -1 lets the first sample
  // pass.
  for (float v = 0.0005f; v <= white; v *= 1.25f) {
    Vec3 c = agx_tonemap(Vec3(v), 1.0f, white);
    EXPECT_GE(c.g, last) << v;
    EXPECT_NEAR(c.r, c.g, 2e-3f) << v;
    EXPECT_NEAR(c.b, c.g, 2e-3f) << v;
    last = c.g;
  }
  // Exposure scales the input.
  for (float e : {0.5f, 1.05f, 3.0f}) {
    Vec3 a = agx_tonemap(Vec3(0.2f, 0.5f, 0.1f), e, white);
    Vec3 b = agx_tonemap(Vec3(0.2f, 0.5f, 0.1f) * e, 1.0f, white);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << e;
  }
  // The environment's tone mapper picks the curve; linear clamps.
  SceneEnvironment env;
  // A fresh environment uses the linear curve: 2.0 is cut to 1, -1.0 to 0, and 0.5 passes
  // unchanged, which also needs a default exposure of 1.
  EXPECT_EQ(tonemap(env, Vec3(2.0f, 0.5f, -1.0f)), Vec3(1.0f, 0.5f, 0.0f));
  env.tonemapper = ToneMapper::AGX;
  env.white = white;
  EXPECT_EQ(tonemap(env, Vec3(0.3f)), agx_tonemap(Vec3(0.3f), 1.0f, white));
}

// A camera at the origin looking down -Z, the builder's environment and a shadowed sun.
struct LitScene {
  SceneTree tree;
  NullRenderer renderer;
  Camera* cam;
  SceneEnvironment* env;
  SunLight* sun;
  // Every setting below is switched on whatever the method, so a difference between two frames
  // comes from the renderer's capabilities alone.
  explicit LitScene(const char* method) : renderer({1280, 720}, NullRenderer::capabilities_for(method)) {
    cam = tree.root()->make_child<Camera>();
    env = tree.root()->make_child<SceneEnvironment>();
    env->background_color = rgb(0.1f, 0.2f, 0.3f);
    env->fog_enabled = true;
    env->fog_light_color = rgb(1.0f, 0.5f, 0.0f);
    env->fog_density = 0.001f;
    env->fog_sky_affect = 0.5f;
    env->ssao_enabled = true;
    env->glow_enabled = true;
    sun = tree.root()->make_child<SunLight>();
    sun->turn_to(Vec3(0.3f, -1.0f, -0.2f));
    sun->shadows = true;
    sun->shadow_max_distance = 900.0f;
    sun->shadow_split_1 = 0.06f;
    sun->shadow_split_2 = 0.15f;
    sun->shadow_split_3 = 0.4f;
    renderer.view().taa = true;
    renderer.view().screen_space_aa = true;
    renderer.view().debanding = true;
    renderer.view().msaa = 4;
    // The decal sits 5 ahead of the camera, so it is in view and a method with decals lists
    // exactly one.
    auto* d = tree.root()->make_child<Decal>();
    d->emission_texture = Texture::from_bytes(1, 1, TextureFormat::RGBA8, {255, 255, 255, 255});
    d->set_position(Vec3(0, 0, -5));
  }
  const FrameData& draw() {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this method returns a
    // reference. The frame belongs to the renderer, so read it before drawing again.
    EXPECT_TRUE(renderer.draw(tree));
    return renderer.last_frame();
  }
};

// Separates what is asked for from what is drawn. The nodes and the view settings keep their
// values on each method, while the frame carries a setting only where the method supports it.
TEST(Environment, CompatibilityKeepsButDoesNotDrawWhatItLacks) {
  struct Case {
    const char* method;
    bool high;
  } cases[] = {{METHOD_FORWARD_PLUS, true}, {METHOD_MOBILE, true}, {METHOD_COMPATIBILITY, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    LitScene s(c.method);
    // The capture spans the draw alone: leaving out an unsupported feature must not print a
    // warning.
    testing::internal::CaptureStderr();
    const FrameData& f = s.draw();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (RenderFeature x : {RenderFeature::SHADOWS, RenderFeature::SSAO, RenderFeature::TAA,
                            RenderFeature::SCREEN_SPACE_AA, RenderFeature::DEBANDING, RenderFeature::DECALS})
      EXPECT_EQ(s.renderer.supports(x), c.high);
    for (RenderFeature x : {RenderFeature::MSAA, RenderFeature::GLOW, RenderFeature::FOG,
                            RenderFeature::POINT_LIGHTS, RenderFeature::RENDER_SCALE, RenderFeature::OFFSCREEN_VIEWS})
      EXPECT_TRUE(s.renderer.supports(x));
    EXPECT_EQ(f.shadow.enabled, c.high);
    EXPECT_EQ(f.environment.ssao, c.high);
    EXPECT_EQ(f.view.taa, c.high);
    EXPECT_EQ(f.motion_vectors, c.high);  // TAA asks for them
    EXPECT_EQ(f.view.screen_space_aa, c.high);
    EXPECT_EQ(f.view.debanding, c.high);
    EXPECT_EQ(f.decals.size(), c.high ? 1u : 0u);
    EXPECT_EQ(f.view.msaa, 4);
    EXPECT_TRUE(f.environment.glow);
    EXPECT_TRUE(f.environment.fog);
    // Kept on the nodes all the same.
    EXPECT_TRUE(s.sun->shadows);
    EXPECT_TRUE(s.env->ssao_enabled);
    EXPECT_TRUE(s.renderer.view().taa);
  }
}

TEST(Environment, ShadowSplitsFogEachFrameAndTheBackground) {
  LitScene s(METHOD_FORWARD_PLUS);
  const FrameData& f = s.draw();
  ASSERT_TRUE(f.shadow.enabled);
  // The first three are 900 times 0.06, 0.15 and 0.4; the fourth is the maximum distance itself.
  const float want[4] = {54.0f, 135.0f, 360.0f, 900.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(f.shadow.split_far[i], want[i]);
    EXPECT_GT(f.shadow.texel_metres[i], 0.0f);
    if (i) {
      EXPECT_GT(f.shadow.texel_metres[i], f.shadow.texel_metres[i - 1]);
    }
  }
  // A point in the first split lands inside that split's map.
  Vec4 p = f.shadow.light_view_projection[0] * Vec4(0, 0, -20, 1);
  // A depth of 20 is inside the first split, which ends at 54. After the division by w the map
  // spans -1 to 1 in x and y.
  EXPECT_LE(std::fabs(p.x / p.w), 1.0f);
  EXPECT_LE(std::fabs(p.y / p.w), 1.0f);
  // The background is fogged by the sky's share.
  EXPECT_NEAR(f.lights.background.r, 0.1f + (1.0f - 0.1f) * 0.5f, 1e-5f);
  // The share of 0.5 mixes halfway to the fog colour: red goes from 0.1 to 0.55, and blue from 0.3
  // to 0.15 since the fog has none.
  EXPECT_NEAR(f.lights.background.b, 0.3f * 0.5f, 1e-5f);
  // Fog follows the environment every frame.
  s.env->fog_density = 0.05f;
  s.env->fog_light_energy = 2.0f;
  const FrameData& g = s.draw();
  EXPECT_FLOAT_EQ(g.environment.fog_density, 0.05f);
  // Energy is already multiplied into the colour, 1.0 times 2.0, and the result may exceed 1.
  EXPECT_FLOAT_EQ(g.environment.fog_color.r, 2.0f);
  s.env->fog_enabled = false;
  EXPECT_FALSE(s.draw().environment.fog);
  EXPECT_EQ(s.renderer.last_frame().lights.background, s.env->background_color);
  // A sun without shadows casts none; a second sun lights the frame too.
  s.sun->shadows = false;
  auto* second = s.tree.root()->make_child<SunLight>();
  second->energy = 0.6f;
  const FrameData& h = s.draw();
  EXPECT_FALSE(h.shadow.enabled);
  // The first sun still lights the frame with its shadows off, so the new one comes second.
  ASSERT_EQ(h.lights.suns.size(), 2u);
  EXPECT_FLOAT_EQ(h.lights.suns[1].energy, 0.6f);
}

// Two limits apply: the frame keeps at most MAX_POINT_LIGHTS of the 40 lights, ordered by distance
// from the camera, and each draw marks at most MAX_LIGHTS_PER_DRAW of those in its light_mask.
TEST(Environment, PointLightsNearestFirstAtMostEightPerDraw) {
  LitScene s(METHOD_FORWARD_PLUS);
  auto box = Mesh::from_arrays(make_box({1, 1, 1}));
  auto* near = s.tree.root()->make_child<MeshNode>("Near", box);
  near->set_position(Vec3(0, 0, -10));
  // light_mask belongs to a draw call, so two boxes sharing one would share their lights and could
  // not be checked apart.
  near->set_instance_param("own", 1.0f);  // its own draw call
  auto* lonely = s.tree.root()->make_child<MeshNode>("Lonely", box);
  lonely->set_position(Vec3(30, 0, -40));
  lonely->set_instance_param("own", 2.0f);
  std::vector<PointLight*> lights;
  for (int i = 0; i < 40; ++i) {
    // The lights run from z = -10 to z = -13.9. With a range of 2, at least twenty of them reach
    // the centre of the near box, more than a draw may take, while the lonely box is over 39 from
    // the closest.
    auto* l = s.tree.root()->make_child<PointLight>();
    l->range = 2.0f;
    l->set_position(Vec3(0.1f * float(i % 5), 0, -10.0f - 0.1f * float(i)));  // farther each
    lights.push_back(l);
  }
  const FrameData& f = s.draw();
  ASSERT_EQ(f.lights.points.size(), size_t(MAX_POINT_LIGHTS));
  for (size_t i = 1; i < f.lights.points.size(); ++i)
    EXPECT_GE(glm::length(f.lights.points[i].position), glm::length(f.lights.points[i - 1].position) - 1e-4f);
  for (const DrawCall& d : f.draws) {
    int bits = 0;
    for (int b = 0; b < 32; ++b) bits += (d.light_mask >> b) & 1u;
    std::vector<ObjectId> ids = s.renderer.nodes_of(d);
    if (std::find(ids.begin(), ids.end(), near->id()) != ids.end()) {
      EXPECT_EQ(bits, MAX_LIGHTS_PER_DRAW);
      EXPECT_EQ(d.light_mask & 1u, 1u);  // the nearest light is among them
    }
    if (std::find(ids.begin(), ids.end(), lonely->id()) != ids.end()) {
      EXPECT_EQ(d.light_mask, 0u);
    }
  }
}

TEST(RenderScale, InternalSizeGoesToTheFrameAndTheCompositor) {
  struct Case {
    IVec2 view;
    float scale;
    IVec2 want;
  } cases[] = {{{1920, 1080}, 0.6f, {1152, 648}},
               {{1920, 1080}, 1.0f, {1920, 1080}},
               {{1280, 720}, 0.5f, {640, 360}},
               {{3, 3}, 0.1f, {1, 1}},  // never below one pixel
               {{0, 720}, 0.6f, {0, 432}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view.x << "x" << c.view.y << " at " << c.scale);
    ViewSettings v;
    v.render_scale = c.scale;
    // Each side is scaled on its own: 1920 x 0.6 = 1152 and 1080 x 0.6 = 648. A side of 3 at 0.1
    // would be 0.3 and is raised to 1, but a side of 0 stays 0.
    EXPECT_EQ(v.internal_size(c.view), c.want);
    SceneTree tree;
    tree.root()->make_child<Camera>();
    NullRenderer r(c.view, NullRenderer::capabilities_for(METHOD_FORWARD_PLUS));
    r.view().render_scale = c.scale;
    EXPECT_EQ(r.internal_render_size(), c.want);
    ASSERT_TRUE(r.draw(tree));
    EXPECT_EQ(r.last_frame().view.render_size, c.want);
    // The output size has a floor of 1 even for an empty side: a 0 x 720 view gives 1 x 720 here,
    // while its render size is 0 x 432.
    EXPECT_EQ(r.last_frame().view.output_size, glm::max(c.view, IVec2(1)));
  }
  // A pass counts the internal size: 0.6 of 1920 x 1080 dispatches 144 x 81 groups.
  struct Counting : CompositorPass {
    explicit Counting(ShaderLibrary& lib) : CompositorPass("tests/fixtures/render/invert_comp") { set_library(lib); }
    void render(PassFrame& f) override {
      // Groups are 8 x 8 pixels, so 1152 x 648 needs 144 x 81 of them; a pass given the output
      // size would ask for 240 x 135.
      f.dispatch(0, PassConstants{float(f.render_size().x), float(f.render_size().y), 1.0f, 4},
                 PassFrame::groups_for(f.render_size()));
    }
  };
  const char* root = std::getenv("VOXMERION_DATA");
  // The pass runs only if its shader can be loaded, so the test needs the data folder, by default
  // the working directory.
  ShaderLibrary lib(root ? root : ".");
  SceneTree tree;
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->compositor = std::make_shared<Compositor>();
  env->compositor->add(std::make_shared<Counting>(lib));
  tree.root()->make_child<Camera>();
  NullRenderer r({1920, 1080}, NullRenderer::capabilities_for(METHOD_FORWARD_PLUS));
  r.view().render_scale = 0.6f;
  ASSERT_TRUE(r.draw(tree));
  ASSERT_EQ(r.dispatches().size(), 1u);
  EXPECT_EQ(r.dispatches()[0].groups, IVec3(144, 81, 1));
  EXPECT_EQ(unpack_constants(r.dispatches()[0].constants).width, 1152.0f);
}

TEST(OffscreenView, ItsWorldIsDrawnApartFromTheMainView) {
  SceneTree tree;
  auto renderer = std::make_unique<NullRenderer>(IVec2(1280, 720));
  // The tree takes over the renderer, so the test fetches a plain pointer back; the cast holds
  // because a NullRenderer was handed in. view_showing() takes only a node, so the main view has
  // to be found through the tree.
  NullRenderer* r = tree.services().provide<Renderer>(tree, std::move(renderer), "Renderer")
                        ? static_cast<NullRenderer*>(tree.svc<Renderer>())
                        : nullptr;
  ASSERT_NE(r, nullptr);
  auto* main_cam = tree.root()->make_child<Camera>("MainCam");
  auto box = Mesh::from_arrays(make_box({1, 1, 1}));
  auto* outside = tree.root()->make_child<MeshNode>("Outside", box);
  outside->set_position(Vec3(0, 0, -5));

  auto* view = tree.root()->make_child<OffscreenView>("Tech", IVec2(400, 300));
  view->settings().msaa = 4;
  auto* view_env = view->make_child<SceneEnvironment>();
  view_env->background_color = rgb(0.5f, 0, 0);
  auto* view_cam = view->make_child<Camera>("ViewCam");
  view_cam->set_position(Vec3(0, 0, 10));
  auto* inside = view->make_child<MeshNode>("Inside", box);
  // Three suns here and none outside: light leaking out of the view would show in the main frame's
  // count below.
  for (int i = 0; i < 3; ++i) view->make_child<SunLight>();

  // The view's camera is its own, never the tree's.
  EXPECT_EQ(Camera::current_in(&tree), main_cam);
  EXPECT_FALSE(view_cam->is_current());
  // Who shows what.
  EXPECT_EQ(view_showing(inside), &view->settings());
  EXPECT_EQ(view_showing(outside), &r->view());
  MeshNode loose("Loose");
  EXPECT_EQ(view_showing(&loose), nullptr);

  // One draw of the tree makes both frames, the main one and the offscreen one.
  ASSERT_TRUE(r->draw(tree));
  auto has = [&](const FrameData& f, const Node* n) {
    return std::find(f.draw_nodes.begin(), f.draw_nodes.end(), n->id()) != f.draw_nodes.end();
  };
  const FrameData& main = r->last_frame();
  EXPECT_TRUE(has(main, outside));
  EXPECT_FALSE(has(main, inside));
  EXPECT_TRUE(main.lights.suns.empty());
  const FrameData* off = r->offscreen_frame(*view);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(has(*off, inside));
  EXPECT_FALSE(has(*off, outside));
  EXPECT_EQ(off->target, view->texture().get());
  EXPECT_EQ(off->view.output_size, IVec2(400, 300));
  EXPECT_EQ(off->view.msaa, 4);
  EXPECT_EQ(off->lights.suns.size(), 3u);
  EXPECT_EQ(off->lights.background, view_env->background_color);
  EXPECT_EQ(off->view.camera_position, Vec3(0, 0, 10));
  EXPECT_TRUE(view->texture()->is_render_target());
  EXPECT_EQ(SceneEnvironment::current_in(tree.root()), nullptr);  // the view's is not the tree's

  // A hidden view is not drawn; its last frame stays.
  view->visible = false;
  // Copied before the draw, since off points to a frame the renderer holds; an unchanged number
  // then shows that the view was not drawn again.
  uint64_t before = off->number;
  ASSERT_TRUE(r->draw(tree));
  EXPECT_EQ(r->offscreen_frame(*view)->number, before);
}

}  // namespace
}  // namespace vx
