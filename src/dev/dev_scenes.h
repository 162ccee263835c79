#pragma once
// The developer scenes ("scenes/dev/<name>"), listed in no menu. register_dev_scenes() adds
// them all to the scene registry; the game's start-up calls it (a file that registered itself
// would be dropped by the static link).
namespace vx {

void register_dev_scenes();

}  // namespace vx
