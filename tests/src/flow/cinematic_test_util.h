#pragma once
// Shared by the cinematic layer's tests: a tree whose null renderer pretends a rendering method,
// a 1920 x 1080 view, 60 fixed steps a second, and Settings in a scratch folder when asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/null_renderer.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"
#include "src/flow/cinematic_post.h"

namespace vx::test_flow {

// The folder is named after the running test: CTest runs the cases side by side.
inline Settings* give_settings(SceneTree& tree, const char* folder) {
  auto settings = std::make_unique<Settings>();
  static int made = 0;
  const std::string dir = std::string(testing::TempDir()) + "/" + folder + "_" +
                          testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(++made);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  settings->set_user_folder(dir);
  return tree.services().provide(tree, std::move(settings), "Settings");
}

inline float fparam(const CinematicPost& post, const char* name) {
  const UniformValue* v = post.material()->param(name);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}
inline int iparam(const CinematicPost& post, const char* name) {
  const UniformValue* v = post.material()->param(name);
  return v && std::holds_alternative<int>(*v) ? std::get<int>(*v) : -1;
}

}  // namespace vx::test_flow
