/*
 * Encodes a short film in memory and supplies the arithmetic to predict its pictures. make_film
 * asks bar_at which bar covers a pixel, looks up the colour in BARS and passes it through
 * to_ycbcr; a test can use the same bar_at and BARS for its expectations, and to_rgb to turn
 * decoded samples back. The header packets of both codecs go out before the first picture, then
 * pictures and their slices of sound are encoded in turn so that the tracks interleave.
 */
#pragma once
// Films for the video tests and benchmarks, made on the spot with libtheora's and libvorbis's
// encoders: moving colour bars and a steady tone, so a test knows what every picture and every
// sample should be. Nothing is committed; each test writes what it needs.
#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::film_test {

struct Rgb {
  int r, g, b;
};

// Eight bars, left to right.
inline constexpr std::array<Rgb, 8> BARS = {{{235, 235, 235},
                                             {235, 235, 16},
                                             {16, 235, 235},
                                             {16, 235, 16},
                                             {235, 16, 235},
                                             {235, 16, 16},
                                             {16, 16, 235},
                                             {16, 16, 16}}};

struct FilmRecipe {
  int width = 320, height = 180;
  int fps = 30;
  double seconds = 2.0;
  bool picture = true;
  bool sound = true;
  double tone_hz = 440.0;
  int sound_rate = 44100;
  th_pixel_fmt format = TH_PF_420;
  int bar_speed = 4;  // pixels per frame, to the right
};

// Which bar covers column x of picture `frame`.
inline int bar_at(const FilmRecipe& s, int x, int64_t frame) {
  // Columns left over by this division are capped into the last bar: a width of 330 gives 41-pixel
  // bars, so column 329 would be index 8 and counts as 7. The width must be at least 8, or the bar
  // width is zero.
  int bar_w = s.width / int(BARS.size());
  // A remainder takes the sign of its dividend, hence the added width. Column 0 of picture 30
  // gives -120, then 200, which is bar 5.
  int shifted = int(((x - frame * s.bar_speed) % s.width + s.width) % s.width);
  return std::min(shifted / bar_w, int(BARS.size()) - 1);
}

// Full-scale R'G'B' to video-range BT.601.
inline void to_ycbcr(Rgb c, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  // The red bar (235, 16, 16) has a luma of about 0.32 here and comes out as y 86, cb 96, cr 224;
  // a grey has both chroma samples at 128.
  double Y = 0.299 * r + 0.587 * g + 0.114 * b;
  *y = uint8_t(std::lrint(16 + 219 * Y));
  *cb = uint8_t(std::lrint(128 + 224 * (b - Y) / 1.772));
  *cr = uint8_t(std::lrint(128 + 224 * (r - Y) / 1.402));
}

// The reverse, as the player's shader does it.
inline Rgb to_rgb(int y, int cb, int cr) {
  double Y = (y - 16) * 255.0 / 219.0, Cb = (cb - 128) * 255.0 / 224.0,
         Cr = (cr - 128) * 255.0 / 224.0;
  auto c = [](double v) { return int(std::clamp(std::lrint(v), 0L, 255L)); };
  return {c(Y + 1.402 * Cr), c(Y - 0.344136 * Cb - 0.714136 * Cr), c(Y + 1.772 * Cb)};
}

