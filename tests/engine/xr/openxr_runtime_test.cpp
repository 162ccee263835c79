// The real OpenXR loader with no runtime behind it: initialise() fails in one line of its
// own, says nothing on later attempts, and the loader's log stays quiet.
#include "engine/xr/openxr_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vx {
namespace {

struct Case {
  const char* name;
  const char* manifest;  // written to the file XR_RUNTIME_JSON names; null: no file at all
};

std::string manifest_path(const char* name) {
  return ::testing::TempDir() + "vx_xr_" + name + ".json";
}

TEST(OpenXrRuntime, NoRuntimeFailsInOneLineOnceAndQuietly) {
  const Case cases[] = {
      {"missing_manifest", nullptr},
      {"missing_library",
       R"({"file_format_version": "1.0.0", "runtime": {"library_path": "/nonexistent/libvx_no_runtime.so"}})"},
      {"not_json", "{ this is not json"},
  };
  unsetenv("XR_LOADER_DEBUG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = manifest_path(c.name);
    std::remove(path.c_str());
    if (c.manifest) std::ofstream(path) << c.manifest;
    setenv("XR_RUNTIME_JSON", path.c_str(), 1);

    OpenXrRuntime xr;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(xr.initialise());
    EXPECT_FALSE(xr.initialise());
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(xr.is_initialised());
    EXPECT_FALSE(xr.is_presenting());
    EXPECT_EQ(out, xr.first_failure() + "\n");
    EXPECT_EQ(out.rfind("OpenXR: no runtime (XR_ERROR_", 0), 0u) << out;
    EXPECT_NE(out.find("); playing flat\n"), std::string::npos) << out;
    EXPECT_EQ(err, "");
    HeadsetEye eyes[2];
    EXPECT_FALSE(xr.begin_eyes(eyes));
    xr.update();  // nothing to read: stays zero
    EXPECT_FALSE(xr.is_tracked(LEFT_HAND));
    std::remove(path.c_str());
  }
  unsetenv("XR_RUNTIME_JSON");
}

TEST(OpenXrRuntime, TheUsersLoaderDebugSettingIsKept) {
  setenv("XR_LOADER_DEBUG", "error", 1);
  quiet_openxr_loader();
  EXPECT_STREQ(std::getenv("XR_LOADER_DEBUG"), "error");
  unsetenv("XR_LOADER_DEBUG");
  quiet_openxr_loader();
  EXPECT_STREQ(std::getenv("XR_LOADER_DEBUG"), "none");
}

TEST(OpenXrRuntime, ResultsGoByTheirNames) {
  EXPECT_EQ(openxr_result_name(-51), "XR_ERROR_RUNTIME_UNAVAILABLE");
  EXPECT_EQ(openxr_result_name(0), "XR_SUCCESS");
  EXPECT_EQ(openxr_result_name(-987654), "XR_RESULT_-987654");
}

}  // namespace
}  // namespace vx
