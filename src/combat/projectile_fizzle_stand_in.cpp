// Until the projectile's own flight and endings arrive, a shot-down projectile simply ends its
// flight; that work replaces this file with the real fizzle.
#include "src/combat/projectile.h"

namespace vx {

void Projectile::fizzle() { end_flight(); }

}  // namespace vx
