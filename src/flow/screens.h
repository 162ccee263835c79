#pragma once
#include <string_view>

// The screens of the campaign flow, registered under their scene paths. Called once from
// declare_game_services: this library is linked statically, and a file that registered itself
// would be dropped by the linker.
namespace vx {

void register_screens();

// Whether `path` is a scene of this build. A screen whose way out leads to a missing scene
// stays as it is and says so on stderr: "<who>: no scene '<path>' in this build; staying
// <where>".
bool scene_in_build(std::string_view who, std::string_view path, std::string_view where);

}  // namespace vx
