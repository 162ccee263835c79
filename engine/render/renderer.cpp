/*
 * Turns a scene tree into draw lists, one FrameData per view, and passes each to submit(). draw()
 * chooses between one flat view and two headset eyes, and both go through draw_view, which walks
 * the world, draws nested offscreen views first, then culls, lights, sorts and batches what is
 * left. The item list, sort order, frustum planes and pass list are scratch members shared by all
 * views, so a nested view must be finished before its parent starts to fill them. What must
 * outlast a frame lives in the view states, the offscreen slots and each node's render cache,
 * which compares frame numbers to tell whether a node was seen last frame.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/decal.h"
#include "engine/render/headset.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace vx {

bool is_known_method(std::string_view m) {
  return m == METHOD_FORWARD_PLUS || m == METHOD_COMPATIBILITY || m == METHOD_MOBILE ||
         m == METHOD_HEADLESS;
}

// One surface of one node (or its overlay) waiting to become part of a draw call.
struct Renderer::Item {
  GeometryNode* node = nullptr;
  const Mesh* mesh = nullptr;
  int surface = 0;
  const Material* material = nullptr;
  const ParamTable* params = nullptr;
  const InstancedMesh* instanced = nullptr;
  uint32_t count = 1;  // instances
  DrawPass pass = DrawPass::OPAQUE;
  bool overlay = false;
  // Distance along the camera's forward axis less the node's sorting offset; among transparent
  // items of equal priority the larger value is drawn first.
  float depth = 0.0f;
  int priority = 0;
  // Bit i stands for entry i of the frame's point light list, so a mask means something only
  // together with the frame it was made for.
  uint32_t light_mask = 0;
  // An instanced mesh brings its own instance array and a node with parameters its own values, so
  // neither can share a draw call with a neighbour.
  bool batchable() const { return !instanced && !params; }
};

// What one walk of a world found.
struct Renderer::Walk {
  // Plain pointers into the tree: they are gathered and used within one draw, and a walk is
  // cleared before it is filled again.
  std::vector<GeometryNode*> geometry;
  std::vector<Camera*> cameras;
  std::vector<const SunLight*> suns;
  std::vector<const PointLight*> points;
  std::vector<const Decal*> decals;
  std::vector<OffscreenView*> views;
  const SceneEnvironment* environment = nullptr;
  void clear() {
    geometry.clear();
    cameras.clear();
    suns.clear();
    points.clear();
    decals.clear();
    views.clear();
    environment = nullptr;
  }
};

// What a view remembers between frames: last frame's camera (motion vectors) and the TAA step.
struct Renderer::ViewState {
  // While false, the stored matrix is ignored and the current one serves as the previous, so a
  // first frame shows no camera motion.
  bool had_camera = false;
  Mat4 last_view_projection{1.0f};
  uint32_t taa_index = 0;
};

// Held through a unique_ptr in offscreen_, because draw_view keeps references to the frame and
// state while nested calls may grow or compact that vector.
struct Renderer::OffscreenSlot {
  Weak<OffscreenView> view;
  FrameData frame;
  ViewState state;
  // Stays 0 until a submit of this view succeeds; offscreen_frame gives out no frame before that.
  uint64_t drawn_frame = 0;
};

// A compositor pass this renderer has met: set up (ready) or inert for good.
struct Renderer::PassSlot {
  std::weak_ptr<CompositorPass> pass;
  // The raw address makes the lookup cheap, but a new pass may get a freed one's address, so
  // pass_ready also compares the locked weak pointer.
  const CompositorPass* key = nullptr;
  // Keeps the shader alive for the plain pointer that draw_view puts in frame_passes_.
  std::shared_ptr<const Shader> shader;
  bool ready = false;
};

Renderer::Renderer(Capabilities caps, std::string name)
    : Node(std::move(name)), caps_(std::move(caps)), default_material_(SurfaceMaterial::make()),
      main_state_(std::make_unique<ViewState>()), right_state_(std::make_unique<ViewState>()) {}

// Depth first, the root itself included, so the first environment in tree order wins. Visibility
// is not looked at here, whereas walk() skips hidden subtrees.
SceneEnvironment* SceneEnvironment::current_in(Node* root) {
  if (!root) return nullptr;
  if (auto* e = dynamic_cast<SceneEnvironment*>(root)) return e;
  for (const auto& c : root->children()) {
    if (dynamic_cast<OffscreenView*>(c.get())) continue;  // another world
    if (SceneEnvironment* e = current_in(c.get())) return e;
  }
  return nullptr;
}

// Only the features listed are withheld from the lesser methods. A feature added to the enum lands
// in the default case and counts as supported everywhere until it is listed.
bool Renderer::supports(RenderFeature f) const {
  if (is_high_end()) return true;
  switch (f) {
    case RenderFeature::SHADOWS:
    case RenderFeature::SSAO:
    case RenderFeature::TAA:
    case RenderFeature::SCREEN_SPACE_AA:
    case RenderFeature::DEBANDING:
    case RenderFeature::DECALS: return false;
    default: return true;
  }
}

// The pointer lasts as long as the view's slot, which is swept once the view is gone and another
// new view needs a slot.
const FrameData* Renderer::offscreen_frame(const OffscreenView& view) const {
  for (const auto& o : offscreen_)
    if (o->view.get() == &view && o->drawn_frame) return &o->frame;
  return nullptr;
}

// Each nesting depth has its own walk, reused from frame to frame. The unique_ptr keeps an outer
// view's Walk reference valid when a deeper level makes the vector grow.
Renderer::Walk& Renderer::walk_at(int depth) {
  while (int(walks_.size()) <= depth) walks_.push_back(std::make_unique<Walk>());
  return *walks_[size_t(depth)];
}

// Defined here because the unique_ptr members need the complete types, which only this file has.
Renderer::~Renderer() = default;

bool Renderer::is_high_end() const {
  return caps_.method == METHOD_FORWARD_PLUS || caps_.method == METHOD_MOBILE;
}

bool Renderer::prepare_compute(const Shader& shader) { return shader.ok() && shader.is_compute(); }

// Sets a pass up at most once. The verdict is remembered for as long as the pass lives, so a pass
// that failed is not tried again on later frames.
bool Renderer::pass_ready(const std::shared_ptr<CompositorPass>& pass) {
  for (PassSlot& s : pass_slots_)
    if (s.key == pass.get() && s.pass.lock() == pass) return s.ready;
  // A pass not met before (or a new one at a freed one's address): forget dead ones, set up.
  pass_slots_.erase(std::remove_if(pass_slots_.begin(), pass_slots_.end(),
                                   [](const PassSlot& s) { return s.pass.expired(); }),
                    pass_slots_.end());
  PassSlot slot;
  slot.pass = pass;
  slot.key = pass.get();
  ShaderLibrary& lib = pass->library();
  // Quietly: a pass that cannot run is inert and says nothing.
  if (lib.exists(pass->shader_path())) slot.shader = lib.load(pass->shader_path(), false, true);
  slot.ready = slot.shader && slot.shader->ok() && slot.shader->is_compute() &&
               prepare_compute(*slot.shader);
  if (!slot.ready) slot.shader.reset();
  pass_slots_.push_back(std::move(slot));
  return pass_slots_.back().ready;
}

// Uses the pass list that draw_view has just gathered for this same view and records into
// frame.dispatches, so it must run before submit. An empty render size records nothing.
void Renderer::run_passes(FrameData& frame) {
  IVec2 size = frame.view.render_size;
  if (size.x <= 0 || size.y <= 0) return;
  for (auto& [pass, shader] : frame_passes_) {
    PassFrame f(*pass, *shader, size, 1, frame.motion_vectors, frame.dispatches);
    pass->render(f);
  }
}

namespace {

// Stores the top three rows of an affine matrix; the fourth is always (0, 0, 0, 1). GLM indexes
// column first, so m[3][r] is the translation: a move by (5, 0, 0) gives rows[0] = (1, 0, 0, 5).
InstanceData instance_from(const Mat4& m) {
  InstanceData d;
  for (int r = 0; r < 3; ++r) d.rows[r] = Vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
  return d;
}

// The six planes of the view volume (Gribb and Hartmann), normals pointing inward.
void frustum_planes(const Mat4& vp, Vec4 out[6]) {
  Vec4 row[4];
  for (int i = 0; i < 4; ++i) row[i] = Vec4(vp[0][i], vp[1][i], vp[2][i], vp[3][i]);
  // In clip space a visible point has -w <= x <= w. The left bound reads x + w >= 0, which is row
  // 3 plus row 0; the right bound is row 3 minus row 0, and y and z follow in the same way.
  out[0] = row[3] + row[0];
  out[1] = row[3] - row[0];
  out[2] = row[3] + row[1];
  out[3] = row[3] - row[1];
  out[4] = row[3] + row[2];
  out[5] = row[3] - row[2];
  for (int i = 0; i < 6; ++i) {
    float l = glm::length(Vec3(out[i]));
    // A plane whose normal has no length is left undivided; the box test then goes by the sign of
    // its w alone.
    if (l > 0) out[i] /= l;
  }
}

// May keep a box that lies outside near an edge of the volume without being wholly behind one
// plane, but it does not reject a box that reaches inside.
bool box_in_frustum(const Bounds& b, const Vec4 planes[6]) {
  Vec3 lo = b.position, hi = b.end();
  for (int i = 0; i < 6; ++i) {
    const Vec4& p = planes[i];
    // The corner farthest along the plane's normal: if even it is outside, all are.
    Vec3 c(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
    if (glm::dot(Vec3(p), c) + p.w < 0) return false;
  }
  return true;
}

}  // namespace

// Visits children only, so the node passed in is not collected itself. Parents come before their
// children, and this tree order is what later decides ties between draws and between lights.
void Renderer::walk(Node* node, Walk& w) {
  for (const auto& child : node->children()) {
    Node* c = child.get();
    if (auto* v = dynamic_cast<OffscreenView*>(c)) {
      // A world of its own: drawn as its own view, never as part of this one.
      if (v->visible) w.views.push_back(v);
      continue;
    }
    if (WorldNode* wn = c->as_world()) {
      // Only world nodes can hide what is below them; a plain node is always passed through.
      if (!wn->is_visible()) continue;  // hides the whole subtree
      if (auto* g = dynamic_cast<GeometryNode*>(wn)) {
        // Called before any culling, since add_geometry reads the transform, bounds and data
        // version afterwards. A ParticleEmitter is a geometry node whose instances are written in
        // this call.
        g->before_draw();
        w.geometry.push_back(g);
      } else if (auto* cam = dynamic_cast<Camera*>(wn)) {
        w.cameras.push_back(cam);
      } else if (auto* sun = dynamic_cast<SunLight*>(wn)) {
        // Suns past the limit are dropped in tree order. An index into this list therefore also
        // fits frame.lights.suns, which fill_shadow relies on.
        if (int(w.suns.size()) < MAX_SUNS) w.suns.push_back(sun);
      } else if (auto* pl = dynamic_cast<PointLight*>(wn)) {
        // A NaN fails both comparisons as well, so the light code may count on a range and energy
        // above zero.
        if (pl->energy > 0.0f && pl->range > 0.0f) w.points.push_back(pl);
      } else if (auto* d = dynamic_cast<Decal*>(wn)) {
        w.decals.push_back(d);
      }
    } else if (auto* env = dynamic_cast<SceneEnvironment*>(c)) {
      // The first one met wins; later ones in the same world are ignored.
      if (!w.environment) w.environment = env;
    }
    walk(c, w);
  }
}

namespace {

bool finite_pos(float v) { return std::isfinite(v) && v > 0.0f; }
// Needed before std::max and std::clamp, which return a NaN given as their first argument
// unchanged.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Sub-pixel offsets for TAA: the Halton (2, 3) points, centred on the pixel.
Vec2 halton_offset(uint32_t index) {
  // Mirrors the digits of i in the given base about the point. For i = 3 in base 2 (binary 11) the
  // loop adds 0.5 and then 0.25, giving 0.75.
  auto halton = [](uint32_t i, uint32_t base) {
    float f = 1.0f, r = 0.0f;
    while (i > 0) {
      f /= float(base);
      r += f * float(i % base);
      i /= base;
    }
    return r;
  };
  // Eight offsets in turn, starting at 1 because point 0 is (0, 0), the pixel's corner. Index 0
  // gives 0.5 and 1/3, so the offset is (0, -0.167).
  uint32_t i = (index % 8u) + 1u;
  return Vec2(halton(i, 2) - 0.5f, halton(i, 3) - 0.5f);
}

// An eye's view volume as headsets give it; a broken one (not finite, inside out, or reaching
// past a right angle) falls back to a plain 90 degrees.
bool eye_angles_ok(const HeadsetEye& e) {
  const float limit = 1.5533f;  // 89 degrees
  for (float a : {e.angle_left, e.angle_right, e.angle_up, e.angle_down})
    if (!std::isfinite(a) || std::fabs(a) > limit) return false;
  // Strictly greater, since equal angles would make a volume of no width or height and a division
  // by zero in the projection.
  return e.angle_right > e.angle_left && e.angle_up > e.angle_down;
}

// Overwrites the view fields that draw_view has filled from the camera. Both bases are
// orthonormalised, so a scaled camera node does not stretch the distance between the eyes.
void set_eye_view(const Camera& cam, const HeadsetEye& eye, FrameView& v) {
  const Transform& g = cam.world_transform();
  Transform e = Transform(orthonormalized(g.basis), g.origin) *
                Transform(orthonormalized(eye.pose.basis), eye.pose.origin);
  // Only the angles fall back; the eye's pose is used as given either way.
  HeadsetEye a = eye_angles_ok(eye) ? eye : HeadsetEye{};
  float n = cam.near_plane(), f = cam.far_plane();
  v.view = e.affine_inverse_rotation().to_mat4();
  // glm::frustum takes its edges on the near plane, hence tangent times near distance: 45 degrees
  // at near 0.1 is an edge at 0.1.
  v.projection = glm::frustum(n * std::tan(a.angle_left), n * std::tan(a.angle_right),
                              n * std::tan(a.angle_down), n * std::tan(a.angle_up), n, f);
  v.camera_position = e.origin;
  v.camera_forward = normalized(-e.basis[2]);
  v.fov = glm::degrees(a.angle_up - a.angle_down);
}

// Clamping the centre to the box gives the box's nearest point. A centre inside the box has
// distance 0 and always touches; squared lengths save the root.
bool sphere_touches_box(const Vec3& c, float r, const Bounds& b) {
  Vec3 lo = b.position, hi = b.end();
  Vec3 q = glm::clamp(c, lo, hi);
  Vec3 d = c - q;
  return glm::dot(d, d) <= r * r;
}

}  // namespace

// Expects frame.lights to be freshly reset, because without an environment it returns and leaves
// the defaults. An effect is switched on only when the scene asks for it and the method supports
// it.
void Renderer::fill_environment(const SceneEnvironment* env, FrameData& frame) {
  FrameEnvironment& e = frame.environment;
  // The frame is reused, so an effect switched off since the last frame would otherwise linger.
  e = FrameEnvironment{};
  FrameLights& l = frame.lights;
  if (!env) return;
  l.background = env->background_color;
  l.ambient = env->ambient_color;
  l.ambient_energy = std::max(finite_or(env->ambient_energy, 0.0f), 0.0f);
  if (supports(RenderFeature::TONE_MAPPING)) {
    e.tonemapper = env->tonemapper;
    e.exposure = std::max(finite_or(env->exposure, 1.0f), 0.0f);
    e.white = std::max(finite_or(env->white, 1.0f), 1e-3f);
  }
  if (env->adjustment_enabled && supports(RenderFeature::COLOR_ADJUSTMENT)) {
    e.adjustment = true;
    e.brightness = std::max(finite_or(env->brightness, 1.0f), 0.0f);
    e.contrast = std::max(finite_or(env->contrast, 1.0f), 0.0f);
    e.saturation = std::max(finite_or(env->saturation, 1.0f), 0.0f);
  }
  if (env->glow_enabled && supports(RenderFeature::GLOW)) {
    e.glow = true;
    e.glow_intensity = std::max(finite_or(env->glow_intensity, 0.0f), 0.0f);
    e.glow_strength = std::max(finite_or(env->glow_strength, 1.0f), 0.0f);
    e.glow_bloom = std::clamp<float>(finite_or(env->glow_bloom, 0.0f), 0.0f, 1.0f);
    e.glow_threshold = std::max(finite_or(env->glow_hdr_threshold, 1.0f), 0.0f);
    e.glow_blend = env->glow_blend;
  }
  // Comes after the background was set above, because fog blends into it: with a sky share of
  // 0.25, three quarters of the background colour remain.
  if (env->fog_enabled && supports(RenderFeature::FOG)) {
    e.fog = true;
    e.fog_color = Color(Vec3(env->fog_light_color) * std::max(finite_or(env->fog_light_energy, 1.0f), 0.0f), 1.0f);
    e.fog_density = std::max(finite_or(env->fog_density, 0.0f), 0.0f);
    e.fog_sky_affect = std::clamp<float>(finite_or(env->fog_sky_affect, 1.0f), 0.0f, 1.0f);
    // The empty background lies infinitely far: fully fogged, by the sky's share.
    l.background = Color(glm::mix(Vec3(l.background), Vec3(e.fog_color), e.fog_sky_affect), 1.0f);
  }
  if (env->ssao_enabled && supports(RenderFeature::SSAO)) {
    e.ssao = true;
    e.ssao_radius = std::max(finite_or(env->ssao_radius, 1.0f), 0.01f);
    e.ssao_intensity = std::max(finite_or(env->ssao_intensity, 1.0f), 0.0f);
    e.ssao_power = std::max(finite_or(env->ssao_power, 1.0f), 0.01f);
    e.ssao_detail = std::clamp<float>(finite_or(env->ssao_detail, 0.5f), 0.0f, 1.0f);
  }
}

// Appends to the frame's lists and measures from the view's camera position, so both must be set
// up first.
void Renderer::fill_lights(Walk& w, FrameData& frame) {
  FrameLights& l = frame.lights;
  for (const SunLight* sun : w.suns) {
    FrameSun s;
    s.direction = sun->direction();
    s.color = sun->color;
    s.energy = std::max(finite_or(sun->energy, 0.0f), 0.0f);
    l.suns.push_back(s);
  }
  // The first sun in tree order is repeated in the single-sun fields.
  if (!l.suns.empty()) {
    l.has_sun = true;
    l.sun_direction = l.suns[0].direction;
    l.sun_color = l.suns[0].color;
    l.sun_energy = l.suns[0].energy;
  }
  if (!supports(RenderFeature::POINT_LIGHTS)) return;
  // Nearest first, measured from the camera to each light's sphere; the rest are dropped.
  light_order_.clear();
  const Vec3 eye = frame.view.camera_position;
  for (int i = 0; i < int(w.points.size()); ++i) {
    const PointLight* p = w.points[size_t(i)];
    // A light 10 m away with range 8 scores 2 and beats one 5 m away with range 1, which scores 4.
    // Being inside the sphere scores 0, and ties stay in tree order.
    float d = glm::length(p->world_position() - eye) - p->range;
    light_order_.emplace_back(std::max(d, 0.0f), i);
  }
  std::stable_sort(light_order_.begin(), light_order_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The list's order matters later: add_geometry numbers lights by their place here, so lower mask
  // bits mean nearer lights.
  for (size_t k = 0; k < light_order_.size() && int(k) < MAX_POINT_LIGHTS; ++k) {
    const PointLight* p = w.points[size_t(light_order_[k].second)];
    FramePointLight f;
    f.position = p->world_position();
    f.range = p->range;
    f.color = p->color;
    f.energy = p->energy;
    l.points.push_back(f);
  }
}

// Cuts the view depth into slices and fits one orthographic light view to each. Every early return
// leaves the shadow reset, with enabled false.
void Renderer::fill_shadow(Walk& w, FrameData& frame) {
  FrameShadow& sh = frame.shadow;
  sh = FrameShadow{};
  if (!supports(RenderFeature::SHADOWS) || !frame.view.has_camera) return;
  int index = -1;
  // One sun casts the shadows, the first in tree order that asks for them.
  for (int i = 0; i < int(w.suns.size()); ++i)
    if (w.suns[size_t(i)]->shadows) {
      index = i;
      break;
    }
  if (index < 0) return;
  const SunLight& sun = *w.suns[size_t(index)];
  const FrameView& v = frame.view;
  float max_d = std::min(finite_pos(sun.shadow_max_distance) ? sun.shadow_max_distance : 100.0f, v.far_plane);
  if (max_d <= v.near_plane) return;
  // Each share is held at or above the one before, so the slice ends cannot run backwards: shares
  // of 0.5 and 0.2 become 0.5 and 0.5. With 0.1, 0.2 and 0.5 over 100 m the slices end at 10, 20,
  // 50 and 100.
  float f1 = std::clamp<float>(finite_or(sun.shadow_split_1, 0.1f), 0.0f, 1.0f);
  float f2 = std::clamp<float>(finite_or(sun.shadow_split_2, 0.2f), f1, 1.0f);
  float f3 = std::clamp<float>(finite_or(sun.shadow_split_3, 0.5f), f2, 1.0f);
  float ends[SHADOW_SPLITS] = {max_d * f1, max_d * f2, max_d * f3, max_d};
  Vec3 dir = sun.direction();
  Mat4 inv_view = glm::inverse(v.view);
  float aspect = float(v.output_size.x) / float(std::max(v.output_size.y, 1));
  // Half the view's height and width at depth 1; multiplied by a depth they give the slice's
  // corners there.
  float ty = std::tan(glm::radians(v.fov) * 0.5f), tx = ty * aspect;
  float start = v.near_plane;
  for (int i = 0; i < SHADOW_SPLITS; ++i) {
    // Keeps each slice at least 1 cm deep, so equal shares still give rising ends.
    float end = std::max(ends[i], start + 0.01f);
    // The slice's bounding sphere: its size does not change as the camera turns, so the
    // shadow edges stay put instead of crawling.
    Vec3 corners[8];
    int k = 0;
    for (float d : {start, end})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) corners[k++] = Vec3(inv_view * Vec4(sx * tx * d, sy * ty * d, -d, 1.0f));
    Vec3 centre(0.0f);
    for (const Vec3& c : corners) centre += c / 8.0f;
    float radius = 0.0f;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    // Rounded up to a sixteenth of a metre, so that small float differences between frames do not
    // alter the texel size and with it the snapping grid. A radius of 10.01 becomes 10.0625.
    radius = std::ceil(radius * 16.0f) / 16.0f;
    float texel = 2.0f * radius / float(SHADOW_TILE);
    // Casters up to this far beyond the slice toward the sun still shade it.
    float reach = radius + 400.0f;
    // lookAt breaks down when up is parallel to the view direction, so a nearly vertical sun takes
    // X instead.
    Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // Rotation only, taken from the origin: the texel grid then stays fixed in the world while the
    // sun's direction holds, wherever the camera goes.
    Mat4 look = glm::lookAt(Vec3(0.0f), dir, up);
    // Snap the centre to whole texels in the light's frame.
    Vec3 lc = Vec3(look * Vec4(centre, 1.0f));
    // With a texel of 0.1, 3.27 becomes 3.2. Depth needs no snapping, as it does not move the
    // texels.
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    Vec3 snapped = Vec3(glm::inverse(look) * Vec4(lc, 1.0f));
    // The light's eye sits `reach` back toward the sun. For a radius of 10 that is 410 m, the
    // slice lies between 400 and 420, and the far plane at reach + radius just encloses it.
    Mat4 light_view = glm::lookAt(snapped - dir * reach, snapped, up);
    Mat4 ortho = glm::ortho(-radius, radius, -radius, radius, 0.0f, reach + radius);
    sh.light_view_projection[i] = ortho * light_view;
    sh.split_far[i] = end;
    sh.texel_metres[i] = texel;
    start = end;
  }
  sh.enabled = true;
  sh.sun = index;
  sh.bias = std::max(finite_or(sun.shadow_bias, 0.0f), 0.0f);
  sh.normal_bias = std::max(finite_or(sun.shadow_normal_bias, 0.0f), 0.0f);
}

// Draws one view and adds its figures to `total`; the result is submit's. `eye` replaces the
// camera's matrices and the target. `walked` says the walk at this depth still holds this world's
// nodes from the other eye, so neither the walk nor the nested views are done again.
bool Renderer::draw_view(SceneTree* tree, Node* world, OffscreenView* offscreen, FrameData& frame,
                         ViewState& state, int depth, FrameStats& total,
                         const HeadsetEye* eye, bool walked) {
  Walk& w = walk_at(depth);
  const bool flat = offscreen && offscreen->canvas_only;
  if (!walked) w.clear();
  if (world && !walked && !flat) walk(world, w);
  // Views inside this world first, so their pictures are ready when this one shows them.
  // (A view nested deeper than a few levels is not drawn: a guard against a loop of views.)
  if (depth < 4 && !walked) {
    std::vector<OffscreenView*> inner = w.views;
    for (OffscreenView* ov : inner) {
      OffscreenSlot* slot = nullptr;
      for (auto& o : offscreen_)
        if (o->view.get() == ov) slot = o.get();
      if (!slot) {
        // Slots of freed views are forgotten only when a new view needs one; this happens before
        // the slot is added and its pointer taken.
        offscreen_.erase(std::remove_if(offscreen_.begin(), offscreen_.end(),
                                        [](const auto& o) { return !o->view.get(); }),
                         offscreen_.end());
        offscreen_.push_back(std::make_unique<OffscreenSlot>());
        slot = offscreen_.back().get();
        slot->view = ov;
      }
      // All views of one draw share a number, so nodes seen by several of them are counted as
      // objects once.
      slot->frame.number = frame.number;
      if (draw_view(tree, ov, ov, slot->frame, slot->state, depth + 1, total))
        slot->drawn_frame = frame.number;
    }
  }

  frame.draws.clear();
  frame.instances.clear();
  frame.draw_nodes.clear();
  frame.prev_instances.clear();
  frame.dispatches.clear();
  frame.decals.clear();
  frame.globals = &globals_;
  frame.target = eye ? eye->target.get() : offscreen ? offscreen->texture().get() : nullptr;
  frame.canvas_only = flat;
  frame.rows_from_top = offscreen != nullptr && !eye;
  // The window's canvas is collected by draw(); a view's 2D items are its own.
  if (offscreen) collect_canvas(*offscreen, frame.canvas);
  // Must come after the nested views, which fill the same list and leave their items in it.
  items_.clear();

  const ViewSettings& settings = offscreen ? offscreen->settings() : view_;
  IVec2 raw = eye ? IVec2(eye->target->width(), eye->target->height())
                  : offscreen ? offscreen->size() : viewport_size();
  // The window may have no area. This size is raised to 1 so it can be divided by, while
  // render_size below keeps the 0 that makes run_passes skip.
  IVec2 out_size(std::max(raw.x, 1), std::max(raw.y, 1));
  IVec2 internal = supports(RenderFeature::RENDER_SCALE) ? settings.internal_size(raw) : raw;
  // Cameras learn the view size even when hidden, so to_screen works for all of them.
  for (Camera* c : w.cameras) c->set_viewport_size(Vec2(out_size));
  Camera* cam = nullptr;
  if (flat) {
    cam = nullptr;  // a 2D view has no world to look at
  } else if (offscreen) {
    cam = offscreen->camera.get();
    // A camera belonging to another world is refused, and the first visible camera of this one
    // takes its place.
    if (cam && offscreen_view_of(cam) != offscreen) cam = nullptr;  // not of this world
    if (!cam && !w.cameras.empty()) cam = w.cameras.front();
  } else {
    cam = Camera::current_in(tree);
  }
  // The chosen camera need not be among the walked ones, so it is told too, before its projection
  // is read.
  if (cam) cam->set_viewport_size(Vec2(out_size));

  FrameView& v = frame.view;
  v.size = IVec2(std::max(internal.x, 1), std::max(internal.y, 1));
  v.output_size = out_size;
  v.render_size = IVec2(std::max(internal.x, 0), std::max(internal.y, 0));
  v.time = tree ? tree->seconds_since_start() : 0.0;
  v.has_camera = cam != nullptr;
  // Without a camera these fields keep what the frame held before; readers go by has_camera.
  if (cam) {
    v.view = cam->view_matrix();
    v.projection = cam->projection_matrix();
    v.camera_position = cam->world_position();
    v.camera_forward = cam->forward();
    v.near_plane = cam->near_plane();
    v.far_plane = cam->far_plane();
    v.fov = cam->fov();
    if (eye) set_eye_view(*cam, *eye, v);
  }
  v.msaa = supports(RenderFeature::MSAA) ? settings.clamped_msaa() : 1;
  v.taa = settings.taa && supports(RenderFeature::TAA);
  v.screen_space_aa = settings.screen_space_aa && supports(RenderFeature::SCREEN_SPACE_AA);
  v.debanding = settings.debanding && supports(RenderFeature::DEBANDING);
  v.jitter = Vec2(0.0f);
  if (v.taa) {
    Vec2 o = halton_offset(state.taa_index++);
    // Clip space is 2 wide, so a pixel is 2 / width: an offset of 0.25 pixel at width 1000 gives
    // 0.0005. The matrices themselves stay free of jitter.
    v.jitter = Vec2(2.0f * o.x / float(v.size.x), 2.0f * o.y / float(v.size.y));
  }

  frame.lights = FrameLights{};
  fill_environment(w.environment, frame);
  if (flat) frame.lights.background = Color(0.0f);  // see-through where nothing is drawn
  fill_lights(w, frame);
  fill_shadow(w, frame);

  // Compositor passes: set up on first sight, only where compute runs.
  frame_passes_.clear();
  // Has to be settled before build_draws, which writes the previous transforms only when this is
  // set.
  frame.motion_vectors = v.taa;
  if (w.environment && w.environment->compositor && compute_available()) {
    for (const auto& p : w.environment->compositor->passes()) {
      if (!p || p->point() != CompositorPoint::AFTER_TRANSPARENT || !pass_ready(p)) continue;
      // Copies plain pointers rather than pointing at the slot, since pass_ready for a later pass
      // may move the slots.
      for (const PassSlot& s : pass_slots_)
        if (s.key == p.get()) frame_passes_.emplace_back(p.get(), s.shader.get());
      if (p->needs_motion_vectors()) frame.motion_vectors = true;
    }
  }

  Mat4 vp = v.projection * v.view;
  frame.prev_view_projection = state.had_camera ? state.last_view_projection : vp;
  state.had_camera = cam != nullptr;
  if (cam) state.last_view_projection = vp;

  if (cam) {
    frustum_planes(vp, frustum_);
    // A node is taken when it shares at least one layer bit with the camera's mask.
    const uint32_t mask = cam->render_mask();
    for (GeometryNode* g : w.geometry)
      if (g->layers() & mask) add_geometry(*g, frame);
    if (supports(RenderFeature::DECALS)) {
      for (const Decal* d : w.decals) {
        // A zero extent would make the decal's matrix impossible to invert.
        Vec3 ext = glm::max(d->extent, Vec3(1e-3f));
        Transform t = d->world_transform();
        Bounds unit{Vec3(-0.5f) * ext, ext};
        if (!box_in_frustum(unit.transformed(t), frustum_)) continue;
        FrameDecal fd;
        // Maps a unit cube centred on the origin onto the decal's box; the inverse takes world
        // points back into that cube.
        fd.world = t.to_mat4() * glm::scale(Mat4(1.0f), ext);
        fd.inverse = glm::inverse(fd.world);
        fd.albedo = d->albedo_texture.get();
        fd.emission = d->emission_texture.get();
        fd.emission_energy = std::max(finite_or(d->emission_energy, 0.0f), 0.0f);
        fd.albedo_mix = std::clamp<float>(finite_or(d->albedo_mix, 1.0f), 0.0f, 1.0f);
        fd.modulate = d->modulate;
        if (!fd.albedo && !fd.emission) continue;
        frame.decals.push_back(fd);
      }
    }
  }
  // With no camera the item list is empty, but the view is still submitted with its background and
  // canvas.
  build_draws(frame);
  if (cam && !flat) add_sky(w.environment, frame);
  run_passes(frame);

  FrameStats s;
  s.frame = stats_.frame + 1;
  // An offscreen view's canvas batches are counted here, the window's in draw().
  s.draw_calls = int(frame.draws.size()) + (offscreen ? int(frame.canvas.batches.size()) : 0);
  for (const DrawCall& d : frame.draws)
    s.primitives += int64_t(d.mesh->surface(d.surface).primitives()) * d.instance_count;
  s.objects = stats_objects_;
  bool ok = submit(frame, s);
  for (const DrawCall& d : frame.draws)
    if (d.instanced) d.instanced->mark_uploaded();
  total.draw_calls += s.draw_calls;
  total.primitives += s.primitives;
  total.objects += s.objects;
  // Memory figures are replaced, not summed. A view is submitted after those nested in it, so the
  // outermost one has the last word.
  total.video_memory = s.video_memory;
  total.texture_memory = s.texture_memory;
  total.buffer_memory = s.buffer_memory;
  return ok;
}

// Brings the node's cache up to date before the frustum test, so a node outside the view still has
// a correct previous transform when it comes back in. Then adds one item per drawable surface,
// plus one for an overlay.
void Renderer::add_geometry(GeometryNode& node, FrameData& frame) {
  NodeRenderCache& c = node.render_cache();
  uint64_t tv = node.transform_version();
  uint64_t bk = node.bounds_key();
  // What the node was at the last frame that saw it; a node not seen then has not moved.
  bool seen_last = c.seen_frame != 0 && c.seen_frame + 1 == frame.number;
  Mat4 before = c.world;
  Transform per_view;
  const bool own = node.is_placed_per_view() && node.transform_for_view(frame.view, per_view);
  if (own) {
    c.world = per_view.to_mat4();
    tv = 0;  // never matches a real version: bounds follow every frame
  } else if (c.transform_version != tv) {
    c.world = node.world_transform().to_mat4();
  }
  // A node that was not seen last frame takes its present place as the previous one, so it appears
  // without a streak.
  c.prev_world = seen_last ? before : c.world;
  c.moved = c.prev_world != c.world;
  if (const auto* im = dynamic_cast<const InstancedMesh*>(&node)) {
    // Changed instances count as movement even when the node itself stood still.
    if (seen_last && c.seen_data_version != im->data_version()) c.moved = true;
    c.seen_data_version = im->data_version();
  }
  c.seen_frame = frame.number;
  if (own) {
    c.world_bounds = node.local_bounds().transformed(per_view);
    c.transform_version = 0;
    c.bounds_key = bk;
  } else if (c.transform_version != tv || c.bounds_key != bk) {
    c.world_bounds = node.local_bounds().transformed(node.world_transform());
    c.transform_version = tv;
    c.bounds_key = bk;
  }
  // The margin is applied outside the cached bounds, so changing it takes effect at once.
  Bounds test = c.world_bounds.grown(node.extra_cull_margin());
  if (!box_in_frustum(test, frustum_)) return;

  const Mesh* mesh = nullptr;
  const InstancedMesh* inst = dynamic_cast<const InstancedMesh*>(&node);
  // The cast is unchecked: geometry reaching this point must be an InstancedMesh or a MeshNode,
  // and another kind would need its own branch.
  const MeshNode* mn = inst ? nullptr : static_cast<const MeshNode*>(&node);
  if (inst) {
    mesh = inst->mesh().get();
    if (inst->drawn_count() == 0) return;
  } else {
    mesh = mn->mesh().get();
  }
  if (!mesh) return;

  const FrameView& v = frame.view;
  float depth = glm::dot(c.world_bounds.center() - v.camera_position, v.camera_forward);
  // The point lights that reach this node, nearest first (the frame's list is in that order).
  uint32_t mask = 0;
  int lit = 0;
  const auto& points = frame.lights.points;
  for (int i = 0; i < int(points.size()) && lit < MAX_LIGHTS_PER_DRAW; ++i)
    if (sphere_touches_box(points[size_t(i)].position, points[size_t(i)].range, c.world_bounds)) {
      // Needs the light list to hold no more than 32 entries, the width of the mask.
      mask |= 1u << i;
      ++lit;
    }
  // A positive offset makes the node count as nearer, so among transparent items it is drawn
  // later, on top.
  float sort_depth = depth - node.sorting_offset();
  // An empty table becomes null, which keeps the item batchable.
  const ParamTable* params = node.instance_params().empty() ? nullptr : &node.instance_params();
  for (int s = 0; s < mesh->surface_count(); ++s) {
    const Mesh::Surface& surf = mesh->surface(s);
    if (!surf.valid || surf.arrays.positions.empty()) continue;
    // For instanced meshes the override comes first, then the mesh's own material; with neither,
    // the default material below is used.
    std::shared_ptr<Material> mat = inst ? node.material_override() : mn->active_material(s);
    if (inst && !mat) mat = mesh->surface_material(s);
    const Material* m = mat ? mat.get() : default_material_.get();
    if (m->kind() == Material::Kind::GLSL && !static_cast<const GlslMaterial*>(m)->has_shader())
      continue;  // a material whose shader file is missing draws nothing
    Item it;
    it.node = &node;
    it.mesh = mesh;
    it.surface = s;
    it.material = m;
    it.params = params;
    it.instanced = inst;
    it.count = inst ? uint32_t(inst->drawn_count()) : 1;
    it.pass = m->is_transparent() ? DrawPass::TRANSPARENT : DrawPass::OPAQUE;
    it.depth = sort_depth;
    it.priority = m->render_priority;
    it.light_mask = mask;
    items_.push_back(it);
    // Reached only when the surface itself is drawn, so a surface skipped for its missing shader
    // loses its overlay as well. Pushed after its surface, which the stable sort relies on at
    // equal depth and priority.
    if (const Material* ov = node.material_overlay().get()) {
      if (ov->kind() == Material::Kind::GLSL && !static_cast<const GlslMaterial*>(ov)->has_shader())
        continue;
      Item o = it;
      o.material = ov;
      o.overlay = true;
      o.pass = DrawPass::TRANSPARENT;
      o.priority = ov->render_priority;
      items_.push_back(o);
    }
  }
}

void Renderer::build_draws(FrameData& frame) {
  // Opaque first, batched by what a back end switches most slowly (material, then mesh);
  // then transparent ones by priority and back to front. Stable, so equal keys keep tree order.
  order_.resize(items_.size());
  // Sorts indices instead of the items, which are larger to move.
  for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
  auto key_less = [&](uint32_t ia, uint32_t ib) {
    const Item& a = items_[ia];
    const Item& b = items_[ib];
    if (a.pass != b.pass) return a.pass == DrawPass::OPAQUE;
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.pass == DrawPass::TRANSPARENT) {
      if (a.depth != b.depth) return a.depth > b.depth;
      // At one depth an overlay comes right after its surface.
      return false;
    }
    // Ids rather than addresses, so the order does not depend on where objects were allocated.
    if (a.material != b.material) return a.material->resource_id() < b.material->resource_id();
    if (a.mesh != b.mesh) return a.mesh->resource_id() < b.mesh->resource_id();
    if (a.surface != b.surface) return a.surface < b.surface;
    // Nodes with values of their own go after the ones that batch, so they do not split them.
    return a.batchable() && !b.batchable();
  };
  std::stable_sort(order_.begin(), order_.end(), key_less);

  const uint64_t frame_no = frame.number;
  int objects = 0;
  for (size_t k = 0; k < order_.size();) {
    const Item& first = items_[order_[k]];
    DrawCall d;
    d.pass = first.pass;
    d.mesh = first.mesh;
    d.surface = first.surface;
    d.material = first.material;
    d.instance_params = first.params;
    d.overlay = first.overlay;
    d.depth = first.depth;
    d.priority = first.priority;
    d.casts_shadow = first.node->casts_shadow();
    d.first_node = uint32_t(frame.draw_nodes.size());
    size_t end = k + 1;
    // The instances stay in the mesh's own array, so nothing goes into frame.instances; the node's
    // transform travels as the base matrix.
    if (first.instanced) {
      d.instanced = first.instanced;
      d.instance_count = first.count;
      d.base = first.node->render_cache().world;
      d.prev_base = first.node->render_cache().prev_world;
    } else {
      d.first_instance = uint32_t(frame.instances.size());
      if (first.batchable()) {
        // Neighbours in the sorted order that draw the same thing join this call.
        while (end < order_.size()) {
          // Depth is not compared. Transparent neighbours may join because the instances are
          // written in sorted order, so back to front holds within the call. For sorted items A,
          // A, B this gives calls of 2 and 1 instances.
          const Item& n = items_[order_[end]];
          if (!n.batchable() || n.mesh != first.mesh || n.surface != first.surface ||
              n.material != first.material || n.overlay != first.overlay ||
              n.pass != first.pass)
            break;
          ++end;
        }
      }
      for (size_t j = k; j < end; ++j)
        frame.instances.push_back(instance_from(items_[order_[j]].node->render_cache().world));
      // Filled in step with frame.instances, so first_instance indexes both arrays.
      if (frame.motion_vectors)
        for (size_t j = k; j < end; ++j)
          frame.prev_instances.push_back(instance_from(items_[order_[j]].node->render_cache().prev_world));
      d.instance_count = uint32_t(end - k);
    }
    uint32_t mask = 0;
    for (size_t j = k; j < end; ++j) {
      GeometryNode* g = items_[order_[j]].node;
      frame.draw_nodes.push_back(g->id());
      NodeRenderCache& c = g->render_cache();
      if (c.moved) d.moved = true;
      mask |= items_[order_[j]].light_mask;
      // A node with three surfaces appears in three items but counts as one object, also when
      // another view has counted it this frame.
      if (c.counted_frame != frame_no) {
        c.counted_frame = frame_no;
        ++objects;
      }
    }
    // A batch shares one set of lights: the nearest MAX_LIGHTS_PER_DRAW of its members'.
    int n = 0;
    for (int b = 0; b < 32; ++b)
      if (mask & (1u << b)) {
        // Low bits are the nearest lights, so bits beyond the limit are cleared from the far end.
        // With a limit of 2, mask 1011 becomes 0011.
        if (++n > MAX_LIGHTS_PER_DRAW) mask &= ~(1u << b);
      }
    d.light_mask = mask;
    d.node_count = uint32_t(end - k);
    frame.draws.push_back(d);
    k = end;
  }
  stats_objects_ = objects;
}

bool Renderer::draw(SceneTree& tree) {
  // Rises by one per draw, failed ones included, which the check for "seen last frame" in
  // add_geometry depends on.
  frame_.number = stats_.frame + 1;
  FrameStats total;
  total.frame = frame_.number;
  // The 2D layers belong to the window's view only; offscreen views have their own frames.
  collect_canvas(tree, frame_.canvas);
  Camera* cam = headset_output_ ? Camera::current_in(&tree) : nullptr;
  Headset* headset = cam ? cam->headset() : nullptr;
  // Read again by read_headset, which works only after a frame of two views.
  views_drawn_ = headset && headset->is_presenting() ? 2 : 1;
  bool ok = views_drawn_ == 2 ? draw_eyes(tree, *headset, total)
                              : draw_view(&tree, tree.root(), nullptr, frame_, *main_state_, 0, total);
  total.canvas_draw_calls = int(frame_.canvas.batches.size());
  total.draw_calls += total.canvas_draw_calls;
  stats_ = total;
  // Comes after stats_ is stored, so listeners see this frame's figures; a failed frame sends
  // nothing.
  if (ok) frame_drawn.emit();
  return ok;
}

bool Renderer::draw_eyes(SceneTree& tree, Headset& headset, FrameStats& total) {
  HeadsetEye eyes[2];
  if (!headset.begin_eyes(eyes) || !eyes[0].target || !eyes[1].target) {
    // The headset wants no picture this time: the window stays flat meanwhile.
    views_drawn_ = 1;
    return draw_view(&tree, tree.root(), nullptr, frame_, *main_state_, 0, total);
  }
  // The left eye is frame_ itself, so last_frame() and the window's mirror are that eye.
  bool ok = draw_view(&tree, tree.root(), nullptr, frame_, *main_state_, 0, total, &eyes[0]);
  // The same number as the left eye, since both belong to one frame.
  right_eye_.number = frame_.number;
  FrameStats right;
  // Reuses the left eye's walk. The call stands before `&& ok`, so the right eye is drawn even
  // when the left one failed.
  ok = draw_view(&tree, tree.root(), nullptr, right_eye_, *right_state_, 0, right, &eyes[1], true) && ok;
  // Objects are not added, because both eyes show the same nodes.
  total.draw_calls += right.draw_calls;
  total.primitives += right.primitives;
  // The window gets its mirror only when both eyes succeeded, but end_eyes below runs in either
  // case.
  ok = ok && show_in_window(frame_);
  headset.end_eyes(*this);
  return ok;
}

// Joins the eyes side by side, left first, at 4 bytes per pixel: with a left image 100 wide, the
// right one starts at byte 400 of each row. If the heights differ, the shorter image's rows end
// early.
bool Renderer::read_headset(Image& out) {
  if (views_drawn_ != 2 || !frame_.target || !right_eye_.target) return false;
  Image left, right;
  if (!read_target(*frame_.target, left) || !read_target(*right_eye_.target, right)) return false;
  out.resize(left.width + right.width, std::max(left.height, right.height));
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = out.pixels.data() + size_t(y) * out.width * 4;
    if (y < left.height)
      std::copy_n(left.pixels.data() + size_t(y) * left.width * 4, size_t(left.width) * 4, row);
    if (y < right.height)
      std::copy_n(right.pixels.data() + size_t(y) * right.width * 4, size_t(right.width) * 4,
                  row + size_t(left.width) * 4);
  }
  return true;
}

void Renderer::set_fullscreen(bool on) {
  fullscreen_ = on;
  apply_fullscreen(on);
}

void Renderer::set_vsync(bool on) {
  vsync_ = on;
  apply_vsync(on);
}

void Renderer::set_cursor(CursorShape shape) {
  // A repeated shape is not applied again, unlike fullscreen and vsync, which are passed on every
  // time.
  if (shape == cursor_) return;
  cursor_ = shape;
  apply_cursor(shape);
}

// Draws a complete new frame, so it advances the frame number and fires frame_drawn. An empty
// image means that drawing or reading back failed.
Image Renderer::screenshot(SceneTree& tree) {
  Image img;
  if (!draw(tree) || !read_color(img)) return Image{};
  return img;
}

// Returns 3 when there is no picture to save, otherwise whatever save_png returns.
int Renderer::save_screenshot(SceneTree& tree, const std::string& path) {
  Image img = screenshot(tree);
  if (img.is_empty()) return 3;
  return save_png(img, path);
}

}  // namespace vx
