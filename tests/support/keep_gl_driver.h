#pragma once
// The GL driver is unloaded when the last window closes; the leak check at exit then cannot
// name the driver's frames, so the driver lines of tests/lsan.supp miss its one-time
// allocations. A test program that draws includes this to keep the driver loaded for the whole
// run, so those lines match.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace vx::test_support {
namespace {

// Not inline: an inline variable nobody reads may never be initialised. Each test file that
// includes this opens the driver once more, which only bumps its reference count.
[[maybe_unused]] const bool gl_driver_kept_loaded = [] {
  const char* dirs = std::getenv("LIBGL_DRIVERS_PATH");
  std::string dir = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':'))
                         : "/usr/lib/x86_64-linux-gnu/dri";
  std::string path = dir + "/swrast_dri.so";
  return dlopen(path.c_str(), RTLD_LAZY | RTLD_NODELETE) != nullptr;
}();

}  // namespace
}  // namespace vx::test_support
