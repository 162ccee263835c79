// The planet builder half of SpaceScene: the planet presets, add_planet and
// add_backdrop_planet, the glare and the sun's occlusion by planets. See space_scene.h.
#include "src/util/planet_shaders.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/os/os.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "src/effects/effect_camera.h"
#include "src/effects/planet.h"
#include "src/effects/sun_glare.h"
#include "src/effects/sun_glare_3d.h"
#include "src/util/planet_noise.h"
#include "src/util/space_scene.h"

namespace vx {

namespace planet_shaders {

// Returns a new material on every call, so callers can set their own parameters, while the parsed
// shader behind it is shared through the cache. The result is not null even when the files can't
// be read; the material then has no shader set.
std::shared_ptr<GlslMaterial> load_with_noise(std::string_view path) {
  ShaderLibrary& lib = ShaderLibrary::shared();
  // One parse per data root and path, as the library caches its own files.
  static std::map<std::string, std::shared_ptr<const Shader>, std::less<>> cache;
  // The data root is part of the key, so the same path under another root is read and parsed anew
  // instead of returning the first root's shader.
  const std::string key = lib.data_root() + "|" + std::string(path);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::shared_ptr<const Shader> sh;
    const std::string file = ShaderLibrary::file_path(path);
    // Both files are read before either result is tested, because the two texts are joined into
    // one source with the noise functions first: the planet code that calls them has to come after
    // their definitions.
    IoResult<std::string> noise = read_file_text(join_path(lib.data_root(), NOISE_LIB));
    IoResult<std::string> own = read_file_text(join_path(lib.data_root(), file));
    if (!noise.ok || !own.ok) {
      std::fprintf(stderr, "render: shader %s or %s not found under %s\n", file.c_str(), NOISE_LIB,
                   lib.data_root().c_str());
    } else {
      // "#line 1" after the noise: errors in the shader's first part keep their own numbers.
      sh = Shader::parse(file, noise.value + "\n#line 1\n" + own.value);
      if (!sh->ok()) std::fprintf(stderr, "render: shader %s\n", sh->error().c_str());
    }
    // A failed read is cached too, as a null entry. Later calls with this key find it, skip the
    // disk and the message, and hand out a material without a shader.
    it = cache.emplace(key, sh).first;
  }
  auto mat = std::make_shared<GlslMaterial>();
  if (it->second) {
    // The render state comes from the parsed shader and is copied per material, so changing it on
    // one planet leaves the cached shader alone.
    mat->state = it->second->render_state();
    mat->set_shader(it->second);
  }
  return mat;
}

}  // namespace planet_shaders

