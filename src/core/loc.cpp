#include "src/core/loc.h"

#include <string>
#include <unordered_map>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/os/os.h"
#include "src/core/game_state.h"

namespace vx {

namespace {

// The class-level state: the map and whether a load was tried.
struct LocState {
  std::unordered_map<std::string, std::string> map;
  bool loaded = false;
};

LocState& state() {
  static LocState s;
  return s;
}

std::string current_language() {
  const GameState* gs = svc<GameState>();
  return gs ? gs->language : std::string("en");
}

void load_map(LocState& s) {
  // Flagged first, so that a file that fails is not tried again on every text.
  s.loaded = true;
  SceneTree* tree = SceneTree::active();
  const Os* os = tree ? tree->os() : nullptr;
  if (!os || os->data_root().empty()) return;
  IoResult<Dict> read = load_json(PackedFiles(os->data_root()), Loc::RU_FILE);
  if (!read || !read.value.is_object()) return;
  for (auto it = read.value.begin(); it != read.value.end(); ++it)
    if (it.value().is_string()) s.map[it.key()] = it.value().get<std::string>();
}

}  // namespace

std::string Loc::t(std::string_view s) {
  if (s.empty() || current_language() != "ru") return std::string(s);
  LocState& st = state();
  if (!st.loaded) load_map(st);
  auto it = st.map.find(std::string(s));
  return it == st.map.end() ? std::string(s) : it->second;
}

bool Loc::is_ru() { return current_language() == "ru"; }

void Loc::_reset() { state() = LocState{}; }

}  // namespace vx
