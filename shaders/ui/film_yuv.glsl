// A film picture (engine/video/film_player.h) on the canvas: the Y, Cb and Cr planes of the
// shown frame, one byte each, turned into colour by BT.601. Theora's samples are video range
// (luma 16..235, chroma 16..240) unless film_full_range says otherwise. The result is the
// film's own gamma-encoded colour, which is what the canvas image holds.
uniform sampler2D film_y;
uniform sampler2D film_cb;
uniform sampler2D film_cr;
uniform float film_full_range = 0.0;
#fragment
void main() {
  float y = texture(film_y, vx_v_uv).r;
  float cb = texture(film_cb, vx_v_uv).r - 128.0 / 255.0;
  float cr = texture(film_cr, vx_v_uv).r - 128.0 / 255.0;
  if (film_full_range < 0.5) {
    y = (y - 16.0 / 255.0) * (255.0 / 219.0);
    cb *= 255.0 / 224.0;
    cr *= 255.0 / 224.0;
  }
  vec3 rgb = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
  vx_frag_color = vec4(clamp(rgb, 0.0, 1.0), 1.0) * vx_v_color;
}
