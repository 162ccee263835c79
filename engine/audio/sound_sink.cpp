/*
 * Finds the sink through the node's tree on each call, so a null node is accepted and plays
 * nothing.
 */
#include "engine/audio/sound_sink.h"

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"

namespace vx {

void play_sound(const Node* from, const std::string& key, double pitch, double volume_db) {
  SceneTree* tree = from ? from->tree() : nullptr;
  if (SoundSink* sink = tree ? tree->svc<SoundSink>() : nullptr) sink->play(key, pitch, volume_db);
}

}  // namespace vx
