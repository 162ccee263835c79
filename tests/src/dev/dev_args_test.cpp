/*
 * Pins how developer scenes read their "key=value" arguments and how they print values. Lookups go
 * by a prefix that includes the "=", and numbers are parsed from the text found that way, so an
 * absent key gives the default while a present but unreadable one does not. The formatting checks
 * fix the exact text, since reported lines are compared as strings.
 */
#include "src/dev/dev_args.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(DevArgs, ValuesFlagsAndNumbersByTheSceneRules) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* prefix;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"the later argument wins", {"out=/a.png", "out=/b.png"}, "out=", "/b.png"},
      {"the rest after the first =", {"out=x=y"}, "out=", "x=y"},
      {"empty value", {"out="}, "out=", ""},
      {"absent", {"key=a"}, "out=", std::nullopt},
      {"prefix only at the start", {"xout=/a"}, "out=", std::nullopt},
      {"unknown arguments ignored", {"junk", "out=/c", "more=1"}, "out=", "/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DevArgs(c.args).value(c.prefix), c.value);
  }

  // Integers are cut toward zero, so -3.5 gives -3, and 1e30 is held at the largest 32-bit value
  // instead of overflowing. An infinite value reads as 0, not as the default of 1.
  DevArgs n({"scale=abc", "dist=2.5m", "count=7", "neg=-3.5", "big=1e30", "inf=inf"});
  EXPECT_EQ(n.number("scale=", 9.0), 0.0);  // no number reads as 0, not as the default
  EXPECT_EQ(n.number("dist=", 0.0), 2.5);   // a leading number
  EXPECT_EQ(n.number("absent=", 9.0), 9.0);
  EXPECT_EQ(n.integer("count=", 0), 7);
  EXPECT_EQ(n.integer("neg=", 0), -3);
  EXPECT_EQ(n.integer("big=", 0), 2147483647);
  EXPECT_EQ(n.number("inf=", 1.0), 0.0);

  // A flag only on a whole match.
  EXPECT_TRUE(DevArgs({"mobile=1"}).flag("mobile=1"));
  EXPECT_FALSE(DevArgs({"mobile=true"}).flag("mobile=1"));
  EXPECT_FALSE(DevArgs({"mobile=0"}).flag("mobile=1"));
  EXPECT_FALSE(DevArgs({"mobile=10"}).flag("mobile=1"));
}

TEST(DevArgs, OneTextFormForReportedValues) {
  EXPECT_EQ(fmt_vec(Vec3(1.5f, 0.0f, -2.0f)), "(1.5, 0, -2)");
  EXPECT_EQ(fmt_vec(Vec2(3.0f, 0.25f)), "(3, 0.25)");
  EXPECT_EQ(fmt_list({"a", "b", "c"}), "[a, b, c]");
  EXPECT_EQ(fmt_list({}), "[]");
  EXPECT_EQ(fmt_bool(true), "true");
  EXPECT_EQ(fmt_bool(false), "false");
}

}  // namespace
}  // namespace vx
