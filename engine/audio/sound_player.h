#pragma once
// SoundPlayer: a sound that is not placed in the world (effects, music, voice), heard at full
// volume and unpanned. See SoundPlayback for the controls and the pause rules.
#include "engine/audio/sound_playback.h"
#include "engine/core/node.h"

namespace vx {

class SoundPlayer : public Node, public SoundPlayback {
 public:
  explicit SoundPlayer(std::string name = "SoundPlayer") : Node(std::move(name)) {}

 protected:
  Node& playback_node() override { return *this; }
  void on_detach() override { release_voice(); }
};

}  // namespace vx
