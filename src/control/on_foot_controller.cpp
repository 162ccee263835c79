#include "src/control/on_foot_controller.h"

#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/io/files.h"
#include "engine/io/gltf.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/render/texture.h"
#include "src/core/packed_sound.h"
#include "src/ship/model_loader.h"
#include "src/ship/ship_effects.h"
#include "src/surface/terrain_gen.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

using DVec3 = glm::dvec3;

constexpr float FOV = 78.0f;
constexpr float NEAR_PLANE = 0.05f;
constexpr float FAR_PLANE = 40000.0f;
constexpr float VIEW_KICK_PITCH = 0.045f;  // rad of look per unit of kick
constexpr float RECOIL_DECAY = 7.0f;       // per s
constexpr float KICK_DECAY = 6.0f;         // per s
constexpr float RECOIL_ADD = 0.9f;
constexpr float KICK_ADD = 0.7f;
const Vec3 RECOIL_SHIFT{0.0f, 0.03f, 0.13f};  // camera space at full recoil
constexpr float RECOIL_TILT = -0.14f;         // rad about x at full recoil
constexpr float STARBURST_SPIN = 30.0f;       // rad/s while the flash fades
constexpr float GUN_METALLIC = 0.55f;
constexpr float GUN_ROUGHNESS = 0.45f;
constexpr float HEADING_MIN = 0.01f;  // setup: a shorter tangent part gives up x X
constexpr float STEP_HEADING_MIN = 0.001f;  // the same every step
constexpr double WISH_MIN = 0.01;

const DVec3 X_AXIS{1.0, 0.0, 0.0};
const DVec3 Y_AXIS{0.0, 1.0, 0.0};

DVec3 unit(const DVec3& v) {
  const double l = glm::length(v);
  return l > 1e-300 ? v / l : DVec3(0.0);
}

Vec3 f(const DVec3& v) { return Vec3(v); }

// The heading with its part along up removed and normalised; up x X when too little is left.
DVec3 tangent_heading(const DVec3& heading, const DVec3& up, double min_len) {
  DVec3 h = heading - up * glm::dot(heading, up);
  if (glm::length(h) < min_len) h = glm::cross(up, X_AXIS);
  return unit(h);
}

DVec3 rotate(const DVec3& v, const DVec3& axis, double angle) {
  return glm::angleAxis(angle, axis) * v;
}

float approach_zero(float v, float by) { return std::max(0.0f, v - by); }

std::shared_ptr<SurfaceMaterial> flash_material(std::shared_ptr<Texture> texture) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_texture = std::move(texture);
  m->albedo_color = Color(Vec3(OnFootController::FLASH_TINT), 0.0f);
  m->state.blend = BlendMode::ADD;
  m->state.depth_test = false;
  m->state.depth_write = false;
  m->state.cull = CullMode::NONE;
  m->no_fog = true;
  return m;
}

std::shared_ptr<SurfaceMaterial> line_material(bool vertex_colors, const Color& color) {
  auto m = SurfaceMaterial::make();
  m->unshaded = true;
  m->albedo_color = color;
  m->vertex_color_as_albedo = vertex_colors;
  m->state.cull = CullMode::NONE;
  return m;
}

std::shared_ptr<Texture> texture_of(int px, std::vector<uint8_t> bytes) {
  TextureOptions o;
  o.repeat = false;
  return Texture::from_bytes(px, px, TextureFormat::RGBA8, std::move(bytes), o);
}

uint8_t byte_of(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Shared by both flash textures: fn(u, v, r, k) gives the pixel's colour and alpha.
template <class Fn>
std::vector<uint8_t> flash_pixels(int px, Fn&& fn) {
  px = std::max(px, 2);
  std::vector<uint8_t> out(size_t(px) * size_t(px) * 4);
  const float c = float(px - 1) / 2.0f;
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) {
      const float u = (float(x) - c) / c, v = (float(y) - c) / c;
      const float r = std::sqrt(u * u + v * v);
      const float k = std::clamp(1.0f - r, 0.0f, 1.0f);
      const Color p = fn(u, v, r, k);
      uint8_t* o = &out[(size_t(y) * size_t(px) + size_t(x)) * 4];
      o[0] = byte_of(p.r), o[1] = byte_of(p.g), o[2] = byte_of(p.b), o[3] = byte_of(p.a);
    }
  return out;
}

