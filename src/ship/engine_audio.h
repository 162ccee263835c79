#pragma once
// EngineAudio: the player ship's engine hum and afterburner roar, two endless loops of one
// sound file whose volume and pitch follow the player's speed and afterburner. The mission
// adds one to its scene right after the camera.
//
// It steps while the game is paused, so the loops fade out instead of freezing, and fades
// them while the player's ship is gone or dead. Without the sound file both players exist
// and follow the same volumes and pitches, silently.
#include "engine/core/node.h"

namespace vx {

class SoundPlayer;

class EngineAudio : public Node {
 public:
  static constexpr const char* SOUND = "audio/afterburner.mp3";
  static constexpr float SILENT_DB = -60.0f;
  static constexpr float ENGINE_START_DB = -40.0f;
  static constexpr float ENGINE_REST_DB = -34.0f;
  static constexpr float ENGINE_RANGE_DB = 24.0f;  // added at top speed
  static constexpr float BOOST_DB = -5.0f;
  static constexpr float ENGINE_RATE = 5.0f;  // per second, fraction of the way
  static constexpr float BOOST_RATE = 7.0f;
  static constexpr float BOOST_PITCH = 1.18f;

  EngineAudio();

  void on_attach() override;
  void on_frame(double dt) override;

  SoundPlayer* engine() const { return engine_; }
  SoundPlayer* afterburner() const { return afterburner_; }

 private:
  SoundPlayer* engine_ = nullptr;
  SoundPlayer* afterburner_ = nullptr;
  bool started_ = false;
};

}  // namespace vx
