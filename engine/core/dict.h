#pragma once
// Dict: the game's dictionaries (missions, spawn options, relay messages), an insertion-ordered
// JSON value. The typed getters never throw: a missing key or a value of the wrong type gives
// the default.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vx {

using Dict = nlohmann::ordered_json;

inline const Dict* dict_find(const Dict& d, std::string_view key) {
  if (!d.is_object()) return nullptr;
  auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

inline bool dict_has(const Dict& d, std::string_view key) { return dict_find(d, key) != nullptr; }

inline bool dict_bool(const Dict& d, std::string_view key, bool def = false) {
  const Dict* v = dict_find(d, key);
  if (!v) return def;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  return def;
}

inline double dict_number(const Dict& d, std::string_view key, double def = 0.0) {
  const Dict* v = dict_find(d, key);
  return v && v->is_number() ? v->get<double>() : def;
}

// A real is cut toward zero and clamped into the integer range (1e300 reads as the largest
// integer, not as undefined behaviour); NaN gives the default.
inline long long dict_int(const Dict& d, std::string_view key, long long def = 0) {
  const Dict* v = dict_find(d, key);
  if (!v || !v->is_number()) return def;
  if (v->is_number_float()) {
    const double r = v->get<double>();
    if (std::isnan(r)) return def;
    constexpr double TWO_TO_63 = 9223372036854775808.0;
    if (r >= TWO_TO_63) return std::numeric_limits<long long>::max();
    if (r < -TWO_TO_63) return std::numeric_limits<long long>::min();
    return (long long)r;
  }
  if (v->is_number_unsigned() && v->get<unsigned long long>() > (unsigned long long)std::numeric_limits<long long>::max())
    return std::numeric_limits<long long>::max();
  return v->get<long long>();
}

inline std::string dict_string(const Dict& d, std::string_view key, std::string_view def = {}) {
  const Dict* v = dict_find(d, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

// The value at key when it is an object or array, else an empty one of that kind.
inline const Dict& dict_object(const Dict& d, std::string_view key) {
  static const Dict empty = Dict::object();
  const Dict* v = dict_find(d, key);
  return v && v->is_object() ? *v : empty;
}
inline const Dict& dict_array(const Dict& d, std::string_view key) {
  static const Dict empty = Dict::array();
  const Dict* v = dict_find(d, key);
  return v && v->is_array() ? *v : empty;
}

}  // namespace vx
