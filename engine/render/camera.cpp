/*
 * Tracks a tree's cameras through two node groups and turns transform and lens values into
 * matrices, pixels and rays. The current camera is whichever node holds the current group:
 * make_current() takes the old holder out before joining, and clear_current() passes the name on.
 * Outside a tree a flag remembers the wish until on_attach() uses it up.
 */
#include "engine/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/render/view.h"

namespace vx {

Camera::Camera(std::string name) : WorldNode(std::move(name)) { join_group(CAMERAS_GROUP); }

void Camera::set_fov(float degrees) { fov_ = std::clamp<float>(degrees, 1.0f, 179.0f); }

void Camera::set_near(float metres) { near_ = std::fmax(metres, 1e-4f); }

// Measured against the near plane as it is now, so set near first: with near at 10, a far of 5
// becomes 20.
void Camera::set_far(float metres) { far_ = std::fmax(metres, near_ * 2.0f); }

void Camera::set_viewport_size(const Vec2& size) {
  viewport_ = Vec2(std::fmax(size.x, 1.0f), std::fmax(size.y, 1.0f));
}

void Camera::make_current() {
  if (!tree()) {
    wants_current_ = true;
    return;
  }
  Node* now = tree()->first_in_group(CURRENT_GROUP);
  if (now == this) return;
  if (now) now->leave_group(CURRENT_GROUP);
  join_group(CURRENT_GROUP);
}

void Camera::clear_current() {
  wants_current_ = false;
  if (!tree() || !in_group(CURRENT_GROUP)) return;
  leave_group(CURRENT_GROUP);
  for (Node* n : tree()->group_members(CAMERAS_GROUP))
    if (n != this) {
      n->join_group(CURRENT_GROUP);
      return;
    }
}

bool Camera::is_current() const { return tree() ? in_group(CURRENT_GROUP) : wants_current_; }

Camera* Camera::current_in(const SceneTree* tree) {
  if (!tree) return nullptr;
  return static_cast<Camera*>(tree->first_in_group(CURRENT_GROUP));
}

void Camera::on_attach() {
  // A camera in an OffscreenView's world belongs to that view, not to the tree's cameras.
  if (offscreen_view_of(this)) {
    wants_current_ = false;
    if (in_group(CURRENT_GROUP)) leave_group(CURRENT_GROUP);
    if (in_group(CAMERAS_GROUP)) leave_group(CAMERAS_GROUP);
    return;
  }
  if (!in_group(CAMERAS_GROUP)) join_group(CAMERAS_GROUP);
  // A camera that was current in another tree (or earlier in this one) carries the group name
  // with it; only one may hold it.
  bool wanted = wants_current_ || in_group(CURRENT_GROUP);
  wants_current_ = false;
  // Leaving first lets the lookup below find only another holder; otherwise make_current() could
  // find this camera, return early and leave two holders.
  if (in_group(CURRENT_GROUP)) leave_group(CURRENT_GROUP);
  if (wanted || !tree()->first_in_group(CURRENT_GROUP)) make_current();
}

void Camera::on_detach() {
  if (in_group(CURRENT_GROUP)) clear_current();
}

Transform Camera::eye() const {
  const Transform& g = world_transform();
  return Transform(orthonormalized(g.basis), g.origin);
}

Mat4 Camera::view_matrix() const { return eye().affine_inverse_rotation().to_mat4(); }

Mat4 Camera::projection_matrix() const {
  float aspect = viewport_.y > 0 ? viewport_.x / viewport_.y : 1.0f;
  return glm::perspective(glm::radians(fov_), aspect, near_, far_);
}

Vec2 Camera::to_screen(const Vec3& p) const {
  Vec4 clip = projection_matrix() * view_matrix() * Vec4(p, 1.0f);
  float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  Vec2 ndc(clip.x / w, clip.y / w);
  // Flips y, since clip space points up: at 1280 x 720, ndc (0, 0) gives (640, 360) and (-1, 1)
  // gives (0, 0).
  return Vec2((ndc.x * 0.5f + 0.5f) * viewport_.x, (0.5f - ndc.y * 0.5f) * viewport_.y);
}

bool Camera::is_behind(const Vec3& p) const {
  Transform e = eye();
  // The dot product is the distance along the view axis, so with near at 0.05 a point 0.03 ahead
  // also counts as behind.
  return glm::dot(p - e.origin, -e.basis[2]) < near_;
}

Vec3 Camera::ray_origin(const Vec2& pixel) const { return world_transform().origin; }

Vec3 Camera::ray_direction(const Vec2& pixel) const {
  float aspect = viewport_.y > 0 ? viewport_.x / viewport_.y : 1.0f;
  float t = std::tan(glm::radians(fov_) * 0.5f);
  Vec2 ndc(pixel.x / viewport_.x * 2.0f - 1.0f, 1.0f - pixel.y / viewport_.y * 2.0f);
  // A point on the plane one unit ahead: with a 90 degree field of view t is 1, so pixel (1280,
  // 360) of 1280 x 720 gives (1.78, 0, -1) before normalizing.
  Vec3 dir_view(ndc.x * t * aspect, ndc.y * t, -1.0f);
  return normalized(eye().basis * dir_view);
}

}  // namespace vx
