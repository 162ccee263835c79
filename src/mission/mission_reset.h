#pragma once
// The mission-start reset of the class-wide switches: the mission runner calls it first
// thing when a mission scene starts.
//
// Each class that owns such switches adds its reset to the list in mission_reset.cpp as it
// lands, one line each. The list is written out rather than filled by static registration:
// the game is a static library, and the linker drops a file that nothing references, with its
// registration in it.
namespace vx {

void reset_mission_switches();

}  // namespace vx
