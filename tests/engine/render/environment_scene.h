/*
 * Builds a fixed scene in one call, so that its users draw the same content with the same values.
 * build() fills the tree with nodes, keeps pointers to them for later changes or lookups, and
 * writes anti-aliasing and debanding into the given renderer's view settings. The pointers are
 * null until build() has run and refer to nodes in the tree member, so use them only while the
 * scene lives. Call build() once per scene, as each call adds a whole new set of nodes.
 */
#pragma once
// The lit test scene of the environment work, with the space scene builder's values: boxes on
// a plane under the sun with shadows, SSAO, 4x MSAA and TAA, a point light, a decal, a particle
// burst with a colour ramp, dense fog, and an HDR-bright emissive sphere beside a twin below the
// glow threshold. Shared by the GL tests and the frame-time benchmark.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/particles.h"
#include "engine/render/primitives.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace vx::test_scene {

struct EnvironmentScene {
  SceneTree tree;
  SceneEnvironment* env = nullptr;
  SunLight* sun = nullptr;
  Camera* cam = nullptr;
  MeshNode* ground = nullptr;
  std::vector<MeshNode*> near_boxes;
  MeshNode* far_box = nullptr;
  MeshNode* bright = nullptr;  // emission far above the glow threshold
  MeshNode* dim = nullptr;     // its twin below it
  PointLight* lamp = nullptr;
  Decal* decal = nullptr;
  ParticleEmitter* burst = nullptr;

