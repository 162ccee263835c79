/*
 * Checks how a process's surroundings reach the engine: its arguments, feature flags, folders,
 * child processes and options. Arguments are split at a double dash by Os, while
 * parse_engine_options turns engine arguments into typed options or an error. The folder and
 * relaunch tests work through environment variables, which belong to the whole process and pass on
 * to the child.
 */
#include "engine/os/os.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/os/command_line.h"

namespace vx {
namespace {

TEST(Os, UserArgumentsAfterDoubleDash) {
  const char* argv[] = {"voxmerion", "--headless", "--", "mission=m03", "demo", "--", "lang=ru"};
  // Only the first "--" splits the list; the second one stays among the user arguments.
  Os os(7, argv);
  EXPECT_EQ(os.engine_args(), (std::vector<std::string>{"--headless"}));
  EXPECT_EQ(os.user_args(), (std::vector<std::string>{"mission=m03", "demo", "--", "lang=ru"}));
  EXPECT_TRUE(os.has_user_arg("demo"));
  EXPECT_EQ(os.user_arg_value("mission").value_or(""), "m03");
  // A key has to match whole, so a prefix of "mission" finds nothing.
  EXPECT_FALSE(os.user_arg_value("missio").has_value());
}

TEST(Os, FeaturesCanBeOverridden) {
  Os os;
  EXPECT_TRUE(os.has_feature("pc"));
  EXPECT_FALSE(os.has_feature("android"));
  EXPECT_FALSE(os.has_feature("touchscreen"));
  os.set_feature("touchscreen", true);
  os.set_feature("pc", false);
  EXPECT_TRUE(os.has_feature("touchscreen"));
  EXPECT_FALSE(os.has_feature("pc"));
  os.clear_feature_overrides();
  EXPECT_TRUE(os.has_feature("pc"));
}

TEST(Os, FoldersFromEnvironment) {
  setenv("VOXMERION_USER_DIR", "/tmp/vx-user-test", 1);
  setenv("VOXMERION_DATA", "/tmp/vx-data-test", 1);
  EXPECT_EQ(default_user_dir(), "/tmp/vx-user-test");
  EXPECT_EQ(find_data_root("/somewhere/bin/voxmerion"), "/tmp/vx-data-test");
  // With this still set it would win over XDG_DATA_HOME, and the fallback below would go untested.
  unsetenv("VOXMERION_USER_DIR");
  setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(default_user_dir(), "/tmp/xdg/voxmerion");
}

TEST(Os, RelaunchedChildGetsArgumentsIntact) {
  const char* dump = std::getenv("VX_ARGV_DUMP");
  ASSERT_NE(dump, nullptr);
  // The process id keeps test runs going on at the same time from sharing a file.
  std::string out = "/tmp/vx_argv_" + std::to_string(getpid());
  setenv("VX_ARGV_OUT", out.c_str(), 1);
  Os os;
  os.set_executable_path(dump);
  // A shell would split, unquote or expand these, and the empty last argument is easily lost.
  const std::vector<std::string> args = {"--rendering-method", "gl_compatibility", "--",
                                         "two words", "it's \"quoted\"", "$(touch /tmp/x)", ""};
  SpawnResult r = os.relaunch(args);
  ASSERT_TRUE(r.ok) << r.error;
  // Waiting comes before reading, so the file is complete; the helper exits with 3 or 4 if it
  // could not open it.
  EXPECT_EQ(wait_process(r.pid), 0);
  std::ifstream f(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> got;
  size_t start = 0;
  // NUL ends each argument rather than separating them, so "a\0\0" gives "a" and then an empty
  // string.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') got.push_back(bytes.substr(start, i - start)), start = i + 1;
  EXPECT_EQ(got, args);
  std::remove(out.c_str());

  SpawnResult missing = spawn_process("/nonexistent/voxmerion", {});
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

TEST(Os, OpenUrlRefusesAnythingButWebAddresses) {
  Os os;
  for (const char* bad : {"file:///etc/passwd", "--help", "javascript:alert(1)", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(os.open_url(bad).ok);
  }
}

TEST(CommandLine, OptionsAndErrors) {
  ParsedOptions p = parse_engine_options(
      {"--headless", "--fixed-fps", "30", "--quit-after=12", "--scene", "scenes/mission", "--seed",
       "7"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.fixed_fps, 30.0);
  EXPECT_EQ(p.options.quit_after, 12);
  EXPECT_EQ(p.options.scene, "scenes/mission");
  EXPECT_EQ(p.options.seed, 7u);
  // Missing values, out-of-range or malformed numbers, an unknown option, and a user argument
  // given without "--".
  const std::vector<std::vector<std::string>> bad = {
      {"--fixed-fps"}, {"--fixed-fps", "0"}, {"--fixed-fps", "abc"}, {"--quit-after", "-1"},
      {"--quit-after", "1.5"}, {"--scene"}, {"--wat"}, {"mission=m01"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    ParsedOptions r = parse_engine_options(args);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
  }
}

}  // namespace
}  // namespace vx
