// The shared front end through the null back end: what would be drawn, in which order, in how
// many calls.
#include "engine/render/null_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"

namespace vx {
namespace {

// A tree with a camera at the origin looking down -Z, and a renderer of 1280 x 720.
struct Scene {
  SceneTree tree;
  NullRenderer renderer;
  Camera* cam;
  // Shared by the nodes mesh_at makes, so those that also have the same material can end up in one
  // draw call.
  std::shared_ptr<Mesh> box = Mesh::from_arrays(make_box({1, 1, 1}));
  Scene() { cam = tree.root()->make_child<Camera>(); }

  // The position is relative to the parent, or to the root when none is given. Without a material
  // the node gets no override and draws with the renderer's default.
  MeshNode* mesh_at(Vec3 p, std::shared_ptr<Material> m = nullptr, Node* parent = nullptr) {
    auto* n = (parent ? parent : tree.root())->make_child<MeshNode>("Mesh", box);
    n->set_position(p);
    if (m) n->set_material_override(std::move(m));
    return n;
  }
  // Returns the renderer's own list by reference. Tests that write auto calls = s.draw() take a
  // copy, which the next draw cannot change under them.
  const std::vector<DrawCall>& draw() {
    EXPECT_TRUE(renderer.draw(tree));
    return renderer.submissions();
  }
  // Flattens the last frame into node ids in submission order, a batch adding one id for each of
  // its nodes. It does not draw, so draw() has to come first.
  std::vector<ObjectId> order() {
    std::vector<ObjectId> ids;
    for (const DrawCall& d : renderer.submissions())
      for (ObjectId id : renderer.nodes_of(d)) ids.push_back(id);
    return ids;
  }
};

// Makes a new material on each call, so two nodes given separate results do not share one and stay
// separate draws that can be ordered.
std::shared_ptr<SurfaceMaterial> transparent(int priority = 0) {
  auto m = SurfaceMaterial::make();
  m->state.blend = BlendMode::ALPHA;
  m->render_priority = priority;
  return m;
}

TEST(NullRenderer, InstancesAreOneSubmissionLimitedByTheVisibleCount) {
  Scene s;
  auto* inst = s.tree.root()->make_child<InstancedMesh>("Field", s.box);
  inst->set_instance_count(500);
  for (int i = 0; i < 500; ++i) inst->set_instance_transform(i, Transform::at(Vec3(i * 0.01f, 0, -10)));
  auto calls = s.draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instanced, inst);
  EXPECT_EQ(calls[0].instance_count, 500u);
  EXPECT_EQ(s.renderer.stats().primitives, 500 * 12);

  inst->set_visible_count(37);
  calls = s.draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instance_count, 37u);
  // Zero visible instances means no submission at all, not a call with an instance count of 0.
  inst->set_visible_count(0);
  EXPECT_TRUE(s.draw().empty());
  inst->set_visible_count(900);  // more than there are: all of them
  EXPECT_EQ(s.draw()[0].instance_count, 500u);
  // The visible count is still 900 here, so the drawn number is again the smaller of the two: 10.
  inst->set_instance_count(10);  // shrinking keeps the first ones
  EXPECT_EQ(s.draw()[0].instance_count, 10u);
  EXPECT_EQ(inst->instance_transform(9).origin, Vec3(9 * 0.01f, 0, -10));
}

TEST(NullRenderer, MeshNodesSharingMeshAndMaterialDrawInstanced) {
  Scene s;
  auto a = SurfaceMaterial::make();
  auto b = SurfaceMaterial::make();
  std::vector<MeshNode*> same;
  for (int i = 0; i < 6; ++i) same.push_back(s.mesh_at(Vec3(i - 3.0f, 0, -10), a));
  s.mesh_at(Vec3(0, 2, -10), b);                          // other material
  auto* other_mesh = s.mesh_at(Vec3(0, -2, -10), a);     // other mesh
  other_mesh->set_mesh(Mesh::from_arrays(make_sphere(0.5f, 1.0f, 8, 4)));
  auto calls = s.draw();
  ASSERT_EQ(calls.size(), 3u);
  // Looks the batch up by its size, since the order of the three opaque calls is not part of what
  // is checked.
  auto six = std::find_if(calls.begin(), calls.end(), [](const DrawCall& d) { return d.instance_count == 6; });
  ASSERT_NE(six, calls.end());
  EXPECT_EQ(six->material, a.get());
  // The batch carries each node's own transform.
  const auto& inst = s.renderer.last_frame().instances;
  std::vector<float> xs;
  // The frame keeps the instances of its calls in one list, and first_instance is where this batch
  // begins. The w of row 0 is the X translation, so the values are i - 3 for i from 0 to 5;
  // sorting makes the order inside the batch irrelevant.
  for (uint32_t i = 0; i < 6; ++i) xs.push_back(inst[six->first_instance + i].rows[0].w);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{-3, -2, -1, 0, 1, 2}));
  EXPECT_EQ(s.renderer.stats().draw_calls, 3);
  EXPECT_EQ(s.renderer.stats().objects, 8);
}

