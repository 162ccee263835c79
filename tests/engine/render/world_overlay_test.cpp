// Sprites and labels in the world: sized by metres per pixel, turned to the view or fixed,
// drawn last without the depth test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas/font.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/null_renderer.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "engine/render/world_sprite.h"
#include "engine/render/world_text.h"

namespace vx {
namespace {

std::shared_ptr<Texture> image(int w, int h) {
  return Texture::from_bytes(w, h, TextureFormat::RGBA8,
                             std::vector<uint8_t>(size_t(w) * h * 4, 255));
}

// The transform a node was drawn with in the last frame (its instance), or none.
bool drawn_transform(const NullRenderer& r, const Node* node, Transform& out) {
  const FrameData& f = r.last_frame();
  for (const DrawCall& d : f.draws)
    for (uint32_t i = 0; i < d.node_count; ++i)
      if (f.draw_nodes[d.first_node + i] == node->id()) {
        const InstanceData& in = f.instances[d.first_instance + i];
        for (int c = 0; c < 3; ++c)
          out.basis[c] = Vec3(in.rows[0][c], in.rows[1][c], in.rows[2][c]);
        out.origin = Vec3(in.rows[0].w, in.rows[1].w, in.rows[2].w);
        return true;
      }
  return false;
}

int draw_index(const NullRenderer& r, const Node* node) {
  const FrameData& f = r.last_frame();
  for (size_t k = 0; k < f.draws.size(); ++k) {
    const DrawCall& d = f.draws[k];
    for (uint32_t i = 0; i < d.node_count; ++i)
      if (f.draw_nodes[d.first_node + i] == node->id()) return int(k);
  }
  return -1;
}

class OverlayTest : public testing::Test {
 protected:
  void SetUp() override { cam = tree.root()->make_child<Camera>("Eye"); }
  SceneTree tree;
  Camera* cam = nullptr;
  NullRenderer r{IVec2(1280, 720)};
};

TEST_F(OverlayTest, ASpriteSpansItsPixelsTimesItsPixelSizeAndFlipsByItsUvs) {
  auto* s = tree.root()->make_child<WorldSprite>("Corner", image(40, 40));
  s->set_pixel_size(0.05f);
  s->set_position({0, 0, -20});
  EXPECT_EQ(s->world_size(), Vec2(2.0f, 2.0f));
  ASSERT_TRUE(r.draw(tree));
  Transform t;
  ASSERT_TRUE(drawn_transform(r, s, t));
  Bounds drawn = s->mesh()->bounds().transformed(t);
  EXPECT_NEAR(drawn.size.x, 2.0f, 1e-4f);
  EXPECT_NEAR(drawn.size.y, 2.0f, 1e-4f);

  // The top-left corner's UV for each mirroring (v = 0 is the image's top row).
  struct Case {
    bool h, v;
    Vec2 top_left;
  };
  for (Case c : {Case{false, false, {0, 0}}, Case{true, false, {1, 0}}, Case{false, true, {0, 1}},
                 Case{true, true, {1, 1}}}) {
    SCOPED_TRACE(testing::Message() << "flip h=" << c.h << " v=" << c.v);
    s->set_flip(c.h, c.v);
    const MeshArrays& a = s->mesh()->surface_arrays(0);
    for (size_t i = 0; i < a.positions.size(); ++i) {
      if (a.positions[i].x < 0 && a.positions[i].y > 0) {
        EXPECT_EQ(a.uvs[i], c.top_left);
      }
    }
  }
}

TEST_F(OverlayTest, ACameraFacingSpriteTurnsWithTheCameraAFixedOneDoesNot) {
  auto* facing = tree.root()->make_child<WorldSprite>("Facing", image(32, 32));
  facing->set_position({-2, 0, -30});
  auto* fixed = tree.root()->make_child<WorldSprite>("Fixed", image(32, 32));
  fixed->set_facing(Facing::FIXED);
  fixed->set_position({2, 0, -30});
  for (float yaw : {0.0f, 0.4f}) {
    SCOPED_TRACE(testing::Message() << "camera yaw " << yaw);
    cam->set_basis(glm::mat3_cast(glm::angleAxis(yaw, Vec3(0, 1, 0))));
    ASSERT_TRUE(r.draw(tree));
    Transform f, x;
    ASSERT_TRUE(drawn_transform(r, facing, f));
    ASSERT_TRUE(drawn_transform(r, fixed, x));
    Vec3 back = cam->world_transform().basis[2];
    // The facing quad's face points back along the view; the fixed one keeps the node's +Z.
    EXPECT_NEAR(glm::dot(normalized(f.basis[2]), back), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(normalized(x.basis[2]), Vec3(0, 0, 1)), 1.0f, 1e-4f);
    EXPECT_EQ(f.origin, Vec3(-2, 0, -30));  // only turned, never moved
  }
  // The node's own transform is the game's: drawing does not touch it.
  EXPECT_EQ(facing->transform().basis, Mat3(1.0f));
}

TEST_F(OverlayTest, OverlaysBehindAnOpaqueBoxAreDrawnAfterItWithoutTheDepthTest) {
  auto* box = tree.root()->make_child<MeshNode>("Box", Mesh::from_arrays(make_box({4, 4, 4})));
  box->set_position({0, 0, -10});
  auto glass = SurfaceMaterial::make();
  glass->state.blend = BlendMode::ALPHA;
  auto* pane = tree.root()->make_child<MeshNode>("Pane", Mesh::from_arrays(make_quad({3, 3})));
  pane->set_material_override(glass);
  pane->set_position({0, 0, -6});  // transparent and nearer than the overlays
  auto* sprite = tree.root()->make_child<WorldSprite>("Mark", image(16, 16));
  sprite->set_position({0, 0, -20});
  auto* label = tree.root()->make_child<WorldText>("Name", "Wing 2");
  label->set_position({0, 1, -20});
  if (!Font::default_font()) GTEST_SKIP() << "no font";
  ASSERT_TRUE(r.draw(tree));
  int b = draw_index(r, box), p = draw_index(r, pane), s = draw_index(r, sprite),
      l = draw_index(r, label);
  ASSERT_GE(b, 0);
  ASSERT_GE(s, 0);
  ASSERT_GE(l, 0);
  EXPECT_GT(s, b);
  EXPECT_GT(s, p);
  EXPECT_GT(l, p);
  for (int k : {s, l}) {
    const DrawCall& d = r.submissions()[size_t(k)];
    EXPECT_EQ(d.pass, DrawPass::TRANSPARENT);
    EXPECT_FALSE(d.material->state.depth_test);
    EXPECT_FALSE(d.material->state.depth_write);
    EXPECT_EQ(d.material->state.cull, CullMode::NONE);
    EXPECT_EQ(d.priority, OVERLAY_PRIORITY);
  }
}

class TextTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    if (!Font::default_font()) GTEST_SKIP() << "no font";
  }
  // The label's height on screen in pixels, from its drawn bounds.
  float screen_height(const WorldText* t) {
    Transform x;
    if (!drawn_transform(r, t, x)) return -1;
    Bounds b = t->mesh()->bounds().transformed(x);
    Vec3 c = b.center();
    return std::fabs(cam->to_screen(c + Vec3(0, b.size.y / 2, 0)).y -
                     cam->to_screen(c - Vec3(0, b.size.y / 2, 0)).y);
  }
};

