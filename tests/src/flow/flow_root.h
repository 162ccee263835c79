#pragma once
// A scratch data root for whole-game runs: every entry of the source tree linked, data/ rebuilt
// with the shipped missions and the quick fixture missions of tests/fixtures/missions side by
// side, and a campaign "main" that starts on two fixture nodes (flow_win, which grants a weapon,
// then flow_fail) so a run reaches every screen after a mission in seconds of game time. The quick
// missions also stand in under the ids of the fixed ways in (Instant Action's m01, the custom
// row m02, an invitation's m03), with their "id" changed to that node, so those trips end by the
// runner's own end as well, and stand as nodes of the campaign after it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/dict.h"

namespace vx {

inline std::string flow_read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void flow_write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline constexpr const char* FLOW_CAMPAIGN = R"({
  "id": "main",
  "start": "flow_win",
  "nodes": {
    "flow_win": {"mission": "flow_win", "next_success": "flow_fail", "next_fail": "flow_win"},
    "flow_fail": {"mission": "flow_fail", "next_success": "end", "next_fail": "flow_fail"},
    "m01": {"mission": "m01", "next_success": "m02", "next_fail": "m01"},
    "m02": {"mission": "m02", "next_success": "m03", "next_fail": "m02"},
    "m03": {"mission": "m03", "next_success": "end", "next_fail": "m03"}
  }
})";

// Builds the root under `dir` (emptied first) from the source tree `src`; returns dir.
inline std::string make_flow_root(const std::string& src, const std::string& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(fs::path(dir) / "data" / "missions");
  fs::create_directories(fs::path(dir) / "data" / "campaign");
  for (const fs::directory_entry& e : fs::directory_iterator(src)) {
    const std::string name = e.path().filename().string();
    if (name == "data" || name == "build" || name == ".git") continue;
    fs::create_directory_symlink(e.path(), fs::path(dir) / name);
  }
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(src) / "data")) {
    const std::string name = e.path().filename().string();
    if (name == "missions" || name == "campaign") continue;
    fs::create_symlink(e.path(), fs::path(dir) / "data" / name);
  }
  const fs::path missions = fs::path(dir) / "data" / "missions";
  for (const fs::path& from : {fs::path(src) / "data" / "missions",
                               fs::path(src) / "tests" / "fixtures" / "missions"})
    for (const fs::directory_entry& e : fs::directory_iterator(from))
      if (e.path().extension() == ".json") {
        fs::remove(missions / e.path().filename());
        fs::create_symlink(e.path(), missions / e.path().filename());
      }
  const fs::path fixtures = fs::path(src) / "tests" / "fixtures" / "missions";
  auto stand_in = [&](const char* id, const char* fixture) {
    Dict m = Dict::parse(flow_read_text(fixtures / (std::string(fixture) + ".json")));
    m["id"] = id;
    fs::remove(missions / (std::string(id) + ".json"));
    flow_write_text(missions / (std::string(id) + ".json"), m.dump());
  };
  stand_in("m01", "flow_win");
  stand_in("m02", "flow_fail");
  stand_in("m03", "flow_win");
  flow_write_text(fs::path(dir) / "data" / "campaign" / "main.json", FLOW_CAMPAIGN);
  return dir;
}

}  // namespace vx