TEST(NullRenderer, HidingDropsSubmissionsForTheWholeSubtree) {
  Scene s;
  auto* group = s.tree.root()->make_child<WorldNode>("Group");
  auto* plain = group->make_child<Node>("Plain");  // plain nodes between still hide
  s.mesh_at(Vec3(0, 0, -10), nullptr, group);
  s.mesh_at(Vec3(1, 0, -10), nullptr, plain);
  auto* alone = s.mesh_at(Vec3(-1, 0, -10));
  // All three nodes share the box and the default material, so they arrive as one call and the
  // instance count tells how many were visible.
  EXPECT_EQ(s.draw()[0].instance_count, 3u);
  group->hide();
  auto calls = s.draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].instance_count, 1u);
  EXPECT_EQ(s.renderer.nodes_of(calls[0])[0], alone->id());
  alone->hide();
  EXPECT_TRUE(s.draw().empty());
  EXPECT_EQ(s.renderer.stats().objects, 0);
  group->show();
  // Showing the group brings back its two meshes, while the third stays hidden by its own flag.
  EXPECT_EQ(s.draw()[0].instance_count, 2u);
}

TEST(NullRenderer, TheCameraDrawsOnlyTheLayersOfItsMask) {
  Scene s;
  auto* one = s.mesh_at(Vec3(0, 0, -10));  // layer 1 by default
  auto* two = s.mesh_at(Vec3(1, 0, -10));
  // Layers are bits, not numbers: 2 is the second bit alone. A node is drawn when its bits and the
  // camera's mask have one in common, and different layers do not stop two nodes from sharing a
  // batch.
  two->set_layers(2);
  EXPECT_EQ(s.cam->render_mask(), Camera::ALL_LAYERS);
  EXPECT_EQ(s.draw()[0].instance_count, 2u);
  s.cam->set_render_mask(2);
  auto calls = s.draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(s.renderer.nodes_of(calls[0])[0], two->id());
  // An empty mask draws no 3D at all; the frame itself still happens.
  s.cam->set_render_mask(0);
  EXPECT_TRUE(s.draw().empty());
  EXPECT_EQ(s.renderer.stats().objects, 0);
  // 3 sets both bits, so this node matches the mask of 1 (3 & 1 = 1), while the other is left out
  // (2 & 1 = 0).
  one->set_layers(3);
  s.cam->set_render_mask(1);
  EXPECT_EQ(s.draw()[0].instance_count, 1u);
}

TEST(NullRenderer, SubtreeOverlayReachesEveryMesh) {
  Scene s;
  auto* ship = s.tree.root()->make_child<WorldNode>("Ship");
  s.mesh_at(Vec3(0, 0, -10), nullptr, ship);
  auto* part = ship->make_child<Node>("Part");
  s.mesh_at(Vec3(1, 0, -10), nullptr, part);
  auto* field = part->make_child<InstancedMesh>("Field", s.box);
  field->set_instance_count(3);
  field->set_position(Vec3(0, 0, -10));
  auto* outside = s.mesh_at(Vec3(-2, 0, -10));
  auto shimmer = SurfaceMaterial::make();
  shimmer->state.blend = BlendMode::ADD;
  // The result is the number of nodes that took the overlay. The plain node between is passed
  // through but not counted.
  EXPECT_EQ(set_overlay_in_subtree(ship, shimmer), 3);
  int overlays = 0;
  std::vector<ObjectId> covered;
  for (const DrawCall& d : s.draw())
    if (d.overlay) {
      ++overlays;
      EXPECT_EQ(d.material, shimmer.get());
      EXPECT_EQ(d.pass, DrawPass::TRANSPARENT);
      // An instanced field reports its one node id here, not one per instance, so two meshes and a
      // field of 3 instances give 3 ids.
      for (ObjectId id : s.renderer.nodes_of(d)) covered.push_back(id);
    }
  // A lower bound: the two meshes may share one overlay call, but the field needs its own.
  EXPECT_GE(overlays, 2);
  EXPECT_EQ(covered.size(), 3u);  // the two meshes and the field, not the one outside
  EXPECT_EQ(std::count(covered.begin(), covered.end(), outside->id()), 0);
  EXPECT_EQ(set_overlay_in_subtree(ship, nullptr), 3);
  for (const DrawCall& d : s.draw()) EXPECT_FALSE(d.overlay);
}

