/*
 * Keeps named values in a vector searched from the front by comparing names, so a lookup's cost
 * grows with the entry count.
 */
#include "engine/render/params.h"

#include "engine/render/texture.h"

namespace vx {

void ParamTable::set(std::string_view name, UniformValue value) {
  // Moves on even when the new value equals the old one.
  ++version_;
  for (auto& e : entries_)
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(std::string(name), std::move(value));
}

// The pointer may dangle once an entry is added or erased.
const UniformValue* ParamTable::get(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.first == name) return &e.second;
  return nullptr;
}

void ParamTable::erase(std::string_view name) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].first == name) {
      entries_.erase(entries_.begin() + i);
      ++version_;
      return;
    }
}

void ParamTable::clear() {
  if (entries_.empty()) return;
  entries_.clear();
  ++version_;
}

float ParamTable::get_float(std::string_view name, float fallback) const {
  const UniformValue* v = get(name);
  if (!v) return fallback;
  if (auto* f = std::get_if<float>(v)) return *f;
  // Bools are stored as int, so true reads back as 1.0.
  if (auto* i = std::get_if<int>(v)) return float(*i);
  return fallback;
}

Vec4 ParamTable::get_vec4(std::string_view name, Vec4 fallback) const {
  const UniformValue* v = get(name);
  if (!v) return fallback;
  if (auto* c = std::get_if<Vec4>(v)) return *c;
  // A Vec3 gains a fourth part of 1: (1, 0, 0) reads as (1, 0, 0, 1).
  if (auto* c3 = std::get_if<Vec3>(v)) return Vec4(*c3, 1.0f);
  return fallback;
}

}  // namespace vx
