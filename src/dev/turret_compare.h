#pragma once
// TurretCompare, "scenes/dev/turret_compare": one turret model's two detail tiers, each
// under a bright and a dim light, four pictures in a folder:
//   cmp_<key>_SKEL_bright.png, cmp_<key>_SKEL_dim.png, cmp_<key>_MED_bright.png,
//   cmp_<key>_MED_dim.png
// It reads its arguments its own way: each is split at every "=", and only one with exactly
// one "=" and the key "key" (turret model key, turret_gun), "tlen" (turret length in metres,
// 18) or "out_dir" (folder, the developer capture folder) counts; "out=" is not one of them.
// Each picture prints "WROTE <path> (<width>x<height>)"; between the tiers "medium loaded=";
// without the key's low-detail file, "ERR null lod for <key>" and exit code 1.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class SceneEnvironment;
class ShipLOD;
class SunLight;
class TreeTimer;
class Camera;

class TurretCompare : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/turret_compare";
  static constexpr double SETTLE_SECONDS = 0.2;

  struct Args {
    std::string key = "turret_gun";
    double tlen = 18.0;
    std::string out_dir;  // empty: the developer capture folder
  };
  static Args parse(const std::vector<std::string>& args);
  // The four pictures in the order they are taken.
  static std::vector<std::string> pictures(const std::string& folder, const std::string& key);
  static std::string wrote_line(const std::string& path, IVec2 size);

  struct Lighting {
    float ambient = 1.0f;
    float key = 2.4f;
  };
  static constexpr Lighting BRIGHT{1.0f, 2.4f};
  static constexpr Lighting DIM{0.25f, 1.0f};

  TurretCompare() : DevScene("TurretCompare") {}
  static void register_scene();
  void build() override;

 private:
  // Frames the shown meshes under holder, lights them, waits on the timer, draws and saves.
  void picture(Weak<WorldNode> holder, const std::string& path, Lighting light,
               std::function<void()> next);
  ShipLOD* make_holder(const std::string& name, float tier);
  void medium_stage();

  Args args_;
  std::vector<std::string> paths_;
  Weak<SceneEnvironment> env_;
  Weak<SunLight> light_;
  Weak<Camera> camera_;
  Weak<WorldNode> skel_holder_, med_holder_;
  std::shared_ptr<TreeTimer> timer_;
  bool settled_ = false;
};

}  // namespace vx
