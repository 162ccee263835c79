#pragma once
// ShaderWarmup: makes the renderer build, before play, the shader pipelines combat will need,
// so the first explosion, beam or shield hit does not stall a frame. Put it under the camera:
// it places one tiny object per material 0.4 m in front of the lens (where the camera surely
// draws it), keeps them FRAMES frames and frees itself with them.
//
// The materials: the variant list below, then, with the effects service present, what its
// prewarm() returns. Then one instanced rock and bolt capsule, the engine-ribbon triangle and,
// with rich effects, the kit's five particle pairs and the two rocket-trail ribbons.
// A shader file that does not exist is skipped silently: its material stays without a shader
// (and draws nothing), and the warm-up still runs its frames.
//
// What it does not do: wait for the GPU, or report what was compiled; the loading screen and
// the mission runner decide when to put one up.
#include <memory>
#include <vector>

#include "engine/core/world_node.h"

namespace vx {

class Material;
class Texture;

class ShaderWarmup : public WorldNode {
 public:
  static constexpr int FRAMES = 6;
  static constexpr float QUAD_SIDE = 0.03f;
  static constexpr float DEPTH = -0.4f;  // along the camera's -Z
  static constexpr float CULL_MARGIN = 100000.0f;

  ShaderWarmup() : WorldNode("ShaderWarmup") {}

  // Builds everything in one go (the first entry only).
  void on_attach() override;
  // Counts frames; frees itself at the end of frame FRAMES.
  void on_frame(double dt) override;

  // The variant list for these detail rules (rich effects, cheap blasts, a compute-capable
  // device), in its fixed order; disc is the soft disc of the billboard entry.
  static std::vector<std::shared_ptr<Material>> variant_list(bool rich, bool cheap_blasts,
                                                             bool compute,
                                                             const std::shared_ptr<Texture>& disc);
  // Every material that got a quad: the variant list, then the effects service's.
  const std::vector<std::shared_ptr<Material>>& materials() const { return materials_; }
  int frames() const { return frames_; }

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  int frames_ = 0;
  bool built_ = false;
};

}  // namespace vx