TEST_F(TextTest, AConstantSizeLabelKeepsItsPixelHeightAtAnyDistance) {
  auto* near = tree.root()->make_child<WorldText>("Near", "TARGET");
  near->set_font_size(48);
  near->set_constant_on_screen(true);
  near->set_position({0, 0, -50});
  auto* far = tree.root()->make_child<WorldText>("Far", "TARGET");
  far->set_font_size(48);
  far->set_constant_on_screen(true);
  far->set_position({0, 0, -500});
  auto* plain = tree.root()->make_child<WorldText>("Plain", "TARGET");
  plain->set_font_size(48);
  plain->set_pixel_size(0.05f);
  plain->set_position({3, 0, -500});
  ASSERT_TRUE(r.draw(tree));
  float hn = screen_height(near), hf = screen_height(far);
  float mesh_px = near->mesh()->bounds().size.y;  // its own pixels
  EXPECT_NEAR(hn, mesh_px, 0.5f);
  EXPECT_NEAR(hf, mesh_px, 0.5f);
  // Without it, the label shrinks with distance: ten times as far, a tenth as tall.
  plain->set_position({3, 0, -50});
  ASSERT_TRUE(r.draw(tree));
  float at50 = screen_height(plain);
  plain->set_position({3, 0, -500});
  ASSERT_TRUE(r.draw(tree));
  EXPECT_NEAR(screen_height(plain) * 10.0f, at50, 0.05f * at50);
}