// Opaque draws come first, then transparent ones by priority, and within one priority from far to
// near. The sorting offset shifts the distance used for that last step: 10 away with -8000 sorts
// like 8010, behind the node at 50.
TEST(NullRenderer, PriorityAndSortingOffsetOrderTransparentDraws) {
  Scene s;
  auto plain = transparent(0);
  auto near = s.mesh_at(Vec3(0, 0, -5), plain);
  auto far = s.mesh_at(Vec3(0, 0, -50), transparent(0));
  auto top = s.mesh_at(Vec3(0, 0, -80), transparent(1));  // farthest, but drawn last
  auto behind = s.mesh_at(Vec3(0, 0, -10), transparent(0));
  behind->set_sorting_offset(-8000);  // as if far behind everything
  auto opaque = s.mesh_at(Vec3(0, 0, -100));
  s.draw();
  std::vector<ObjectId> want = {opaque->id(), behind->id(), far->id(), near->id(), top->id()};
  EXPECT_EQ(s.order(), want);
  // A positive offset brings a node forward.
  far->set_sorting_offset(100);
  s.draw();
  want = {opaque->id(), behind->id(), near->id(), far->id(), top->id()};
  EXPECT_EQ(s.order(), want);
}

TEST(NullRenderer, InstanceParameterLeavesSiblingsAlone) {
  Scene s;
  auto shared = std::make_shared<GlslMaterial>();
  shared->set_shader(Shader::parse("inline", "uniform float heat;\n#fragment\nvoid main() {}\n"));
  shared->set_param("heat", 0.25f);
  auto* a = s.mesh_at(Vec3(-1, 0, -10), shared);
  auto* b = s.mesh_at(Vec3(0, 0, -10), shared);
  auto* c = s.mesh_at(Vec3(1, 0, -10), shared);
  // The value is kept on the node, not in the shared material. One draw call carries one set of
  // instance parameters, so this node has to leave the batch and three nodes become two calls.
  b->set_instance_param("heat", 0.9f);
  auto calls = s.draw();
  ASSERT_EQ(calls.size(), 2u);
  for (const DrawCall& d : calls) {
    auto nodes = s.renderer.nodes_of(d);
    if (d.instance_params) {
      ASSERT_EQ(nodes.size(), 1u);
      EXPECT_EQ(nodes[0], b->id());
      EXPECT_EQ(d.instance_params->get_float("heat"), 0.9f);
    } else {
      EXPECT_EQ(nodes.size(), 2u);  // a and c still batch
    }
  }
  EXPECT_EQ(shared->params().get_float("heat"), 0.25f);
  EXPECT_EQ(a->instance_param("heat"), nullptr);
  EXPECT_EQ(c->instance_param("heat"), nullptr);
  // With nothing of its own left, the node joins its siblings again in a single call.
  b->clear_instance_param("heat");
  EXPECT_EQ(s.draw().size(), 1u);
}