// A mesh node of one box or cylinder in the built-in blaster.
MeshNode* gun_part(WorldNode* parent, const char* name, MeshArrays arrays, const Color& color,
                   const Vec3& at, bool glow = false) {
  auto m = SurfaceMaterial::make();
  m->albedo_color = color;
  m->metallic = GUN_METALLIC;
  m->roughness = GUN_ROUGHNESS;
  if (glow) {
    m->emission_enabled = true;
    m->emission_color = color;
    m->emission_energy = 1.6f;
  }
  auto* node = parent->make_child<MeshNode>(name, Mesh::from_arrays(std::move(arrays), m));
  node->set_position(at);
  return node;
}

}  // namespace

OnFootController::OnFootController() : WorldNode("OnFootController") {}

OnFootController::~OnFootController() = default;

// --- setup and queries ---

void OnFootController::setup(const Vec3& planet_center, const Vec3& feet_pos, const Vec3& heading) {
  setup(DVec3(planet_center), DVec3(feet_pos), DVec3(heading));
}

void OnFootController::setup(const DVec3& planet_center, const DVec3& feet_pos,
                             const DVec3& heading) {
  center = planet_center;
  pos_ = feet_pos;
  const DVec3 up = unit(pos_ - center);
  _fwd = tangent_heading(heading, up, HEADING_MIN);
  place_nodes(up);
}

void OnFootController::set_ground(GroundQuery ground) { ground_ = std::move(ground); }

double OnFootController::ground_at(const DVec3& world_pos) const {
  if (ground_) return ground_(world_pos);
  // On the flat world ground_radius is the distance to the centre less the height over the
  // terrain; worked in float, 200 km out, that distance alone is off by centimetres. The same
  // sum in double leaves only the terrain height's own rounding, at tens of metres.
  const SceneState& scene = SpaceScene::scene;
  if (scene.flat_active && scene.flat_gen) {
    const double h = scene.flat_gen->ground_height(float(world_pos.x), float(world_pos.z));
    return glm::length(world_pos - DVec3(SpaceScene::zone.center)) - (world_pos.y - h);
  }
  return double(SpaceScene::ground_radius(f(world_pos)));
}

Camera* OnFootController::camera() const { return camera_.get(); }
WorldNode* OnFootController::blaster() const { return blaster_.get(); }
WorldNode* OnFootController::muzzle() const { return muzzle_.get(); }
MeshNode* OnFootController::starburst() const { return starburst_.get(); }
MeshNode* OnFootController::glow() const { return glow_.get(); }
PointLight* OnFootController::flash_light() const { return light_.get(); }
MeshNode* OnFootController::tracer() const { return tracer_.get(); }
MeshNode* OnFootController::wireframe() const { return wire_.get(); }
MeshNode* OnFootController::body() const { return body_.get(); }

// --- the parts ---

void OnFootController::on_attach() {
  if (!built_) build();
  if (Camera* cam = camera_.get()) cam->make_current();
}

