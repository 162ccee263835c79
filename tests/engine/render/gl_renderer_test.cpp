// Whole scenes through the real GL back end, offscreen (SDL's offscreen driver, EGL on Mesa
// llvmpipe). Each test skips, naming the reason, when no GL context can be made.
#include "engine/render/gl_renderer.h"

#include <gtest/gtest.h>

#include "tests/support/gl_test.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"

namespace vx {
namespace {

struct Rgb {
  int r, g, b;
  int sum() const { return r + g + b; }
};

Rgb pixel(const Image& img, Vec2 at) {
  int x = std::clamp(int(at.x), 0, img.width - 1), y = std::clamp(int(at.y), 0, img.height - 1);
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

// Mean over a small square, so a pixel on an edge does not decide a test.
Rgb patch(const Image& img, Vec2 at, int r = 2) {
  int n = 0;
  Rgb s{0, 0, 0};
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      Rgb p = pixel(img, at + Vec2(dx, dy));
      s.r += p.r, s.g += p.g, s.b += p.b, ++n;
    }
  return {s.r / n, s.g / n, s.b / n};
}

std::string data_root() {
  const char* env = std::getenv("VOXMERION_DATA");
  return env ? env : ".";
}

// A checkerboard that goes through PNG bytes, as a texture file would.
Image checker_png(int size, int cell) {
  Image img;
  img.resize(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool on = ((x / cell) + (y / cell)) % 2 == 0;
      uint8_t* p = img.at(x, y);
      p[0] = on ? 240 : 30, p[1] = on ? 200 : 30, p[2] = on ? 40 : 30, p[3] = 255;
    }
  ImageResult back = decode_image(encode_png(img));
  return back.image;
}

TEST(GlRenderer, ScenePixelsShowLightInstancesUniformsBillboardAndTexture) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 1280, 720);
  EXPECT_EQ(gl->method(), METHOD_FORWARD_PLUS);
  EXPECT_GE(gl->capabilities().gl_major * 10 + gl->capabilities().gl_minor, 43);
  EXPECT_FALSE(gl->capabilities().adapter_name.empty());
  EXPECT_EQ(gl->viewport_size(), IVec2(1280, 720));

  ShaderLibrary library(data_root());
  SceneTree tree;
  Node* root = tree.root();
  auto* env = root->make_child<SceneEnvironment>();
  env->background_color = rgb(0.02f, 0.03f, 0.06f);
  env->ambient_color = rgb(0.3f, 0.36f, 0.52f);
  env->ambient_energy = 0.15f;
  auto* sun = root->make_child<SunLight>();
  sun->color = rgb(1.0f, 0.95f, 0.85f);
  sun->energy = 1.3f;
  sun->turn_to(Vec3(1.0f, -0.6f, -0.5f));  // light from the upper left, in front
  auto* cam = root->make_child<Camera>();
  cam->set_position(Vec3(0, 2, 14));
  cam->turn_to(Vec3(0, 0, 0));
  cam->set_fov(60.0f);

  // A lit sphere on the left.
  auto sphere_mat = SurfaceMaterial::make();
  sphere_mat->albedo_color = rgb(0.85f, 0.85f, 0.85f);
  sphere_mat->roughness = 0.55f;
  auto* sphere = root->make_child<MeshNode>("Sphere", Mesh::from_arrays(make_sphere(2, 4, 48, 28), sphere_mat));
  sphere->set_position(Vec3(-5, 1.5f, 0));