TEST(NullRenderer, StatisticsMatchTheSubmissions) {
  Scene s;
  auto sphere = Mesh::from_arrays(make_sphere(1, 2, 16, 8));
  // A mesh of two surfaces with different materials takes two draw calls but counts as one object,
  // which is why the totals below are 4 calls and 3 objects.
  auto two = Mesh::make();
  two->add_surface(make_box({1, 1, 1}));
  two->add_surface(make_quad({1, 1}), transparent());
  auto* n1 = s.tree.root()->make_child<MeshNode>("A", sphere);
  n1->set_position(Vec3(0, 0, -10));
  auto* n2 = s.tree.root()->make_child<MeshNode>("B", two);
  n2->set_position(Vec3(3, 0, -10));
  auto* f = s.tree.root()->make_child<InstancedMesh>("F", s.box);
  f->set_instance_count(20);
  f->set_position(Vec3(-3, 0, -10));
  s.draw();
  const FrameStats& st = s.renderer.stats();
  // Recounts the triangles from the submissions, so the statistics are compared with what was
  // really submitted and then with the figures by hand: the sphere, 12 for the box, 2 for the quad
  // and 20 * 12 = 240 for the field.
  int64_t tris = 0;
  for (const DrawCall& d : s.renderer.submissions())
    tris += int64_t(triangle_count(d.mesh->surface_arrays(d.surface))) * d.instance_count;
  EXPECT_EQ(st.draw_calls, 4);  // sphere, box surface, quad surface, the field
  EXPECT_EQ(st.objects, 3);
  EXPECT_EQ(st.primitives, tris);
  EXPECT_EQ(st.primitives, int64_t(triangle_count(sphere->surface_arrays(0))) + 12 + 2 + 20 * 12);
  EXPECT_GT(st.buffer_memory, 0);
  EXPECT_EQ(st.video_memory, st.buffer_memory + st.texture_memory);
  EXPECT_EQ(st.frame, 1u);
  EXPECT_EQ(s.renderer.frames_drawn(), 1u);
}

TEST(NullRenderer, OnlyWhatTheCameraSeesIsSubmitted) {
  Scene s;
  s.mesh_at(Vec3(0, 0, -10));
  auto* behind = s.mesh_at(Vec3(0, 0, 10));
  auto* beyond = s.mesh_at(Vec3(0, 0, -30000));  // past the far plane of 20 km
  auto* aside = s.mesh_at(Vec3(40, 0, -10));
  EXPECT_EQ(s.draw()[0].instance_count, 1u);
  // A cull margin (a shader moves it beyond its mesh) or custom bounds bring them back.
  aside->set_extra_cull_margin(35.0f);
  EXPECT_EQ(s.draw()[0].instance_count, 2u);
  // Custom bounds are relative to the node: at z = 10 they cover -20 to -18, in front of the
  // camera. They decide the culling, not where the mesh is drawn.
  behind->set_custom_bounds(Bounds{Vec3(-1, -1, -30), Vec3(2, 2, 2)});
  EXPECT_EQ(s.draw()[0].instance_count, 3u);
  (void)beyond;
  // Moving a node moves its drawn transform (the cache follows transform_version).
  aside->set_extra_cull_margin(0);
  aside->set_position(Vec3(1, 0, -10));
  s.draw();
  bool found = false;
  // The other drawn nodes sit at x = 0, so a translation of exactly 1 can come from the moved node
  // alone.
  for (const InstanceData& d : s.renderer.last_frame().instances) found |= d.rows[0].w == 1.0f;
  EXPECT_TRUE(found);
}

// Meshes drawing with one shared index list: their own arrays hold no indices, the list is
// counted once in the buffer figures however many draw with it, and a list that reaches past a
// mesh's vertices leaves that surface undrawn.
TEST(NullRenderer, SharedIndicesAreOneBufferForEveryMeshUsingThem) {
  const MeshArrays with_indices = make_quad({1, 1});
  MeshArrays quad = with_indices;
  auto shared = SharedIndices::make(quad.indices);
  quad.indices.clear();
  // Each run builds its own scene with three separate meshes, differing just in where the indices
  // live. The difference in buffer memory is then three lists less one, or twice the size of the
  // list.
  auto draw_three = [&](bool share) {
    Scene t;
    for (int i = 0; i < 3; ++i) {
      auto mesh = Mesh::make();
      if (share)
        mesh->add_surface(quad, shared);
      else
        mesh->add_surface(with_indices);
      EXPECT_TRUE(mesh->surface(0).valid);
      EXPECT_EQ(mesh->surface(0).primitives(), 2u);
      t.tree.root()->make_child<MeshNode>("Q", mesh)->set_position(Vec3(float(i), 0, -10));
    }
    EXPECT_TRUE(t.renderer.draw(t.tree));
    EXPECT_EQ(t.renderer.stats().primitives, 6);
    return t.renderer.stats().buffer_memory;
  };
  EXPECT_EQ(draw_three(false) - draw_three(true), int64_t(2 * shared->bytes())) << "the list counted once";

  MeshArrays two = quad;
  // The other arrays are emptied so that their lengths cannot disagree with the two positions
  // left. What remains wrong is the shared list, which refers to vertices past the second.
  two.positions.resize(2), two.normals.clear(), two.uvs.clear(), two.tangents.clear();
  auto short_mesh = Mesh::make();
  testing::internal::CaptureStderr();
  short_mesh->add_surface(two, shared);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("shared indices"), std::string::npos);
  EXPECT_FALSE(short_mesh->surface(0).valid);
}