  // Whether the renderer takes the high-end settings (the builder sets them only there).
  void build(Renderer& r, bool shadows = true, bool ssao = true) {
    // The two flags reach only the sun's shadows and the SSAO switch; the other settings are the
    // same for every caller.
    Node* root = tree.root();
    env = root->make_child<SceneEnvironment>();
    env->background_color = rgb(0.005f, 0.006f, 0.014f);
    env->ambient_color = rgb(0.3f, 0.36f, 0.52f);
    env->ambient_energy = 0.45f;
    env->tonemapper = ToneMapper::AGX;
    env->exposure = 1.05f;
    env->white = 8.0f;
    env->adjustment_enabled = true;
    env->brightness = 1.0f;
    env->contrast = 1.04f;
    env->saturation = 1.08f;
    env->glow_enabled = true;
    env->glow_intensity = 0.8f;
    env->glow_strength = 1.1f;
    env->glow_bloom = 0.12f;
    env->glow_blend = GlowBlend::SCREEN;
    env->glow_hdr_threshold = 0.95f;
    env->fog_enabled = true;  // dense: far boxes sink into it
    env->fog_light_color = rgb(0.2f, 0.12f, 0.08f);
    env->fog_light_energy = 1.0f;
    env->fog_density = 0.02f;
    env->fog_sky_affect = 0.0f;
    env->ssao_enabled = ssao;
    env->ssao_radius = 2.0f;
    env->ssao_intensity = 1.4f;
    env->ssao_power = 1.5f;
    env->ssao_detail = 0.5f;

    sun = root->make_child<SunLight>("Sun");
    // to_sun points from the scene to the sun, about 25 degrees up and beyond the boxes as the
    // camera sees them. The light travels the opposite way, hence the minus, and a box 2 high
    // throws a shadow about 4.3 long towards the camera.
    Vec3 to_sun = normalized(Vec3(-0.45f, 0.45f, -0.86f));
    sun->turn_to(-to_sun);
    sun->energy = 1.3f;
    sun->color = rgb(1.0f, 0.95f, 0.85f);
    sun->shadows = shadows;
    sun->shadow_max_distance = 900.0f;
    // The splits are fractions of the maximum distance and end at 54, 135 and 360. The near boxes,
    // 23 to 29 ahead of the camera, fall in the first and the far box, about 111 ahead, in the
    // second.
    sun->shadow_split_1 = 0.06f;
    sun->shadow_split_2 = 0.15f;
    sun->shadow_split_3 = 0.4f;
    sun->shadow_bias = 0.04f;
    sun->shadow_normal_bias = 1.3f;

    ViewSettings& v = r.view();
    v.msaa = 4;
    v.screen_space_aa = false;
    v.taa = true;
    v.debanding = true;

    cam = root->make_child<Camera>();
    cam->set_position(Vec3(0, 7, 24));
    cam->turn_to(Vec3(0, 1, 0));
    cam->set_fov(60.0f);

    auto ground_mat = SurfaceMaterial::make();
    ground_mat->albedo_color = rgb(0.55f, 0.55f, 0.55f);
    ground_mat->roughness = 0.9f;
    ground = root->make_child<MeshNode>("Ground", Mesh::from_arrays(make_box({300, 0.2f, 300}), ground_mat));
    // Lowering the box by half its 0.2 thickness puts the top face at y = 0, where boxes 2 high
    // with their centre at y = 1 stand.
    ground->set_position(Vec3(0, -0.1f, -100));

    auto box_mat = SurfaceMaterial::make();
    box_mat->albedo_color = rgb(0.5f, 0.6f, 0.8f);
    box_mat->roughness = 0.6f;
    auto box = Mesh::from_arrays(make_box({2, 2, 2}), box_mat);
    const Vec3 spots[] = {{-6, 1, 0}, {-2, 1, -3}, {3, 1, 2}, {7, 1, -4}};
    for (const Vec3& p : spots) {
      auto* b = root->make_child<MeshNode>("Box", box);
      b->set_position(p);
      near_boxes.push_back(b);
    }
    far_box = root->make_child<MeshNode>("FarBox", box);
    far_box->set_position(Vec3(-6, 4, -90));
    far_box->set_scale(Vec3(6.0f));

    // Black albedo without shading leaves emission as the only source of colour. Energy 6 gives
    // (6, 3.3, 1.5), all above the 0.95 threshold; 0.5 gives (0.5, 0.275, 0.125), all below.
    auto glow_mat = [](float energy) {
      auto m = SurfaceMaterial::make();
      m->unshaded = true;
      m->albedo_color = rgb(0, 0, 0);
      m->emission_enabled = true;
      m->emission_color = rgb(1.0f, 0.55f, 0.25f);
      m->emission_energy = energy;
      return m;
    };
    auto sphere = make_sphere(1.0f, 2.0f, 32, 16);
    bright = root->make_child<MeshNode>("Bright", Mesh::from_arrays(sphere, glow_mat(6.0f)));
    bright->set_position(Vec3(-3.5f, 5.5f, 4));
    dim = root->make_child<MeshNode>("Dim", Mesh::from_arrays(sphere, glow_mat(0.5f)));
    dim->set_position(Vec3(3.5f, 5.5f, 4));

    lamp = root->make_child<PointLight>("Lamp");
    lamp->color = rgb(1.0f, 0.5f, 0.15f);
    lamp->energy = 6.0f;
    // Of the four near boxes only the one at (3, 1, 2) lies within this range.
    lamp->range = 6.0f;
    lamp->set_position(Vec3(3, 1.2f, 5));

    // A scorch: dark in the middle, glowing at the rim, made pixel by pixel.
    std::vector<uint8_t> alb(64 * 64 * 4), emi(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
        uint8_t* a = &alb[size_t(y * 64 + x) * 4];
        uint8_t* e = &emi[size_t(y * 64 + x) * 4];
        a[0] = a[1] = a[2] = 10;
        // Alpha is full up to d = 0.15 and zero from d = 0.92. The corners reach d = 1.39, where
        // the unclamped value is negative and would not convert to a byte.
        a[3] = uint8_t(255 * std::clamp<float>(1.2f - d * 1.3f, 0.0f, 1.0f));
        // A bell curve, 1 at d = 0.55 and 0.37 at a distance of 0.12 to either side, where red has
        // fallen from 255 to 93.
        float ring = std::exp(-std::pow((d - 0.55f) / 0.12f, 2.0f));
        e[0] = uint8_t(255 * ring), e[1] = uint8_t(110 * ring), e[2] = uint8_t(30 * ring), e[3] = 255;
      }
    decal = root->make_child<Decal>("Scorch");
    decal->albedo_texture = Texture::from_bytes(64, 64, TextureFormat::RGBA8, alb, Texture::srgb());
    decal->emission_texture = Texture::from_bytes(64, 64, TextureFormat::RGBA8, emi, Texture::srgb());
    decal->emission_energy = 3.0f;
    decal->extent = Vec3(5, 3, 5);
    decal->set_position(Vec3(-1, 0, 7));

    auto puff = SurfaceMaterial::make();
    puff->unshaded = true;
    puff->vertex_color_as_albedo = true;
    // Added colours sum to the same result in whatever order the particles are drawn, and without
    // depth writes one does not cut out another.
    puff->state.blend = BlendMode::ADD;
    puff->state.depth_write = false;
    puff->billboard = BillboardMode::PARTICLE;
    puff->billboard_keep_scale = true;
    std::vector<uint8_t> disc(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        float d = std::clamp<float>(1.0f - std::hypot(x - 15.5f, y - 15.5f) / 16.0f, 0.0f, 1.0f);
        uint8_t* p = &disc[size_t(y * 32 + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = uint8_t(255 * d * d);
      }
    puff->albedo_texture = Texture::from_bytes(32, 32, TextureFormat::RGBA8, disc);
    burst = root->make_child<ParticleEmitter>("Burst", Mesh::from_arrays(make_quad({0.6f, 0.6f})));
    burst->set_material_override(puff);
    burst->amount = 40;
    burst->lifetime = 1.5;
    burst->one_shot = true;
    burst->explosiveness = 1.0f;
    burst->direction = Vec3(0, 1, 0);
    burst->spread = 60.0f;
    burst->velocity_min = 3.0f;
    burst->velocity_max = 6.0f;
    burst->gravity = Vec3(0, -4, 0);
    burst->scale_min = 0.8f;
    burst->scale_max = 1.4f;
    Gradient ramp;
    ramp.stops = {{0.0f, rgb(1.0f, 0.9f, 0.5f, 1.0f)}, {0.5f, rgb(1.0f, 0.35f, 0.1f, 0.8f)},
                  {1.0f, rgb(0.3f, 0.05f, 0.02f, 0.0f)}};
    burst->color_ramp = ramp;
    burst->set_seed(7);
    burst->set_position(Vec3(6, 0.5f, 6));
    // Twelve steps make 0.2 s of the 1.5 s lifetime, so the burst is caught early. The seed and
    // settings come first so that each build runs the same steps.
    for (int i = 0; i < 12; ++i) burst->advance(1.0 / 60.0);
  }
};

}  // namespace vx::test_scene
