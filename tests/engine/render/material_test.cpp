/*
 * Checks shader parsing, shader lookup and caching, material parameters, and the CPU-side
 * behaviour of textures, gradients and curves. The library test writes small GLSL files into a
 * scratch directory, points a ShaderLibrary at it, then builds GlslMaterial objects from that same
 * library. The other tests work on values held in memory. Steps inside a test often depend on
 * earlier ones: cached pointers are compared with later loads, and version counters with a value
 * saved before a change.
 */
#include "engine/render/material.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/io/image.h"
#include "engine/render/texture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// A data root of its own with a few shader files, made by the test.
struct ShaderRoot {
  fs::path root;
  // The directory is wiped before it is made, so files left by an interrupted run can't satisfy a
  // lookup that is expected to miss. Creating the deepest folder also creates shaders and
  // shaders/fx, which write() relies on because ofstream doesn't create directories.
  explicit ShaderRoot(const char* name) : root(fs::current_path() / name) {
    fs::remove_all(root);
    fs::create_directories(root / "shaders/fx/mobile");
  }
  ~ShaderRoot() { fs::remove_all(root); }
  void write(const std::string& rel, const std::string& text) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before the next call reads it.
    std::ofstream(root / rel) << text;
  }
};

TEST(Shader, ParsesStagesAndRenderWords) {
  auto sh = Shader::parse("shaders/glow.glsl",
                          "#version 450\n"
                          "#pragma render additive no_depth_write cull_none sparkly\n"
                          "uniform vec4 glow_color;\n"
                          "#vertex\n"
                          "void main() { vx_standard_vertex(); }\n"
                          "#fragment\n"
                          "void main() { vx_frag_color = glow_color; }\n");
  ASSERT_TRUE(sh->ok()) << sh->error();
  EXPECT_EQ(sh->render_state().blend, BlendMode::ADD);
  EXPECT_FALSE(sh->render_state().depth_write);
  EXPECT_TRUE(sh->render_state().depth_test);
  EXPECT_EQ(sh->render_state().cull, CullMode::NONE);
  EXPECT_NE(sh->common().find("uniform vec4 glow_color;"), std::string::npos);
  EXPECT_EQ(sh->common().find("#version"), std::string::npos);  // the header brings its own
  EXPECT_TRUE(sh->has_vertex());
  // Each part starts at its own line of the file, so driver messages point at the right line.
  EXPECT_EQ(sh->vertex().rfind("#line 5\n", 0), 0u);
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // The fragment body is the seventh line of the source, just after the #fragment marker on line
  // six.
  EXPECT_EQ(sh->fragment().rfind("#line 7\n", 0), 0u);
  EXPECT_NE(sh->fragment().find("vx_frag_color = glow_color"), std::string::npos);

  auto no_vertex = Shader::parse("a", "#fragment\nvoid main() {}\n");
  EXPECT_TRUE(no_vertex->ok());
  EXPECT_FALSE(no_vertex->has_vertex());
  EXPECT_EQ(no_vertex->render_state().blend, BlendMode::OPAQUE);

  // In order: no stage marker at all, fragment placed before vertex, vertex given twice, fragment
  // given twice. Each must fail with an error that names the file.
  const char* broken[] = {"uniform float x;\n", "#fragment\n#vertex\n", "#vertex\n#vertex\n#fragment\n",
                          "#fragment\n#fragment\n"};
  for (const char* text : broken) {
    auto b = Shader::parse("shaders/broken.glsl", text);
    EXPECT_FALSE(b->ok()) << text;
    EXPECT_NE(b->error().find("shaders/broken.glsl"), std::string::npos);
  }
}

