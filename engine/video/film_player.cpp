/*
 * Plays a film inside a widget's rectangle. play() opens the source, connects the sound and starts
 * a decoder; each frame then advances the film clock, takes the latest picture due and copies its
 * planes into textures that draw() shows through a material. The clock follows the sound while it
 * plays and the frame time otherwise. Stopping, changing the source, leaving the tree and reaching
 * the end all go through end(), which takes playback apart.
 */
#include "engine/video/film_player.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/pcm_queue.h"
#include "engine/audio/sound_player.h"
#include "engine/audio/sound_stream.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/video/film_decoder.h"

namespace vx {

FilmSource FilmSource::packed(const PackedFiles& files, std::string path) {
  FilmSource s;
  s.kind = Kind::PACKED;
  s.root = files.root();
  s.path = std::move(path);
  return s;
}

FilmSource FilmSource::user(const UserFiles& files, std::string path) {
  FilmSource s;
  s.kind = Kind::USER;
  s.root = files.root();
  s.path = std::move(path);
  return s;
}

FilmSource FilmSource::from_bytes(std::vector<uint8_t> bytes, std::string name) {
  FilmSource s;
  s.kind = Kind::BYTES;
  s.path = std::move(name);
  // Held by shared pointer, so copies of the source share one buffer.
  s.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return s;
}

bool FilmSource::open(TheoraFile& file) const {
  switch (kind) {
    case Kind::PACKED: return file.open_packed(PackedFiles(root), path);
    case Kind::USER: return file.open_user(UserFiles(root), path);
    case Kind::BYTES: return bytes && file.open_bytes(*bytes, path);
    case Kind::NONE: break;
  }
  std::fprintf(stderr, "video: no film was given to play\n");
  return false;
}

FilmPlayer::FilmPlayer(std::string name) : Widget(std::move(name)) {
  sound_ = make_child<SoundPlayer>("FilmSound");
  sound_->set_volume_db(SOUND_DB);
  resized.connect([this] { request_redraw(); });
}

FilmPlayer::~FilmPlayer() = default;

void FilmPlayer::set_source(FilmSource source) {
  // Playback stops first, so the decoder is gone before the source it was opened from is replaced.
  end(false);
  source_ = std::move(source);
}

// Only a headless renderer turns uploads off; having no renderer service does not.
bool FilmPlayer::uploads() const {
  const Renderer* r = svc<Renderer>();
  return !(r && r->is_headless());
}

void FilmPlayer::play() {
  end(false);
  time_ = 0.0;
  last_shown_time_ = -1.0;
  shown_ = dropped_ = 0;
  shown_index_ = -1;
  // Set before the open, so a failure still counts as playing: the next on_frame sees failed_ and
  // emits finished, after play() has returned.
  playing_ = true;
  auto file = std::make_unique<TheoraFile>();
  if (!source_.open(*file)) {
    info_ = FilmInfo{};
    failed_ = true;
    return;
  }
  info_ = file->info();
  // The sound gets a queue only when it really plays: otherwise nothing would drain it.
  if (info_.has_sound) {
    sound_queue_ = std::make_shared<PcmQueue>(info_.sound_rate, info_.sound_channels);
    sound_->set_stream(SoundStream::queued(sound_queue_, source_.path));
    sound_->play();
    sound_started_ = sound_->is_playing();
    // With the queue gone the decoder is given no sound, and clock() runs on frame time.
    if (!sound_started_) sound_queue_.reset();
  }
  decoder_ = std::make_unique<FilmDecoder>(std::move(file), sound_queue_);
  if (uploads()) make_planes();
}

void FilmPlayer::stop() {
  end(false);
  time_ = 0.0;
}

void FilmPlayer::end(bool emit) {
  // Destroying the decoder joins its worker, so nothing pushes into the sound queue while it is
  // taken down.
  decoder_.reset();
  sound_->stop();
  sound_->set_stream(nullptr);
  sound_queue_.reset();
  sound_started_ = false;
  failed_ = false;
  const bool was_playing = playing_;
  playing_ = false;
  // Comes last, with playing_ already false, so a handler can call play() again without its new
  // state being undone here.
  if (emit && was_playing) finished.emit();
}

void FilmPlayer::on_detach() {
  end(false);
  Widget::on_detach();
}

std::optional<double> FilmPlayer::length() const { return info_.length; }

void FilmPlayer::make_planes() {
  const int w = info_.width, h = info_.height;
  const int cw = info_.chroma_width(), ch = info_.chroma_height();
  // Black until the first picture: video-range black is luma 16, chroma at its middle.
  const uint8_t black = info_.full_range ? 0 : 16;
  TextureOptions options = Texture::clamped();
  planes_[0] = Texture::from_bytes(w, h, TextureFormat::R8,
                                   std::vector<uint8_t>(size_t(w) * size_t(h), black), options);
  for (int i = 1; i < 3; ++i)
    planes_[i] = Texture::from_bytes(cw, ch, TextureFormat::R8,
                                     std::vector<uint8_t>(size_t(cw) * size_t(ch), 128), options);
  // The material is loaded once and kept for later plays; the planes are new each time, so the
  // parameters below are set on every call.
  if (!material_) {
    if (!GlslMaterial::exists(SHADER)) {
      std::fprintf(stderr, "video: %s is missing; films show nothing\n", SHADER);
      return;
    }
    material_ = GlslMaterial::load(SHADER);
    set_material(material_);
  }
  material_->set_param("film_y", planes_[0]);
  material_->set_param("film_cb", planes_[1]);
  material_->set_param("film_cr", planes_[2]);
  material_->set_param("film_full_range", info_.full_range ? 1.0f : 0.0f);
  request_redraw();
}

void FilmPlayer::show(const FilmFrame& frame) {
  // Kept up to date even without textures, because end_time() and the end of the film depend on
  // the time of the last picture.
  shown_index_ = frame.index;
  last_shown_time_ = frame.time;
  ++shown_;
  if (!planes_[0]) return;
  planes_[0]->update_bytes(frame.y);
  planes_[1]->update_bytes(frame.cb);
  planes_[2]->update_bytes(frame.cr);
}

// The last picture stays for one frame length: shown at 2.00 in a 25 fps film, it ends at 2.04.
// With none shown the result is 0.
double FilmPlayer::end_time() const {
  return last_shown_time_ < 0 ? 0.0 : last_shown_time_ + 1.0 / info_.fps();
}

// Film time never runs backwards. With sound it is frames played over the rate, so 72000 at 48000
// gives 1.5 s; a negative count falls through to the frame clock.
double FilmPlayer::clock(double dt) {
  const int64_t played = sound_started_ ? sound_->played_frames() : -1;
  if (played >= 0) {
    const bool sound_dry = sound_queue_->available_frames() == 0 && !sound_queue_->is_finished();
    // Sound stored far behind its pictures: the sound cannot come before pictures are taken,
    // so the frame clock takes over rather than both waiting on each other.
    if (sound_dry && decoder_->is_full()) return time_ + dt;
    // The frame clock may have run ahead of the sound; time then holds until the sound catches up.
    return std::max(time_, double(played) / info_.sound_rate);
  }
  double next = time_ + dt;
  // The decoder is behind: the film holds on its last picture rather than skipping ahead.
  if (!decoder_->is_done() && decoder_->queued() == 0)
    next = std::min(next, std::max(time_, end_time()));
  return next;
}

size_t FilmPlayer::frames_ahead() const { return decoder_ ? decoder_->queued() : 0; }

bool FilmPlayer::is_buffering() const {
  if (!playing_ || !decoder_ || decoder_->is_done()) return false;
  // While the sound plays it alone decides; otherwise an empty picture queue counts once the last
  // picture's time is used up.
  if (sound_started_ && sound_->is_playing())
    return sound_queue_->available_frames() == 0 && !sound_queue_->is_finished();
  return decoder_->queued() == 0 && time_ >= end_time();
}

void FilmPlayer::on_frame(double dt) {
  if (!playing_) return;
  // Must come before clock(): after a failed open there is no decoder to ask.
  if (failed_) {
    end(true);
    return;
  }
  time_ = clock(std::max(dt, 0.0));
  int late = 0;
  if (std::unique_ptr<FilmFrame> frame = decoder_->take_due(time_, &late)) {
    show(*frame);
    decoder_->recycle(std::move(frame));
  }
  dropped_ += late;
  const bool sound_done = !(sound_started_ && sound_->is_playing());
  // is_done() is asked before queued(): the worker sets it after its last push, so an empty queue
  // seen afterwards is final. In the other order a last picture could slip in between and be lost.
  if (decoder_->is_done() && decoder_->queued() == 0 && sound_done && time_ >= end_time())
    end(true);
}

void FilmPlayer::draw(Canvas& canvas) {
  // The planes outlive end(), so the last picture stays visible after the film until a later
  // play() makes new ones.
  if (!planes_[0] || !material_) return;
  canvas.draw_texture_rect(planes_[0], Vec2(0), size());
}

}  // namespace vx
