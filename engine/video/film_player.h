#pragma once
// FilmPlayer: a widget that plays one film into its rectangle, stretched to fill it (whoever
// places it keeps the film's shape, such as a 16:9 letterbox). The pictures are decoded on a
// worker thread (FilmDecoder); each frame the widget shows the picture due at the film time,
// dropping any that came too late, and puts its Y, Cb and Cr planes into three one-byte
// textures that shaders/ui/film_yuv.glsl turns into colour. The sound plays on the master bus
// through a queued stream, and while it plays the film time follows it (the audio clock), so
// pictures keep to the sound; a silent film, or one with no audio device to play on, runs by
// the frame clock (the frame times the tree hands its nodes).
//
// Headless (a NullRenderer service, the null audio device): the clock, position() and the
// signals work as ever; no textures are made or filled.
//
// A film that cannot be opened gives one warning (TheoraFile) and `finished` on the next frame,
// so a screen that waits for the film's end moves on. What it does not do: seek, pause, loop,
// or scale the picture by its own aspect.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/signal.h"
#include "engine/io/files.h"
#include "engine/ui/widget.h"
#include "engine/video/theora_file.h"

namespace vx {

class FilmDecoder;
class GlslMaterial;
class PcmQueue;
class SoundPlayer;
class Texture;

// Where a film comes from: a packed data file, a file of the player's, or bytes in memory.
struct FilmSource {
  enum class Kind { NONE, PACKED, USER, BYTES };
  Kind kind = Kind::NONE;
  std::string root;  // PACKED / USER: the folder the path is checked against
  std::string path;  // the file, or the name used in messages for BYTES
  std::shared_ptr<const std::vector<uint8_t>> bytes;

  static FilmSource packed(const PackedFiles& files, std::string path);
  static FilmSource user(const UserFiles& files, std::string path);
  static FilmSource from_bytes(std::vector<uint8_t> bytes, std::string name);
  // Opens the source into file; false (with the warning) when it is no playable film.
  bool open(TheoraFile& file) const;
};

class FilmPlayer : public Widget {
 public:
  static constexpr const char* SHADER = "shaders/ui/film_yuv.glsl";
  // The film's sound, in dB on the master bus.
  static constexpr float SOUND_DB = 0.0f;

  explicit FilmPlayer(std::string name = "FilmPlayer");
  ~FilmPlayer() override;

  // The film the next play() opens; stops what plays.
  void set_source(FilmSource source);
  const FilmSource& source() const { return source_; }

  // Opens the film and plays it from the start, cutting what was playing. A film that does not
  // open makes `finished` fire on the next frame.
  void play();
  // Stops without `finished`; position() goes back to 0.
  void stop();
  bool is_playing() const { return playing_; }

  // Seconds of film time since play(): the audio clock while the sound plays, else the frame
  // clock. Held where it is while the decoder has not caught up.
  double position() const { return time_; }
  // The film's length in seconds when the file tells it.
  std::optional<double> length() const;
  // What the opened film is (zeroed before play() and after a failed open).
  const FilmInfo& info() const { return info_; }

  // The film clock waits for the decoder (or, with sound, the sound queue has run dry).
  bool is_buffering() const;
  // Pictures decoded and waiting for their time.
  size_t frames_ahead() const;
  // Pictures shown and dropped as late since play().
  int64_t frames_shown() const { return shown_; }
  int64_t frames_dropped() const { return dropped_; }
  // The picture on screen: its index, -1 before the first.
  int64_t shown_index() const { return shown_index_; }

  // Once per play() at the end of the film (after its last picture has had its time and its
  // sound has played out), or on the next frame after a play() that could not open the film.
  Signal<> finished;

  // The plane textures (null headless or before play()).
  const std::shared_ptr<Texture>& plane(int i) const { return planes_[i < 0 ? 0 : i > 2 ? 2 : i]; }

  void on_frame(double dt) override;
  void draw(Canvas& canvas) override;

 protected:
  void on_detach() override;

 private:
  void end(bool emit);
  bool uploads() const;
  void make_planes();
  void show(const FilmFrame& frame);
  double clock(double dt);
  double end_time() const;

  FilmSource source_;
  FilmInfo info_;
  std::unique_ptr<FilmDecoder> decoder_;
  std::shared_ptr<PcmQueue> sound_queue_;
  SoundPlayer* sound_ = nullptr;  // a child of ours: lives as long as we do
  std::shared_ptr<Texture> planes_[3];
  std::shared_ptr<GlslMaterial> material_;
  bool playing_ = false;
  bool failed_ = false;  // play() could not open: `finished` on the next frame
  bool sound_started_ = false;
  double time_ = 0.0;
  double last_shown_time_ = -1.0;
  int64_t shown_ = 0;
  int64_t dropped_ = 0;
  int64_t shown_index_ = -1;
};

}  // namespace vx