namespace {

using planet_noise::smoothstep;

Dict rgb_array(float r, float g, float b) { return Dict::array({r, g, b}); }

// The table below fills this struct by position, so reordering members silently shifts values
// between presets. The switches water and lava are floats because they go to the shader as they
// are; add_planet takes them as set above 0.5.
struct PresetRow {
  const char* name;
  float style, water, lava, atmo_strength, clouds;
  float ocean[3], land[3], sand[3], ice[3], atmo[3];
};

// style, water, lava, atmo_strength, clouds; ocean, land, sand, ice, atmo.
const PresetRow PLANET_PRESETS[] = {
    {"earth", 0, 1, 0, 1, 0.55f, {0.02f, 0.1f, 0.3f}, {0.16f, 0.34f, 0.14f}, {0.45f, 0.38f, 0.22f}, {0.85f, 0.9f, 0.96f}, {0.35f, 0.6f, 1.0f}},
    {"ice_world", 0, 1, 0, 1, 0.45f, {0.1f, 0.18f, 0.3f}, {0.55f, 0.62f, 0.7f}, {0.75f, 0.8f, 0.88f}, {0.92f, 0.95f, 1.0f}, {0.6f, 0.75f, 1.0f}},
    {"desert", 0, 0, 0, 1, 0.25f, {0.3f, 0.18f, 0.08f}, {0.55f, 0.36f, 0.18f}, {0.8f, 0.62f, 0.36f}, {0.9f, 0.85f, 0.7f}, {1.0f, 0.7f, 0.4f}},
    {"molten", 0, 1, 1, 1, 0.0f, {0.2f, 0.03f, 0.02f}, {0.55f, 0.12f, 0.05f}, {0.95f, 0.45f, 0.12f}, {0.3f, 0.1f, 0.08f}, {1.0f, 0.4f, 0.2f}},
    {"jupiter", 1, 1, 0, 1, 0.35f, {0.4f, 0.22f, 0.12f}, {0.62f, 0.42f, 0.26f}, {0.88f, 0.76f, 0.56f}, {0.95f, 0.85f, 0.7f}, {0.95f, 0.72f, 0.45f}},
    {"gas_storm", 1, 1, 0, 1, 0.4f, {0.18f, 0.1f, 0.28f}, {0.34f, 0.2f, 0.46f}, {0.62f, 0.48f, 0.78f}, {0.85f, 0.8f, 0.95f}, {0.7f, 0.5f, 1.0f}},
    {"neptune", 1, 1, 0, 1, 0.35f, {0.06f, 0.18f, 0.42f}, {0.1f, 0.3f, 0.62f}, {0.35f, 0.6f, 0.9f}, {0.85f, 0.92f, 1.0f}, {0.4f, 0.7f, 1.0f}},
    {"blood_world", 0, 0, 0, 1, 0.3f, {0.14f, 0.02f, 0.04f}, {0.42f, 0.08f, 0.1f}, {0.7f, 0.2f, 0.16f}, {0.5f, 0.4f, 0.4f}, {1.0f, 0.25f, 0.25f}},
    {"saturn", 1, 1, 0, 1, 0.3f, {0.55f, 0.44f, 0.26f}, {0.72f, 0.58f, 0.34f}, {0.92f, 0.84f, 0.62f}, {0.98f, 0.94f, 0.82f}, {0.95f, 0.82f, 0.55f}},
    {"moon", 2, 1, 0, 0.0f, 0.0f, {0.16f, 0.16f, 0.17f}, {0.42f, 0.41f, 0.39f}, {0.6f, 0.59f, 0.56f}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}},
    {"red_rock", 2, 1, 0, 0.25f, 0.0f, {0.18f, 0.1f, 0.07f}, {0.48f, 0.28f, 0.18f}, {0.68f, 0.46f, 0.3f}, {0.7f, 0.6f, 0.55f}, {1.0f, 0.55f, 0.35f}},
    {"mars", 0, 0, 0, 0.45f, 0.1f, {0.3f, 0.14f, 0.08f}, {0.52f, 0.28f, 0.14f}, {0.76f, 0.5f, 0.28f}, {0.92f, 0.86f, 0.82f}, {0.95f, 0.6f, 0.45f}},
};

// Built on the first call and kept until the program ends, which is what lets planet_preset hand
// out references. The transparent comparator allows a lookup by string_view without building a
// string.
const std::map<std::string, Dict, std::less<>>& presets() {
  static const auto table = [] {
    std::map<std::string, Dict, std::less<>> t;
    for (const PresetRow& r : PLANET_PRESETS) {
      Dict d = Dict::object();
      d["style"] = r.style;
      d["water"] = r.water;
      d["lava"] = r.lava;
      d["atmo_strength"] = r.atmo_strength;
      d["clouds"] = r.clouds;
      d["ocean"] = rgb_array(r.ocean[0], r.ocean[1], r.ocean[2]);
      d["land"] = rgb_array(r.land[0], r.land[1], r.land[2]);
      d["sand"] = rgb_array(r.sand[0], r.sand[1], r.sand[2]);
      d["ice"] = rgb_array(r.ice[0], r.ice[1], r.ice[2]);
      d["atmo"] = rgb_array(r.atmo[0], r.atmo[1], r.atmo[2]);
      // The one preset with a ring. The others leave the key out, which add_planet reads as no
      // ring unless cfg brings its own.
      if (std::string_view(r.name) == "saturn")
        d["rings"] = Dict{{"inner", 1.4}, {"outer", 2.45}, {"tilt", 24}, {"color", {0.86, 0.76, 0.56}}};
      t.emplace(r.name, std::move(d));
    }
    return t;
  }();
  return table;
}

