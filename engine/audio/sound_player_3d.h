#pragma once
// SoundPlayer3D: a sound placed in the world, panned and faded by where it is relative to
// the listener. Its position is its node's global position, read at every device step, so a
// child of a ship follows the ship. Volume: full within unit_size of the listener,
// unit_size / distance beyond it, and silent past max_distance (metres).
//
// Stereo streams are not panned (OpenAL pans mono sound only); they still fade with distance.
#include <limits>

#include "engine/audio/sound_playback.h"
#include "engine/core/world_node.h"

namespace vx {

class SoundPlayer3D : public WorldNode, public SoundPlayback {
 public:
  explicit SoundPlayer3D(std::string name = "SoundPlayer3D") : WorldNode(std::move(name)) {}

  void set_unit_size(float metres) { unit_size_ = metres > 0.001f ? metres : 0.001f; }
  float unit_size() const { return unit_size_; }
  void set_max_distance(float metres) { max_distance_ = metres; }
  float max_distance() const { return max_distance_; }

 protected:
  Node& playback_node() override { return *this; }
  void on_detach() override { release_voice(); }
  bool spatial(Vec3* position, float* unit_size, float* max_distance) const override {
    *position = global_position();
    *unit_size = unit_size_;
    *max_distance = max_distance_;
    return true;
  }

 private:
  float unit_size_ = 10.0f;
  float max_distance_ = std::numeric_limits<float>::infinity();
};

}  // namespace vx