void OnFootController::build() {
  built_ = true;

  auto body_mat = SurfaceMaterial::make();
  body_mat->albedo_color = rgb(0.8f, 0.5f, 0.2f);
  auto* body = make_child<MeshNode>("Body", Mesh::from_arrays(make_capsule(0.35f, 1.8f, 16, 4), body_mat));
  body->set_position(Vec3(0.0f, 0.9f, 0.0f));
  body_ = body;

  auto* cam = make_child<Camera>("Camera");
  cam->set_fov(FOV);
  cam->set_near(NEAR_PLANE);
  cam->set_far(FAR_PLANE);
  cam->set_position(Vec3(0.0f, EYE, 0.0f));
  camera_ = cam;

  std::unique_ptr<WorldNode> gun = make_blaster();
  gun->set_name("Blaster");
  // Per-surface copies: the file's template (and any other instance of it) keeps its look.
  for_each_mesh_node(gun.get(), [](MeshNode& node, const Transform&) {
    for (int i = 0; i < node.surface_count(); ++i) {
      auto* standard = dynamic_cast<SurfaceMaterial*>(node.active_material(i).get());
      if (!standard) continue;
      std::shared_ptr<SurfaceMaterial> copy = standard->duplicate();
      copy->metallic = GUN_METALLIC;
      copy->roughness = GUN_ROUGHNESS;
      node.set_surface_material(i, copy);
    }
  });
  WorldNode* blaster = cam->add_child(std::move(gun));
  blaster->set_transform(Transform(Mat3(GUN_SCALE), GUN_REST));
  blaster_ = blaster;

  auto* muzzle = cam->make_child<WorldNode>("Muzzle");
  muzzle->set_position(MUZZLE_POS);
  muzzle_ = muzzle;
  starburst_mat_ = flash_material(texture_of(STARBURST_PX, starburst_pixels()));
  glow_mat_ = flash_material(texture_of(GLOW_PX, glow_pixels()));
  auto* star = muzzle->make_child<MeshNode>(
      "Starburst", Mesh::from_arrays(make_quad(Vec2(STARBURST_SIZE)), starburst_mat_));
  auto* glow = muzzle->make_child<MeshNode>("Glow", Mesh::from_arrays(make_quad(Vec2(GLOW_SIZE)), glow_mat_));
  star->set_cast_shadow(false);
  glow->set_cast_shadow(false);
  starburst_ = star;
  glow_ = glow;
  auto* light = muzzle->make_child<PointLight>("FlashLight");
  light->color = rgb(1.0f, 0.8f, 0.45f);
  light->range = 12.0f;
  light->energy = 0.0f;
  light_ = light;

  // One line, rewritten in place by every shot.
  MeshArrays line;
  line.primitive = Primitive::LINES;
  line.positions = {Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f)};
  line.colors = {TRACER_COLOR, TRACER_COLOR};
  auto tracer_mat = line_material(true, Color(1.0f));
  tracer_mat->state.blend = BlendMode::ADD;
  tracer_mat->state.depth_write = false;
  tracer_mat->no_fog = true;
  auto* tracer = make_child<MeshNode>("Tracer", Mesh::from_arrays(std::move(line), tracer_mat));
  tracer->set_cast_shadow(false);
  tracer->hide();
  tracer_ = tracer;

  place_nodes(unit(pos_ - center));
}

std::unique_ptr<WorldNode> OnFootController::make_blaster() {
  model_blaster_ = false;
  const char* why = "not found";
  std::string message;
  const PackedFiles files = packed_files_of(*this);
  if (!files.root().empty() && files.exists(GUN_PATH)) {
    IoResult<std::vector<uint8_t>> bytes = files.read_bytes(GUN_PATH);
    if (bytes.ok) {
      GltfResult r = load_glb(bytes.value);
      if (r.ok()) {
        if (auto packed = ModelLoader::pack(r.model)) {
          if (auto node = ModelLoader::instance_of(*packed)) {
            model_blaster_ = true;
            return node;
          }
        }
        message = "no model in the file";
      } else {
        message = r.message;
      }
    } else {
      message = bytes.error;
    }
    why = message.c_str();
  }
  std::fprintf(stderr, "OnFootController: %s: %s; using the built-in blaster\n", GUN_PATH, why);

  // The built-in blaster: a body, a grip, a sight and a barrel reaching toward the muzzle,
  // with a small glowing cell so the gun reads as live in the dark.
  auto gun = std::make_unique<WorldNode>("Blaster");
  const Color body = rgb(0.22f, 0.24f, 0.27f), dark = rgb(0.1f, 0.1f, 0.12f);
  gun_part(gun.get(), "Frame", make_box(Vec3(0.07f, 0.1f, 0.34f)), body, Vec3(0.0f, 0.0f, 0.0f));
  auto* grip = gun_part(gun.get(), "Grip", make_box(Vec3(0.055f, 0.15f, 0.07f)), dark,
                        Vec3(0.0f, -0.1f, 0.1f));
  grip->set_basis(basis_from_axis_angle(RIGHT, 0.25f));
  gun_part(gun.get(), "Sight", make_box(Vec3(0.02f, 0.025f, 0.1f)), dark, Vec3(0.0f, 0.062f, -0.05f));
  gun_part(gun.get(), "Cell", make_box(Vec3(0.074f, 0.03f, 0.08f)), rgb(1.0f, 0.55f, 0.2f),
           Vec3(0.0f, 0.01f, 0.08f), /*glow=*/true);
  CylinderShape barrel;
  barrel.top_radius = barrel.bottom_radius = 0.022f;
  barrel.height = 0.26f;
  barrel.radial_segments = 12;
  auto* b = gun_part(gun.get(), "Barrel", make_cylinder(barrel), dark, Vec3(0.0f, 0.015f, -0.28f));
  b->set_basis(basis_from_axis_angle(RIGHT, PI / 2.0f));  // along -Z
  return gun;
}