// The fallback serves both a missing key and a value that _col can't read as a colour.
Color col_at(const Dict& block, std::string_view key, const Color& fallback) {
  const Dict* v = dict_find(block, key);
  return v ? SpaceScene::_col(*v, fallback) : fallback;
}

// Three numbers, else the fallback ("pos", "dir", "atmo").
bool read_vec3(const Dict& block, std::string_view key, Vec3& out) {
  const Dict* v = dict_find(block, key);
  if (!v || !v->is_array() || v->size() != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!(*v)[i].is_number()) return false;
  out = Vec3((*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>());
  return true;
}

float num_at(const Dict& block, std::string_view key, double fallback) {
  return float(dict_number(block, key, fallback));
}

// The ring's texture: 11 stops of the ring colour across its width.
Gradient ring_gradient(const Color& c) {
  auto at = [](float r, float g, float b, float a) { return Color(r, g, b, a); };
  Gradient g;
  g.stops = {{0.0f, at(c.r, c.g, c.b, 0.0f)},
             {0.05f, at(c.r, c.g, c.b, 0.55f)},
             {0.18f, at(0.92f * c.r, 0.9f * c.g, 0.82f * c.b, 0.82f)},
             {0.3f, at(c.r, c.g, c.b, 0.34f)},
             {0.4f, at(c.r, c.g, c.b, 0.04f)},
             {0.5f, at(c.r, c.g, c.b, 0.72f)},
             {0.6f, at(1.04f * c.r, c.g, 0.92f * c.b, 0.86f)},
             {0.74f, at(c.r, c.g, c.b, 0.48f)},
             {0.86f, at(0.86f * c.r, 0.82f * c.g, 0.72f * c.b, 0.6f)},
             {0.95f, at(c.r, c.g, c.b, 0.16f)},
             {1.0f, at(c.r, c.g, c.b, 0.0f)}};
  return g;
}

// A flat annulus in the XZ plane, 96 segments, each vertex's u the fraction across the ring.
MeshArrays ring_arrays(float inner, float outer) {
  // Vertices are not shared between triangles: 96 segments of two triangles give 576 vertices.
  // Since u runs from 0 at the inner edge to 1 at the outer, the gradient texture is laid across
  // the ring, and v stays at the middle of the texture.
  constexpr int SEG = 96;
  MeshArrays a;
  auto put = [&a](float radius, float angle, float e) {
    a.positions.push_back(Vec3(std::cos(angle) * radius, 0.0f, std::sin(angle) * radius));
    a.normals.push_back(UP);
    a.uvs.push_back(Vec2(e, 0.5f));
  };
  for (int i = 0; i < SEG; ++i) {
    const float a0 = 2.0f * PI * float(i) / SEG, a1 = 2.0f * PI * float(i + 1) / SEG;
    put(inner, a0, 0.0f), put(outer, a0, 1.0f), put(outer, a1, 1.0f);
    put(inner, a0, 0.0f), put(outer, a1, 1.0f), put(inner, a1, 0.0f);
  }
  return a;
}

// The inner and outer values are multiples of the planet's radius and tilt is in degrees. With r =
// 100 the defaults give a ring from 140 to 245 tilted by 24 degrees. An object that sets some of
// the keys gets the defaults for the rest.
void add_ring(Planet& planet, float r, const Dict& rings) {
  const Dict& o = rings.is_object() ? rings : Dict::object();
  const float inner = r * num_at(o, "inner", 1.4);
  const float outer = r * num_at(o, "outer", 2.45);
  const float tilt = num_at(o, "tilt", 24.0);
  const Color c = col_at(o, "color", rgb(0.86f, 0.76f, 0.56f));
  auto mat = SurfaceMaterial::make();
  mat->unshaded = true;
  mat->state.blend = BlendMode::ALPHA;
  // The ring has a single layer of triangles, so culling either side would make it vanish when
  // seen from above or from below.
  mat->state.cull = CullMode::NONE;
  mat->sampling = TextureSampling::LINEAR;
  mat->render_priority = 1;
  mat->albedo_texture = Texture::from_gradient(ring_gradient(c), 512);
  auto* ring = planet.make_child<MeshNode>("PlanetRing", Mesh::from_arrays(ring_arrays(inner, outer), mat));
  ring->set_cast_shadow(false);
  ring->set_extra_cull_margin(outer);
  // Rolled first, then tilted: the turn about X goes in front.
  ring->set_basis(basis_from_axis_angle(RIGHT, glm::radians(tilt)) *
                  basis_from_axis_angle(Vec3(0, 0, 1), glm::radians(7.0f)));
}

// The node's own tree comes first, then the active tree, for scenes still being built outside one.
// Without a tree, an OS or a non-empty root there, the shader library's root is used.
std::string data_root_for(const Node* node) {
  SceneTree* tree = node && node->tree() ? node->tree() : SceneTree::active();
  if (tree && tree->os() && !tree->os()->data_root().empty()) return tree->os()->data_root();
  return ShaderLibrary::shared().data_root();
}

// The smooth step that is 1 for theta <= rho - e and 0 for theta >= rho + e.
float cover(float theta, float rho) {
  const float e = 0.12f * rho + 0.008f;
  return 1.0f - smoothstep(rho - e, rho + e, theta);
}

}  // namespace

