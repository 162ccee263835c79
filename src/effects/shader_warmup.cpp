/*
 * Draws one tiny object per material in front of the camera, so that the renderer has to build the
 * pipeline each one needs. on_attach settles the detail rules, collects the materials from
 * variant_list and the effects service into materials_ and hangs a quad for each. It then adds the
 * cases a plain quad does not cover: instanced meshes, ribbons with their own vertex layout and
 * particle emitters. From there on_frame only counts, and freeing the node takes its children
 * along.
 */
#include "src/effects/shader_warmup.h"

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/effects/asteroid_manager.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"
#include "src/effects/fx/rocket_trail.h"
#include "src/util/planet_shaders.h"
#include "src/util/proc_mesh.h"

namespace vx {
namespace {

constexpr const char* PLANET_TEXTURE = "textures/planet_green.png";

// A material for a shader file; a missing file gives a bare one, without a word.
std::shared_ptr<GlslMaterial> glsl(const char* path) {
  if (GlslMaterial::exists(path)) return GlslMaterial::load(path);
  return std::make_shared<GlslMaterial>();
}
// Wraps the shader that Fx::tier_shader returns for the path instead of loading the path itself as
// glsl does, so the entry warms what that call selects.
std::shared_ptr<GlslMaterial> tiered(const char* path) {
  auto m = std::make_shared<GlslMaterial>();
  m->set_shader(Fx::tier_shader(path));  // null when missing: stays bare
  return m;
}

// The common base of the surface entries. Callers then change blend mode, culling, depth test or
// emission, because it is the combination of such states that calls for a separate pipeline.
std::shared_ptr<SurfaceMaterial> unshaded_alpha(const Color& albedo) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->state.blend = BlendMode::ALPHA;
  m->albedo_color = albedo;
  return m;
}

// Falls back to Fx::soft_dot when there is no node, no effects service or no disc from it.
std::shared_ptr<Texture> soft_disc(Node* at) {
  Effects* fx = at ? at->svc<Effects>() : nullptr;
  std::shared_ptr<Texture> t = fx ? fx->soft_disc() : nullptr;
  return t ? t : Fx::soft_dot();
}

// The engine-ribbon triangle, 2 cm across at the warm-up depth.
MeshArrays ribbon_triangle(bool second_uv) {
  // The depth is baked into the vertices, so nodes using this mesh stay at the origin, unlike the
  // quads, which are moved to DEPTH. second_uv changes the vertex layout: the engine ribbon is
  // built with the second set, the rocket trails without it.
  MeshArrays a;
  const float z = ShaderWarmup::DEPTH;
  a.positions = {Vec3(0, 0, z), Vec3(0.02f, 0, z), Vec3(0, 0.02f, z)};
  a.uvs = {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)};
  a.colors.assign(3, Color(1.0f, 1.0f, 1.0f, 0.05f));
  if (second_uv) a.uv2s.assign(3, Vec2(0.0f));
  return a;
}

}  // namespace