TEST(ShaderLibrary, FindsFilesTwinsAndCachesThem) {
  ShaderRoot dir("shader_library_root");
  dir.write("shaders/fx/fireball.glsl", "#fragment\nvoid main() { vx_frag_color = vec4(1.0); }\n");
  dir.write("shaders/fx/mobile/fireball.glsl", "#pragma render alpha\n#fragment\nvoid main() {}\n");
  dir.write("shaders/planet.glsl", "#fragment\nvoid main() {}\n");
  ShaderLibrary lib(dir.root.string());

  EXPECT_TRUE(lib.exists("shaders/fx/fireball"));
  EXPECT_TRUE(lib.exists("shaders/fx/fireball.glsl"));
  EXPECT_FALSE(lib.exists("shaders/fx/smoke"));
  EXPECT_EQ(ShaderLibrary::twin_path("shaders/fx/fireball"), "shaders/fx/mobile/fireball.glsl");
  // The twin path puts "mobile" before the file name and adds the extension. It is worked out from
  // the text alone: no engine_ribbon file exists in this root.
  EXPECT_EQ(ShaderLibrary::twin_path("shaders/engine_ribbon"), "shaders/mobile/engine_ribbon.glsl");

  auto full = lib.load("shaders/fx/fireball");
  auto twin = lib.load("shaders/fx/fireball", true);
  ASSERT_TRUE(full && twin);
  EXPECT_EQ(full->path(), "shaders/fx/fireball.glsl");
  EXPECT_EQ(twin->path(), "shaders/fx/mobile/fireball.glsl");
  EXPECT_EQ(twin->render_state().blend, BlendMode::ALPHA);
  // No twin: the shader itself.
  EXPECT_EQ(lib.load("shaders/planet", true)->path(), "shaders/planet.glsl");
  // Cached: the same object, so every material of one file shares one program.
  EXPECT_EQ(lib.load("shaders/fx/fireball.glsl"), full);
  EXPECT_EQ(lib.load("shaders/fx/smoke"), nullptr);
  // Asked again, by either spelling, with or without the twin: the same objects.
  EXPECT_EQ(lib.load("shaders/fx/fireball"), full);
  EXPECT_EQ(lib.load("shaders/fx/fireball", true), twin);
  EXPECT_EQ(lib.load("shaders/fx/fireball.glsl", false), full);
  // A file that appeared after a miss is found once the library is cleared, and a cleared
  // library reads its files again.
  EXPECT_EQ(lib.load("shaders/fx/late", false, true), nullptr);
  dir.write("shaders/fx/late.glsl", "#fragment\nvoid main() {}\n");
  // The file is on disk by now, yet the load still fails: misses are remembered too, until clear()
  // drops them.
  EXPECT_EQ(lib.load("shaders/fx/late", false, true), nullptr);
  lib.clear();
  EXPECT_NE(lib.load("shaders/fx/late"), nullptr);
  auto again = lib.load("shaders/fx/fireball", true);
  ASSERT_TRUE(again);
  // The test still holds the old twin, so its address can't be reused and a different pointer
  // really means a new object. Clearing the library doesn't invalidate shaders that others hold.
  EXPECT_NE(again, twin);
  EXPECT_EQ(again->path(), "shaders/fx/mobile/fireball.glsl");

  auto mat = GlslMaterial::load("shaders/fx/fireball", true, lib);
  EXPECT_TRUE(mat->has_shader());
  EXPECT_TRUE(mat->is_transparent());  // the twin's render words
  EXPECT_TRUE(GlslMaterial::exists("shaders/planet", lib));
  // A missing shader still yields a material object that can be queried; it just has no shader and
  // counts as opaque.
  auto none = GlslMaterial::load("shaders/fx/smoke", false, lib);
  EXPECT_FALSE(none->has_shader());
  EXPECT_FALSE(none->is_transparent());
}

TEST(GlslMaterial, ParamsKeepTheirKinds) {
  GlslMaterial m;
  m.set_param("seed", 3);
  m.set_param("instanced", true);
  m.set_param("energy", 3.0);  // a double becomes a float
  m.set_param("core_color", rgb(0.6f, 0.7f, 1.0f));
  m.set_param("impacts", std::vector<Vec4>(8, Vec4(0, 0, 1, 0.5f)));
  EXPECT_EQ(std::get<int>(*m.param("seed")), 3);
  // A bool is stored as the int 1, so std::get must ask for int here.
  EXPECT_EQ(std::get<int>(*m.param("instanced")), 1);
  EXPECT_EQ(m.params().get_float("energy"), 3.0f);
  EXPECT_EQ(m.params().get_vec4("core_color"), rgb(0.6f, 0.7f, 1.0f));
  EXPECT_EQ(std::get<std::vector<Vec4>>(*m.param("impacts")).size(), 8u);
  uint64_t v = m.params().version();
  m.set_param("seed", 4);
  EXPECT_GT(m.params().version(), v);
  // Setting "seed" again replaced its value: the version rose, but there are still five distinct
  // names.
  EXPECT_EQ(m.params().size(), 5u);
  // A missing name gives a null pointer from param(), while get_float() returns the caller's
  // fallback.
  EXPECT_EQ(m.param("missing"), nullptr);
  EXPECT_EQ(m.params().get_float("missing", -1.0f), -1.0f);

  auto a = SurfaceMaterial::make();
  a->albedo_color = rgb(0.2f, 0.3f, 0.4f);
  a->render_priority = 2;
  auto b = a->duplicate();
  // A duplicate takes over the values but gets its own id, and later writes to it must not reach
  // the source.
  EXPECT_NE(a->resource_id(), b->resource_id());
  EXPECT_EQ(b->albedo_color, a->albedo_color);
  EXPECT_EQ(b->render_priority, 2);
  b->albedo_color = rgb(0.07f, 0.06f, 0.055f);
  EXPECT_EQ(a->albedo_color, rgb(0.2f, 0.3f, 0.4f));
}

