#pragma once
// Handheld: the phone and tablet services the game uses (vibration, restarting the app with
// arguments on exit). Desktop has none: DesktopHandheld says "not available" and does nothing;
// FakeHandheld records calls for tests of the Android and iOS paths.
#include <string>
#include <vector>

namespace vx {

class Handheld {
 public:
  virtual ~Handheld() = default;
  virtual bool available() const = 0;
  virtual void vibrate(int milliseconds) = 0;
  // Android: start the app again with these arguments once this run exits.
  virtual void restart_on_exit(const std::vector<std::string>& args) = 0;
};

class DesktopHandheld final : public Handheld {
 public:
  bool available() const override { return false; }
  void vibrate(int) override {}
  void restart_on_exit(const std::vector<std::string>&) override {}
};

class FakeHandheld final : public Handheld {
 public:
  bool available() const override { return true; }
  void vibrate(int ms) override { vibrations.push_back(ms); }
  void restart_on_exit(const std::vector<std::string>& args) override { restart_args = args; }

  std::vector<int> vibrations;
  std::vector<std::string> restart_args;
};

}  // namespace vx
