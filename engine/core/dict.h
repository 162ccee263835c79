#pragma once
// Dict: the game's dictionaries (missions, spawn options, relay messages), an insertion-ordered
// JSON value. The typed getters never throw: a missing key or a value of the wrong type gives
// the default.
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

inline long long dict_int(const Dict& d, std::string_view key, long long def = 0) {
  const Dict* v = dict_find(d, key);
  if (!v || !v->is_number()) return def;
  if (v->is_number_float()) return (long long)v->get<double>();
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
