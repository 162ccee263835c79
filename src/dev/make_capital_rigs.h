#pragma once
// MakeCapitalRigs, "scenes/dev/make_capital_rigs": writes one rig per capital model key into
// `scenes/ships`, named by ProcMesh::_model_key of the row's kind and side: the model, and a
// marker per entry of the ship record's subsystems, named by the entry's id, at its offset in
// units of the record's radius. Each rig leaves the scene before the next is made.
#include <string>
#include <vector>

#include "src/dev/rig_generator.h"

namespace vx {

class MakeCapitalRigs : public RigGenerator {
 public:
  static constexpr const char* PATH = "scenes/dev/make_capital_rigs";
  struct Row {
    std::string record;
    std::string kind;
    int faction = 0;
  };
  static const std::vector<Row> ROWS;

  // rows: what to write (the tests give their own); the game's four by default.
  explicit MakeCapitalRigs(std::vector<Row> rows = ROWS)
      : RigGenerator("MakeCapitalRigs"), rows_(std::move(rows)) {}
  static void register_scene();

 protected:
  std::vector<Rig> rigs() const override;
  std::string saved_line(const Rig& rig, const std::string& result) const override;
  std::string pack_failed_line(const Rig& rig) const override;
  std::string closing_line() const override { return "CAPRIGS DONE"; }
  bool frees_each_rig() const override { return true; }

 private:
  std::vector<Row> rows_;
};

}  // namespace vx
