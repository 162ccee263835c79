/*
 * Keeps one entry for each player that holds a voice and turns the player's state into back end
 * calls. start_voice claims the voice; update then resends its settings every step, lets the back
 * end feed it and retires it when its sound runs out. End-of-stream signals go out only after that
 * walk, because their listeners may change the list. In loopback, render drives the same update
 * from mixed frames instead of the frame loop.
 */
#include "engine/audio/audio_device.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/audio_backend.h"
#include "engine/audio/decibels.h"
#include "engine/audio/sound_playback.h"

namespace vx {

namespace {

// Loopback renders in blocks this long, stepping the device between them as the frame loop
// would: short against the 8192-frame chunks that long streams are queued in.
constexpr int RENDER_BLOCK = 1024;

}  // namespace

AudioDevice::AudioDevice(const AudioDeviceDesc& desc) : Node("AudioDevice") {
  // If the device stopped with the tree, update would not run and no voice would be told to pause.
  set_pause_mode(PauseMode::ALWAYS);
  set_frame_priority(FRAME_PRIORITY);
  if (desc.output != AudioOutput::NONE) {
    std::string error;
    const bool loopback = desc.output == AudioOutput::LOOPBACK;
    backend_ = audio_detail::make_openal_backend(loopback, desc.loopback_rate,
                                                 desc.loopback_channels, &error);
    if (backend_) {
      output_ = desc.output;
    } else {
      std::fprintf(stderr, "audio: the %s did not open (%s); running without sound\n",
                   loopback ? "loopback device" : "sound device", error.c_str());
    }
  }
  // From here on backend_ is never null, so the other methods use it unchecked. output_ is still
  // NONE on this path.
  if (!backend_) backend_ = audio_detail::make_null_backend();
  backend_->set_master_gain(1.0f);
  backend_->set_listener(listener_);
}

AudioDevice::~AudioDevice() {
  // Players that outlive the device find their Weak null; their voices go with the backend.
  for (Entry& e : entries_) {
    // The playback pointer may be followed only while its owner resolves, hence the test before
    // the write.
    if (ObjectTable::instance().resolve(e.owner)) e.playback->playing_ = false;
  }
  entries_.clear();
}

audio_detail::VoiceParams AudioDevice::params_for(SoundPlayback& p) const {
  audio_detail::VoiceParams v;
  v.gain = db_to_gain(p.volume_db_);
  v.pitch = p.pitch_;
  v.paused = !p.playback_node().can_run();
  float near = 0.0f, far = 0.0f;
  if (p.spatial(&v.position, &near, &far)) {
    v.positional = true;
    // Full gain up to near, then near / d, and silence beyond far. With near 2 and far 50, a sound
    // at 8 plays at 2 / 8 = 0.25 of its volume, and one at 60 at 0.
    float d = glm::length(v.position - listener_.origin);
    if (d > far)
      v.gain = 0.0f;
    else if (d > near)
      v.gain *= near / d;
  }
  return v;
}

int AudioDevice::mix_rate() const { return backend_->rate(); }
int AudioDevice::channels() const { return backend_->channels(); }

void AudioDevice::set_master_volume_db(float db) {
  master_db_ = db;
  backend_->set_master_gain(db_to_gain(db));
}

void AudioDevice::set_listener_transform(const Transform& listener) {
  listener_ = listener;
  backend_->set_listener(listener);
}

void AudioDevice::set_listener_node(const WorldNode* node) {
  listener_node_ = node;
  if (node) set_listener_transform(node->world_transform());
}

AudioDevice::Entry* AudioDevice::find_entry(const SoundPlayback& playback) {
  // The pointer returned points into entries_, so it holds only until the next insertion or erase.
  for (Entry& e : entries_)
    if (e.playback == &playback) return &e;
  return nullptr;
}

bool AudioDevice::start_voice(SoundPlayback& playback, int64_t from_frame) {
  // A player that already has a voice restarts on it, so it never holds two.
  Entry* entry = find_entry(playback);
  if (!entry) {
    int voice = backend_->add_voice();
    if (voice < 0) {
      if (!warned_full_)
        std::fprintf(stderr, "audio: no free voice for '%s' (%zu playing); it stays silent\n",
                     playback.playback_node().name().c_str(), entries_.size());
      warned_full_ = true;
      return false;
    }
    entries_.push_back(Entry{playback.playback_node().id(), &playback, voice});
    entry = &entries_.back();
  }
  auto params = params_for(playback);
  if (backend_->start(entry->voice, playback.stream_, from_frame, params)) return true;
  // A failed start gives up the voice, even one held from an earlier sound, so no silent entry
  // stays in the list.
  stop_voice(playback);
  return false;
}

void AudioDevice::stop_voice(SoundPlayback& playback) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].playback != &playback) continue;
    backend_->remove_voice(entries_[i].voice);
    entries_.erase(entries_.begin() + long(i));
    return;
  }
}

