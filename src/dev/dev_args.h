#pragma once
// DevArgs: how the developer scenes read their user arguments (those after "--"), in order.
//   value("out=")      the text after the first "=" of the last argument that begins with the
//                      prefix ("out=x=y" gives "x=y"); a later argument overrides an earlier one
//   number("scale=")   that text read leniently: a leading number, else 0 ("abc" gives 0)
//   flag("mobile=1")   only an argument that is the whole text; "mobile=true" is ignored
// Anything else is ignored. The capture tool reads its own arguments (Os::user_arg_value,
// first match); the scenes use this reader so that the last word a developer types wins.
//
// The formatters below are the one text form of values on the scenes' report lines.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace vx {

class SceneTree;

class DevArgs {
 public:
  DevArgs() = default;
  explicit DevArgs(std::vector<std::string> args) : args_(std::move(args)) {}
  // The user arguments of the tree's Os (none without one).
  static DevArgs of(const SceneTree* tree);

  std::optional<std::string> value(std::string_view prefix) const;
  std::string text(std::string_view prefix, std::string fallback) const;
  double number(std::string_view prefix, double fallback) const;
  int integer(std::string_view prefix, int fallback) const;
  bool flag(std::string_view whole) const;

  // The lenient number of a text: the longest leading decimal number after blanks, else 0.
  static double lenient_number(std::string_view text);

  const std::vector<std::string>& args() const { return args_; }

 private:
  std::vector<std::string> args_;
};

// "(1.5, 0, -2)": each part with %g.
std::string fmt_vec(const Vec3& v);
std::string fmt_vec(const Vec2& v);
// "[a, b, c]"
std::string fmt_list(const std::vector<std::string>& items);
std::string fmt_bool(bool b);  // "true" / "false"
std::string fmt_num(double v);  // %g

}  // namespace vx
