#pragma once
// Setting a record's field by its name from a Dict value, for the tables' "extras" and any
// later caller that fills a record from data.
//
// Each record keeps a table of {field name, setter}; a setter accepts only a value of the
// field's own type (a number for reals and whole numbers, a boolean for flags, a string for
// texts, [x, y, z] for vectors, [r, g, b] or [r, g, b, a] for colours, a list of strings for
// id lists, the numeric value for enumerations) and leaves the field untouched otherwise.
// What it does not do: nested lists of dictionaries (capital sections and subsystems are
// built in code, typed).
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/dict.h"
#include "engine/math/math.h"

namespace vx {

inline bool assign_field(float& out, const Dict& v) {
  if (!v.is_number()) return false;
  out = v.get<float>();
  return true;
}

inline bool assign_field(int& out, const Dict& v) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0) return false;
  out = int(d);
  return true;
}

inline bool assign_field(bool& out, const Dict& v) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

inline bool assign_field(std::string& out, const Dict& v) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// Vec3 and Color (Vec4) both: a colour may leave out alpha, which then stays 1.
template <int N>
bool assign_field(glm::vec<N, float, glm::defaultp>& out, const Dict& v) {
  constexpr size_t need = N == 4 ? 3 : size_t(N);
  if (!v.is_array() || v.size() < need || v.size() > size_t(N)) return false;
  for (const Dict& e : v)
    if (!e.is_number()) return false;
  glm::vec<N, float, glm::defaultp> r(1.0f);
  for (size_t i = 0; i < v.size(); ++i) r[int(i)] = v[i].get<float>();
  out = r;
  return true;
}

inline bool assign_field(std::vector<std::string>& out, const Dict& v) {
  if (!v.is_array()) return false;
  for (const Dict& e : v)
    if (!e.is_string()) return false;
  out.clear();
  for (const Dict& e : v) out.push_back(e.get<std::string>());
  return true;
}

// Enumerations take their numeric value; E::COUNT_ bounds the accepted range.
template <class E>
  requires std::is_enum_v<E>
bool assign_field(E& out, const Dict& v) {
  int n = 0;
  if (!assign_field(n, v) || n < 0 || n >= int(E::COUNT_)) return false;
  out = E(n);
  return true;
}

namespace record_detail {
template <class M>
struct member_of;
template <class R, class F>
struct member_of<F R::*> {
  using record = R;
};
}  // namespace record_detail

template <class R>
struct RecordField {
  const char* name;
  bool (*set)(R&, const Dict&);
};

// The setter of one member: {"max_speed", &set_member<&ShipData::max_speed>}.
template <auto M>
bool set_member(typename record_detail::member_of<decltype(M)>::record& r, const Dict& v) {
  return assign_field(r.*M, v);
}

enum class FieldResult { SET, UNKNOWN_FIELD, WRONG_TYPE };

template <class R, size_t N>
FieldResult set_record_field(const RecordField<R> (&fields)[N], R& r, std::string_view name,
                             const Dict& v) {
  for (const RecordField<R>& f : fields)
    if (name == f.name) return f.set(r, v) ? FieldResult::SET : FieldResult::WRONG_TYPE;
  return FieldResult::UNKNOWN_FIELD;
}

}  // namespace vx