// Gives 22 entries with cheap blasts and no rich effects, and 24 with full blasts. Rich effects
// add eight and compute one more, so the longest list has 33. The shader names and render states
// here have to follow those used in play, or the warmed pipeline is not the one needed later.
std::vector<std::shared_ptr<Material>> ShaderWarmup::variant_list(
    bool rich, bool cheap_blasts, bool compute, const std::shared_ptr<Texture>& disc) {
  std::vector<std::shared_ptr<Material>> out;
  out.push_back(ProcMesh::material(rgb(0.5f, 0.8f, 1.0f), 4.0f));
  {
    auto m = unshaded_alpha(rgb(1.0f, 0.8f, 0.4f, 0.9f));
    m->emission_enabled = true;
    m->emission_color = rgb(1.0f, 0.7f, 0.3f);
    out.push_back(m);
  }
  out.push_back(unshaded_alpha(rgb(2.0f, 1.5f, 0.8f, 1.0f)));
  {
    auto m = unshaded_alpha(Color(1.0f));
    m->state.blend = BlendMode::ADD;
    m->vertex_color_as_albedo = true;
    m->state.cull = CullMode::NONE;
    out.push_back(m);
  }
  out.push_back(glsl("shaders/shield_bubble"));
  out.push_back(glsl("shaders/shield"));
  {
    auto m = unshaded_alpha(rgb(0.3f, 1.0f, 0.4f, 0.4f));
    m->state.depth_test = false;
    m->state.cull = CullMode::NONE;
    out.push_back(m);
  }
  out.push_back(glsl("shaders/portal"));
  // Cheap blasts use the fireball file directly and have no shockwave or smoke; otherwise the
  // fireball and smoke go through the tier choice.
  if (cheap_blasts) {
    out.push_back(glsl("shaders/fireball"));
  } else {
    out.push_back(tiered("shaders/fireball"));
    out.push_back(glsl("shaders/shockwave"));
    out.push_back(tiered("shaders/blast_smoke"));
  }
  out.push_back(glsl("shaders/portal_arc"));
  // The planet shader compiles only with the planet noise in front of it, as planets load it.
  if (GlslMaterial::exists(planet_shaders::PLANET))
    out.push_back(planet_shaders::load_with_noise(planet_shaders::PLANET));
  else
    out.push_back(glsl(planet_shaders::PLANET));
  {
    auto m = glsl("shaders/planet_tex");
    const PackedFiles files(ShaderLibrary::shared().data_root());
    // A missing or undecodable texture only leaves "albedo" unset. The material is still listed,
    // so the length and order of the list do not depend on which files are present.
    if (files.exists(PLANET_TEXTURE)) {
      ImageResult img = load_image(files, PLANET_TEXTURE);
      if (img.ok) m->set_param("albedo", Texture::from_image(img.image));
    }
    out.push_back(m);
  }
  {
    auto m = unshaded_alpha(rgb(1.0f, 1.0f, 1.0f, 0.9f));
    m->state.blend = BlendMode::ADD;
    m->emission_enabled = true;
    m->emission_color = rgb(0.5f, 0.7f, 1.0f);
    m->state.cull = CullMode::NONE;
    out.push_back(m);
  }
  for (const char* p : {"shaders/scan", "shaders/beam_energy", "shaders/wreck", "shaders/warp_clip",
                        "shaders/skybox", "shaders/asteroid", "shaders/engine_ribbon",
                        "shaders/engine_glow"})
    out.push_back(glsl(p));
  {
    auto m = unshaded_alpha(Color(1.0f));
    m->state.blend = BlendMode::ADD;
    m->billboard = BillboardMode::ENABLED;
    m->billboard_keep_scale = true;
    m->vertex_color_as_albedo = true;
    m->albedo_texture = disc;
    out.push_back(m);
  }
  if (rich) {
    out.push_back(tiered("shaders/fx/fireball"));
    out.push_back(glsl("shaders/fx/shockwave"));
    out.push_back(tiered("shaders/fx/blast_smoke"));
    for (const char* p : {"shaders/fx/god_rays", "shaders/fx/cooling_blob",
                          "shaders/fx/wreck_dissolve", "shaders/fx/lightning",
                          "shaders/fx/molten_overlay"})
      out.push_back(glsl(p));
    // Heat distortion needs both rich effects and compute, so compute alone adds nothing.
    if (compute) out.push_back(glsl("shaders/fx/heat_distortion"));
  }
  return out;
}