TEST(Texture, GradientsCurvesAndVolumes) {
  // The planet ring's gradient: stops out of order are sorted; HDR values survive.
  Gradient g;
  g.stops = {{1.0f, rgb(1, 1, 1, 0)}, {0.0f, rgb(1, 1, 1, 0)}, {0.05f, rgb(1, 1, 1, 0.55f)},
             {0.6f, rgb(1.04f, 1, 0.92f, 0.86f)}};
  EXPECT_NEAR(g.sample(0.05f).a, 0.55f, 1e-6f);
  // Halfway between the stops at 0 and 0.05, so alpha is half of 0.55, or 0.275.
  EXPECT_NEAR(g.sample(0.025f).a, 0.275f, 1e-6f);
  EXPECT_NEAR(g.sample(0.6f).r, 1.04f, 1e-6f);
  // Positions before the first stop clamp to it, and "first" means after sorting, not the order
  // given above.
  EXPECT_EQ(g.sample(-3.0f), rgb(1, 1, 1, 0));
  auto gt = Texture::from_gradient(g, 512);
  ASSERT_TRUE(gt->is_valid());
  EXPECT_EQ(gt->width(), 512);
  EXPECT_EQ(gt->height(), 1);
  EXPECT_EQ(gt->format(), TextureFormat::RGBA16F);
  EXPECT_FALSE(gt->options().repeat);
  EXPECT_EQ(gt->floats()[3], 0.0f);                  // first texel: the first stop
  // Four floats per texel, so index 2047 is the last alpha. Exact zeros at both ends need the end
  // texels sampled at exactly 0 and 1; sampling at texel centres would give the first one an alpha
  // of about 0.011.
  EXPECT_EQ(gt->floats()[511 * 4 + 3], 0.0f);        // last texel: the last stop

  Curve c;
  c.points = {{1.0f, 0.25f}, {0.0f, 1.0f}};
  // Curve points are sorted as well: midway between 1.0 and 0.25 is 0.625.
  EXPECT_NEAR(c.sample(0.5f), 0.625f, 1e-6f);
  EXPECT_EQ(c.sample(2.0f), 0.25f);
  auto ct = Texture::from_curve(c, 256);
  EXPECT_EQ(ct->format(), TextureFormat::R32F);
  EXPECT_EQ(ct->floats().front(), 1.0f);
  EXPECT_EQ(ct->floats().back(), 0.25f);

  auto vol = Texture::volume_bytes(64, 64, 64, TextureFormat::R8, std::vector<uint8_t>(64 * 64 * 64, 7));
  ASSERT_TRUE(vol->is_valid());
  EXPECT_EQ(vol->kind(), Texture::Kind::TEXTURE_3D);
  EXPECT_EQ(vol->depth(), 64);
  // The extra seventh is the mip chain, where each level has an eighth of the texels of the one
  // before: 262144 + 37449 bytes.
  EXPECT_EQ(vol->gpu_bytes(), size_t(64 * 64 * 64) + size_t(64 * 64 * 64) / 7);

  // Wrong sizes make an invalid texture (sampled as plain white), never a crash.
  EXPECT_FALSE(Texture::from_bytes(4, 4, TextureFormat::RGBA8, std::vector<uint8_t>(10))->is_valid());
  // 64 is the right element count for 4x4 RGBA; what makes this invalid is giving floats to an
  // 8-bit format.
  EXPECT_FALSE(Texture::from_floats(4, 4, TextureFormat::RGBA8, std::vector<float>(64))->is_valid());
  EXPECT_FALSE(Texture::from_image(Image{})->is_valid());
  EXPECT_EQ(Texture::from_image(Image{})->gpu_bytes(), 0u);
}

TEST(Texture, UpdatesKeepTheirSizeAndOptionsTheirFormat) {
  Image img;
  img.resize(8, 8);
  auto t = Texture::from_image(img);
  EXPECT_TRUE(t->options().srgb);  // colour images are sRGB
  // In 2D each mip level is a quarter of the last, so the chain adds a third: 256 + 85 = 341
  // bytes.
  EXPECT_EQ(t->gpu_bytes(), size_t(8 * 8 * 4) + size_t(8 * 8 * 4) / 3);
  uint64_t v = t->version();
  EXPECT_TRUE(t->update_bytes(std::vector<uint8_t>(8 * 8 * 4, 9)));
  EXPECT_EQ(t->version(), v + 1);
  EXPECT_FALSE(t->update_bytes(std::vector<uint8_t>(5)));
  // 256 floats match the element count, but the texture stores bytes, so the update is refused.
  // Refused updates leave the version alone, so it has risen only once.
  EXPECT_FALSE(t->update_floats(std::vector<float>(256)));
  EXPECT_EQ(t->version(), v + 1);
  TextureOptions o;
  o.anisotropy = 16.0f;
  o.srgb = false;
  t->set_options(o);
  EXPECT_EQ(t->options().anisotropy, 16.0f);
  EXPECT_TRUE(t->options().srgb);  // the storage does not change
  // sRGB exists only for 8-bit colour.
  TextureOptions srgb_float;
  srgb_float.srgb = true;
  // The requested flag is dropped at creation, so options() reports what is in effect and not what
  // was asked for.
  EXPECT_FALSE(Texture::from_floats(1, 1, TextureFormat::R32F, {1.0f}, srgb_float)->options().srgb);
}

}  // namespace
}  // namespace vx