void AudioDevice::refresh_voice(SoundPlayback& playback) {
  Entry* entry = find_entry(playback);
  if (!entry) return;
  backend_->apply(entry->voice, params_for(playback));
}

int64_t AudioDevice::played_frames(const SoundPlayback& playback) {
  Entry* entry = find_entry(playback);
  // -1 covers both a player without a voice and a stream whose kind the back end does not count.
  return entry ? backend_->played_frames(entry->voice) : -1;
}

void AudioDevice::update(double dt) {
  // Once the followed node is freed this is null, and the listener stays at its last place.
  if (const WorldNode* node = listener_node_.get()) {
    const Transform& t = node->world_transform();
    if (!(t == listener_)) set_listener_transform(t);
  }
  // i moves on only past an entry that stays; after an erase the next entry has slid into the same
  // index.
  for (size_t i = 0; i < entries_.size();) {
    Entry& e = entries_[i];
    if (!ObjectTable::instance().resolve(e.owner)) {
      // Cannot happen while playbacks leave in their destructors; kept so it never crashes.
      backend_->remove_voice(e.voice);
      entries_.erase(entries_.begin() + long(i));
      continue;
    }
    SoundPlayback& p = *e.playback;
    // Settings go before service, which passes over paused voices: a player paused in this frame
    // gets no further time.
    backend_->apply(e.voice, params_for(p));
    if (backend_->service(e.voice, dt)) {
      // The id is kept, not the pointer, since the player may be freed before its turn to signal.
      // Clearing playing_ and device_ now means listeners find the player already detached.
      ended_.push_back(e.owner);
      p.playing_ = false;
      p.device_.reset();
      backend_->remove_voice(e.voice);
      entries_.erase(entries_.begin() + long(i));
      continue;
    }
    ++i;
  }
  backend_->end_update();
  if (ended_.empty()) return;
  // Listeners may start, stop or free players, so the list is walked only after the voices.
  // Swapped with a kept list rather than a new one: a frame where a sound ends allocates
  // nothing.
  ending_.clear();
  ending_.swap(ended_);
  // Each id is resolved just before its signal, because an earlier listener may have freed that
  // player.
  for (ObjectId id : ending_)
    if (auto* p = dynamic_cast<SoundPlayback*>(ObjectTable::instance().resolve(id)))
      p->stream_ended.emit();
  ending_.clear();
}

bool AudioDevice::render(float* out, int frames) {
  // Zero frames is accepted: nothing is mixed, update does not run and the result is true.
  if (output_ != AudioOutput::LOOPBACK || !out || frames < 0) return false;
  const int ch = backend_->channels();
  for (int done = 0; done < frames;) {
    // 2500 frames go as 1024, 1024 and 452. In stereo the second block starts 2048 floats into
    // out.
    int n = std::min(RENDER_BLOCK, frames - done);
    backend_->render(out + size_t(done) * ch, n);
    done += n;
    // The step is the length of the block just mixed, 1024 / 44100 or about 0.023 s. Running it
    // after the mix lets the device refill what that block used up, and a sound started by a
    // listener is heard from the next block.
    update(double(n) / backend_->rate());
  }
  return true;
}

}  // namespace vx