  // 2,000 boxes, one draw call, lit and coloured per instance: a wall of red boxes on the left
  // half, blue on the right, each turned its own way.
  auto box_mat = SurfaceMaterial::make();
  box_mat->vertex_color_as_albedo = true;
  box_mat->roughness = 0.7f;
  auto* boxes = root->make_child<InstancedMesh>("Boxes", Mesh::from_arrays(make_box({0.32f, 0.32f, 0.32f})));
  boxes->set_material_override(box_mat);
  boxes->set_instance_count(2000);
  for (int i = 0; i < 2000; ++i) {
    int gx = i % 50, gy = i / 50;
    Mat3 turn = basis_from_euler(Vec3(0.37f * i, 0.61f * i, 0.0f));
    boxes->set_instance_transform(i, Transform(turn, Vec3(-11.0f + gx * 0.45f, -6.0f + gy * 0.4f, -12.0f)));
    boxes->set_instance_color(i, gx < 25 ? rgb(1.0f, 0.12f, 0.1f) : rgb(0.1f, 0.25f, 1.0f));
  }

  // A GLSL material with a named colour on the right (a 3D texture of white leaves it as is).
  auto glsl = GlslMaterial::load("tests/fixtures/render/banded_tint", false, library);
  ASSERT_TRUE(glsl->has_shader());
  glsl->set_param("tint", rgb(0.9f, 0.1f, 0.8f));
  auto* quad = root->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad({3, 3}), glsl));
  quad->set_position(Vec3(5, 1.5f, 0));

  // An additive billboard in the middle: a soft blue glow (a disc made pixel by pixel) facing
  // the camera however the node is turned.
  std::vector<uint8_t> disc(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float d = glm::length(Vec2(x - 31.5f, y - 31.5f)) / 32.0f;
      uint8_t* p = &disc[size_t(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(255.0f * std::clamp<float>(1.0f - d, 0.0f, 1.0f) * std::clamp<float>(1.0f - d, 0.0f, 1.0f));
    }
  auto glow = SurfaceMaterial::make();
  glow->unshaded = true;
  glow->state.blend = BlendMode::ADD;
  glow->state.depth_write = false;
  glow->billboard = BillboardMode::ENABLED;
  glow->albedo_color = rgb(0.3f, 0.6f, 1.0f, 1.0f);
  glow->albedo_texture = Texture::from_bytes(64, 64, TextureFormat::RGBA8, disc);
  auto* card = root->make_child<MeshNode>("Card", Mesh::from_arrays(make_quad({3, 3}), glow));
  card->set_position(Vec3(0, 3.8f, 0));
  card->set_basis(basis_from_axis_angle(Vec3(0, 1, 0), 1.2f));  // turned away: must not matter

  // A mipmapped PNG texture on a box below the billboard.
  TextureOptions topt = Texture::srgb();
  topt.mipmaps = true;
  topt.anisotropy = 8.0f;
  auto tex = Texture::from_image(checker_png(64, 8), topt);
  ASSERT_TRUE(tex->is_valid());
  auto tex_mat = SurfaceMaterial::make();
  tex_mat->unshaded = true;
  tex_mat->albedo_texture = tex;
  auto* panel = root->make_child<MeshNode>("Panel", Mesh::from_arrays(make_box({2.5f, 2.5f, 0.2f}), tex_mat));
  panel->set_position(Vec3(0, -0.2f, 1));

  ASSERT_TRUE(gl->draw(tree));
  Image img;
  ASSERT_TRUE(gl->read_color(img));
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  EXPECT_EQ(save_png(img, "render_scene.png"), 0);

  // The 2,000 boxes are one draw call.
  int box_calls = 0;
  for (const DrawCall& d : gl->last_frame().draws)
    if (d.instanced == boxes) {
      ++box_calls;
      EXPECT_EQ(d.instance_count, 2000u);
    }
  EXPECT_EQ(box_calls, 1);
  EXPECT_EQ(gl->stats().draw_calls, 5);
  EXPECT_EQ(gl->stats().objects, 5);

  // The background is the environment's colour in sRGB (0.02, 0.03, 0.06 -> 39, 48, 69).
  Rgb bg = pixel(img, Vec2(5, 5));
  EXPECT_NEAR(bg.r, 39, 2);
  EXPECT_NEAR(bg.g, 48, 2);
  EXPECT_NEAR(bg.b, 69, 2);
  // The sphere's side toward the sun is brighter than the far side.
  Vec3 c = sphere->world_position();
  Rgb lit = patch(img, cam->to_screen(c + Vec3(-1.3f, 0.9f, 1.0f)));
  Rgb dark = patch(img, cam->to_screen(c + Vec3(1.5f, -0.6f, 1.0f)));
  EXPECT_GT(lit.sum(), dark.sum() + 150) << lit.sum() << " vs " << dark.sum();
  EXPECT_GT(dark.sum(), bg.sum());  // ambient light still reaches it
  // The uniform colour.
  Rgb u = patch(img, cam->to_screen(quad->world_position()));
  EXPECT_GT(u.r, 200);
  EXPECT_LT(u.g, 110);
  EXPECT_GT(u.b, 190);
  // Instance colours: red boxes on the left, blue on the right.
  int red = 0, blue = 0, wrong = 0;
  for (int i = 0; i < 40; ++i) {
    Rgb l = pixel(img, cam->to_screen(Vec3(-10.0f + i * 0.09f, 4.0f + i * 0.1f, -12.0f)));
    Rgb r = pixel(img, cam->to_screen(Vec3(5.5f + i * 0.09f, 4.0f + i * 0.1f, -12.0f)));
    red += l.r > l.b + 40;
    blue += r.b > r.r + 40;
    wrong += (l.b > l.r + 40) + (r.r > r.b + 40);
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(blue, 10);
  EXPECT_EQ(wrong, 0);
  // The additive card adds blue over the background.
  Rgb add = patch(img, cam->to_screen(card->world_position()));
  EXPECT_GT(add.b, bg.b + 100);
  EXPECT_GT(add.g, bg.g + 60);
  Rgb rim = patch(img, cam->to_screen(card->world_position() + Vec3(1.2f, 0, 0)));
  EXPECT_LT(rim.b, add.b - 60);  // soft: it fades toward its edge
  // The texture: both checker colours appear on the panel's face.
  Vec3 face = panel->world_position() + Vec3(0, 0, 0.1f);
  int yellow = 0, dark_cells = 0;
  for (int i = -5; i <= 5; ++i) {
    Rgb p = pixel(img, cam->to_screen(face + Vec3(i * 0.2f, i * 0.13f, 0)));
    if (p.r > 200 && p.g > 150 && p.b < 120) ++yellow;
    if (p.sum() < 150) ++dark_cells;
  }
  EXPECT_GT(yellow, 1);
  EXPECT_GT(dark_cells, 1);
  EXPECT_GT(gl->stats().texture_memory, 64 * 64 * 4);
  EXPECT_GT(gl->stats().primitives, 2000 * 12);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A camera at the origin looking down -Z at a small view, and quads to fill it.
struct SmallScene {
  SceneTree tree;
  Camera* cam;
  SmallScene() {
    cam = tree.root()->make_child<Camera>();
    cam->set_fov(90.0f);
  }
  MeshNode* quad(Vec3 at, Vec2 size, std::shared_ptr<Material> m) {
    auto* n = tree.root()->make_child<MeshNode>("Quad", Mesh::from_arrays(make_quad(size), std::move(m)));
    n->set_position(at);
    return n;
  }
};

TEST(GlRenderer, NamedUniformsArraysVolumesGlobalsAndInstanceValues) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 256, 128);
  ShaderLibrary library(data_root());
  SmallScene s;
  auto mat = GlslMaterial::load("tests/fixtures/render/banded_tint", false, library);
  ASSERT_TRUE(mat->has_shader());
  // A 64^3 volume: yellow in the middle slices, black elsewhere; sampled at depth 0.5.
  std::vector<uint8_t> vox(size_t(64) * 64 * 64 * 4, 0);
  for (int z = 16; z < 48; ++z)
    for (int i = 0; i < 64 * 64; ++i) {
      uint8_t* p = &vox[(size_t(z) * 64 * 64 + i) * 4];
      p[0] = p[1] = 255, p[2] = 0, p[3] = 255;
    }
  TextureOptions vo;
  vo.mipmaps = false;
  mat->set_param("volume", Texture::volume_bytes(64, 64, 64, TextureFormat::RGBA8, vox, vo));
  mat->set_param("tint", rgb(1, 1, 1));
  std::vector<Vec4> bands;
  for (int i = 0; i < 8; ++i) bands.push_back(Vec4(i / 7.0f, 1.0f - i / 7.0f, 0.0f, 1.0f));
  mat->set_param("bands", bands);
  // Left and right halves of the view, one shared material.
  auto* a = s.quad(Vec3(-1, 0, -1), Vec2(2, 2), mat);
  auto* b = s.quad(Vec3(1, 0, -1), Vec2(2, 2), mat);
  b->set_instance_param("tint", rgb(1, 0, 1));
  (void)a;

  Image img = gl->screenshot(s.tree);
  ASSERT_FALSE(img.is_empty());
  Rgb left = patch(img, Vec2(64, 64)), right = patch(img, Vec2(192, 64));
  // The volume took the blue out; the node's own tint took the green out of its half only.
  EXPECT_GT(left.r, 240);
  EXPECT_GT(left.g, 240);
  EXPECT_LT(left.b, 10);
  EXPECT_GT(right.r, 240);
  EXPECT_LT(right.g, 10);
  EXPECT_LT(right.b, 10);

  // A global turns the bands on for both (the material does not set band_mix); a value of
  // the wrong kind on the material is skipped, so the global still holds.
  gl->set_global("band_mix", 1.0f);
  mat->set_param("band_mix", Vec3(0.0f));
  img = gl->screenshot(s.tree);
  Rgb first = patch(img, Vec2(6, 64), 1), last = patch(img, Vec2(122, 64), 1);
  EXPECT_LT(first.r, 10);
  EXPECT_GT(first.g, 240);
  EXPECT_GT(last.r, 240);
  EXPECT_LT(last.g, 10);
  // The material's own value wins over the global once it has the right kind.
  mat->set_param("band_mix", 0.0f);
  img = gl->screenshot(s.tree);
  EXPECT_GT(patch(img, Vec2(6, 64), 1).r, 240);
}

TEST(GlRenderer, DepthReadsBackInMetres) {
  for (const char* method : {METHOD_FORWARD_PLUS, METHOD_COMPATIBILITY}) {
    SCOPED_TRACE(method);
    MAKE_GL_OR_SKIP(gl, method, 160, 90);
    SmallScene s;
    s.quad(Vec3(0, 0, -10), Vec2(4, 4), SurfaceMaterial::make());
    s.quad(Vec3(5000, 0, -5000), Vec2(10000, 10000), SurfaceMaterial::make());  // the right half
    ASSERT_TRUE(gl->draw(s.tree));
    DepthImage d;
    ASSERT_TRUE(gl->read_depth(d));
    ASSERT_EQ(d.width, 160);
    EXPECT_NEAR(d.at(80, 45), 10.0f, 0.02f);
    EXPECT_TRUE(std::isinf(d.at(2, 2)));             // nothing there
    float far = d.at(158, 45);
    EXPECT_NEAR(far, 5000.0f, gl->capabilities().reversed_depth ? 5.0f : 60.0f);
  }
}

TEST(GlRenderer, CompatibilityMethodDrawsTheSameScene) {
  MAKE_GL_OR_SKIP(gl, METHOD_COMPATIBILITY, 320, 180);
  EXPECT_EQ(gl->method(), METHOD_COMPATIBILITY);
  EXPECT_FALSE(gl->capabilities().compute);
  EXPECT_FALSE(gl->is_high_end());
  SmallScene s;
  auto* sun = s.tree.root()->make_child<SunLight>();
  sun->turn_to(Vec3(1, 0, 0));  // light travelling toward +X: the sphere's left side is lit
  auto* ball = s.tree.root()->make_child<MeshNode>("Ball", Mesh::from_arrays(make_sphere(1, 2, 32, 16)));
  ball->set_position(Vec3(0, 0, -3));
  Image img = gl->screenshot(s.tree);
  ASSERT_FALSE(img.is_empty());
  Rgb lit = patch(img, s.cam->to_screen(Vec3(-0.7f, 0, -2.4f)));
  Rgb dark = patch(img, s.cam->to_screen(Vec3(0.7f, 0, -2.4f)));
  EXPECT_GT(lit.sum(), 400);
  EXPECT_LT(dark.sum(), 30);
}

TEST(GlRenderer, RebuiltMeshesAndSingleInstanceWritesReuseTheirBuffers) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 128, 64);
  SmallScene s;
  auto unshaded = SurfaceMaterial::make();
  unshaded->unshaded = true;
  unshaded->vertex_color_as_albedo = true;
  unshaded->state.cull = CullMode::NONE;
  // A ribbon strip rebuilt every step, as engine trails are.
  auto ribbon = Mesh::from_arrays(MeshArrays{}, unshaded);
  auto* rn = s.tree.root()->make_child<MeshNode>("Ribbon", ribbon);
  rn->set_custom_bounds(Bounds{Vec3(-10), Vec3(20)});
  auto build = [&](int points, float y) {
    MeshArrays* a = ribbon->edit_surface(0);
    a->clear();
    a->primitive = Primitive::TRIANGLE_STRIP;
    for (int i = 0; i < points; ++i) {
      float x = -1.0f + 2.0f * i / (points - 1);
      a->positions.push_back(Vec3(x, y - 0.1f, -1));
      a->positions.push_back(Vec3(x, y + 0.1f, -1));
      a->colors.insert(a->colors.end(), 2, rgb(0, 1, 0));
    }
    ribbon->commit_surface(0);
  };
  // Two instances side by side, left red and right red.
  auto* pair = s.tree.root()->make_child<InstancedMesh>("Pair", Mesh::from_arrays(make_quad({0.8f, 0.8f})));
  pair->set_material_override(unshaded);
  pair->set_instance_count(2);
  pair->set_instance_transform(0, Transform::at(Vec3(-0.5f, -0.5f, -1)));
  pair->set_instance_transform(1, Transform::at(Vec3(0.5f, -0.5f, -1)));
  pair->set_instance_color(0, rgb(1, 0, 0));
  pair->set_instance_color(1, rgb(1, 0, 0));

  build(30, 0.5f);
  ASSERT_TRUE(gl->draw(s.tree));
  int64_t buffers = gl->stats().buffer_memory;
  for (int step = 0; step < 12; ++step) {
    build(30 - step % 5, 0.5f - step * 0.01f);
    ASSERT_TRUE(gl->draw(s.tree));
    EXPECT_EQ(gl->stats().buffer_memory, buffers) << "step " << step;
  }
  // One instance written: only it changes on screen.
  pair->set_instance_color(1, rgb(0, 0, 1));
  Image img = gl->screenshot(s.tree);
  Vec2 left = s.cam->to_screen(Vec3(-0.5f, -0.5f, -1)), right = s.cam->to_screen(Vec3(0.5f, -0.5f, -1));
  EXPECT_GT(pixel(img, left).r, 240);
  EXPECT_LT(pixel(img, left).b, 10);
  EXPECT_GT(pixel(img, right).b, 240);
  EXPECT_LT(pixel(img, right).r, 10);
  EXPECT_GT(pixel(img, s.cam->to_screen(Vec3(0, 0.38f, -1))).g, 240);  // the ribbon, last built
  EXPECT_EQ(gl->stats().buffer_memory, buffers);
  // Growing past what the buffers hold is fine too.
  pair->set_instance_count(300);
  build(400, 0.4f);
  ASSERT_TRUE(gl->draw(s.tree));
  EXPECT_GT(gl->stats().buffer_memory, buffers);
}

