#pragma once
// TheoraFile: an Ogg film read for playing. libogg splits the file into its streams; the first
// Theora stream gives the pictures and the first Vorbis stream, when there is one, the sound;
// any other stream (a second track, subtitles, a skeleton) is skipped. The headers tell the
// picture size and where it sits in the coded frame, the frame rate and the chroma layout.
//
// Reading is one pass from the start: next_frame decodes up to the next picture and hands over
// the sound decoded on the way. The file is read in small pieces as it plays, so a long film
// costs little memory; films given as bytes are read from memory.
//
// Bad input never crashes and never hangs: a missing, cut-short, non-Ogg or picture-less file
// makes open fail with one warning on stderr naming it; a stream that breaks while playing
// ends there. What it does not do: seek, encode, or convert colours (the player's shader does).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"

namespace vx {

class PackedFiles;
class UserFiles;

// How the two chroma planes are sampled against the luma plane.
enum class ChromaLayout {
  YUV420,  // half width, half height
  YUV422,  // half width, full height
  YUV444,  // full size
};

struct FilmInfo {
  int width = 0, height = 0;              // the picture, pixels
  int frame_width = 0, frame_height = 0;  // the coded frame the picture sits in
  int offset_x = 0, offset_y = 0;         // the picture's top left inside the frame
  int fps_numerator = 0, fps_denominator = 1;
  ChromaLayout layout = ChromaLayout::YUV420;
  // Theora stores video-range samples (luma 16..235, chroma 16..240); kept as a field so the
  // colour conversion does not have to assume it.
  bool full_range = false;
  bool has_sound = false;
  int sound_rate = 0;      // Hz
  int sound_channels = 0;  // 1 or 2 as handed over (more are cut to the first two)
  // Seconds, from the last picture's position at the end of the file; empty when the file
  // does not tell (cut short, or read from a source that cannot look ahead).
  std::optional<double> length;

  double fps() const { return fps_denominator > 0 ? double(fps_numerator) / fps_denominator : 0; }
  int chroma_width() const { return layout == ChromaLayout::YUV444 ? width : (width + 1) / 2; }
  int chroma_height() const { return layout == ChromaLayout::YUV420 ? (height + 1) / 2 : height; }
};

// One decoded picture, cropped to the picture rectangle: width x height luma bytes and the two
// chroma planes at FilmInfo's chroma size, rows from the top, no padding.
struct FilmFrame {
  int64_t index = 0;  // counting from 0
  double time = 0.0;  // seconds of film time at which it shows
  std::vector<uint8_t> y, cb, cr;
};

class TheoraFile {
 public:
  // Pictures larger than this on either side are refused (a corrupt header must not make us
  // allocate gigabytes).
  static constexpr int MAX_SIDE = 4096;

  TheoraFile();
  ~TheoraFile();
  TheoraFile(const TheoraFile&) = delete;
  TheoraFile& operator=(const TheoraFile&) = delete;

  // false, with one warning, when the film cannot be played. Opening again starts over.
  bool open_packed(const PackedFiles& files, std::string_view path);
  bool open_user(const UserFiles& files, std::string_view path);
  // A path taken as it is (a developer's argument, a test's temporary file).
  bool open_path(const std::string& path);
  bool open_bytes(std::vector<uint8_t> bytes, std::string name);
  void close();

  bool is_open() const;
  const std::string& name() const { return name_; }
  const FilmInfo& info() const { return info_; }

  // Decodes the next picture into out, reusing its storage. The sound decoded on the way is
  // appended to sound (interleaved 16-bit, info().sound_channels per frame) when given. false at
  // the end of the film or where the stream breaks off; the sound before that point is still
  // appended then.
  bool next_frame(FilmFrame& out, std::vector<int16_t>* sound);

  struct Impl;

 private:
  bool open_checked(const IoResult<std::string>& full, std::string_view name);
  bool open_file(const std::string& path, std::string name);
  bool finish_open();
  std::unique_ptr<Impl> impl_;
  std::string name_;
  FilmInfo info_;
};

}  // namespace vx
