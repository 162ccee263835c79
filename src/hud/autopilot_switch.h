#pragma once
// AutopilotSwitch: what the touch controls' "AUTO" button needs of the autopilot. The button
// finds the node named "Autopilot" in the current scene each time and uses it only when that
// node implements this, so the controls never depend on the autopilot's own class.
namespace vx {

class AutopilotSwitch {
 public:
  virtual ~AutopilotSwitch() = default;
  // Engages the autopilot when it is off, hands the ship back when it is on.
  virtual void toggle() = 0;
  // Whether the autopilot flies the ship now.
  virtual bool is_auto() const = 0;
};

}  // namespace vx
