/*
 * Builds Dicts from JSON text or directly, and checks that dict_int clamps, truncates or falls
 * back to the caller's default where a plain cast would be undefined.
 */
#include "engine/core/dict.h"

#include <gtest/gtest.h>

#include <climits>

namespace vx {
namespace {

// Numbers from outside files reach integer fields through dict_int; none may be undefined.
TEST(Dict, IntFromAnyNumberStaysInRange) {
  const Dict d = Dict::parse(R"({"big": 1e300, "small": -1e300, "cut": -2.9, "edge": 9223372036854775807,
                                 "unsigned": 18446744073709551615, "text": "7"})");
  EXPECT_EQ(dict_int(d, "big"), LLONG_MAX);
  EXPECT_EQ(dict_int(d, "small"), LLONG_MIN);
  EXPECT_EQ(dict_int(d, "cut"), -2);
  EXPECT_EQ(dict_int(d, "edge"), LLONG_MAX);
  EXPECT_EQ(dict_int(d, "unsigned"), LLONG_MAX);
  EXPECT_EQ(dict_int(d, "text", 5), 5);
  EXPECT_EQ(dict_int(Dict{{"nan", std::numeric_limits<double>::quiet_NaN()}}, "nan", 3), 3);
  // As a double, LLONG_MAX rounds up to this same value, so a greater-than check against it would
  // miss this input.
  EXPECT_EQ(dict_int(Dict{{"r", 9223372036854775808.0}}, "r"), LLONG_MAX) << "2^63 itself";
}

}  // namespace
}  // namespace vx
