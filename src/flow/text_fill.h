#pragma once
// Filling a translated template: the screens translate a template first ("Hull    %d") and put
// the values in afterwards, so a translation keeps its placeholders and only the words change.
// Each placeholder (a '%' through its conversion letter: "%d", "%s", "%.1f") takes the next
// value, already written as the caller wants it shown; "%%" is a plain '%'. Placeholders past
// the last value stay as they are, values past the last placeholder are left out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vx {

inline std::string fill_template(const std::string& tmpl, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || i + 1 >= tmpl.size()) {
      out += tmpl[i];
      continue;
    }
    if (tmpl[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < tmpl.size() && std::strchr("0123456789.-+ #", tmpl[end])) ++end;
    if (end >= tmpl.size() || !std::strchr("dsfi", tmpl[end]) || next >= values.size()) {
      out += tmpl[i];
      continue;
    }
    out += values[next++];
    i = end;
  }
  return out;
}

// Whole numbers as C's "%d" shows a value cast to int (toward zero).
inline std::string whole(double v) { return std::to_string(static_cast<long long>(v)); }

// One decimal as C's "%.1f" shows it.
inline std::string one_decimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// One decimal with a trailing ".0" dropped: 2.0 gives "2", 2.5 gives "2.5".
inline std::string short_decimal(double v) {
  std::string s = one_decimal(v);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace vx
