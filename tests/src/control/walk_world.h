#pragma once
// The walker's test world: a tree with the input service and a recording effects stand-in, a
// walker in the mission scene, and an analytic ground under it (a sphere of radius R about
// the centre, plus whatever a test adds through `ground`). Keys and the mouse go in through
// InputState::inject, as the device layer would send them; one frame is one physics step.
#include <functional>
#include <memory>

#include "engine/input/input_state.h"
#include "src/control/on_foot_controller.h"
#include "tests/src/util/space_test_util.h"
#include "tests/support/fakes.h"
#include "tests/support/game_world.h"

namespace vx {

using DVec3 = glm::dvec3;

struct WalkWorld : GameWorld {
  // Defaults: a 1000 m ball 1000 m below the origin, the walker on top looking along -Z.
  explicit WalkWorld(double radius = 1000.0, DVec3 centre = DVec3(0.0, -1000.0, 0.0))
      : R(radius), C(centre) {
    test_space::reset_space_scene();
    input = add<InputState>();
    fx = provide(std::make_unique<RecordingEffects>(), "Effects");
    open_mission();
    walker = scene->make_child<OnFootController>();
    ground = [this](const DVec3&) { return R; };
    walker->set_ground([this](const DVec3& p) { return ground(p); });
    stand_at(C + DVec3(0.0, R + OnFootController::FOOT_LIFT, 0.0));
  }
  ~WalkWorld() { test_space::reset_space_scene(); }

  void stand_at(const DVec3& feet, const DVec3& heading = DVec3(0.0, 0.0, -1.0)) {
    walker->setup(C, feet, heading);
  }
  // Height of the walker's origin over the ground model.
  double height() const { return glm::length(walker->feet() - C) - ground(walker->feet()); }
  DVec3 up() const { return glm::normalize(walker->feet() - C); }
  double radial_speed() const { return glm::dot(walker->vel, up()); }
  DVec3 horizontal_velocity() const { return walker->vel - up() * radial_speed(); }

  void key(Key k, bool down, bool repeat = false) { input->inject(key_event(k, down, repeat)); }
  void mouse(Vec2 relative) { input->inject(mouse_motion_event(Vec2(400, 300), relative)); }
  void click() {
    input->inject(mouse_button_event(MouseButton::LEFT, true));
    input->inject(mouse_button_event(MouseButton::LEFT, false));
  }

  double R;
  DVec3 C;
  std::function<double(const DVec3&)> ground;
  InputState* input = nullptr;
  RecordingEffects* fx = nullptr;
  OnFootController* walker = nullptr;
};

}  // namespace vx
