/*
 * Reads an Ogg film from a file or from memory and gives out cropped pictures with the 16-bit
 * sound that lies between them. Each way of opening sets up a fresh Impl and ends in finish_open,
 * which reads the headers, checks them, makes the decoders and looks at the end of the data for
 * the length. After that next_frame moves pages from the source into the two Ogg streams until a
 * picture comes out. The library states live in Impl, so dropping it closes the film. Headers must
 * be complete before a decoder is made, and reading only goes forward.
 */
#include "engine/video/theora_file.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/io/files.h"

namespace vx {

namespace {

// Bytes handed to libogg per read; small, so a film on disk is read as it plays.
constexpr size_t READ_CHUNK = 16384;
// The headers of a real film sit in its first few kilobytes; a file that shows none within
// this much is not one, however long it is.
constexpr size_t HEADER_SEARCH_LIMIT = size_t(4) << 20;
// How much of the end of the file is looked through for the last picture's position.
constexpr size_t TAIL_BYTES = size_t(256) << 10;

// why is the rest of a sentence that starts with the quoted name, so it begins with a verb, as in
// "has no frame rate".
void warn(const std::string& name, const char* why) {
  std::fprintf(stderr, "video: '%s' %s; it is not played\n", name.c_str(), why);
}

// The rectangle is in the plane's own samples, not luma pixels, and nothing here checks it against
// the plane: finish_open has to refuse a picture that leaves its frame. Rows are copied one by one
// because the decoder's stride need not equal w.
void copy_plane(const th_img_plane& plane, int x0, int y0, int w, int h,
                std::vector<uint8_t>& out) {
  // Resizing to the same size keeps the storage, so a FilmFrame used again costs no new
  // allocation.
  out.resize(size_t(w) * size_t(h));
  for (int row = 0; row < h; ++row)
    std::memcpy(out.data() + size_t(row) * size_t(w),
                plane.data + ptrdiff_t(y0 + row) * plane.stride + x0, size_t(w));
}

}  // namespace

// The flags and null pointers record which library states were set up, so the destructor can run
// after an open that failed at any step.
struct TheoraFile::Impl {
  // The source: bytes in memory, or a file read piece by piece.
  std::vector<uint8_t> bytes;
  // Never passes bytes.size(), so the subtraction in read_source cannot wrap.
  size_t at = 0;
  FILE* file = nullptr;
  // Counts what read_source gave, for read_page's limit; the look at the tail in last_granule is
  // not counted.
  size_t total_read = 0;

  ogg_sync_state sync{};
  ogg_stream_state video{};
  ogg_stream_state sound{};
  bool has_video = false;
  bool has_sound = false;

  th_info ti{};
  th_comment tc{};
  // Built up by th_decode_headerin and needed until th_decode_alloc has run; finish_open then
  // frees it and sets it to null.
  th_setup_info* setup = nullptr;
  th_dec_ctx* dec = nullptr;
  // Theora and Vorbis both start with three header packets; these counters stop at 3 so that the
  // first data packet stays in its stream.
  int video_headers = 0;

  vorbis_info vi{};
  vorbis_comment vc{};
  vorbis_dsp_state vd{};
  vorbis_block vb{};
  bool vorbis_ready = false;
  int sound_headers = 0;

  // Starts at -1 so that a first picture without a position of its own gets index 0.
  int64_t last_index = -1;
  bool ended = false;

