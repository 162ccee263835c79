/*
 * Builds the whole blast once, when the node enters a tree: a light flash, one or two fireballs
 * and a burst of sparks become its children. The fields are read at that moment, so they must be
 * set before the node is added. Tweens then drive the light and the fireballs, and a timer frees
 * the node with whatever is left.
 */
#include "src/effects/fx/blast.h"

#include "engine/core/scene_tree.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "src/effects/fx/ship_explosion.h"

namespace vx {

void Blast::on_attach() {
  // Without a tree there is no tween or timer, so the flag stays clear; once it is set, entering
  // again adds no second set of children.
  if (entered_ || !tree()) return;
  entered_ = true;
  if (!palette) {
    FxPalette p;
    p.tint = rgb(1.0f, 0.45f, 0.06f);
    p.light = rgb(1.0f, 0.7f, 0.35f);
    p.wave = p.light;
    palette = p;
  }
  SceneTree* t = tree();

  auto* flash = make_child<PointLight>("Flash");
  flash->color = palette->light;
  flash->energy = 9.0f * power;
  flash->range = 10.0f * power;
  Weak<PointLight> wf(flash);
  t->make_tween(flash)
      ->value<float>([wf](const float& e) { if (PointLight* l = wf.get()) l->energy = e; },
                     flash->energy, 0.0f, 0.35)
      .with(Trans::CUBIC, Ease::OUT);

  const int fireballs = power < 0.7f ? 1 : 2;
  for (int i = 0; i < fireballs; ++i) {
    auto* fb = make_child<MeshNode>("Fireball", ShipExplosion::fireball_mesh());
    auto mat = GlslMaterial::load("shaders/fx/fireball");
    mat->set_param("seed", Fx::randf(0.0f, 30.0f));
    mat->set_param("progress", 0.0f);
    mat->set_param("energy", 3.0f);
    mat->set_param("flame_tint", Vec4(palette->tint));
    fb->set_material_override(mat);
    fb->set_cast_shadow(false);
    if (i > 0) fb->set_position(Fx::rand_dir() * Fx::randf(0.3f, 0.9f) * power);
    fb->set_scale(Vec3(Fx::randf(0.8f, 1.4f) * power));
    Weak<MeshNode> wfb(fb);
    auto tw = t->make_tween(fb);
    tw->value<float>([mat](const float& v) { mat->set_param("progress", v); }, 0.0f, 1.0f,
                     Fx::randf(0.8f, 1.15f))
        .with(Trans::SINE, Ease::OUT);
    // A fireball goes after at most 1.15 s, well before the node itself.
    tw->call([wfb] { if (MeshNode* n = wfb.get()) n->free_later(); });
  }

  BurstOptions o;
  o.mesh = Fx::spark_mesh();
  o.material = Fx::spark_mat();
  o.color_ramp = Fx::spark_ramp();
  o.align_y = true;
  o.scale_min = 0.5f;
  o.scale_max = 1.1f;
  // The count is cut to a whole number: power 0.4 gives 5 sparks from 5.6, which Fx::burst may
  // thin further.
  auto sparks = Fx::burst(int(14.0f * power), 0.6, 8.0f * power, 20.0f * power, o);
  sparks->set_name("Sparks");
  add_child(std::move(sparks));

  t->create_timer(LIFETIME)->timeout.connect(this, [this] { free_later(); });
}

}  // namespace vx