// Two meshes drawing with one shared index list, uploaded once and bound for each: both show,
// the second drawn after the list was already on the GPU.
TEST(GlRenderer, MeshesShareOneIndexBuffer) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 128, 64);
  SmallScene s;
  MeshArrays quad = make_quad({0.8f, 0.8f});
  auto shared = SharedIndices::make(quad.indices);
  quad.indices.clear();
  auto add = [&](Vec3 at, Color c) {
    auto m = SurfaceMaterial::make();
    m->unshaded = true;
    m->albedo_color = c;
    auto mesh = Mesh::make();
    mesh->add_surface(quad, shared, m);
    s.tree.root()->make_child<MeshNode>("Quad", mesh)->set_position(at);
  };
  add(Vec3(-0.5f, 0, -1), rgb(1, 0, 0));
  ASSERT_TRUE(gl->draw(s.tree));
  add(Vec3(0.5f, 0, -1), rgb(0, 0, 1));
  Image img = gl->screenshot(s.tree);
  EXPECT_GT(pixel(img, s.cam->to_screen(Vec3(-0.5f, 0, -1))).r, 240);
  EXPECT_GT(pixel(img, s.cam->to_screen(Vec3(0.5f, 0, -1))).b, 240);
}

TEST(GlRenderer, ProximityFadeSoftensWhereSurfacesMeet) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 128, 64);
  SmallScene s;
  auto wall = SurfaceMaterial::make();
  wall->unshaded = true;
  wall->albedo_color = rgb(0, 0, 0);
  s.quad(Vec3(-5, 0, -5), Vec2(10, 10), wall);  // a black wall behind the left half only
  auto soft = SurfaceMaterial::make();
  soft->unshaded = true;
  soft->state.blend = BlendMode::ADD;
  soft->state.depth_write = false;
  soft->albedo_color = rgb(1, 1, 1);
  soft->proximity_fade = true;
  soft->proximity_fade_distance = 2.0f;
  s.quad(Vec3(0, 0, -4.8f), Vec2(20, 10), soft);  // 0.2 m in front of the wall
  Image img = gl->screenshot(s.tree);
  ASSERT_FALSE(img.is_empty());
  int near_wall = patch(img, Vec2(32, 32)).r;   // over the wall: about a tenth as bright
  int open = patch(img, Vec2(100, 32)).r;       // nothing behind: full
  EXPECT_GT(open, 240);
  EXPECT_LT(near_wall, 110);
  EXPECT_GT(near_wall, 20);
}

