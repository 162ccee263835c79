/*
 * Chooses and starts the background track, either from a shuffled rotation or from a pinned name.
 * Attaching builds the rotation and sets up the wait for a first press; after that the player's
 * stream_ended signal keeps the rotation going by calling play_random. pinned_ decides the mode:
 * play_track fills it before start_pinned runs, and play_random empties it. Streams in cache_ are
 * shared by both modes, so each one sets the loop flag again before playing.
 */
#include "src/core/music.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "src/core/audio.h"
#include "src/core/audio_index.h"
#include "src/core/packed_sound.h"

namespace vx {

namespace {

std::string path_of(const std::string& filename) {
  return std::string(AudioIndex::MUSIC_FOLDER) + "/" + filename;
}

bool starts_with_track(const std::string& name) {
  // substr copes with names shorter than five characters, and the folding lets "Track_01.mp3"
  // match as well.
  std::string l = name.substr(0, 5);
  for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
  return l == "track";
}

}  // namespace

Music::Music() : Node("Music") {
  // Music goes on under the pause menu.
  set_pause_mode(PauseMode::ALWAYS);
  SoundPlayer* p = make_child<SoundPlayer>("Player");
  p->stream_ended.connect(this, [this] { play_random(); });
  player_ = p;
}

void Music::on_attach() {
  build_rotation();
  if (const Settings* s = svc<Settings>()) set_volume(float(s->music_volume));
  // Attaching again must not add a second handler; 0 in input_handler_ means none was added yet.
  if (started_ || input_handler_) return;
  if (InputState* input = svc<InputState>()) {
    input_handler_ = input->router().add_raw_handler(
        this, [this](InputEvent& event) { handle_first_press(event); });
  }
}

void Music::build_rotation() {
  rotation_.clear();
  if (!has_packed_files(*this)) return;
  const PackedFiles files = packed_files_of(*this);
  // A file can be both in the fixed index and in the folder listing, so add skips paths already
  // present; a duplicate would be drawn twice as often.
  auto add = [&](const std::string& name) {
    const std::string path = path_of(name);
    if (std::find(rotation_.begin(), rotation_.end(), path) == rotation_.end())
      rotation_.push_back(path);
  };
  for (const char* name : AudioIndex::MUSIC)
    if (files.exists(path_of(name))) add(name);
  IoResult<std::vector<FolderEntry>> folder = files.list(AudioIndex::MUSIC_FOLDER);
  if (!folder.ok) return;  // no music packed: the drone plays instead, without a warning
  for (const FolderEntry& e : folder.value)
    if (!e.is_folder && starts_with_track(e.name) && is_sound_file_name(e.name)) add(e.name);
}

bool Music::is_ambient(const std::string& filename) const {
  return std::find(rotation_.begin(), rotation_.end(), path_of(filename)) != rotation_.end();
}

void Music::handle_first_press(const InputEvent& event) {
  if (started_) return;
  const bool press =
      event.pressed && (event.kind == InputKind::MOUSE_BUTTON || event.kind == InputKind::KEY ||
                        event.kind == InputKind::TOUCH);
  if (!press) return;
  started_ = true;
  // Its work is done; later presses need not pass here (the router allows removal from
  // inside a handler).
  if (InputState* input = svc<InputState>()) input->router().remove_raw_handler(input_handler_);
  const Os* os = tree() ? tree()->os() : nullptr;
  const bool web = os && os->has_feature("web");
  SoundPlayer* p = player();
  // On the web the track is started again even if the player reports playing, because browsers
  // hold sound back until a gesture. Elsewhere music that already plays is left alone.
  if (web || !p || !p->is_playing()) {
    if (!pinned_.empty())
      start_pinned();
    else
      play_random();
  }
}

std::shared_ptr<SoundStream> Music::load_track(const std::string& filename) {
  auto it = cache_.find(filename);
  if (it != cache_.end()) return it->second;
  return load_packed_sound(packed_files_of(*this), path_of(filename));
}

void Music::play_random() {
  pinned_.clear();
  if (rotation_.empty()) {
    if (Audio* audio = svc<Audio>()) audio->play_music_calm();
    return;
  }
  const int n = int(rotation_.size());
  int index = tree() ? int(tree()->rng().range_int(0, n - 1)) : 0;
  // A repeat moves on to the next entry: with 3 tracks, a draw of 2 after 2 becomes 0. A single
  // track has to repeat.
  if (n > 1 && index == last_index_) index = (index + 1) % n;
  last_index_ = index;
  const std::string& path = rotation_[size_t(index)];
  // Strips the folder and its slash, so "audio/music/track_01.mp3" becomes "track_01.mp3", the
  // form in which cache_ is keyed.
  const std::string filename = path.substr(std::string(AudioIndex::MUSIC_FOLDER).size() + 1);
  std::shared_ptr<SoundStream> stream = load_track(filename);
  SoundPlayer* p = player();
  if (!stream || !p) return;
  // A cached stream may still carry the loop flag start_pinned gave it; left on, the track would
  // not end and the rotation would stop there.
  if (has_loop_flag(filename)) stream->set_looping(false);
  p->set_stream(std::move(stream));
  p->play();
}

void Music::play_track(const std::string& filename) {
  if (is_ambient(filename)) {
    const int64_t pick = tree() ? tree()->rng().range_int(0, int64_t(NEW_TRACKS.size()) - 1) : 0;
    pinned_ = NEW_TRACKS[size_t(pick)];
  } else {
    pinned_ = filename;
  }
  start_pinned();
}

void Music::start_pinned() {
  std::shared_ptr<SoundStream> stream;
  // The cache is asked first, so a preloaded track needs no file access. A stream loaded below is
  // not stored; only preload_track fills the cache.
  auto it = cache_.find(pinned_);
  if (it != cache_.end()) {
    stream = it->second;
  } else {
    const PackedFiles files = packed_files_of(*this);
    if (pinned_.empty() || !has_packed_files(*this) || !files.exists(path_of(pinned_))) {
      play_random();
      return;
    }
    stream = load_packed_sound(files, path_of(pinned_));
  }
  SoundPlayer* p = player();
  if (!stream || !p) return;
  if (has_loop_flag(pinned_)) stream->set_looping(true);
  p->set_stream(std::move(stream));
  p->play();
}

void Music::ensure_ambient() {
  SoundPlayer* p = player();
  // play_random is what un-pins here, so a pinned track gives way even while it is playing.
  if (!pinned_.empty()) {
    play_random();
  } else if (started_ && (!p || !p->is_playing())) {
    play_random();
  }
}

void Music::preload_track(const std::string& filename) {
  if (filename.empty() || !has_packed_files(*this)) return;
  std::vector<std::string> wanted;
  if (is_ambient(filename))
    wanted.assign(NEW_TRACKS.begin(), NEW_TRACKS.end());
  else
    wanted.push_back(filename);
  const PackedFiles files = packed_files_of(*this);
  for (const std::string& name : wanted) {
    if (cache_.count(name) || !files.exists(path_of(name))) continue;
    if (auto stream = load_packed_sound(files, path_of(name))) cache_[name] = std::move(stream);
  }
}

void Music::set_volume(float linear) {
  // The lower bound keeps log10 away from zero: 0.0001 gives -80 dB, 0.5 about -6 dB and 1 gives 0
  // dB.
  const double v = std::clamp(double(linear), 0.0001, 1.0);
  if (SoundPlayer* p = player()) p->set_volume_db(float(20.0 * std::log10(v)));
}

}  // namespace vx