TEST_F(TextTest, TheMeshIsRebuiltOnlyWhenWhatItShowsChanges) {
  auto* t = tree.root()->make_child<WorldText>("Plate", "Alpha 1");
  t->set_position({0, 0, -10});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.draw(tree));
  EXPECT_EQ(t->mesh_builds(), 1);
  uint64_t version = t->mesh()->version();
  // Moving, turning, resizing in metres, tinting and facing cost no rebuild.
  t->set_position({5, 1, -12});
  cam->set_basis(glm::mat3_cast(glm::angleAxis(0.3f, Vec3(0, 1, 0))));
  t->set_pixel_size(0.2f);
  t->set_tint(Color(1, 0.5f, 0.4f, 1));
  t->set_facing(Facing::FIXED);
  t->set_text("Alpha 1");
  ASSERT_TRUE(r.draw(tree));
  EXPECT_EQ(t->mesh_builds(), 1);
  EXPECT_EQ(t->mesh()->version(), version);
  // What it shows: text, size, outline, wrap.
  t->set_text("Alpha 2");
  t->update_mesh();
  EXPECT_EQ(t->mesh_builds(), 2);
  t->set_font_size(40);
  t->set_outline(6);
  t->set_wrap_width(100);
  ASSERT_TRUE(r.draw(tree));
  EXPECT_EQ(t->mesh_builds(), 3);  // three changes, one rebuild when it is next drawn
}

TEST_F(TextTest, ALabelIsCentredOutlinedAndWrappedInPixels) {
  WorldText t("Caption", "Return to the carrier now");
  t.set_font_size(32);
  t.update_mesh();
  const size_t plain_vertices = t.mesh()->surface_arrays(0).positions.size();
  Bounds b = t.mesh()->bounds();
  EXPECT_NEAR(b.center().x, 0.0f, 2.0f);
  EXPECT_NEAR(b.center().y, 0.0f, 8.0f);
  float one_line = t.pixel_extent().y;

  t.set_outline(8);
  t.update_mesh();
  // An outline shape beneath every glyph, and the block grows by the outline.
  EXPECT_EQ(t.mesh()->surface_arrays(0).positions.size(), 2 * plain_vertices);
  EXPECT_GT(t.mesh()->bounds().size.x, b.size.x + 8.0f);

  t.set_wrap_width(200);
  t.update_mesh();
  EXPECT_LE(t.pixel_extent().x, 200.0f);
  EXPECT_GE(t.pixel_extent().y, 3 * one_line);
  EXPECT_NEAR(t.mesh()->bounds().center().y, 0.0f, 8.0f);

  t.set_text("");
  t.update_mesh();
  EXPECT_EQ(t.mesh(), nullptr);  // nothing to draw
}

}  // namespace
}  // namespace vx