TEST(GlRenderer, ScreenshotsAreSavedAsPng) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 200, 100);
  SmallScene s;
  auto* env = s.tree.root()->make_child<SceneEnvironment>();
  env->background_color = rgb(0.2f, 0.5f, 1.0f);
  int drawn = 0;
  gl->frame_drawn.connect([&] { ++drawn; });
  Image before;
  EXPECT_FALSE(gl->read_color(before));  // nothing drawn yet
  ASSERT_EQ(gl->save_screenshot(s.tree, "render_shot.png"), 0);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(gl->frames_drawn(), 1u);
  std::ifstream in("render_shot.png", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ImageResult back = decode_image(bytes);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.image.width, 200);
  EXPECT_EQ(back.image.height, 100);
  const uint8_t* p = back.image.at(100, 50);
  EXPECT_NEAR(p[0], 124, 2);  // sRGB of 0.2
  EXPECT_NEAR(p[1], 188, 2);  // of 0.5
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(gl->save_screenshot(s.tree, "/nonexistent-folder/x.png"), 2);
  // A new size takes effect at the next draw.
  gl->set_viewport_size(IVec2(64, 32));
  Image small = gl->screenshot(s.tree);
  EXPECT_EQ(small.width, 64);
  EXPECT_EQ(s.cam->viewport_size(), Vec2(64, 32));
}

