#pragma once
// Boot: at start it lowers the physics rate on web, Android and iOS, and makes the game run
// under the rendering method saved in the settings, by ending the run and starting the game
// again with that method on its command line. A marker file in the per-user folder stops a
// second attempt; a switch that did not take is written back to the settings as failed.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/io/files.h"
#include "engine/os/os.h"

namespace vx {

class Boot : public Node {
 public:
  static constexpr const char* CFG = "settings.cfg";
  static constexpr const char* PENDING = "renderer_switch.pending";
  static constexpr int MOBILE_TICKS = 30;
  static constexpr int MOBILE_MAX_STEPS = 2;

  Boot();

  void on_attach() override;
  // Switches to the saved method now when it differs from the running one.
  void apply_now();

  // Whether this device may switch rendering methods at all.
  bool switching_allowed() const;
  // The saved method; "" when none, or when the file names something that is no method.
  std::string saved_method() const;

  // Tests: how a new instance is started (default: Os::relaunch), and where the files live.
  std::function<SpawnResult(const std::vector<std::string>&)> start_instance;
  void set_user_folder(std::string dir) { user_dir_ = std::move(dir); }
  // Tests: fails the marker's write at the step it answers true for.
  void set_marker_fault(WriteFault fault) { marker_fault_ = std::move(fault); }

 private:
  const Os* os() const;
  std::string user_folder() const;
  void relaunch(const std::string& method);
  void record_failure(const std::string& asked, const std::string& running);
  void note(const std::string& line) const;
  bool feature(const char* name) const;

  std::string user_dir_;
  WriteFault marker_fault_;
};

}  // namespace vx