// --- steps ---

void OnFootController::on_physics_step(double dt) {
  const InputState* in = svc<InputState>();
  auto down = [in](Key k) { return in && in->is_key_down(k); };

  // 1. Heading tangent to the ground.
  const DVec3 up = unit(pos_ - center);
  _fwd = tangent_heading(_fwd, up, STEP_HEADING_MIN);
  const DVec3 right = unit(glm::cross(_fwd, up));

  // 2. Horizontal velocity: replaced every step, no faster on the diagonal.
  DVec3 wish(0.0);
  if (down(Key::W)) wish += _fwd;
  if (down(Key::S)) wish -= _fwd;
  if (down(Key::D)) wish += right;
  if (down(Key::A)) wish -= right;
  const double speed = (down(Key::SHIFT) || down(Key::RIGHT_SHIFT)) ? RUN : WALK;
  const DVec3 horizontal = glm::length(wish) > WISH_MIN ? unit(wish) * speed : DVec3(0.0);

  // 3. Gravity, or the jump from the ground.
  double radial = glm::dot(vel, up) - double(GRAV) * dt;
  if (_grounded && down(Key::SPACE)) radial = JUMP;
  vel = horizontal + up * radial;

  // 4. The move.
  pos_ += vel * dt;

  // 5. Ground contact: snapped within the band (and anywhere below the ground) unless rising.
  DVec3 up2 = unit(pos_ - center);
  const double g = ground_at(pos_);
  const double r = glm::length(pos_ - center);
  if (r <= g + FOOT_LIFT + SNAP_BAND && glm::dot(vel, up2) <= SNAP_MAX_RISE) {
    pos_ = center + up2 * (g + FOOT_LIFT);
    const double inward = glm::dot(vel, up2);
    if (inward < 0.0) vel -= up2 * inward;
    _grounded = true;
  } else {
    _grounded = false;
  }

  // 6. Co-rotation with a spinning planet.
  const AtmosphereZone& zone = SpaceScene::zone;
  if (zone.active && glm::length(zone.spin_axis) > 0.0f && zone.spin != 0.0f) {
    const DVec3 axis = unit(DVec3(zone.spin_axis));
    const double angle = double(zone.spin) * dt;
    pos_ = center + rotate(pos_ - center, axis, angle);
    _fwd = unit(rotate(_fwd, axis, angle));
    up2 = unit(pos_ - center);
  }

  // 7 and 8. The walker's turn and the camera.
  place_nodes(up2);

  // 9. Recoil and view kick settle.
  const float fdt = float(dt);
  recoil = approach_zero(recoil, RECOIL_DECAY * fdt);
  view_kick = approach_zero(view_kick, KICK_DECAY * fdt);
  if (WorldNode* gun = blaster_.get())
    gun->set_transform(Transform(basis_from_axis_angle(RIGHT, RECOIL_TILT * recoil) * Mat3(GUN_SCALE),
                                 GUN_REST + RECOIL_SHIFT * recoil));

  // 10. The muzzle flash fades.
  if (flash > 0.0f) {
    flash = std::max(0.0f, flash - FLASH_RATE * fdt);
    const float a = flash;
    starburst_turn_ += STARBURST_SPIN * fdt;
    const float s = lerpf(0.35f, 1.0f, a);
    if (starburst_mat_) starburst_mat_->albedo_color.a = a;
    if (glow_mat_) glow_mat_->albedo_color.a = 0.8f * a;
    if (MeshNode* star = starburst_.get())
      star->set_basis(basis_from_axis_angle(Vec3(0.0f, 0.0f, 1.0f), starburst_turn_) *
                      Mat3(s * (1.0f + 0.8f * (1.0f - a))));
    if (MeshNode* gl = glow_.get()) gl->set_basis(Mat3(1.3f * s));
    if (PointLight* light = light_.get()) light->energy = FLASH_ENERGY * a;
  }

  // 11. The tracer goes out.
  if (tracer_time > 0.0f) {
    tracer_time = std::max(0.0f, tracer_time - fdt);
    if (tracer_time <= 0.0f)
      if (MeshNode* t = tracer_.get()) t->hide();
  }

  // 12. The wireframe follows the walker.
  if (wire_on) {
    wire_timer -= fdt;
    if (wire_timer <= 0.0f) {
      wire_timer = WIRE_PERIOD;
      rebuild_wireframe();
    }
  }
  keep_world_anchored();
}