TEST(GlRenderer, StartFallsBackToCompatibilityThenHeadless) {
  {
    // A driver that offers no GL 4.3: forward_plus cannot start, gl_compatibility can.
    setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
    RendererOptions o;
    o.window = WindowMode::OFFSCREEN;
    o.width = 64;
    o.height = 64;
    RendererStart s = start_renderer(o);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    if (s.method == METHOD_HEADLESS) GTEST_SKIP() << "no GL context here: " << s.message;
    if (s.method == METHOD_FORWARD_PLUS) GTEST_SKIP() << "this driver ignores the version override";
    EXPECT_EQ(s.method, METHOD_COMPATIBILITY);
    EXPECT_EQ(s.renderer->method(), METHOD_COMPATIBILITY);
    EXPECT_NE(s.message.find("forward_plus unavailable"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("running gl_compatibility"), std::string::npos) << s.message;
  }
  {
    // No video at all: the null renderer, with one line that says why.
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    RendererOptions o;
    o.method = METHOD_MOBILE;
    o.window = WindowMode::VISIBLE;
    RendererStart s = start_renderer(o);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(s.renderer);
    EXPECT_EQ(s.method, METHOD_HEADLESS);
    EXPECT_TRUE(s.renderer->is_headless());
    EXPECT_NE(s.message.find("mobile unavailable"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find("running headless"), std::string::npos) << s.message;
    EXPECT_EQ(s.message.find('\n'), std::string::npos);
  }
}

TEST(GlRenderer, MobileRunsTheHighEndPath) {
  MAKE_GL_OR_SKIP(gl, METHOD_MOBILE, 32, 32);
  EXPECT_EQ(gl->method(), METHOD_MOBILE);
  EXPECT_TRUE(gl->is_high_end());
  EXPECT_TRUE(gl->capabilities().compute);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Every branch of the built-in material compiles and draws something: each option alone and
// all at once, with 8-bit, float, gradient and curve textures.
TEST(GlRenderer, EveryMaterialVariantCompilesAndDraws) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 64, 64);
  for (const char* method : {METHOD_FORWARD_PLUS, METHOD_COMPATIBILITY}) {
    SCOPED_TRACE(method);
    std::string why;
    auto r = method == std::string(METHOD_FORWARD_PLUS) ? std::move(gl) : test_support::make_gl(method, 64, 64, &why);
    ASSERT_TRUE(r) << why;
    Gradient g;
    g.stops = {{0.0f, rgb(1, 0.5f, 0.2f)}, {1.0f, rgb(2.0f, 1.0f, 0.5f)}};
    Curve c;
    c.points = {{0, 1}, {1, 0.5f}};
    std::vector<uint8_t> flat(4 * 4 * 4, 128);
    for (size_t i = 2; i < flat.size(); i += 4) flat[i] = 255;  // an upright normal map texel
    auto normal_map = Texture::from_bytes(4, 4, TextureFormat::RGBA8, flat);
    auto gradient = Texture::from_gradient(g, 64);
    auto curve = Texture::from_curve(c, 64);
    auto floats = Texture::from_floats(2, 2, TextureFormat::RGBA32F, std::vector<float>(16, 0.8f));

    using Setup = void (*)(SurfaceMaterial&, const std::shared_ptr<Texture>*);
    struct Variant {
      const char* name;
      Setup setup;
    };
    // textures: [0] normal map, [1] gradient, [2] curve, [3] float
    const Variant variants[] = {
        {"plain", [](SurfaceMaterial&, const std::shared_ptr<Texture>*) {}},
        {"gradient albedo", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) { m.albedo_texture = t[1]; }},
        {"curve albedo", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) { m.albedo_texture = t[2]; }},
        {"float albedo", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) { m.albedo_texture = t[3]; }},
        {"emission texture", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) {
           m.emission_enabled = true;
           m.emission_color = rgb(1, 1, 1);
           m.emission_energy = 2.0f;
           m.emission_texture = t[1];
         }},
        {"normal map", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) {
           m.normal_texture = t[0];
           m.normal_strength = 0.7f;
         }},
        {"triplanar", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) {
           m.triplanar = true;
           m.triplanar_scale = Vec3(0.35f);
           m.albedo_texture = t[1];
           m.normal_texture = t[0];
         }},
        {"metal", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) {
           m.metallic = 1.0f;
           m.roughness = 0.2f;
         }},
        {"vertex colour", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) { m.vertex_color_as_albedo = true; }},
        {"unshaded alpha", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) {
           m.unshaded = true;
           m.state.blend = BlendMode::ALPHA;
           m.albedo_color.a = 0.6f;
         }},
        {"no depth, both faces", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) {
           m.state.depth_test = false;
           m.state.depth_write = false;
           m.state.cull = CullMode::NONE;
         }},
        {"front culled", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) { m.state.cull = CullMode::FRONT; }},
        {"billboard about Y", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) { m.billboard = BillboardMode::FIXED_Y; }},
        {"particle billboard", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) {
           m.billboard = BillboardMode::PARTICLE;
           m.billboard_keep_scale = true;
         }},
        {"soft additive", [](SurfaceMaterial& m, const std::shared_ptr<Texture>*) {
           m.state.blend = BlendMode::ADD;
           m.proximity_fade = true;
         }},
        {"mipmaps forced", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) {
           m.albedo_texture = t[1];
           m.sampling = TextureSampling::LINEAR_MIPMAPS_ANISOTROPIC;
         }},
        {"everything", [](SurfaceMaterial& m, const std::shared_ptr<Texture>* t) {
           m.albedo_texture = t[1];
           m.emission_enabled = true;
           m.emission_texture = t[2];
           m.emission_color = rgb(0.2f, 0.2f, 0.2f);
           m.normal_texture = t[0];
           m.triplanar = true;
           m.vertex_color_as_albedo = true;
           m.billboard = BillboardMode::ENABLED;
           m.billboard_keep_scale = true;
           m.state.blend = BlendMode::ALPHA;
           m.proximity_fade = true;
           m.sampling = TextureSampling::NEAREST;
         }},
    };
    const std::shared_ptr<Texture> textures[4] = {normal_map, gradient, curve, floats};
    for (const Variant& v : variants) {
      SCOPED_TRACE(v.name);
      SmallScene s;
      auto* sun = s.tree.root()->make_child<SunLight>();
      sun->turn_to(Vec3(0, 0, -1));  // straight onto the quad
      auto m = SurfaceMaterial::make();
      v.setup(*m, textures);
      // The front-culled variant shows only from behind: turn that quad around.
      auto* q = s.quad(Vec3(0, 0, -2), Vec2(2, 2), m);
      if (m->state.cull == CullMode::FRONT) q->set_basis(basis_from_axis_angle(UP, PI));
      Image img = r->screenshot(s.tree);
      ASSERT_FALSE(img.is_empty());
      EXPECT_GT(patch(img, Vec2(32, 32)).sum(), 60);
    }
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(GlRenderer, TexturesOfOneMaterialStayOnTheirOwnUnitsFromTheFirstFrame) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 32, 32);
  SmallScene s;
  auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    return Texture::from_bytes(1, 1, TextureFormat::RGBA8, {r, g, b, 255});
  };
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_texture = solid(255, 0, 0);
  m->emission_enabled = true;
  m->emission_color = rgb(1, 1, 1);
  m->emission_texture = solid(0, 0, 255);
  s.quad(Vec3(0, 0, -1), Vec2(4, 4), m);
  Image img = gl->screenshot(s.tree);
  ASSERT_FALSE(img.is_empty());
  Rgb p = pixel(img, Vec2(16, 16));  // red albedo + blue glow
  EXPECT_GT(p.r, 240);
  EXPECT_LT(p.g, 10);
  EXPECT_GT(p.b, 240);
}

}  // namespace
}  // namespace vx
