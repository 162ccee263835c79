#pragma once
// Hardpoints: where a ship kind's guns fire from, where its engines glow and where a capital's
// subsystems sit, read from the kind's rig file `scenes/ships/<rig>.json` in the packed data.
//
// A rig file is a JSON object {"nodes": [{"name": "muzzle0", "type": "Marker",
// "parent": ".", "position": [x, y, z]}, ...]}. Only records of type "Marker" count, and only
// their own "position" (no position: the origin); parents are not followed, so a marker under
// a moved group still reports its own local position. Positions are in units of the ship's
// radius (the rig's model has a longest side of 2); every call scales them by the radius
// given. Gun muzzles are named "muzzle<n>", nozzles "nozzle<n>", capital subsystem markers
// bear the subsystem id.
//
// Class-wide: each rig is read at most once per run and cache, a missing or unreadable one
// is cached as empty (the callers then use their built-in layouts). Every call hands back a
// new list; the caches are never exposed. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "engine/math/math.h"

namespace vx {

// Everything Hardpoints keeps class-wide, so its reset() is one `= {}`.
struct HardpointStore {
  struct GunsAndEngines {
    std::vector<Vec3> muzzles, nozzles;
  };
  std::map<std::string, GunsAndEngines> gun_cache;
  std::map<std::string, std::map<std::string, Vec3>> sub_cache;
  PackedFiles files{""};
  bool files_set = false;
  int reads = 0;
};

class Hardpoints {
 public:
  // Gun muzzles of rig `kind`, left (most negative x) to right, times radius.
  static std::vector<Vec3> muzzles(const std::string& kind, float radius);
  // Muzzle `index` of rig `kind` times radius into out, without making a list (asked on every
  // shot); false when the rig has no such muzzle.
  static bool muzzle_at(const std::string& kind, float radius, int index, Vec3& out);
  // Engine nozzles of rig `kind`, ordered by marker name as text, times radius.
  static std::vector<Vec3> nozzles(const std::string& kind, float radius);
  // Every marker of rig `model_key` by name (a later one of a name replaces an earlier),
  // times radius.
  static std::map<std::string, Vec3> subsystems(const std::string& model_key, float radius);

  // Where rig files are read from. Unset, nothing is found (every rig is empty).
  static void set_files(const PackedFiles& files);
  static bool has_files() { return store_.files_set; }
  // Forgets both caches and the data root (tests).
  static void reset();
  // Rig files read so far (tests check the once-only read).
  static int reads() { return store_.reads; }

 private:
  using GunsAndEngines = HardpointStore::GunsAndEngines;
  struct Marker {
    std::string name;
    Vec3 pos;
  };
  static std::vector<Marker> read_rig(const std::string& rig);
  static const GunsAndEngines& guns_and_engines(const std::string& rig);

  static inline HardpointStore store_;
};

}  // namespace vx