const Dict& SpaceScene::planet_preset(std::string_view name) {
  const auto& t = presets();
  auto it = t.find(name);
  // The fallback is dereferenced without a check, so the table must keep its "earth" row.
  return it != t.end() ? it->second : t.find("earth")->second;
}

bool SpaceScene::has_planet_preset(std::string_view name) { return presets().count(name) > 0; }

// The work runs in a fixed order: merge the configuration, fill the material, attach the planet to
// root, then record its zone from the attached node and add shell and ring as its children. A null
// root returns null before anything is registered. The returned pointer is owned by the tree.
Planet* SpaceScene::add_planet(Node* root, Vec3 pos, float radius, const Dict& cfg) {
  if (!root) return nullptr;
  read_vec3(cfg, "pos", pos);
  const float r = num_at(cfg, "radius", radius);

  auto made = std::make_unique<Planet>("Planet");
  Planet& planet = *made;
  // Spin, like the radius, is read from cfg itself and not from the merged preset, so putting
  // either key in a preset row would have no effect here.
  planet.spin = num_at(cfg, "spin", 0.008);

  // A copy, because the merge below must not alter the shared preset. The merge replaces whole
  // top-level values: a "rings" object in cfg takes the place of Saturn's entirely, and "rings"
  // set to false removes that ring.
  Dict p = planet_preset(dict_string(cfg, "preset", "earth"));
  if (cfg.is_object())
    for (auto it = cfg.begin(); it != cfg.end(); ++it) p[it.key()] = it.value();

  auto mat = planet_shaders::load_with_noise(planet_shaders::PLANET);
  const float style = num_at(p, "style", 0.0);
  const float scale = num_at(p, "surface_scale", 3.5);
  const float displace = num_at(p, "displace", 0.03);
  const float atmo_strength = num_at(p, "atmo_strength", 1.0);
  const float water = num_at(p, "water", 1.0);
  const float lava = num_at(p, "lava", 0.0);
  const Color atmo = col_at(p, "atmo", rgb(0.35f, 0.6f, 1.0f));
  // The material gets the sun as it stands now, so scene.active_sun must hold this scene's
  // direction before planets are added.
  mat->set_param("sun_dir", scene.active_sun);
  mat->set_param("style", style);
  mat->set_param("surface_scale", scale);
  mat->set_param("displace_amount", displace);
  mat->set_param("cloud_amount", num_at(p, "clouds", 0.55));
  mat->set_param("atmo_strength", atmo_strength);
  mat->set_param("detail", touch_mode_for(root) ? 0.0f : 1.0f);
  mat->set_param("has_water", water);
  mat->set_param("lava", lava);
  for (const char* key : {"ocean", "land", "sand", "ice", "atmo"})
    if (const Dict* v = dict_find(p, key)) mat->set_param(key, _col(*v, Color(1.0f)));

  planet.set_low_mesh(Mesh::from_arrays(make_sphere(r, 2.0f * r, 48, 28), mat), mat);
  planet.set_cast_shadow(false);
  planet.set_extra_cull_margin(2.0f * r);
  planet.set_position(pos);
  planet.surface_radius = r;
  planet.atmo_top_radius = 1.3f * r;
  planet.relief = displace;

  // Ownership moves to root, but the object stays where it is, so the planet reference above
  // remains valid and is still used for the record.
  Planet* node = root->add_child(std::move(made));

  PlanetRecord rec;
  // Read after attaching, so that the transforms of root and its ancestors are included; pos alone
  // is relative to the parent.
  rec.center = node->world_position();
  rec.surface = r;
  rec.floor = 1.04f * r;
  rec.top = 1.3f * r;
  rec.spin = planet.spin;
  const WorldNode* parent = node->parent_world();
  // The axis is turned by the parent's basis into world space and normalised again, as a scaled
  // parent would change its length. Without a parent the local axis already is the world axis.
  rec.axis = parent ? normalized(parent->world_transform().basis * planet._axis) : planet._axis;
  rec.sky_strength = atmo_strength;
  rec.sky_color = atmo;
  rec.scale = scale;
  rec.displace = displace;
  rec.style = style;
  rec.has_water = water > 0.5f;
  rec.lava = lava > 0.5f;
  rec.node = node;
  register_planet(rec, dict_bool(p, "no_zone", false));

  // A strength of 0, as in the "moon" preset, skips the shell, while "red_rock" with 0.25 gets
  // one. The mesh radius and r_out must stay the same 1.07 x r, since the shader is told where the
  // shell it is drawn on lies.
  if (atmo_strength > 0.01f) {
    auto shell_mat = GlslMaterial::load(planet_shaders::ATMO_SHELL);
    shell_mat->set_param("atmo", atmo);
    shell_mat->set_param("sun_dir", scene.active_sun);
    shell_mat->set_param("r_in", r);
    shell_mat->set_param("r_out", 1.07f * r);
    shell_mat->set_param("strength", atmo_strength);
    auto* shell = node->make_child<MeshNode>(
        "AtmoShell", Mesh::from_arrays(make_sphere(1.07f * r, 2.14f * r, 48, 28), shell_mat));
    shell->set_cast_shadow(false);
    shell->set_extra_cull_margin(2.0f * r);
  }
  // True gives a ring with default measures and an object gives its own; false, a number or a
  // missing key gives none.
  if (const Dict* rings = dict_find(p, "rings"); rings && ((rings->is_boolean() && rings->get<bool>()) || rings->is_object()))
    add_ring(*node, r, *rings);
  return node;
}

