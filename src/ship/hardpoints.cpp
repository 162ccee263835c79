/*
 * Turns the marker records of a rig file into cached position lists and hands out copies scaled to
 * a ship's radius. A query looks in its cache first; on a miss read_rig parses the file, and the
 * result is filtered, ordered and stored unscaled, so that one entry serves every radius. Guns and
 * engines share a cache while subsystems have their own, so a rig asked for both ways is read
 * twice. set_files has to come before the first query, because an empty answer stays cached until
 * reset.
 */
#include "src/ship/hardpoints.h"

#include <algorithm>

#include "engine/io/json.h"

namespace vx {

namespace {
// rfind with start 0 can match only at index 0, so the rest of a long name is not searched.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<Vec3> scaled(const std::vector<Vec3>& in, float radius) {
  std::vector<Vec3> out;
  out.reserve(in.size());
  for (const Vec3& p : in) out.push_back(p * radius);
  return out;
}
}  // namespace

void Hardpoints::set_files(const PackedFiles& files) {
  store_.files = files;
  store_.files_set = true;
}

void Hardpoints::reset() {
  store_ = {};
}

std::vector<Hardpoints::Marker> Hardpoints::read_rig(const std::string& rig) {
  std::vector<Marker> out;
  if (!store_.files_set || rig.empty()) return out;
  const std::string path = "scenes/ships/" + rig + ".json";
  // Counted before the existence check, so a missing file also counts as a read.
  ++store_.reads;
  if (!store_.files.exists(path)) return out;
  IoResult<Dict> doc = load_json(store_.files, path);
  if (!doc) return out;
  for (const Dict& rec : dict_array(doc.value, "nodes")) {
    if (dict_string(rec, "type") != "Marker") continue;
    Vec3 p(0.0f);
    const Dict& pos = dict_array(rec, "position");
    // Anything but exactly three numbers, such as [1, 2], leaves the marker at the origin instead
    // of dropping it.
    if (pos.size() == 3 && pos[0].is_number() && pos[1].is_number() && pos[2].is_number())
      p = Vec3(pos[0].get<float>(), pos[1].get<float>(), pos[2].get<float>());
    out.push_back({dict_string(rec, "name"), p});
  }
  return out;
}

// The reference stays valid while other rigs are added, since a std::map does not move its
// entries; reset ends it.
const Hardpoints::GunsAndEngines& Hardpoints::guns_and_engines(const std::string& rig) {
  auto it = store_.gun_cache.find(rig);
  if (it != store_.gun_cache.end()) return it->second;
  std::vector<Marker> markers = read_rig(rig);
  std::vector<Marker> guns, engines;
  for (const Marker& m : markers) {
    if (starts_with(m.name, "muzzle")) guns.push_back(m);
    else if (starts_with(m.name, "nozzle")) engines.push_back(m);
  }
  // Muzzles with equal x keep their file order, which keeps the indices given to muzzle_at
  // repeatable.
  std::stable_sort(guns.begin(), guns.end(),
                   [](const Marker& a, const Marker& b) { return a.pos.x < b.pos.x; });
  // Text order puts "nozzle10" before "nozzle2".
  std::stable_sort(engines.begin(), engines.end(),
                   [](const Marker& a, const Marker& b) { return a.name < b.name; });
  GunsAndEngines ge;
  for (const Marker& m : guns) ge.muzzles.push_back(m.pos);
  for (const Marker& m : engines) ge.nozzles.push_back(m.pos);
  return store_.gun_cache.emplace(rig, std::move(ge)).first->second;
}

bool Hardpoints::muzzle_at(const std::string& kind, float radius, int index, Vec3& out) {
  const std::vector<Vec3>& list = guns_and_engines(kind).muzzles;
  if (index < 0 || index >= int(list.size())) return false;
  out = list[size_t(index)] * radius;
  return true;
}

std::vector<Vec3> Hardpoints::muzzles(const std::string& kind, float radius) {
  return scaled(guns_and_engines(kind).muzzles, radius);
}

std::vector<Vec3> Hardpoints::nozzles(const std::string& kind, float radius) {
  return scaled(guns_and_engines(kind).nozzles, radius);
}

std::map<std::string, Vec3> Hardpoints::subsystems(const std::string& model_key, float radius) {
  auto it = store_.sub_cache.find(model_key);
  if (it == store_.sub_cache.end()) {
    std::map<std::string, Vec3> by_name;
    // Names are not filtered here, so muzzle and nozzle markers of the rig are in the map too.
    for (const Marker& m : read_rig(model_key)) by_name[m.name] = m.pos;
    it = store_.sub_cache.emplace(model_key, std::move(by_name)).first;
  }
  std::map<std::string, Vec3> out;
  for (const auto& [name, p] : it->second) out[name] = p * radius;
  return out;
}

}  // namespace vx
