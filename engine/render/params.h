#pragma once
// Named shader values: what a GlslMaterial sets on its shader's uniforms, what a node gives its
// shared material for itself alone (instance parameters), and the renderer's global uniforms.
//
// A uniform of a GLSL shader takes, in order: the drawing node's instance parameter of that
// name, the material's parameter, the renderer's global of that name, and else the default the
// shader file declares. A value whose kind does not fit the uniform is skipped (the next source
// in that order is used) and reported once per uniform by the back end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class Texture;

// Colours go in as Vec4 (Color is Vec4). Booleans are stored as int (GLSL bool uniforms take
// ints). Arrays fill a uniform array from its first element; a shorter list leaves the rest.
using UniformValue =
    std::variant<std::monostate, float, int, Vec2, Vec3, Vec4, Mat4, std::vector<float>,
                 std::vector<Vec2>, std::vector<Vec3>, std::vector<Vec4>,
                 std::shared_ptr<Texture>>;

class ParamTable {
 public:
  void set(std::string_view name, UniformValue value);
  void set(std::string_view name, bool value) { set(name, UniformValue(int(value))); }
  void set(std::string_view name, double value) { set(name, UniformValue(float(value))); }
  void set(std::string_view name, float value) { set(name, UniformValue(value)); }
  void set(std::string_view name, int value) { set(name, UniformValue(value)); }
  // Null when absent.
  const UniformValue* get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name) != nullptr; }
  void erase(std::string_view name);
  void clear();

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, UniformValue>>& entries() const { return entries_; }
  // Bumped by every change, for caches.
  uint64_t version() const { return version_; }

  // Typed reads with a fallback, for game code that reads its own values back.
  float get_float(std::string_view name, float fallback = 0.0f) const;
  Vec4 get_vec4(std::string_view name, Vec4 fallback = Vec4(0.0f)) const;

 private:
  std::vector<std::pair<std::string, UniformValue>> entries_;
  uint64_t version_ = 1;
};

}  // namespace vx