TEST(NullRenderer, NoCameraOrNoShaderDrawsNothing) {
  SceneTree tree;
  NullRenderer r;
  auto* env = tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(1, 0, 0);
  tree.root()->make_child<MeshNode>("M", Mesh::from_arrays(make_box({1, 1, 1})))->set_position(Vec3(0, 0, -5));
  // A frame without a camera still succeeds and can be read back: the background colour, and
  // infinite depth where nothing was drawn.
  EXPECT_TRUE(r.draw(tree));
  EXPECT_TRUE(r.submissions().empty());
  Image img;
  ASSERT_TRUE(r.read_color(img));
  EXPECT_EQ(img.at(3, 3)[0], 255);  // the background, as sRGB
  EXPECT_EQ(img.at(3, 3)[1], 0);
  DepthImage depth;
  ASSERT_TRUE(r.read_depth(depth));
  EXPECT_TRUE(std::isinf(depth.at(0, 0)));

  tree.root()->make_child<Camera>();
  // Loading a shader that does not exist still returns a material, but one without a shader. A
  // node using it is skipped instead of falling back to the default material.
  auto missing = GlslMaterial::load("shaders/does_not_exist", false);
  EXPECT_FALSE(missing->has_shader());
  auto* m = tree.root()->make_child<MeshNode>("N", Mesh::from_arrays(make_box({1, 1, 1})));
  m->set_position(Vec3(0, 0, -5));
  m->set_material_override(missing);
  r.draw(tree);
  ASSERT_EQ(r.submissions().size(), 1u);  // only the first mesh
  EXPECT_EQ(r.submissions()[0].material, r.default_material().get());
}

TEST(NullRenderer, TheCurrentCameraDecidesTheView) {
  Scene s;
  auto* second = s.tree.root()->make_child<Camera>("Second");
  second->set_position(Vec3(0, 0, 100));
  // From z = 100 it faces +Z, so the box at z = -10 is behind it and the frame is empty once this
  // camera is current.
  second->turn_to(Vec3(0, 0, 200));  // looks away from everything
  s.mesh_at(Vec3(0, 0, -10));
  EXPECT_TRUE(s.cam->is_current());  // the first camera in took it
  EXPECT_FALSE(second->is_current());
  EXPECT_EQ(s.draw().size(), 1u);
  second->make_current();
  EXPECT_FALSE(s.cam->is_current());
  EXPECT_EQ(Camera::current_in(&s.tree), second);
  EXPECT_TRUE(s.draw().empty());
  // The current one leaving hands over to the next.
  s.tree.root()->remove_child(second);
  EXPECT_EQ(Camera::current_in(&s.tree), s.cam);
  EXPECT_EQ(s.draw().size(), 1u);
  // Every camera learns the view size.
  s.renderer.set_viewport_size(IVec2(640, 360));
  // The size reaches the camera with a draw, so the new one is read after this call.
  s.draw();
  EXPECT_EQ(s.cam->viewport_size(), Vec2(640, 360));
}

TEST(NullRenderer, PretendsTheMethodItIsGiven) {
  NullRenderer headless;
  EXPECT_EQ(headless.method(), METHOD_HEADLESS);
  EXPECT_TRUE(headless.is_headless());
  EXPECT_FALSE(headless.is_high_end());
  // The capabilities set which method and features are reported, such as compute and high end.
  // is_headless() stays true, since this is still the null back end.
  NullRenderer high(IVec2(800, 600), NullRenderer::capabilities_for(METHOD_FORWARD_PLUS));
  EXPECT_TRUE(high.is_high_end());
  EXPECT_TRUE(high.capabilities().compute);
  EXPECT_TRUE(high.is_headless());
  NullRenderer compat(IVec2(800, 600), NullRenderer::capabilities_for(METHOD_COMPATIBILITY));
  EXPECT_FALSE(compat.is_high_end());
  EXPECT_FALSE(compat.capabilities().compute);
  EXPECT_TRUE(NullRenderer(IVec2(1, 1), NullRenderer::capabilities_for(METHOD_MOBILE)).is_high_end());
}

