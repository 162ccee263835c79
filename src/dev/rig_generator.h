#pragma once
// RigGenerator: what the three ship-rig generators share. When its root enters the scene it
// makes `scenes/ships` in the data root (with its parents, when missing), then for each rig in
// order: the root "ShipRig" with its "Model" under the generator, a frame for the visual to
// settle, the fit to a longest side of 2 (rig units are units of the ship's radius), the
// markers, the pack and the save, and the rig's result line. A rig that cannot be packed or
// saved is reported and not retried; the run goes on, prints the closing line and quits with
// exit code 0, or 1 when any rig was not written, so a failed run never reads as a good one.
#include <string>
#include <vector>

#include "src/dev/dev_scene.h"
#include "src/dev/rig_scene.h"

namespace vx {

struct ShipData;

class RigGenerator : public DevScene {
 public:
  static constexpr const char* FOLDER = "scenes/ships";

  struct Marker {
    std::string name;
    Vec3 pos{0.0f};
  };
  struct Rig {
    std::string file;  // the name written, without folder or ".json"
    rig::ModelBuild model;
    std::vector<Marker> markers;
  };

  using DevScene::DevScene;

  void build() override;

  // Rigs not written so far (packing or saving failed).
  int failures() const { return failures_; }

 protected:
  // The rigs in the order they are written (called once, at start).
  virtual std::vector<Rig> rigs() const = 0;
  virtual std::string saved_line(const Rig& rig, const std::string& result) const = 0;
  virtual std::string pack_failed_line(const Rig& rig) const = 0;
  virtual std::string closing_line() const = 0;
  // Whether each rig is taken out of the scene and freed (and a frame waited) after its save.
  virtual bool frees_each_rig() const { return false; }

 private:
  void write_rig(const Rig& rig, WorldNode* root);

  std::string data_root_;
  Weak<WorldNode> current_;  // the rig being made
  int failures_ = 0;
};

// The ship record of that id in the game's table, or null.
const ShipData* rig_record(const Node& scene, const std::string& id);

}  // namespace vx
