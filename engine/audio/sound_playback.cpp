/*
 * Drives one voice on an audio device and keeps a weak link to that device while the voice is in
 * use. Volume and pitch are stored first, then the linked device is told to refresh, so values set
 * while nothing plays are kept for later.
 */
#include "engine/audio/sound_playback.h"

#include <cmath>

#include "engine/audio/audio_device.h"

namespace vx {

SoundPlayback::~SoundPlayback() { release_voice(); }

void SoundPlayback::release_voice() {
  if (AudioDevice* device = device_.get()) device->stop_voice(*this);
  device_.reset();
  playing_ = false;
}

void SoundPlayback::set_stream(std::shared_ptr<SoundStream> stream) {
  stop();
  stream_ = std::move(stream);
}

void SoundPlayback::set_volume_db(float db) {
  volume_db_ = db;
  if (AudioDevice* device = device_.get()) device->refresh_voice(*this);
}

void SoundPlayback::set_pitch(float scale) {
  // NaN and infinity fail the finite test and become 0.01, as zero and negative scales do.
  pitch_ = std::isfinite(scale) && scale > 0.01f ? scale : 0.01f;
  if (AudioDevice* device = device_.get()) device->refresh_voice(*this);
}

void SoundPlayback::play(double from_seconds) {
  AudioDevice* device = playback_node().svc<AudioDevice>();
  // A player that moved to another tree leaves its old device first.
  if (device_.get() && device_.get() != device) release_voice();
  playing_ = false;
  if (!device || !stream_) return;
  int64_t from = std::isfinite(from_seconds) && from_seconds > 0.0
                     ? int64_t(from_seconds * stream_->rate())
                     : 0;
  // A start at or past the end wraps to the beginning: 2.0 s into 88200 frames at 44100 Hz gives
  // frame 88200, so 0.
  if (from >= stream_->frame_count()) from = 0;
  device_ = device;
  playing_ = device->start_voice(*this, from);
  if (!playing_) device_.reset();
}

int64_t SoundPlayback::played_frames() const {
  AudioDevice* device = device_.get();
  if (!playing_ || !device || !stream_ || !stream_->is_queued()) return -1;
  return device->played_frames(*this);
}

void SoundPlayback::stop() {
  if (AudioDevice* device = device_.get()) device->stop_voice(*this);
  device_.reset();
  playing_ = false;
}

}  // namespace vx