bool SpaceScene::is_backdrop_texture_path(std::string_view path) {
  if (!check_relative_path(path).ok) return false;
  // A match at position 0 makes this a prefix test. The prefix is nine characters long, so
  // "textures/" by itself fails the size check below and "textures/a" passes it.
  if (path.rfind("textures/", 0) != 0) return false;
  // check_relative_path refuses ".." parts; a backslash could smuggle one past it elsewhere.
  return path.find('\\') == std::string_view::npos && path.size() > 9;
}

// Adds no PlanetRecord, so this planet can't become the current zone. It leaves its direction and
// angular radius in scene instead, where a second backdrop would overwrite those of the first.
Planet* SpaceScene::add_backdrop_planet(Node* root, const Dict& cfg) {
  if (!root) return nullptr;
  const float radius = num_at(cfg, "radius", 7000.0);
  const float dist = num_at(cfg, "dist", 11000.0);
  Vec3 dir(-0.5f, -0.45f, -0.75f);
  read_vec3(cfg, "dir", dir);
  Vec3 atmo(0.45f, 1.0f, 0.6f);
  read_vec3(cfg, "atmo", atmo);
  dir = normalized(dir);
  // A zero "dir" has no direction to follow, and a zero backdrop_dir means that there is no
  // backdrop, so the default takes its place.
  if (dir == Vec3(0.0f)) dir = normalized(Vec3(-0.5f, -0.45f, -0.75f));

  auto made = std::make_unique<Planet>("BackdropPlanet");
  Planet& planet = *made;
  planet.spin = num_at(cfg, "spin", 0.004);
  planet.follow_dir = dir;
  planet.follow_dist = dist;

  auto mat = GlslMaterial::load(planet_shaders::PLANET_TEX);
  mat->set_param("sun_dir", scene.active_sun);
  mat->set_param("atmo", Color(atmo, 1.0f));
  const std::string tex = dict_string(cfg, "texture", "textures/planet_green.png");
  // Three cases keep the shader's own albedo: a refused path and an image that fails to load, both
  // with a message, and a file that does not exist, without one. albedo_on is set together with
  // the texture so that the two always agree.
  if (!is_backdrop_texture_path(tex)) {
    std::fprintf(stderr, "SpaceScene: backdrop_planet.texture '%s': expected a file under textures/; "
                 "using the shader's own albedo\n", tex.c_str());
  } else {
    const PackedFiles files(data_root_for(root));
    if (path_exists(join_path(files.root(), tex))) {
      ImageResult img = load_image(files, tex);
      if (img.ok) {
        mat->set_param("albedo", Texture::from_image(img.image));
        mat->set_param("albedo_on", 1.0f);
      } else {
        std::fprintf(stderr, "SpaceScene: %s\n", img.error.c_str());
      }
    }
  }
  planet.set_low_mesh(Mesh::from_arrays(make_sphere(radius, 2.0f * radius, 64, 48), mat), mat);
  planet.set_cast_shadow(false);
  planet.set_extra_cull_margin(2.0f * radius);
  planet.set_position(dir * dist);

  scene.backdrop_dir = dir;
  // The defaults give asin(7000 / 11000), about 0.69 rad. The lower limit of 1 avoids a division
  // by zero, and the clamp keeps a radius larger than the distance within the domain of asin,
  // giving a quarter turn.
  scene.backdrop_angular_radius = std::asin(std::clamp<float>(radius / std::max(dist, 1.0f), 0.0f, 1.0f));
  return root->add_child(std::move(made));
}

