#pragma once
// VRMarkers: the world markers of a VR mission, a child of the mission scene rather than of
// the rig. XRMode::attach makes it and calls setup with the player's ship and the rig's
// camera; hiding it hides every marker, the off-view arrow included.
//
// In VR the flat HUD's screen brackets cannot be used, so the ships that matter are marked
// where they are: the current target (selected), every hostile objective target and every
// escort get four corner sprites sized to the ship, a distance label and, on the ship being
// locked, a lock ring that closes in as the lock builds. A boresight cross shows where the
// guns point, a lead ring where to shoot at a hostile target, and an arrow fixed in the
// pilot's view points at a target out of sight. Every sprite and label is an overlay (no
// depth test), sized in metres per pixel of four images generated once in setup and shared.
//
// Marker nodes are kept by ship identity and reused frame to frame: only ships entering or
// leaving the wanted set make or free nodes, and a ship leaves it (dead, no longer target,
// objective or escort) on the frame it stops being wanted. Without a live ship or camera a
// frame does nothing and the markers stay where they were. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world_node.h"
#include "engine/math/math.h"

namespace vx {

class Camera;
class CombatShip;
class Texture;
class WorldSprite;
class WorldText;

class VRMarkers : public WorldNode {
 public:
  static constexpr float BORE_DIST = 280.0f;  // m ahead along the gun aim
  static constexpr Color C_HOSTILE = rgb(1.0f, 0.45f, 0.4f);
  static constexpr Color C_FRIEND = rgb(0.45f, 0.85f, 1.0f);
  static constexpr Color C_LEAD = rgb(1.0f, 1.0f, 1.0f);
  static constexpr Color C_LOCKING = rgb(1.0f, 0.8f, 0.3f);
  static constexpr Color C_LOCKED = rgb(1.0f, 0.35f, 0.3f);
  static constexpr Color C_BORE = rgb(0.6f, 1.0f, 0.7f);
  // Corners C0..C3: top left, top right, bottom left, bottom right.
  static inline const std::array<Vec2, 4> SIGN{Vec2(-1, 1), Vec2(1, 1), Vec2(-1, -1), Vec2(1, -1)};
  // Beyond this dot product of the view's forward with the target's direction (about 53
  // degrees off centre) the target counts as in view and the arrow hides.
  static constexpr float ARROW_DOT = 0.6f;

  // The generated images, 8-bit RGBA rows from the top, white where drawn and clear elsewhere.
  // Pixels are indexed from 0 and distances measured from the index; bounds are inclusive.
  static std::vector<uint8_t> corner_image();  // 40 x 40
  static std::vector<uint8_t> circle_image();  // 32 x 32
  static std::vector<uint8_t> cross_image();   // 32 x 32
  static std::vector<uint8_t> arrow_image();   // 48 x 48

  VRMarkers() : WorldNode("VRMarkers") {}
  ~VRMarkers() override;

  // Once, right after it is made: keeps the two, makes the images, listens to EventBus and
  // makes the boresight, the lead ring, and the arrow and its label under the camera.
  void setup(CombatShip* player_ship, Camera* cam);

  void on_frame(double dt) override;
  // One frame's marking (on_frame does this).
  void update();

  CombatShip* player() const;
  Camera* camera() const;

  // --- what a frame left, to read ---
  struct Mark {
    Weak<CombatShip> ship;
    Weak<WorldNode> node;  // named "Marker", under this node
    std::array<Weak<WorldSprite>, 4> corners;  // "C0".."C3"
    Weak<WorldText> label;                     // "Label"
    Weak<WorldSprite> lock;                    // "Lock"
    uint64_t seen = 0;                         // the frame it was last wanted
  };
  // The marker of a ship, or null.
  const Mark* mark_of(const CombatShip* ship) const;
  size_t mark_count() const { return marks_.size(); }
  WorldSprite* boresight() const;
  WorldSprite* lead_ring() const;
  WorldSprite* arrow() const;
  WorldText* arrow_label() const;
  const std::shared_ptr<Texture>& corner_texture() const { return corner_; }

  // Lock state, from the lock signals.
  Weak<CombatShip> _lock_target;
  float _lock_t = 0.0f;
  bool _lock_done = false;
  std::vector<Weak<CombatShip>> _escorts;

 protected:
  void on_visibility_changed() override;

 private:
  Mark& mark_for(CombatShip& ship);
  void place_mark(Mark& m, const CombatShip& ship, const Mat3& view_basis, Color color,
                  bool selected);
  void place_lead(const CombatShip& p, const CombatShip* target);
  void place_arrow(const CombatShip& p, const CombatShip* target, const Transform& view);
  void hide_arrow();

  Weak<CombatShip> player_;
  Weak<Camera> cam_;
  std::shared_ptr<Texture> corner_, circle_, cross_, arrow_tex_;
  Weak<WorldSprite> bore_, lead_, arrow_;
  Weak<WorldText> arrow_label_;
  std::unordered_map<uint64_t, Mark> marks_;  // by the ship's ObjectId
  uint64_t frame_ = 0;
  char buf_[96] = {};
};

}  // namespace vx
