/*
 * Shows a warp gate as two flat quads, a disc and an arc layer, whose look is driven through
 * shader parameters. open does the work: it stores the radius and colour, builds both child nodes,
 * shrinks the whole node to START_SCALE and hands the rest to two tweens, so no per-frame code is
 * needed here. The tweens write the node's scale and the two intensity parameters, and the main
 * one ends by freeing the node.
 */
#include "src/effects/portal.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/core/diag.h"
#include "src/effects/fx/fx.h"

namespace vx {

Portal::Portal(std::string name) : WorldNode(std::move(name)) {
  set_physics_enabled(false);
  set_frame_enabled(false);
}

Color Portal::lightened(const Color& c, float t) {
  return Color(c.r + (1.0f - c.r) * t, c.g + (1.0f - c.g) * t, c.b + (1.0f - c.b) * t, c.a);
}

void Portal::open(float radius, const Color& c, double hold, double open_dur, double close_dur) {
  char line[48];
  std::snprintf(line, sizeof line, "portal.open r=%d", int(radius));
  if (Diag* diag = svc<Diag>()) diag->event(line);

  // The log line above carries the radius as passed: open(0.4) logs r=0 but builds for 1.
  const float r = std::max(radius, 1.0f);
  radius_ = r;
  color_ = c;
  disc_mat_ = GlslMaterial::load(DISC_SHADER);
  // Red and green are mixed 60/40 with white and blue is pinned at 1, so red 0.5 and green 0.2
  // become 0.7 and 0.52.
  disc_mat_->set_param("core_color", rgb(0.6f * c.r + 0.4f, 0.6f * c.g + 0.4f, 1.0f));
  disc_mat_->set_param("arm_color", c);
  disc_mat_->set_param("rim_color", lightened(c, 0.5f));
  disc_mat_->set_param("intensity", 0.0f);
  disc_mat_->set_param("spin", 1.8f);
  disc_ = make_child<MeshNode>("Disc", Mesh::from_arrays(make_quad({2.2f * r, 2.2f * r}), disc_mat_));
  disc_->set_cast_shadow(false);
  disc_->set_extra_cull_margin(2.0f * r);

  SceneTree* tree = this->tree();
  arc_mat_ = GlslMaterial::load(ARC_SHADER);
  arc_mat_->set_param("arc_color", lightened(c, 0.25f));
  arc_mat_->set_param("intensity", 0.0f);
  arc_mat_->set_param("seed", Fx::randf(0.0f, 10.0f));
  arc_ = make_child<MeshNode>("Arc", Mesh::from_arrays(make_quad({2.7f * r, 2.7f * r}), arc_mat_));
  arc_->set_position(Vec3(0.0f, 0.0f, 0.5f));
  arc_->set_cast_shadow(false);
  arc_->set_extra_cull_margin(3.0f * r);

  set_scale(Vec3(START_SCALE));
  if (!tree) return;

  auto set_scale_to = [this](const float& s) { set_scale(Vec3(s)); };
  // The glow setters share ownership of their materials; set_scale_to holds a bare this and relies
  // on its tween being bound to the node.
  auto disc_glow = [m = disc_mat_](const float& k) { m->set_param("intensity", k); };
  auto arc_glow = [m = arc_mat_](const float& k) { m->set_param("intensity", k); };

  auto main = tree->make_tween(this);
  main->value<float>(set_scale_to, START_SCALE, 1.0f, open_dur).with(Trans::CUBIC, Ease::OUT);
  // The disc reaches full glow before the scale settles: 0.96 s against 1.2 s with the defaults.
  main->along().value<float>(disc_glow, 0.0f, 1.0f, 0.8 * open_dur);
  main->wait(hold);
  main->value<float>(set_scale_to, 1.0f, START_SCALE, close_dur).with(Trans::CUBIC, Ease::IN);
  main->along().value<float>(disc_glow, 1.0f, 0.0f, close_dur);
  main->call([this] { free_later(); });

  auto arc = tree->make_tween(this);
  arc->wait(open_dur);
  arc->value<float>(arc_glow, 0.0f, 1.0f, 0.5);
  // With the defaults the arc is dark at 1.2 + 0.5 + 2.4 + 1.0 = 5.1 s, just before closing starts
  // at 5.2 s. A short hold still gets at least 1 s of full glow, which then runs into the closing.
  arc->wait(std::max(0.6 * hold, 1.0));
  arc->value<float>(arc_glow, 1.0f, 0.0f, 1.0);
}

}  // namespace vx
