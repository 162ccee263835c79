#pragma once
// The collision layer bits the game uses, in one place so that the projectile, the capital
// part and the hull body agree on them. A layer says what an object is; a mask says what it
// looks for (see physics_object.h for how the two meet).
#include <cstdint>

namespace vx {

// Projectiles (missiles, rockets, homing shots) sit on this layer...
inline constexpr uint32_t LAYER_PROJECTILE = 4;
// ...and probe this mask: the capital-ship parts.
inline constexpr uint32_t MASK_PROJECTILE_PROBE = 8;
// Armour sections and subsystems of capital ships.
inline constexpr uint32_t LAYER_CAPITAL_PART = 8;
// Asteroid rocks: layer and mask both, so rocks collide with rocks and nothing else.
inline constexpr uint32_t LAYER_ASTEROID = 16;
// Ship hull bodies that surface rays test. Ships themselves carry no layer.
inline constexpr uint32_t LAYER_SHIP_HULL = 32;

inline constexpr uint32_t LAYERS_NONE = 0;
inline constexpr uint32_t LAYERS_ALL = 0xffffffffu;

namespace physics_layers_detail {
constexpr bool is_single_bit(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace physics_layers_detail
static_assert(physics_layers_detail::is_single_bit(LAYER_PROJECTILE) &&
                  physics_layers_detail::is_single_bit(LAYER_CAPITAL_PART) &&
                  physics_layers_detail::is_single_bit(LAYER_ASTEROID) &&
                  physics_layers_detail::is_single_bit(LAYER_SHIP_HULL),
              "each game layer is one bit");
static_assert((LAYER_PROJECTILE & LAYER_CAPITAL_PART & LAYER_ASTEROID & LAYER_SHIP_HULL) == 0 &&
                  (LAYER_PROJECTILE | LAYER_CAPITAL_PART | LAYER_ASTEROID | LAYER_SHIP_HULL) ==
                      (4u | 8u | 16u | 32u),
              "the game layers are distinct bits");
static_assert(MASK_PROJECTILE_PROBE == LAYER_CAPITAL_PART, "projectiles probe the capital parts");

}  // namespace vx
