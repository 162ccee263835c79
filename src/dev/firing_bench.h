#pragma once
// FiringBench, "scenes/dev/bench": what one fighter firing every primary costs. A friendly
// assault fighter, the player's by flag only (not the registry's player) and invulnerable,
// holds primary fire at four invulnerable hostile dummies 120 m ahead. An on-screen label,
// rewritten every frame, shows whether it fires, the frame rate now and over the last 30
// frames, the live bolts and pooled projectiles, the pool's projectile objects and the
// ship-model materials made since the start. Space (a fresh press) toggles firing; firing
// starts on. It runs until closed.
#include <deque>
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;
class Label;
class WeaponSystem;

class FiringBench : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/bench";
  static constexpr int KEPT_READINGS = 30;
  static constexpr int PREWARM = 64;

  // What the label shows.
  struct Figures {
    bool firing = true;
    int fps_now = 0, fps_avg = 0, fps_min = 0;
    int live = 0;
    int created = 0, created_since = 0;
    int materials = 0, materials_since = 0;
    double seconds = 0.0;
  };
  // The five lines, joined by newlines.
  static std::string label_text(const Figures& f);

  FiringBench();
  static void register_scene();

  void build() override;
  void each_frame(double dt) override;
  void on_input(InputEvent& event) override;

  bool firing() const { return firing_; }
  CombatShip* shooter() const;
  Label* label() const;
  const Figures& figures() const { return figures_; }

 private:
  Weak<CombatShip> ship_;
  Weak<WeaponSystem> weapons_;
  Weak<Label> label_;
  bool firing_ = true;
  std::deque<double> readings_;
  int start_created_ = 0;
  int start_materials_ = 0;
  double elapsed_ = 0.0;
  Figures figures_;
};

}  // namespace vx
