#pragma once
// The engine's own services, made before the game's: the platform stand-ins, input, sound, the
// GUI stage and the performance counters. Game services find them with svc<T>() as they start.
#include "engine/core/scene_tree.h"
#include "engine/os/command_line.h"

namespace vx {

void provide_engine_services(SceneTree& tree, const EngineOptions& options);

}  // namespace vx
