/*
 * Keeps a bank of sounds by key and plays them through a fixed ring of players. The constructor
 * fills the bank with synthesized sounds, and entering the tree lets packed files replace them key
 * by key. An entry therefore gives its synthesized stream or its file variants, and play,
 * loop_stream and streams_of all look at the synthesized one first. Music has a separate player,
 * so effects cannot cut it off.
 */
#include "src/core/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "engine/core/scene_tree.h"
#include "src/core/audio_index.h"
#include "src/core/packed_sound.h"
#include "src/core/sound_synth.h"

namespace vx {

namespace {

// The bank is the same in every run: its noise comes from a source of its own rather than the
// run's seeded one, which the sounds would otherwise shift for everything drawn after them.
constexpr uint64_t BANK_NOISE_SEED = 0xA0D10;

// The empty test matters because all_of is true for an empty range: without it "laser_.wav" would
// lose its underscore and become "laser".
bool is_whole_number(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Audio::Audio() : Node("Audio") {
  for (int i = 0; i < POLYPHONY; ++i)
    players_.emplace_back(make_child<SoundPlayer>("Sfx" + std::to_string(i)));
  SoundPlayer* music = make_child<SoundPlayer>("Music");
  music->set_volume_db(MUSIC_START_DB);
  music->set_pause_mode(PauseMode::ALWAYS);
  music_ = music;

  Rng noise(BANK_NOISE_SEED);
  for (const synth::Recipe& r : synth::bank_recipes()) {
    PcmSound pcm{.samples = synth::make(r, noise), .rate = RATE};
    // Only the hum generator's sounds loop; the others end by themselves and leave their player
    // idle.
    pcm.loop = r.generator == synth::Generator::HUM_LOOP;
    bank_[r.key].synthesized = SoundStream::from_pcm16(std::move(pcm), r.key);
  }
}

void Audio::on_attach() {
  if (has_packed_files(*this)) load_sound_files(packed_files_of(*this));
}

std::string Audio::key_of_file(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  std::string key = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  const size_t cut = key.rfind('_');
  if (cut != std::string::npos && is_whole_number(key.substr(cut + 1))) key.resize(cut);
  return key;
}

void Audio::load_sound_files(const PackedFiles& files) {
  std::vector<std::string> candidates;
  // Index and folder listing usually name the same files. The set lets each name in once, since a
  // repeat would load as a second variant and be picked more often.
  std::set<std::string> listed;
  for (const char* name : AudioIndex::SFX)
    if (listed.insert(name).second) candidates.emplace_back(name);
  // A missing folder is the normal case of a build without sound files: no warning.
  IoResult<std::vector<FolderEntry>> folder = files.list(AudioIndex::SFX_FOLDER);
  if (folder.ok) {
    for (const FolderEntry& e : folder.value)
      if (!e.is_folder && is_sound_file_name(e.name) && listed.insert(e.name).second)
        candidates.push_back(e.name);
  }

  // Streams are gathered before the bank is touched, so a key whose files are all absent or
  // unreadable never appears here and keeps its synthesized sound. Loading again replaces a key's
  // variants instead of adding to them.
  std::map<std::string, std::vector<std::shared_ptr<SoundStream>>> found;
  for (const std::string& name : candidates) {
    const std::string path = std::string(AudioIndex::SFX_FOLDER) + "/" + name;
    if (!files.exists(path)) continue;
    if (auto stream = load_packed_sound(files, path)) found[key_of_file(name)].push_back(stream);
  }
  for (auto& [key, variants] : found) {
    Entry& e = bank_[key];
    e.synthesized.reset();
    e.variants = std::move(variants);
  }
}

void Audio::play(const std::string& key, double pitch, double volume_db) {
  auto it = bank_.find(key);
  if (it == bank_.end()) return;
  const Entry& e = it->second;
  std::shared_ptr<SoundStream> stream = e.synthesized;
  // The tree's generator serves both the variant pick and the pitch jitter, so each sound played
  // advances the run's random sequence. Outside a tree the first variant plays at the exact pitch.
  Rng* rng = tree() ? &tree()->rng() : nullptr;
  if (!stream) {
    if (e.variants.empty()) return;
    size_t pick = 0;
    if (rng && e.variants.size() > 1) pick = size_t(rng->range_int(0, int64_t(e.variants.size()) - 1));
    stream = e.variants[pick];
  }
  SoundPlayer* player = players_[size_t(next_)].get();
  // The ring moves on before the null check, so a freed player costs one sound per round and
  // cannot block the next.
  next_ = (next_ + 1) % POLYPHONY;
  if (!player) return;
  const double jitter = rng ? rng->range(-PITCH_JITTER, PITCH_JITTER) : 0.0;
  player->set_stream(std::move(stream));
  // Clamping comes after the jitter: 1.98 + 0.05 gives 2.03, which is held at 2.0.
  player->set_pitch(float(std::clamp(pitch + jitter, PITCH_MIN, PITCH_MAX)));
  player->set_volume_db(float(volume_db));
  player->play();
}

std::shared_ptr<SoundStream> Audio::loop_stream(const std::string& key) const {
  auto it = bank_.find(key);
  return it == bank_.end() ? nullptr : it->second.synthesized;
}

void Audio::set_music_volume(float linear) {
  // The lower bound keeps log10 away from zero, where it is minus infinity. A value of 0.5 gives
  // about -6 dB.
  const double v = std::clamp(double(linear), 0.0001, 1.0);
  if (SoundPlayer* m = music_.get()) m->set_volume_db(float(20.0 * std::log10(v)));
}

void Audio::play_music_calm() {
  SoundPlayer* m = music_.get();
  if (!m) return;
  m->set_stream(SoundStream::from_pcm16(
      PcmSound{.samples = synth::calm_drone(), .rate = RATE, .loop = true}, "calm_drone"));
  m->play();
}

std::vector<std::shared_ptr<SoundStream>> Audio::streams_of(const std::string& key) const {
  auto it = bank_.find(key);
  if (it == bank_.end()) return {};
  if (it->second.synthesized) return {it->second.synthesized};
  return it->second.variants;
}

bool Audio::is_synthesized(const std::string& key) const {
  auto it = bank_.find(key);
  return it != bank_.end() && it->second.synthesized != nullptr;
}

std::vector<std::string> Audio::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, e] : bank_) out.push_back(key);
  return out;
}

SoundPlayer* Audio::effect_player(int i) const {
  return i >= 0 && i < int(players_.size()) ? players_[size_t(i)].get() : nullptr;
}

}  // namespace vx
