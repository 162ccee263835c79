#pragma once
// Faction: the side a ship is on. Every ship holds one; the registry sorts ships by it.
// The numeric values are the ones mission files and co-op messages use.
namespace vx {

enum class Faction : int { FRIENDLY = 0, HOSTILE = 1, NEUTRAL = 2, COUNT_ };

}  // namespace vx