void OnFootController::place_nodes(const DVec3& up_in) {
  // Before setup the walker sits at the centre, where no way is up: stand it upright.
  const DVec3 up = glm::length(up_in) > 0.5 ? up_in : Y_AXIS;
  const DVec3 right = unit(glm::cross(_fwd, up));
  look_ = unit(rotate(_fwd, right, _pitch + double(VIEW_KICK_PITCH) * double(view_kick)));
  eye_ = pos_ + up * double(EYE);
  set_world_transform(Transform(facing(f(_fwd), f(up)), f(pos_)));
  // The camera's own turn is the pitch alone: under the walker, its -Z is the heading and its
  // Y the local up, so turning about its X turns the heading about heading x up.
  if (Camera* cam = camera_.get())
    cam->set_transform(Transform(basis_from_axis_angle(RIGHT, float(_pitch + VIEW_KICK_PITCH * view_kick)),
                                 Vec3(0.0f, EYE, 0.0f)));
  keep_world_anchored();
}

void OnFootController::keep_world_anchored() {
  if (MeshNode* t = tracer_.get(); t && t->is_visible())
    t->set_world_transform(Transform::at(f(tracer_anchor_)));
  if (MeshNode* w = wire_.get(); w && w->is_visible())
    w->set_world_transform(Transform::at(f(wire_anchor_)));
}

// --- input ---

void OnFootController::on_input(InputEvent& event) {
  switch (event.kind) {
    case InputKind::MOUSE_MOTION: {
      const InputState* in = svc<InputState>();
      if (!in || in->cursor_mode() != CursorMode::CAPTURED) return;
      const DVec3 up = unit(pos_ - center);
      _fwd = unit(rotate(_fwd, up, -double(event.relative.x) * MOUSE_SENS));
      _pitch = std::clamp(_pitch - double(event.relative.y) * MOUSE_SENS, -double(PITCH_LIMIT),
                          double(PITCH_LIMIT));
      return;
    }
    case InputKind::MOUSE_BUTTON:
      if (event.pressed && event.button == int(MouseButton::LEFT)) fire();
      return;
    case InputKind::KEY:
      if (event.pressed && !event.repeat && event.key == Key::G) toggle_wireframe();
      return;
    default:
      return;
  }
}

// --- the blaster ---

void OnFootController::fire() {
  const DVec3 origin = eye_, dir = look_;
  // Marched, not solved: the ground is a noise field, and a probe every 1.5 m finds a hill
  // that a single ray-sphere test would pass through.
  DVec3 hit = origin + dir * double(GUN_RANGE);
  for (double t = MARCH_START; t < GUN_RANGE; t += MARCH_STEP) {
    const DVec3 p = origin + dir * t;
    if (glm::length(p - center) <= ground_at(p)) {
      hit = p;
      break;
    }
  }

  recoil = std::min(1.0f, recoil + RECOIL_ADD);
  view_kick = std::min(1.0f, view_kick + KICK_ADD);
  flash = 1.0f;
  starburst_turn_ = float(rng_.range(0.0, double(TAU)));
  if (starburst_mat_) starburst_mat_->albedo_color.a = 1.0f;
  if (glow_mat_) glow_mat_->albedo_color.a = 0.8f;
  if (MeshNode* star = starburst_.get())
    star->set_basis(basis_from_axis_angle(Vec3(0.0f, 0.0f, 1.0f), starburst_turn_));
  if (MeshNode* gl = glow_.get()) gl->set_basis(Mat3(1.3f));
  if (PointLight* light = light_.get()) light->energy = FLASH_ENERGY;

  if (MeshNode* t = tracer_.get()) {
    const WorldNode* m = muzzle_.get();
    tracer_anchor_ = m ? DVec3(m->world_position()) : origin;
    if (MeshArrays* a = t->mesh()->edit_surface(0)) {
      a->positions[0] = Vec3(0.0f);
      a->positions[1] = f(hit - tracer_anchor_);
      t->mesh()->commit_surface(0);
    }
    tracer_time = TRACER_TIME;
    t->show();
    keep_world_anchored();
  }

  if (auto* fx = svc<ShipEffects>()) fx->hull_spark(f(hit), f(-dir));
}

