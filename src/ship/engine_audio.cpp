/*
 * Loads one looping sound on the first attach and starts it on two players, which then run without
 * being stopped here. From then on on_frame works by volume alone: it picks a target level for
 * each player from the registry's current player ship and moves part of the way there, so changes
 * of ship, pause and death need no events.
 */
#include "src/ship/engine_audio.h"

#include <algorithm>

#include "engine/audio/sound_player.h"
#include "engine/core/scene_tree.h"
#include "src/core/packed_sound.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

namespace {

// Moves by a share of the remaining gap, so a fraction of 1 lands exactly on the target.
void ease_volume(SoundPlayer* p, float target_db, float fraction) {
  p->set_volume_db(p->volume_db() + (target_db - p->volume_db()) * fraction);
}

}  // namespace

EngineAudio::EngineAudio() : Node("EngineAudio") {
  set_pause_mode(PauseMode::ALWAYS);
  engine_ = make_child<SoundPlayer>("Engine");
  afterburner_ = make_child<SoundPlayer>("Afterburner");
  engine_->set_volume_db(ENGINE_START_DB);
  afterburner_->set_volume_db(SILENT_DB);
}

void EngineAudio::on_attach() {
  if (started_) return;
  started_ = true;
  std::shared_ptr<SoundStream> stream =
      has_packed_files(*this) ? load_packed_sound(packed_files_of(*this), SOUND) : nullptr;
  if (!stream) return;  // both players stay, silent
  stream->set_looping(true);
  engine_->set_stream(stream);
  afterburner_->set_stream(stream);
  engine_->play();
  afterburner_->play();
}

void EngineAudio::on_frame(double frame_dt) {
  const float dt = float(frame_dt);
  const Registry* reg = svc<Registry>();
  const CombatShip* ship = reg ? reg->player() : nullptr;
  const bool paused = tree() && tree()->is_paused();
  // The cap stops a long frame from overshooting: from 0.2 seconds upward the volume simply
  // reaches its target.
  const float engine_k = std::min(1.0f, ENGINE_RATE * dt);
  if (!ship || ship->is_dead || paused) {
    ease_volume(engine_, SILENT_DB, engine_k);
    ease_volume(afterburner_, SILENT_DB, engine_k);
    return;
  }
  const float top = ship->data ? ship->data->max_speed : 1.0f;
  const float f = std::clamp(ship->current_speed() / std::max(top, 1.0f), 0.0f, 1.0f);
  // At rest the target is -34 dB, at half speed -22 and at top speed -10.
  ease_volume(engine_, ENGINE_REST_DB + f * ENGINE_RANGE_DB, engine_k);
  engine_->set_pitch(0.85f + f * 0.27f);
  const bool boosting = ship->in_afterburner && ship->ab_fuel > 0.0f;
  ease_volume(afterburner_, boosting ? BOOST_DB : SILENT_DB, std::min(1.0f, BOOST_RATE * dt));
  afterburner_->set_pitch(BOOST_PITCH);
}

}  // namespace vx
