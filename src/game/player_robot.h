#pragma once
// PlayerRobot: flies the player's ship through its controls the way a player would, for the
// developer scenes and the tests that need a pilot in the seat. It presses the named actions
// and steers through a pad of its own (the stick is what the controls read from a device):
// it keeps a hostile targeted, points the nose at the lead point, fires the guns inside a
// small cone, launches a missile on a lock every few seconds and drops a flare when warned of
// an incoming missile.
//
// Not a node: its owner calls fly() once a frame and let_go() when it stops, however it stops
// (a held action or a connected pad would outlive the scene otherwise).
#include <string>
#include <vector>

namespace vx {

class CombatShip;
class InputState;
class Node;

class PlayerRobot {
 public:
  // The robot presses through the input of owner's tree.
  explicit PlayerRobot(const Node* owner) : owner_(owner) {}

  // One frame: releases last frame's taps, then steers and fires. With no ship, or a dead
  // one, it lets go.
  void fly(CombatShip* ship, float dt);
  // Lets go of the pad and every held or tapped action.
  void let_go();
  // A missile is coming: a flare on the next frame.
  void warn_incoming() { incoming_ = true; }

 private:
  // Presses an action for one frame.
  void tap(const char* action);
  InputState* input() const;

  const Node* owner_;

  std::vector<std::string> release_next_;
  bool incoming_ = false;
  float retarget_t_ = 0.0f;
  float missile_t_ = 0.0f;
  int pad_ = -1;
};

}  // namespace vx
