/*
 * Draws a beam as child meshes, billboards and lights whose placement is recomputed on each aim.
 * The parts are made once by setup, which must come first; aim then stores the end points, the
 * effective width and the beam's frame. The frame step reads that stored state to move the slim
 * form's flash through shader parameters, or the full form's pulses through a pool of cylinders.
 * Stopping disables the frame step and hands the parts that still show to a tween. Nodes are held
 * through weak handles, so each use tests for one that is gone.
 */
#include "src/effects/laser_beam.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/effects/effects.h"
#include "src/effects/fx/fx.h"

namespace vx {
namespace {

constexpr const char* BEAM_SHADER = "shaders/beam_energy";
constexpr const char* RIBBON_SHADER = "shaders/laser_ribbon";
const Color WHITE{1.0f};
const Color HIT_LIGHT_TINT = rgb(1.0f, 0.55f, 0.2f);
// Phases and the pulse clock add up frame times: at a steady 60 fps a pulse's 75 steps of
// 1/75 land a hair under 1 and it would arrive a frame late. Times this close count as there.
constexpr double TIME_SLACK = 1e-9;

// Mixes the colour channels only and returns alpha 1, so callers that want another alpha set it
// afterwards. A channel of 0.2 moved toward white by 0.25 becomes 0.2 + 0.8 x 0.25 = 0.4.
Color toward(const Color& c, const Color& target, float k) {
  return Color(glm::mix(Vec3(c), Vec3(target), k), 1.0f);
}

// A shader that does not exist yields an empty material instead of null, so the parameter writes
// that follow still have an object to act on.
std::shared_ptr<GlslMaterial> load_or_bare(const char* path) {
  if (GlslMaterial::exists(path)) return GlslMaterial::load(path);
  return std::make_shared<GlslMaterial>();
}

float smoothstep(float a, float b, float x) {
  float t = std::clamp<float>((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

// 100 m gives 13 m; 50 m would give 6.5 and is raised to 8; 400 m would give 52 and is cut to 46.
float LaserBeam::pulse_length(float beam_length) { return std::clamp<float>(beam_length * 0.13f, 8.0f, 46.0f); }

// One open tube of radius 1 and height 1 serves glow, core and pulses. Because of the unit size,
// the columns of a node's basis are directly its radius and its length.
std::shared_ptr<Mesh> LaserBeam::cylinder_mesh() {
  static std::shared_ptr<Mesh> mesh;
  if (!mesh) {
    CylinderShape s;
    s.top_radius = s.bottom_radius = 1.0f;
    s.height = 1.0f;
    s.radial_segments = 16;
    s.rings = 1;
    s.cap_top = s.cap_bottom = false;
    mesh = Mesh::from_arrays(make_cylinder(s));
  }
  return mesh;
}

std::shared_ptr<Texture> LaserBeam::flare_tex() {
  static std::shared_ptr<Texture> tex;
  if (tex) return tex;
  constexpr int N = FLARE_SIZE;
  constexpr float TAU = 6.28318530718f;
  // Starts fully transparent, so the pixels skipped outside the unit circle need no write.
  std::vector<uint8_t> px(size_t(N) * N * 4, 0);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      // Samples pixel centres, mapped to -1..1. With an even size no sample lands on the exact
      // centre, where the angle would have no meaning.
      const Vec2 p((float(x) + 0.5f) / N * 2.0f - 1.0f, (float(y) + 0.5f) / N * 2.0f - 1.0f);
      const float r = glm::length(p);
      if (r >= 1.0f) continue;
      float v = std::exp(-60.0f * r * r) * 1.6f + std::exp(-7.0f * r * r) * 0.22f;
      const float angle = std::atan2(p.y, p.x);
      for (int i = 0; i < 12; ++i) {
        const bool big = i % 3 == 0;
        // Long rays fall at 0, 90, 180 and 270 degrees. The others are pushed on by 0.37 of a 30
        // degree step, so ray 1 sits at 41.1 degrees and the star looks less regular.
        const float ray = TAU * (float(i) + (big ? 0.0f : 0.37f)) / 12.0f;
        // atan2 gives -pi..pi while the ray angles run from 0 to nearly two pi; without the wrap,
        // rays in the lower half would miss their own pixels.
        float d = std::remainder(angle - ray, TAU);  // wrapped into -pi..pi
        d = std::fabs(d);
        // The short rays alternate in reach: i = 1 gives 0.34 + 0.18 x 2 = 0.70 and i = 2 gives
        // 0.52.
        const float len = big ? 0.98f : 0.34f + 0.18f * float((5 * i) % 3);
        const float w = big ? 0.035f : 0.1f;
        const float f = std::max(0.0f, 1.0f - r / len);
        v += std::exp(-d * d / (w * w)) * f * f * (big ? 1.1f : 0.5f);
      }
      // The sum passes 1 near the centre, where the two discs alone approach 1.82, so it is
      // clamped before it is narrowed to a byte.
      const uint8_t b = uint8_t(std::lround(std::clamp<float>(v, 0.0f, 1.0f) * 255.0f));
      uint8_t* o = &px[(size_t(y) * N + x) * 4];
      o[0] = o[1] = o[2] = o[3] = b;
    }
  TextureOptions opt = Texture::clamped();
  tex = Texture::from_bytes(N, N, TextureFormat::RGBA8, std::move(px), opt);
  return tex;
}

// Reads color_, so setup has to store the colour before calling this. The length of 1 holds only
// until aim or step_full writes the real one.
std::shared_ptr<GlslMaterial> LaserBeam::beam_material(float brightness, float edge_soft,
                                                       float white_hot, float spiral, float flow,
                                                       float end_soft, float axis_fade) const {
  auto m = load_or_bare(BEAM_SHADER);
  m->set_param("brightness", brightness);
  m->set_param("edge_soft", edge_soft);
  m->set_param("white_hot", white_hot);
  m->set_param("spiral_amt", spiral);
  m->set_param("flow_speed", flow);
  m->set_param("end_soft", end_soft);
  m->set_param("axis_fade", axis_fade);
  m->set_param("beam_color", Vec4(color_));
  m->set_param("beam_len", 1.0f);
  return m;
}

MeshNode* LaserBeam::make_part(const char* name, std::shared_ptr<Mesh> mesh,
                               std::shared_ptr<GlslMaterial> mat) {
  auto* n = make_child<MeshNode>(name, std::move(mesh));
  n->set_material_override(std::move(mat));
  n->set_cast_shadow(false);
  n->set_extra_cull_margin(CULL_MARGIN);
  return n;
}

MeshNode* LaserBeam::make_billboard(const char* name, float side,
                                    std::shared_ptr<SurfaceMaterial> mat) {
  auto* n = make_child<MeshNode>(name, Mesh::from_arrays(make_quad(Vec2(side))));
  n->set_material_override(std::move(mat));
  n->set_cast_shadow(false);
  n->set_extra_cull_margin(CULL_MARGIN);
  n->hide();
  return n;
}

void LaserBeam::setup(const Color& color, float width, bool slim) {
  // A second call would add another set of child nodes and append four more slots to the pulse
  // lists.
  if (built_) return;
  built_ = true;
  color_ = color;
  width_ = width;
  slim_ = slim;

  if (slim_) {
    auto m = load_or_bare(RIBBON_SHADER);
    m->set_param("beam_color", Vec4(color_));
    m->set_param("brightness", 1.0f);
    // Position -1 with amount 0 is the resting state; on_frame returns to it when a flash ends.
    m->set_param("pulse_pos", -1.0f);
    m->set_param("pulse_amt", 0.0f);
    core_mat_ = m;
    core_ = make_part("Ribbon", Mesh::from_arrays(make_quad(Vec2(1.0f))), m);
    core_.get()->hide();
  } else {
    glow_mat_ = beam_material(1.0f, 2.0f, 0.12f, 1.0f, 0.8f, 0.0f, 0.0f);
    core_mat_ = beam_material(1.5f, 1.6f, 0.92f, 0.0f, 1.0f, 0.0f, 0.0f);
    glow_ = make_part("Glow", cylinder_mesh(), glow_mat_);
    core_ = make_part("Core", cylinder_mesh(), core_mat_);
    glow_.get()->hide();
    core_.get()->hide();
    // pulses_, pulse_mats_ and the indices in free_ go together: index i names the same slot in
    // each. An index is either in free_ or in one entry of active_, so active_ never outgrows its
    // reserve.
    for (int i = 0; i < PULSE_POOL; ++i) {
      auto m = beam_material(1.3f, 1.9f, 0.3f, 0.7f, 1.6f, 1.0f, 1.0f);
      MeshNode* p = make_part("Pulse", cylinder_mesh(), m);
      p->hide();
      pulses_.emplace_back(p);
      pulse_mats_.push_back(m);
      free_.push_back(i);
    }
    active_.reserve(PULSE_POOL);
  }

  // The soft disc of the effects service (the active tree's when setup comes before the beam
  // is added); the kit's own when the beam runs without one.
  std::shared_ptr<Texture> disc;
  Effects* fx = tree() ? svc<Effects>() : vx::svc<Effects>();
  if (fx) disc = fx->soft_disc();
  if (!disc) disc = Fx::soft_dot();
  auto end_mat = [](const Color& albedo, const std::shared_ptr<Texture>& tex,
                    const Color& emission, float energy) {
    auto m = SurfaceMaterial::make();
    m->unshaded = true;
    m->state.blend = BlendMode::ADD;
    m->state.depth_write = false;
    m->state.cull = CullMode::NONE;
    m->billboard = BillboardMode::ENABLED;
    m->billboard_keep_scale = true;
    m->albedo_color = albedo;
    m->albedo_texture = tex;
    m->emission_enabled = true;
    m->emission_color = emission;
    m->emission_energy = energy;
    m->emission_texture = tex;
    return m;
  };
  Color glow_albedo = toward(color_, WHITE, 0.25f);
  glow_albedo.a = 0.85f;
  // Both end glows share this material; the flares get one each because their alphas differ.
  auto glow_mat = end_mat(glow_albedo, disc, Color(Vec3(color_), 1.0f), 4.0f);
  muzzle_glow_ = make_billboard("MuzzleGlow", 2.1f, glow_mat);
  hit_glow_ = make_billboard("HitGlow", 3.2f, glow_mat);
  const Color flare_emission = toward(color_, WHITE, 0.2f);
  const float flare_side[2] = {6.0f, 3.8f};
  const float flare_alpha[2] = {0.9f, 0.7f};
  for (int i = 0; i < 2; ++i) {
    Color a = toward(color_, WHITE, 0.55f);
    a.a = flare_alpha[i];
    flares_[i] = make_billboard(i == 0 ? "Flare" : "FlareSmall", flare_side[i],
                                end_mat(a, flare_tex(), flare_emission, 5.0f));
  }
  // The low-end renderer pays for every light in every lit draw; the glows carry the look.
  if (!Fx::low_end) {
    auto* ml = make_child<PointLight>("MuzzleLight");
    ml->color = toward(color_, WHITE, 0.3f);
    ml->energy = 0.0f;
    ml->hide();
    muzzle_light_ = ml;
    auto* hl = make_child<PointLight>("HitLight");
    hl->color = toward(color_, HIT_LIGHT_TINT, 0.55f);
    hl->energy = 0.0f;
    hl->hide();
    hit_light_ = hl;
  }
}

void LaserBeam::aim(const Vec3& from, const Vec3& to) {
  from_ = from;
  to_ = to;
  MeshNode* core_node = core_.get();
  const Vec3 d = to - from;
  const float len = glm::length(d);
  // Leaves before the division by len. The stopping test also keeps a late aim from showing again
  // what stop has just hidden.
  if (len < MIN_LENGTH || !core_node || stopping_) return;
  const Vec3 u = d / len;
  const Vec3 mid = (from + to) * 0.5f;
  // The jitter goes into the drawn widths only. w_ stays free of it, so the pulses, which are
  // sized from w_, do not shake.
  const float flicker = 1.0f + Fx::randf(-0.1f, 0.1f);
  const float in = std::clamp<float>(intensity, 0.0f, 1.0f);

  if (slim_) {
    // Zero intensity still leaves 15% of the width. Width 2 at intensity 0.5 gives 2 x (0.15 +
    // 0.425) = 1.15.
    w_ = width_ * (0.15f + 0.85f * in);
    if (Camera* cam = Camera::current_in(tree())) {
      // Perpendicular to both the beam and the view, which turns the ribbon's face to the camera.
      // Its length is the camera's distance from the beam's line; when that is nearly zero the
      // direction is unstable, so the previous side_ is kept, as it is without a camera.
      const Vec3 s = glm::cross(u, mid - cam->world_position());
      if (glm::length(s) > 0.05f) side_ = normalized(s);
    }
    const Vec3 z = normalized(glm::cross(side_, u));
    Mat3 b(side_ * (w_ * 7.0f * flicker), u * len, z);
    core_node->set_transform(Transform(b, mid));
    core_node->show();
    core_mat_->set_param("brightness", (0.95f + Fx::randf(0.0f, 0.25f)) * (0.18f + 0.82f * in));
  } else {
    w_ = width_ * (0.3f + 0.7f * in);
    // A beam within about 18 degrees of vertical takes X as its reference, since a cross product
    // with a nearly parallel Y would shrink toward zero and normalize badly.
    const Vec3 up = std::fabs(glm::dot(u, Vec3(0.0f, 1.0f, 0.0f))) > 0.95f ? Vec3(1, 0, 0)
                                                                            : Vec3(0, 1, 0);
    const Vec3 x = normalized(glm::cross(up, u));
    const Vec3 z = normalized(glm::cross(x, u));
    // Kept for step_full, which orients the pulses with it between aims.
    frame_ = Mat3(x, u, z);
    // These are radii. At width 2 and full intensity, before the jitter, the glow has 3.0 and the
    // core 0.68; step_full gives the pulses 3.8, so they bulge out of the glow.
    const float gs = 1.5f * w_ * flicker, cs = 0.34f * w_ * flicker;
    if (MeshNode* g = glow_.get()) {
      g->set_transform(Transform(Mat3(x * gs, u * len, z * gs), mid));
      g->show();
    }
    core_node->set_transform(Transform(Mat3(x * cs, u * len, z * cs), mid));
    core_node->show();
    glow_mat_->set_param("beam_len", len);
    core_mat_->set_param("beam_len", len);
  }

  auto place = [](const Weak<MeshNode>& w, const Vec3& at, float scale) {
    if (MeshNode* n = w.get()) {
      n->set_transform(Transform(Mat3(scale), at));
      n->show();
    }
  };
  // Everything from here on scales with w_, so it has to follow the branch that sets it. The
  // offsets along u pull each part inward from the beam's ends.
  place(muzzle_glow_, from + u * 1.5f, w_ * Fx::randf(0.8f, 1.25f));
  place(hit_glow_, to - u * 1.0f, w_ * Fx::randf(0.9f, 1.5f));
  place(flares_[0], from + u * 1.8f, w_ * Fx::randf(1.5f, 2.1f));
  place(flares_[1], from + u * 1.8f, w_ * Fx::randf(0.9f, 1.5f));
  if (PointLight* l = muzzle_light_.get()) {
    l->set_position(from + u * 2.5f);
    l->range = 14.0f * w_;
    // Energy follows intensity down to zero, unlike the width, which keeps a minimum.
    l->energy = (1.5f + Fx::randf(0.0f, 1.5f)) * in;
    l->show();
  }
  if (PointLight* l = hit_light_.get()) {
    l->set_position(to - u * 2.0f);
    l->range = 16.0f * w_;
    l->energy = (2.5f + Fx::randf(0.0f, 2.5f)) * in;
    l->show();
  }
}

void LaserBeam::fire_pulse() {
  // Before setup slim_ is false, so this also returns before the material pointer is used.
  if (!slim_ || stopping_) return;
  flash_t_ = 0.0;
  core_mat_->set_param("pulse_pos", 0.0f);
  core_mat_->set_param("pulse_amt", 1.0f);
}

void LaserBeam::on_frame(double dt) {
  if (stopping_ || !core_.get()) return;
  if (slim_) {
    // A negative time marks that no flash is running.
    if (flash_t_ < 0.0) return;
    flash_t_ += dt;
    const float t = std::clamp<float>(float(flash_t_ / RPULSE_DUR), 0.0f, 1.0f);
    if (t >= 1.0f) {
      flash_t_ = -1.0;
      core_mat_->set_param("pulse_amt", 0.0f);
      core_mat_->set_param("pulse_pos", -1.0f);
      return;
    }
    // Fast at first, then slowing: at t = 0.5 the flash is already at about 0.71 of the way. The
    // amount stays full until t = 0.8 and is 0.5 at t = 0.9.
    core_mat_->set_param("pulse_pos", 1.0f - std::pow(1.0f - t, 1.8f));
    core_mat_->set_param("pulse_amt", 1.0f - smoothstep(0.8f, 1.0f, t));
    return;
  }
  step_full(dt);
}

void LaserBeam::step_full(double dt) {
  const Vec3 d = to_ - from_;
  const float len = glm::length(d);
  // While the ends are too close the countdown and the flying pulses stand still, and go on once
  // the beam is long enough again.
  if (len < MIN_LENGTH) return;
  next_pulse_ -= dt;
  if (next_pulse_ <= TIME_SLACK && !free_.empty()) {
    // Adding the interval, not assigning it, carries the overshoot over: launched at -0.01, the
    // next pulse is due in 0.49 s and the rhythm does not drift. The countdown starts at 0, so the
    // first step launches one.
    next_pulse_ += PULSE_INTERVAL;
    const int i = free_.back();
    free_.pop_back();
    if (MeshNode* p = pulses_[size_t(i)].get()) p->show();
    active_.push_back({i, 0.0});
  }
  const float plen = pulse_length(len);
  // Runs backwards so that erasing an entry shifts only those already handled.
  for (size_t k = active_.size(); k-- > 0;) {
    Pulse& p = active_[k];
    p.phase += dt / PULSE_TRAVERSE;
    MeshNode* node = pulses_[size_t(p.index)].get();
    if (p.phase >= 1.0 - TIME_SLACK) {
      if (node) node->hide();
      // The index must be handed back before the erase, after which p no longer refers to this
      // pulse.
      free_.push_back(p.index);
      active_.erase(active_.begin() + std::ptrdiff_t(k));
      // The hook takes precedence over the effects service. The burst appears at the current
      // target, not at the one aimed at when the pulse left.
      if (impact_burst)
        impact_burst(*this, to_, color_);
      else if (Effects* fx = svc<Effects>())
        fx->beam_impact_burst(to_, color_);
      continue;
    }
    if (!node) continue;
    // The place is worked out afresh from the phase, so a flying pulse follows a re-aimed beam.
    // Travel time is fixed, hence speed grows with length: 100 m is crossed at 80 m/s.
    const float r = 1.9f * w_;
    node->set_transform(Transform(Mat3(frame_[0] * r, frame_[1] * plen, frame_[2] * r),
                                  from_ + d * float(p.phase)));
    pulse_mats_[size_t(p.index)]->set_param("beam_len", plen);
  }
}

void LaserBeam::stop() {
  if (stopping_) return;
  stopping_ = true;
  // With no more frame steps, flying pulses stay where they are while they shrink.
  set_frame_enabled(false);
  for (auto* w : {&muzzle_glow_, &hit_glow_, &flares_[0], &flares_[1]})
    if (MeshNode* n = w->get()) n->hide();
  for (auto* w : {&muzzle_light_, &hit_light_})
    if (PointLight* l = w->get()) l->hide();

  // Every part that still shows keeps its length and shrinks across: the X and Z columns of
  // its frame go to zero together.
  struct Shrink {
    Weak<MeshNode> node;
    Mat3 basis;
  };
  // Shared with the tween's callback, which runs after this function has returned.
  auto parts = std::make_shared<std::vector<Shrink>>();
  auto add = [&](const Weak<MeshNode>& w) {
    // Idle pulses are hidden and are left out. The basis is copied as the starting shape that each
    // tween step scales from.
    if (MeshNode* n = w.get(); n && n->is_visible()) parts->push_back({w, n->basis()});
  };
  add(core_);
  add(glow_);
  for (const auto& p : pulses_) add(p);

  SceneTree* t = tree();
  if (!t) return;
  Weak<LaserBeam> self(this);
  auto tw = t->make_tween(this);
  tw->value<float>(
      [parts](const float& k) {
        for (const Shrink& s : *parts)
          if (MeshNode* n = s.node.get()) n->set_basis(Mat3(s.basis[0] * k, s.basis[1], s.basis[2] * k));
      },
      1.0f, 0.0f, STOP_TIME);
  // The weak handle covers a beam that was freed in some other way before the tween got here.
  tw->call([self] { if (LaserBeam* b = self.get()) b->free_later(); });
}

MeshNode* LaserBeam::core() const { return slim_ ? nullptr : core_.get(); }
MeshNode* LaserBeam::glow() const { return glow_.get(); }
MeshNode* LaserBeam::ribbon() const { return slim_ ? core_.get() : nullptr; }
// Null for the slim form too, which has no pulses.
MeshNode* LaserBeam::pulse_node(int i) const {
  return i >= 0 && size_t(i) < pulses_.size() ? pulses_[size_t(i)].get() : nullptr;
}
MeshNode* LaserBeam::muzzle_glow() const { return muzzle_glow_.get(); }
MeshNode* LaserBeam::hit_glow() const { return hit_glow_.get(); }
MeshNode* LaserBeam::flare(int i) const { return i == 0 || i == 1 ? flares_[i].get() : nullptr; }
PointLight* LaserBeam::muzzle_light() const { return muzzle_light_.get(); }
PointLight* LaserBeam::hit_light() const { return hit_light_.get(); }

}  // namespace vx