void ShaderWarmup::on_attach() {
  // Entering a tree again must not add a second set of children. The flag is set before the
  // building starts.
  if (built_) return;
  built_ = true;
  Effects* fx = svc<Effects>();
  Settings* settings = svc<Settings>();
  // The detail rules as the effects service reads them; the same reading without one.
  const bool rich = fx ? fx->_use_cinematic_fx() : (settings ? settings->rich_fx : true);
  // Without the effects service, blasts count as cheap only on mobile with rich effects off.
  const bool cheap = fx ? fx->_cheap_blasts() : (Fx::mobile() && !rich);
  Renderer* renderer = svc<Renderer>();
  // No renderer counts as no compute.
  const bool compute = renderer && renderer->compute_available();

  materials_ = variant_list(rich, cheap, compute, soft_disc(this));
  if (fx)
    for (auto& m : fx->prewarm()) materials_.push_back(m);

  const Vec3 at(0.0f, 0.0f, DEPTH);
  // Applied to each object made below. The huge margin keeps culling from dropping something this
  // small and close, since an object that is not drawn warms nothing.
  auto place = [](GeometryNode* n) {
    n->set_cast_shadow(false);
    n->set_extra_cull_margin(CULL_MARGIN);
  };
  // One mesh serves all the quads, so each material goes on its node as an override; setting it on
  // the mesh would change every quad.
  auto quad = Mesh::from_arrays(make_quad(Vec2(QUAD_SIDE)));
  for (const auto& m : materials_) {
    auto* n = make_child<MeshNode>("Quad", quad);
    n->set_material_override(m);
    n->set_position(at);
    place(n);
  }

  // The belt's instanced rock and the bolt capsule: their instanced pipelines differ from the
  // single-mesh ones.
  const Transform tiny(Mat3(0.03f), at);
  {
    auto rock = AsteroidManager::make_lumpy_mesh(1);
    auto m = glsl("shaders/asteroid");
    m->set_param("instanced", true);
    // The rock carries its material on the mesh surface, while the bolt below uses a node
    // override. The check covers a mesh that came back without surfaces.
    if (rock->surface_count() > 0) rock->set_surface_material(0, m);
    auto* n = make_child<InstancedMesh>("Rock", rock);
    n->set_instance_count(1);
    // The instance transform holds both the depth and the 0.03 scale, so the node itself stays at
    // the origin. The same transform turns the bolt capsule's 10 into 0.3.
    n->set_instance_transform(0, tiny);
    n->set_instance_color(0, Color(1.0f));
    place(n);
  }
  {
    auto capsule = Mesh::from_arrays(make_capsule(1.0f, 10.0f, 8, 2));
    auto* n = make_child<InstancedMesh>("Bolt", capsule);
    n->set_material_override(glsl("shaders/bolt"));
    n->set_instance_count(1);
    n->set_instance_transform(0, tiny);
    n->set_instance_color(0, Color(1.0f));
    place(n);
  }
  {
    auto* n = make_child<MeshNode>("Ribbon", Mesh::from_arrays(ribbon_triangle(true)));
    n->set_material_override(glsl("shaders/engine_ribbon"));
    place(n);
  }
  // What follows belongs to rich effects alone; materials made from here on, like the rock, bolt
  // and ribbon ones above, are not in materials_.
  if (!rich) return;

  struct Pair {
    std::shared_ptr<Material> material;
    std::shared_ptr<Mesh> mesh;
  };
  // Flame, ember and smoke share the flame quad; droplets and sparks bring their own meshes, so
  // material and mesh are warmed in the pairing given here.
  const Pair pairs[] = {{Fx::flame_mat(), Fx::flame_quad()},
                        {Fx::ember_mat(), Fx::flame_quad()},
                        {Fx::smoke_mat(), Fx::flame_quad()},
                        {Fx::droplet_mat(), Fx::droplet_mesh()},
                        {Fx::spark_mat(), Fx::spark_mesh()}};
  for (const Pair& p : pairs) {
    auto* e = make_child<ParticleEmitter>("Emitter", p.mesh);
    // One particle is enough to cause a draw. Its 0.25 s life outlasts the warm-up at 60 frames
    // per second, where six frames take 0.1 s.
    e->amount = 1;
    e->lifetime = 0.25;
    e->explosiveness = 0.0f;
    e->local_coords = false;
    e->set_material_override(p.material);
    e->set_position(at);
    place(e);
  }
  for (const char* path : {RocketTrail::DEFAULT_SHADER, RocketTrail::SMOKE_SHADER}) {
    // Built without the second UV set, so this layout differs from the engine ribbon's.
    auto* n = make_child<MeshNode>("Trail", Mesh::from_arrays(ribbon_triangle(false)));
    n->set_material_override(glsl(path));
    place(n);
  }
}

void ShaderWarmup::on_frame(double) {
  // free_later is requested once, on the sixth call; should further frames arrive before the node
  // is gone, they stop here.
  if (frames_ >= FRAMES) return;
  if (++frames_ >= FRAMES) free_later();
}

}  // namespace vx
