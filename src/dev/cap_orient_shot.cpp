/*
 * Photographs a list of ship models one after another in a single studio. build() sets up the
 * light, camera and markers and queues the first shoot(); each shoot() loads, fits and measures
 * its model at once, then queues the camera moves, captures and clean-up. The last thing it queues
 * is the shoot() of the next key, so only one model stands in the studio at a time. Camera and
 * model are held weakly, and the queued steps check them before use.
 */
#include "src/dev/cap_orient_shot.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/model_capture.h"
#include "src/util/proc_mesh.h"

namespace vx {

namespace {

bool ends_with(const std::string& text, const std::string& end) {
  // The length test must come first: for a shorter text the unsigned subtraction would wrap to a
  // huge offset.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void CapOrientShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<CapOrientShot>(); });
}

float CapOrientShot::yaw_of(const std::string& key) {
  return ProcMesh::capital_yaw(key, ends_with(key, "mothership") ? "destroyer" : "corvette");
}

std::string CapOrientShot::picture(const std::string& key, bool yawed, const char* view) {
  return "cap_orient_" + key + "_" + (yawed ? "yawed" : "raw") + "_" + view + ".png";
}

std::string CapOrientShot::bounds_line(const std::string& key, const Vec3& size, bool yawed) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "CAP_ORIENT %s aabb=%.1f x %.1f x %.1f (X/Y/Z, after fit) yawed=%s",
                key.c_str(), double(size.x), double(size.y), double(size.z), fmt_bool(yawed).c_str());
  return buf;
}

void CapOrientShot::build() {
  const bool yawed = args().flag("yawed=1");
  dev::StudioSetup studio;
  studio.background = Color(0.05f, 0.06f, 0.09f, 1.0f);
  studio.ambient_color = Color(0.5f, 0.55f, 0.65f, 1.0f);
  studio.ambient_energy = 0.7f;
  studio.lights = {dev::StudioLight{2.2f, -45.0f, 30.0f}};
  dev::build_studio(this, studio);
  // The tiny z offset keeps the view from running exactly along Y, where a look-at with Y as its
  // up has no defined roll.
  camera_ = Weak<Camera>(dev::add_camera(this, 50.0f, 2000.0f, Vec3(0.0f, 38.0f, 0.001f), Vec3(0.0f)));

  // The ship's axis: green at the forward end, red at the back.
  dev::add_marker_dot(this, Vec3(0.0f, 0.0f, -15.0f), 0.7f, Color(0.2f, 1.0f, 0.3f, 1.0f));
  dev::add_marker_dot(this, Vec3(0.0f, 0.0f, 15.0f), 0.7f, Color(1.0f, 0.25f, 0.2f, 1.0f));

  then([this, yawed] { shoot(0, yawed); });
}

void CapOrientShot::shoot(size_t index, bool yawed) {
  // Each key queues its own steps and then the next key, so nothing waits behind them.
  if (index >= KEYS.size()) {
    finish("CAP_ORIENT done");
    return;
  }
  const std::string& key = KEYS[index];
  // Takes index and yawed by value, as the queued step runs after this call has returned. It must
  // be called last on each path, or the next model would load before this one's pictures are
  // taken.
  auto next = [this, index, yawed] { then([this, index, yawed] { shoot(index + 1, yawed); }); };
  std::unique_ptr<WorldNode> model = dev::load_med(*this, key);
  if (!model) {
    say("CAP_ORIENT " + key + ": NO MED MODEL");
    next();
    return;
  }
  // The turn, scale and shift go on this holder, leaving the loaded model's own transform as it
  // came.
  auto holder = std::make_unique<WorldNode>("CapModel");
  holder->add_child(std::move(model));
  WorldNode* m = add_child(std::move(holder));
  if (yawed) m->set_basis(basis_from_euler(Vec3(0.0f, glm::radians(yaw_of(key)), 0.0f)));
  // Sides along the scene's axes, so the turn counts.
  const float longest = dev::world_bounds(m).longest_axis();
  // A longest side of 50 gives a factor of 0.4. A model with almost no extent keeps its scale,
  // which avoids dividing by zero.
  if (longest > 0.001f) m->set_scale(m->transform().scale() * (SIDE / longest));
  // The bounds are measured again because scaling also moves a centre that is off the origin. A
  // centre at y 2 shifts the holder down by 2.
  m->set_position(m->position() - dev::world_bounds(m).center());
  say(bounds_line(key, dev::world_bounds(m).size, yawed));
  model_ = Weak<WorldNode>(m);

  const std::string top = dev::capture_path(*this, picture(key, yawed, "top"));
  const std::string three = dev::capture_path(*this, picture(key, yawed, "34"));
  then([this] {
    if (Camera* c = camera_.get()) {
      c->set_position(Vec3(0.0f, 38.0f, 0.001f));
      // With -Z as up, the green forward marker lies at the top of the picture.
      c->turn_to(Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f));
    }
  });
  capture(4, top, "CAP_ORIENT", "CAP_ORIENT wrote " + top);
  then([this] {
    if (Camera* c = camera_.get()) {
      c->set_position(Vec3(18.0f, 11.0f, -22.0f));
      c->turn_to(Vec3(0.0f));
    }
  });
  capture(4, three, "CAP_ORIENT", "CAP_ORIENT wrote " + three);
  // Queued behind both captures, so the model stays until they are done.
  then([this] {
    if (WorldNode* w = model_.get()) w->free_later();
  });
  // The free is deferred, so a frame passes before the next model comes in.
  wait_frames(1);
  next();
}

}  // namespace vx
