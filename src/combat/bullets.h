#pragma once
// The projectile service Bullets is declared in projectile_pool.h; this name is kept for the
// code that reaches the service by its service name.
#include "src/combat/projectile_pool.h"