  Impl() {
    ogg_sync_init(&sync);
    th_info_init(&ti);
    th_comment_init(&tc);
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
  }
  // Users go before what they use: the Vorbis block before its dsp state, and that before vi; the
  // Theora decoder before ti.
  ~Impl() {
    if (vorbis_ready) {
      vorbis_block_clear(&vb);
      vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (dec) th_decode_free(dec);
    if (setup) th_setup_free(setup);
    th_comment_clear(&tc);
    th_info_clear(&ti);
    if (has_video) ogg_stream_clear(&video);
    if (has_sound) ogg_stream_clear(&sound);
    ogg_sync_clear(&sync);
    if (file) std::fclose(file);
  }

  // 0 means the end of the data or a read error; read_page treats both as the end.
  size_t read_source(char* out, size_t n) {
    size_t got = 0;
    if (file) {
      got = std::fread(out, 1, n, file);
    } else {
      got = std::min(n, bytes.size() - at);
      if (got > 0) std::memcpy(out, bytes.data() + at, got);  // an empty film has no data()
      at += got;
    }
    total_read += got;
    return got;
  }

  // The next whole page, skipping garbage between pages; false at the end of the data.
  bool read_page(ogg_page& page, size_t limit = SIZE_MAX) {
    // libogg answers 1 for a page, a negative number for skipped bytes and 0 when it wants more
    // data. The limit is tested only before a read, so buffered pages still come out. With 4 MiB,
    // the read at exactly 4194304 bytes still happens, and the next is refused at 4210688.
    for (;;) {
      int r = ogg_sync_pageout(&sync, &page);
      if (r == 1) return true;
      if (r < 0) continue;  // bytes that were no page were skipped
      if (total_read > limit) return false;
      char* buf = ogg_sync_buffer(&sync, long(READ_CHUNK));
      if (!buf) return false;
      size_t n = read_source(buf, READ_CHUNK);
      if (n == 0) return false;
      ogg_sync_wrote(&sync, long(n));
    }
  }

  // Both streams are offered the page; libogg refuses one with another serial number, which is how
  // unwanted streams drop out.
  void page_in(ogg_page& page) {
    if (has_video) ogg_stream_pagein(&video, &page);
    if (has_sound) ogg_stream_pagein(&sound, &page);
  }

  // The start pages name the streams; each is tried as Theora, then Vorbis. The first page
  // that starts no stream belongs to one already found.
  const char* read_start_pages() {
    ogg_page page;
    for (;;) {
      if (!read_page(page, HEADER_SEARCH_LIMIT))
        return has_video ? "is cut short in its headers" : "holds no Theora stream";
      if (!ogg_page_bos(&page)) {
        // This page already carries packets, often the next headers, so it must be handed on here
        // or they would be lost.
        page_in(page);
        return nullptr;
      }
      // The stream needs a state before its codec is known, so each start page gets a temporary
      // one.
      ogg_stream_state s;
      ogg_stream_init(&s, ogg_page_serialno(&page));
      ogg_stream_pagein(&s, &page);
      ogg_packet op;
      bool kept = false;
      if (ogg_stream_packetout(&s, &op) == 1) {
        if (!has_video && th_decode_headerin(&ti, &tc, &setup, &op) >= 0) {
          // The plain copy moves ownership of the heap buffers inside s; from here only video may
          // clear them, which is what kept ensures below.
          std::memcpy(&video, &s, sizeof s);
          has_video = kept = true;
          video_headers = 1;
        } else if (!has_sound && vorbis_synthesis_headerin(&vi, &vc, &op) >= 0) {
          std::memcpy(&sound, &s, sizeof s);
          has_sound = kept = true;
          sound_headers = 1;
        }
      }
      if (!kept) ogg_stream_clear(&s);
    }
  }

  // Returns null on success, else the reason for warn. Packets are taken from both streams until
  // neither has one, and only then is another page read.
  const char* read_headers() {
    if (const char* why = read_start_pages()) return why;
    if (!has_video) return "holds no Theora stream";
    ogg_packet op;
    while (video_headers < 3 || (has_sound && sound_headers < 3)) {
      bool took = false;
      if (video_headers < 3 && ogg_stream_packetout(&video, &op) == 1) {
        // Zero is refused too: it means picture data came where a header was due.
        if (th_decode_headerin(&ti, &tc, &setup, &op) <= 0) return "has a broken Theora header";
        ++video_headers;
        took = true;
      }
      if (has_sound && sound_headers < 3 && ogg_stream_packetout(&sound, &op) == 1) {
        if (vorbis_synthesis_headerin(&vi, &vc, &op) != 0) {
          // A broken sound track leaves a silent film rather than none.
          ogg_stream_clear(&sound);
          has_sound = false;
        } else {
          ++sound_headers;
        }
        took = true;
      }
      if (took) continue;
      ogg_page page;
      if (!read_page(page, HEADER_SEARCH_LIMIT)) return "is cut short in its headers";
      page_in(page);
    }
    return nullptr;
  }

  // The granule position of the video stream's last page, from the end of the source.
  std::optional<int64_t> last_granule() {
    std::vector<uint8_t> tail;
    if (file) {
      // Playback goes on from this position, so it is put back after the look at the tail.
      long here = std::ftell(file);
      if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
      long size = std::ftell(file);
      // A file of 1000000 bytes is read from 737856; one shorter than TAIL_BYTES from 0.
      long from = std::max<long>(0, size - long(TAIL_BYTES));
      tail.resize(size_t(size - from));
      bool ok = std::fseek(file, from, SEEK_SET) == 0 &&
                std::fread(tail.data(), 1, tail.size(), file) == tail.size();
      std::fseek(file, here, SEEK_SET);
      if (!ok) return std::nullopt;
    } else {
      size_t from = bytes.size() > TAIL_BYTES ? bytes.size() - TAIL_BYTES : 0;
      tail.assign(bytes.begin() + long(from), bytes.end());
    }
    if (tail.empty()) return std::nullopt;
    // A sync state of its own, because the main one may hold bytes already read for playback. The
    // tail mostly starts inside a page; the negative results in the loop step over that piece.
    ogg_sync_state s;
    ogg_sync_init(&s);
    char* buf = ogg_sync_buffer(&s, long(tail.size()));
    std::optional<int64_t> last;
    if (buf) {
      std::memcpy(buf, tail.data(), tail.size());
      ogg_sync_wrote(&s, long(tail.size()));
      ogg_page page;
      int r;
      while ((r = ogg_sync_pageout(&s, &page)) != 0) {
        // A position of -1 marks a page on which no packet ends, so it says nothing about time.
        if (r == 1 && ogg_page_serialno(&page) == video.serialno && ogg_page_granulepos(&page) >= 0)
          last = ogg_page_granulepos(&page);
      }
    }
    ogg_sync_clear(&s);
    return last;
  }

  // Empties the sound stream, appending interleaved samples to out; with a null out the packets
  // are dropped so they do not pile up. channels must not exceed the stream's own count, as pcm
  // has one array for each.
  void drain_sound(std::vector<int16_t>* out, int channels) {
    if (!has_sound) return;
    ogg_packet op;
    int r;
    while ((r = ogg_stream_packetout(&sound, &op)) != 0) {
      if (r < 0 || !out) continue;  // a gap in the data, or nobody listening
      if (vorbis_synthesis(&vb, &op) != 0) continue;
      vorbis_synthesis_blockin(&vd, &vb);
      float** pcm = nullptr;
      int n;
      // pcmout offers the same samples until vorbis_synthesis_read reports them used. Values are
      // clamped first, so 1.5 becomes 32767 rather than overflowing 16 bits.
      while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0) {
        size_t base = out->size();
        out->resize(base + size_t(n) * size_t(channels));
        int16_t* dst = out->data() + base;
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < channels; ++c) {
            float v = std::clamp(pcm[c][i], -1.0f, 1.0f);
            *dst++ = int16_t(std::lrint(v * 32767.0f));
          }
        vorbis_synthesis_read(&vd, n);
      }
    }
  }
};