TEST(NullRenderer, StartHeadlessAndUnknownMethods) {
  RendererOptions o;
  o.headless = true;
  RendererStart s = start_renderer(o);
  ASSERT_TRUE(s.renderer);
  EXPECT_EQ(s.method, METHOD_HEADLESS);
  EXPECT_TRUE(s.message.empty());
  // headless is still set, so the renderer starts as before, but the unknown name is reported in
  // the message instead of being dropped silently.
  o.method = "vulkan_deluxe";
  s = start_renderer(o);
  EXPECT_EQ(s.method, METHOD_HEADLESS);
  EXPECT_NE(s.message.find("unknown rendering method"), std::string::npos);
}

TEST(NullRenderer, GameCodeReachesItAsAService) {
  SceneTree tree;
  // The free svc<Renderer>() takes no tree and looks in the active one, so this has to come before
  // it is used.
  tree.make_active();
  RendererOptions o;
  o.headless = true;
  // Registered as Renderer, the type both lookups ask for, so game code needs no knowledge of
  // which back end is behind it.
  Renderer* r = tree.services().provide<Renderer>(tree, start_renderer(o).renderer, "Renderer");
  EXPECT_EQ(svc<Renderer>(), r);
  EXPECT_EQ(tree.svc<Renderer>(), r);
  r->set_global("atmo_haze", 0.3f);
  tree.root()->make_child<Camera>();
  tree.root()->make_child<MeshNode>("M", Mesh::from_arrays(make_box({1, 1, 1})))->set_position(Vec3(0, 0, -4));
  EXPECT_TRUE(r->draw(tree));  // walks past itself under the root
  EXPECT_EQ(r->stats().draw_calls, 1);
  EXPECT_EQ(svc<Renderer>()->globals().get_float("atmo_haze"), 0.3f);
}

TEST(InstancedMesh, WritesReadBackWithAnyBasis) {
  InstancedMesh m;
  m.set_instance_count(3);
  // The exhaust layout: velocity in the X column, plain Y and Z, start point as origin.
  Transform t(Mat3(Vec3(40, -3, 7), Vec3(0, 1, 0), Vec3(0, 0, 1)), Vec3(5, 6, 7));
  m.set_instance_transform(1, t);
  m.set_instance_color(1, Color(0.1f, 0.2f, 0.3f, 0.4f));
  // The comparisons below are exact, so colours and custom values must be kept as full floats:
  // -1e9 and 0.001 side by side would not survive packing or clamping.
  m.set_instance_custom(1, Vec4(-1e9f, 0.001f, 0, 1));
  EXPECT_EQ(m.instance_transform(1), t);
  EXPECT_EQ(m.instance_color(1), Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(m.instance_custom(1), Vec4(-1e9f, 0.001f, 0, 1));
  EXPECT_EQ(m.instances()[1].rows[0], Vec4(40, 0, 0, 5));  // row 0: X of each column, origin
  // Untouched instances keep the defaults; writes out of range change nothing.
  EXPECT_EQ(m.instance_transform(0), Transform());
  EXPECT_EQ(m.instance_color(2), Color(1.0f));
  // With three instances the valid indices are 0 to 2. The writes to 3 and -1 must leave the
  // version alone, or they would look like new data to upload.
  uint64_t v = m.data_version();
  m.set_instance_color(3, Color(0.0f));
  m.set_instance_transform(-1, t);
  EXPECT_EQ(m.data_version(), v);
  // A single write marks just that slot for upload.
  m.mark_uploaded();
  m.set_instance_custom(2, Vec4(1));
  EXPECT_EQ(m.dirty_begin(), 2);
  EXPECT_EQ(m.dirty_end(), 3);
  EXPECT_EQ(m.dirty_since(), v);
}

}  // namespace
}  // namespace vx