namespace detail {
inline void write_pages(ogg_stream_state& s, std::vector<uint8_t>& out, bool flush) {
  // The page only points into the stream's own memory, so header and body are copied out before
  // the next call. Without flush, a page comes only once enough data has gathered; with it,
  // whatever is left goes out.
  ogg_page page;
  while (flush ? ogg_stream_flush(&s, &page) : ogg_stream_pageout(&s, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}
}  // namespace detail

// The film's bytes; empty when the encoders refuse the recipe.
inline std::vector<uint8_t> make_film(const FilmRecipe& s) {
  std::vector<uint8_t> out;
  const int frames = int(std::lrint(s.seconds * s.fps));
  // Theora side.
  th_info ti;
  th_info_init(&ti);
  // Theora codes whole 16-pixel blocks, so 180 rows are rounded up to 192.
  ti.frame_width = unsigned((s.width + 15) & ~15);
  ti.frame_height = unsigned((s.height + 15) & ~15);
  ti.pic_width = unsigned(s.width);
  ti.pic_height = unsigned(s.height);
  // An even offset inside the coded frame, so the crop is exercised.
  ti.pic_x = ((ti.frame_width - ti.pic_width) / 2) & ~1u;
  ti.pic_y = ((ti.frame_height - ti.pic_height) / 2) & ~1u;
  ti.fps_numerator = unsigned(s.fps);
  ti.fps_denominator = 1;
  ti.aspect_numerator = 1;
  ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = s.format;
  ti.target_bitrate = 0;
  ti.quality = 48;
  ti.keyframe_granule_shift = 6;
  // Null, whether the recipe wants no picture or the encoder refuses it, skips the Theora encoding
  // below.
  th_enc_ctx* enc = s.picture ? th_encode_alloc(&ti) : nullptr;
  ogg_stream_state vs, as;
  // The two serial numbers must differ, as they tell the tracks apart in the file.
  ogg_stream_init(&vs, 11);
  ogg_stream_init(&as, 22);
  ogg_packet op;
  th_comment tc;
  th_comment_init(&tc);
  std::vector<ogg_packet> later;
  if (enc) {
    bool first = true;
    // The encoder wants its headers drained before it takes a picture. Those after the first wait
    // in the stream until the sound's start page is out, because Ogg puts all start pages ahead of
    // other pages.
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
      ogg_stream_packetin(&vs, &op);
      if (first) detail::write_pages(vs, out, true);  // the start page stands alone
      first = false;
    }
  }
  // Vorbis side.
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  bool sound = s.sound && vorbis_encode_init_vbr(&vi, 1, s.sound_rate, 0.3f) == 0;
  if (sound) {
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&as, &h);
    detail::write_pages(as, out, true);
    ogg_stream_packetin(&as, &hc);
    ogg_stream_packetin(&as, &hcode);
  }
  // Flushing here makes the first data packets begin on fresh pages, as both formats require.
  if (enc) detail::write_pages(vs, out, true);
  if (sound) detail::write_pages(as, out, true);

  const int fw = int(ti.frame_width), fh = int(ti.frame_height);
  const int cw = s.format == TH_PF_444 ? fw : fw / 2;
  const int ch = s.format == TH_PF_420 ? fh / 2 : fh;
  // Starts as video black. Only the picture area is written below, so the padding around it keeps
  // these values.
  std::vector<uint8_t> Y(size_t(fw * fh), 16), Cb(size_t(cw * ch), 128), Cr(size_t(cw * ch), 128);
  int64_t sample = 0;
  for (int f = 0; f < frames; ++f) {
    if (enc) {
      const int sx = fw / cw, sy = fh / ch;
      for (int row = 0; row < s.height; ++row)
        for (int x = 0; x < s.width; ++x) {
          uint8_t y, cb, cr;
          to_ycbcr(BARS[size_t(bar_at(s, x, f))], &y, &cb, &cr);
          int fx = x + int(ti.pic_x), fy = row + int(ti.pic_y);
          Y[size_t(fy * fw + fx)] = y;
          // Pixels sharing a chroma sample overwrite it, and the last one stands. With the default
          // 40-pixel bars moving by 4, edges fall on even columns, so they agree.
          Cb[size_t((fy / sy) * cw + fx / sx)] = cb;
          Cr[size_t((fy / sy) * cw + fx / sx)] = cr;
        }
      th_ycbcr_buffer buf;
      buf[0] = {fw, fh, fw, Y.data()};
      buf[1] = {cw, ch, cw, Cb.data()};
      buf[2] = {cw, ch, cw, Cr.data()};
      th_encode_ycbcr_in(enc, buf);
      while (th_encode_packetout(enc, f == frames - 1, &op) > 0) ogg_stream_packetin(&vs, &op);
    }
    if (sound) {
      // Counted from the film's start so that rounding never adds up: 44100 Hz at 24 pictures a
      // second gives 1837 samples, then 1838.
      const int64_t until = int64_t(double(f + 1) * s.sound_rate / s.fps);
      const int n = int(until - sample);
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        buffer[0][i] = float(0.5 * std::sin(2.0 * M_PI * s.tone_hz * double(sample + i) / s.sound_rate));
      sample = until;
      vorbis_analysis_wrote(&vd, n);
      // Writing zero samples tells the encoder that the sound has ended, so it must follow the
      // last real ones.
      if (f == frames - 1) vorbis_analysis_wrote(&vd, 0);
      while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &op)) ogg_stream_packetin(&as, &op);
      }
      // Sound pages flushed often keep it beside its pictures in the file.
      detail::write_pages(as, out, true);
    }
    if (enc) detail::write_pages(vs, out, f % 10 == 9);
  }
  if (enc) detail::write_pages(vs, out, true);
  if (sound) {
    detail::write_pages(as, out, true);
    // The block goes before the analysis state, and both before the vorbis_info they were set up
    // from.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
  }
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  th_comment_clear(&tc);
  th_info_clear(&ti);
  if (enc) th_encode_free(enc);
  ogg_stream_clear(&vs);
  ogg_stream_clear(&as);
  return out;
}

}  // namespace vx::film_test
