/*
 * Looks up developer options in the user arguments and formats values for printed lines. text(),
 * number() and integer() all go through value(), which tells a missing argument from an empty one,
 * so the fallback serves only when nothing matched. Without a tree or its Os the list is empty and
 * each lookup gives its fallback.
 */
#include "src/dev/dev_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/os/os.h"

namespace vx {

DevArgs DevArgs::of(const SceneTree* tree) {
  const Os* os = tree ? tree->os() : nullptr;
  return os ? DevArgs(os->user_args()) : DevArgs();
}

std::optional<std::string> DevArgs::value(std::string_view prefix) const {
  std::optional<std::string> found;
  // An empty prefix would match every argument, so it finds nothing.
  if (prefix.empty()) return found;
  for (const std::string& a : args_) {
    if (a.size() < prefix.size() || a.compare(0, prefix.size(), prefix) != 0) continue;
    // The value is what follows the prefix's own "=" (the first in the argument).
    const size_t eq = a.find('=');
    // The loop goes on after a match, so the last one wins. A match without "=" counts as given
    // but empty: text() returns "" and number() returns 0, not the fallback.
    found = eq == std::string::npos ? std::string() : a.substr(eq + 1);
  }
  return found;
}

std::string DevArgs::text(std::string_view prefix, std::string fallback) const {
  auto v = value(prefix);
  return v ? *v : std::move(fallback);
}

// Reads as far as the number goes: "12abc" gives 12, "abc" gives 0, and "1e999" overflows to
// infinity and gives 0.
double DevArgs::lenient_number(std::string_view text) {
  std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod also takes "inf" and "nan"; a developer's number is a finite one.
  return end == s.c_str() || !std::isfinite(v) ? 0.0 : v;
}

double DevArgs::number(std::string_view prefix, double fallback) const {
  auto v = value(prefix);
  return v ? lenient_number(*v) : fallback;
}

int DevArgs::integer(std::string_view prefix, int fallback) const {
  auto v = value(prefix);
  if (!v) return fallback;
  const double n = lenient_number(*v);
  // Clamped before the cast, because converting a double outside int's range is undefined. Within
  // it the fraction is dropped, so -2.7 becomes -2.
  if (n >= 2147483647.0) return 2147483647;
  if (n <= -2147483648.0) return -2147483647 - 1;
  return int(n);
}

// Compares the whole argument, so "yawed=10" does not set "yawed=1".
bool DevArgs::flag(std::string_view whole) const {
  for (const std::string& a : args_)
    if (a == whole) return true;
  return false;
}

std::string fmt_num(double v) {
  char buf[64];
  // %g keeps six significant digits: 0.5 prints as 0.5, 1234567 as 1.23457e+06.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string fmt_vec(const Vec3& v) {
  return "(" + fmt_num(v.x) + ", " + fmt_num(v.y) + ", " + fmt_num(v.z) + ")";
}

std::string fmt_vec(const Vec2& v) { return "(" + fmt_num(v.x) + ", " + fmt_num(v.y) + ")"; }

std::string fmt_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

std::string fmt_bool(bool b) { return b ? "true" : "false"; }

}  // namespace vx