Node* SpaceScene::add_sun_glare(Node* root3d, Node* hud_layer) {
  // Without root3d the layer decides which renderer applies. On the high-end one that still
  // returns null, because the 3D glare needs a 3D parent and the 2D glare is not used there.
  if (is_high_end(root3d ? root3d : hud_layer)) {
    if (!root3d) return nullptr;
    auto* glare = root3d->make_child<SunGlare3D>();
    glare->sun_dir = scene.active_sun;
    return glare;
  }
  if (!hud_layer) return nullptr;
  auto* glare = hud_layer->make_child<SunGlare>();
  glare->sun_dir = scene.active_sun;
  return glare;
}

// Compares angles as seen from the camera and keeps the strongest cover instead of a sum, so two
// planets that each hide half the sun give 0.5 and not 1.
float SpaceScene::sun_occlusion(const Vec3& cam_pos) {
  const Vec3 sun = normalized(scene.active_sun);
  float occ = 0.0f;
  for (const PlanetRecord& p : scene.planets) {
    const Vec3 to = p.center - cam_pos;
    const float dist = glm::length(to);
    // This return also protects the divisions by dist below: a camera exactly at a centre has
    // distance 0 and leaves here.
    if (dist <= p.surface) return 1.0f;
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // the clamp prevents that.
    const float theta = std::acos(std::clamp<float>(glm::dot(to / dist, sun), -1.0f, 1.0f));
    // A planet of surface 600 at distance 1000 has rho = asin(0.6), about 0.64 rad. Relief and
    // atmosphere are left out.
    const float rho = std::asin(std::clamp<float>(p.surface / dist, 0.0f, 1.0f));
    occ = std::max(occ, cover(theta, rho));
  }
  // The camera position plays no part here, since the backdrop keeps its offset from the camera
  // and so its direction and apparent size.
  if (scene.backdrop_dir != Vec3(0.0f) && scene.backdrop_angular_radius > 0.0f) {
    const float theta = std::acos(std::clamp<float>(glm::dot(normalized(scene.backdrop_dir), sun), -1.0f, 1.0f));
    occ = std::max(occ, cover(theta, scene.backdrop_angular_radius));
  }
  return std::clamp<float>(occ, 0.0f, 1.0f);
}

}  // namespace vx
