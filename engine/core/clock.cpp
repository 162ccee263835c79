/*
 * Both functions read the standard steady clock as a double, one in seconds and the other in
 * milliseconds.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace vx {

double SteadyClock::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double steady_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace vx