// Defined here, where Impl is a complete type, as the unique_ptr needs.
TheoraFile::TheoraFile() = default;
TheoraFile::~TheoraFile() = default;

void TheoraFile::close() {
  impl_.reset();
  info_ = FilmInfo{};
}

// impl_ already exists while a film is being opened; dec appears only once the headers were
// accepted.
bool TheoraFile::is_open() const { return impl_ && impl_->dec; }

bool TheoraFile::open_packed(const PackedFiles& files, std::string_view path) {
  return open_checked(files.full_path(path), path);
}

bool TheoraFile::open_user(const UserFiles& files, std::string_view path) {
  return open_checked(files.full_path(path), path);
}

bool TheoraFile::open_checked(const IoResult<std::string>& full, std::string_view name) {
  if (!full) {
    close();
    name_ = std::string(name);
    std::fprintf(stderr, "video: %s; it is not played\n", full.error.c_str());
    return false;
  }
  return open_file(full.value, std::string(name));
}

bool TheoraFile::open_path(const std::string& path) { return open_file(path, path); }

// The film open before is closed first, so it is gone even if this one fails.
bool TheoraFile::open_file(const std::string& path, std::string name) {
  close();
  name_ = std::move(name);
  impl_ = std::make_unique<Impl>();
  impl_->file = std::fopen(path.c_str(), "rb");
  if (!impl_->file) {
    impl_.reset();
    warn(name_, "cannot be opened");
    return false;
  }
  return finish_open();
}

bool TheoraFile::open_bytes(std::vector<uint8_t> bytes, std::string name) {
  close();
  name_ = std::move(name);
  impl_ = std::make_unique<Impl>();
  impl_->bytes = std::move(bytes);
  return finish_open();
}

