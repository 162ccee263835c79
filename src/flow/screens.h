#pragma once
// The screens of the campaign flow, registered under their scene paths. Called once from
// declare_game_services: this library is linked statically, and a file that registered itself
// would be dropped by the linker.
namespace vx {

void register_screens();

}  // namespace vx
