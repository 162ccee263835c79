#pragma once
// Where the content suites find the shipped tree: the source folder (VOXMERION_DATA, set for
// every test), its mission files by id, and its translation table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/io/json.h"

namespace vx::content {

inline std::string source_root() {
  const char* root = std::getenv("VOXMERION_DATA");
  return root ? root : ".";
}

// The ids of data/missions/*.json, sorted.
inline std::vector<std::string> shipped_mission_ids() {
  std::vector<std::string> ids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(source_root() + "/data/missions", ec))
    if (e.path().extension() == ".json") ids.push_back(e.path().stem().string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

inline Dict shipped_ru() {
  IoResult<Dict> ru = load_json_file(source_root() + "/data/loc/ru.json");
  EXPECT_TRUE(ru && ru.value.is_object()) << "data/loc/ru.json: " << ru.error;
  return ru && ru.value.is_object() ? ru.value : Dict::object();
}

}  // namespace vx::content