// Needs impl_ with its source set. Each check is skipped once why is set, so the first reason is
// the one reported, and any failure drops impl_.
bool TheoraFile::finish_open() {
  Impl& m = *impl_;
  const char* why = m.read_headers();
  const th_info& ti = m.ti;
  // copy_plane relies on this. In a frame 1088 high, a picture of 1080 rows may start at row 8 but
  // not at row 10.
  if (!why && (ti.pic_width == 0 || ti.pic_height == 0 || ti.pic_width > unsigned(MAX_SIDE) ||
               ti.pic_height > unsigned(MAX_SIDE) || ti.pic_x + ti.pic_width > ti.frame_width ||
               ti.pic_y + ti.pic_height > ti.frame_height))
    why = "has a picture size out of range";
  // Picture times are divided by the rate, so neither part may be zero.
  if (!why && (ti.fps_numerator == 0 || ti.fps_denominator == 0)) why = "has no frame rate";
  if (!why && ti.pixel_fmt != TH_PF_420 && ti.pixel_fmt != TH_PF_422 && ti.pixel_fmt != TH_PF_444)
    why = "has an unknown pixel format";
  if (!why && !(m.dec = th_decode_alloc(&m.ti, m.setup))) why = "has Theora headers that do not decode";
  if (why) {
    warn(name_, why);
    impl_.reset();
    return false;
  }
  th_setup_free(m.setup);
  m.setup = nullptr;
  if (m.has_sound) {
    if (vorbis_synthesis_init(&m.vd, &m.vi) == 0) {
      vorbis_block_init(&m.vd, &m.vb);
      m.vorbis_ready = true;
    } else {
      ogg_stream_clear(&m.sound);
      m.has_sound = false;
    }
  }

  FilmInfo& f = info_;
  f.width = int(ti.pic_width);
  f.height = int(ti.pic_height);
  f.frame_width = int(ti.frame_width);
  f.frame_height = int(ti.frame_height);
  f.offset_x = int(ti.pic_x);
  f.offset_y = int(ti.pic_y);
  f.fps_numerator = int(ti.fps_numerator);
  f.fps_denominator = int(ti.fps_denominator);
  f.layout = ti.pixel_fmt == TH_PF_444   ? ChromaLayout::YUV444
             : ti.pixel_fmt == TH_PF_422 ? ChromaLayout::YUV422
                                         : ChromaLayout::YUV420;
  f.full_range = false;
  f.has_sound = m.has_sound;
  f.sound_rate = m.has_sound ? int(m.vi.rate) : 0;
  f.sound_channels = m.has_sound ? std::min(m.vi.channels, 2) : 0;
  // Indices count from 0, hence the + 1: a last index of 249 at 25 pictures a second gives 10
  // seconds.
  if (auto last = m.last_granule()) {
    int64_t frame = th_granule_frame(m.dec, *last);
    if (frame >= 0) f.length = double(frame + 1) / f.fps();
  }
  return true;
}

bool TheoraFile::next_frame(FilmFrame& out, std::vector<int16_t>* sound) {
  if (!is_open() || impl_->ended) return false;
  Impl& m = *impl_;
  const FilmInfo& f = info_;
  ogg_packet op;
  for (;;) {
    // Sound goes first on each pass, so what lay before a picture is handed over with it.
    m.drain_sound(sound, f.sound_channels);
    int r = ogg_stream_packetout(&m.video, &op);
    if (r > 0) {
      ogg_int64_t granule = -1;
      int got = th_decode_packetin(m.dec, &op, &granule);
      // TH_DUPFRAME repeats the picture before; it still counts as one, with its own index and
      // time.
      if (got != 0 && got != TH_DUPFRAME) continue;  // a damaged packet is passed over
      th_ycbcr_buffer planes;
      if (th_decode_ycbcr_out(m.dec, planes) != 0) continue;
      int64_t index = granule >= 0 ? th_granule_frame(m.dec, granule) : m.last_index + 1;
      // Indices may jump forward over a loss but never repeat or go back: after 10, a position
      // that says 9 becomes 11.
      if (index <= m.last_index) index = m.last_index + 1;
      m.last_index = index;
      out.index = index;
      out.time = double(index) / f.fps();
      // Chroma offsets shrink with the chroma plane: an offset of 16, 8 becomes 8, 4 in YUV420 and
      // 8, 8 in YUV422.
      const int cx = f.layout == ChromaLayout::YUV444 ? f.offset_x : f.offset_x / 2;
      const int cy = f.layout == ChromaLayout::YUV420 ? f.offset_y / 2 : f.offset_y;
      copy_plane(planes[0], f.offset_x, f.offset_y, f.width, f.height, out.y);
      copy_plane(planes[1], cx, cy, f.chroma_width(), f.chroma_height(), out.cb);
      copy_plane(planes[2], cx, cy, f.chroma_width(), f.chroma_height(), out.cr);
      return true;
    }
    if (r < 0) continue;  // a gap in the data: go on with the next packet
    ogg_page page;
    if (!m.read_page(page)) {
      m.drain_sound(sound, f.sound_channels);
      m.ended = true;
      return false;
    }
    m.page_in(page);
  }
}

}  // namespace vx