// --- the wireframe ---

void OnFootController::toggle_wireframe() {
  wire_on = !wire_on;
  if (MeshNode* w = wire_.get()) w->set_visible(wire_on);
  wire_timer = 0.0f;
}

void OnFootController::rebuild_wireframe() {
  MeshNode* wire = wire_.get();
  if (!wire) {
    MeshArrays empty;
    empty.primitive = Primitive::LINES;
    // A developer's view of the ground model: left out of the haze so it reads at any depth.
    auto mat = line_material(false, WIRE_COLOR);
    mat->no_fog = true;
    wire = make_child<MeshNode>("GroundWire", Mesh::from_arrays(std::move(empty), mat));
    wire->set_cast_shadow(false);
    wire_ = wire;
  }
  wire->set_visible(wire_on);

  const DVec3 base = unit(pos_ - center);
  DVec3 t1 = glm::cross(base, Y_AXIS);
  if (glm::length(t1) < 0.01) t1 = glm::cross(base, X_AXIS);
  t1 = unit(t1);
  const DVec3 t2 = unit(glm::cross(base, t1));
  // Sampled at sea level; without a sea-level radius (a bare ground query), at the walker's.
  double R = double(SpaceScene::zone.surface);
  if (!(R > 0.0)) R = glm::length(pos_ - center);
  wire_anchor_ = pos_;

  constexpr int N = 2 * WIRE_HALF + 1;
  wire_samples_.clear();
  for (int j = -WIRE_HALF; j <= WIRE_HALF; ++j)
    for (int i = -WIRE_HALF; i <= WIRE_HALF; ++i) {
      const DVec3 d = unit(base + t1 * (WIRE_SPACING * i) + t2 * (WIRE_SPACING * j));
      const DVec3 sample = center + d * ground_at(center + d * R);
      wire_samples_.push_back(f(sample - wire_anchor_));
    }
  MeshArrays* a = wire->mesh()->edit_surface(0);
  if (!a) return;
  a->positions.clear();
  auto at = [&](int i, int j) { return wire_samples_[size_t(j) * N + size_t(i)]; };
  // Each inner sample joins its next neighbours; the last row and column only receive.
  for (int j = 0; j < N - 1; ++j)
    for (int i = 0; i < N - 1; ++i) {
      a->positions.push_back(at(i, j));
      a->positions.push_back(at(i + 1, j));
      a->positions.push_back(at(i, j));
      a->positions.push_back(at(i, j + 1));
    }
  wire->mesh()->commit_surface(0);
  keep_world_anchored();
}

// --- flash textures ---

std::vector<uint8_t> OnFootController::starburst_pixels(int px) {
  const Vec3 inner(1.0f, 0.95f, 0.8f), outer(1.0f, 0.6f, 0.25f);
  return flash_pixels(px, [&](float u, float v, float r, float k) {
    const float core = std::pow(k, 2.2f);
    const float au = std::fabs(u), av = std::fabs(v);
    const float spike = std::pow(k, 1.4f) * std::clamp(1.0f - 7.0f * std::min(au, av), 0.0f, 1.0f);
    const float diagonal = std::pow(k, 1.4f) * std::clamp(1.0f - 7.0f * std::fabs(au - av), 0.0f, 1.0f);
    const float alpha = std::clamp(1.3f * core + 0.7f * (spike + diagonal), 0.0f, 1.0f);
    return Color(glm::mix(inner, outer, std::clamp(1.4f * r, 0.0f, 1.0f)), alpha);
  });
}

std::vector<uint8_t> OnFootController::glow_pixels(int px) {
  return flash_pixels(px, [](float, float, float, float k) {
    return rgb(1.0f, 0.75f, 0.4f, std::pow(k, 2.5f));
  });
}

}  // namespace vx
