#pragma once
// SoundPlayer3D: a sound placed in the world, panned and faded by where it is relative to
// the listener. Its position is its node's global position, read at every device step, so a
// child of a ship follows the ship. Volume, by the distance d to the listener (metres): full
// within the near distance (the sound's "unit size"), near / d beyond it, and silent past the
// far distance (the greatest distance at which it is heard).
//
// Stereo streams are not panned (OpenAL pans mono sound only); they still fade with distance.
#include <limits>

#include "engine/audio/sound_playback.h"
#include "engine/core/world_node.h"

namespace vx {

class SoundPlayer3D : public WorldNode, public SoundPlayback {
 public:
  explicit SoundPlayer3D(std::string name = "SoundPlayer3D") : WorldNode(std::move(name)) {}

  void set_near_distance(float metres) { near_distance_ = metres > 0.001f ? metres : 0.001f; }
  float near_distance() const { return near_distance_; }
  void set_far_distance(float metres) { far_distance_ = metres; }
  float far_distance() const { return far_distance_; }

 protected:
  Node& playback_node() override { return *this; }
  void on_detach() override { release_voice(); }
  bool spatial(Vec3* position, float* near, float* far) const override {
    *position = world_position();
    *near = near_distance_;
    *far = far_distance_;
    return true;
  }

 private:
  float near_distance_ = 10.0f;
  float far_distance_ = std::numeric_limits<float>::infinity();
};

}  // namespace vx
