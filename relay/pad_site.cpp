/*
 * Answers the pad listener's plain GETs with the pairing page built into the program, or with a
 * PNG QR code of the link that leads to it. The PadSite constructor finds the page's one style and
 * one script block, hashes both and builds the policy that lets a browser run them. answer()
 * parses the target, checks the path and then the room code, and either draws the image through
 * pair_url() and qr_image() or returns the page under that policy. Its two strings are set once,
 * in the constructor, so equal targets get equal answers.
 */
#include "relay/pad_site.h"

#include <openssl/evp.h>
#include <qrencode.h>

#include <cstddef>
#include <memory>
#include <optional>

#include "relay/edge_checks.h"

namespace vx::relay {

// Written by relay/CMakeLists.txt from relay/www/pad.html.
extern const unsigned char PAD_PAGE_BYTES[];
extern const size_t PAD_PAGE_SIZE;

namespace {

// 'sha256-…' of a block of inline text, as a Content-Security-Policy source.
std::string hash_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &digest_size, EVP_sha256(), nullptr) != 1)
    return "";
  // EVP_EncodeBlock writes four characters for every three bytes begun, then a NUL that its return
  // value leaves out. SHA-256 gives 32 bytes, so n is 44; the buffer is sized for the largest
  // digest, 4 * 22 + 1 = 89.
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(b64, digest, int(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), size_t(n)) + "'";
}

// The text between the one `open` tag and the `close` tag after it; nullopt unless there is
// exactly one such block.
std::optional<std::string_view> only_block(std::string_view page, std::string_view open,
                                           std::string_view close) {
  const size_t start = page.find(open);
  if (start == page.npos || page.find(open, start + 1) != page.npos) return std::nullopt;
  const size_t body = start + open.size();
  const size_t end = page.find(close, body);
  if (end == page.npos) return std::nullopt;
  // The hash must cover exactly these bytes, spaces and line breaks included, or the browser
  // refuses to run the block.
  return page.substr(body, end - body);
}

HttpAnswer plain(int status, std::string text) {
  return HttpAnswer{.status = status, .content_type = "text/plain; charset=utf-8",
                    .headers = {{"X-Content-Type-Options", "nosniff"}},
                    .body = std::move(text) + "\n"};
}

}  // namespace

std::string_view pad_page() {
  return {reinterpret_cast<const char*>(PAD_PAGE_BYTES), PAD_PAGE_SIZE};
}

Image qr_image(std::string_view text) {
  Image out;
  const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      QRcode_free);
  if (!code) return out;
  const int modules = code->width;
  // The smallest QR code has 21 modules a side, which makes (21 + 2 * 4) * 8 = 232 pixels.
  const int side = (modules + 2 * QR_QUIET_MODULES) * QR_MODULE_PIXELS;
  out.resize(side, side);
  for (int y = 0; y < side; ++y) {
    // Pixel rows 0 to 31 give -4 to -1, the quiet zone, and row 32 gives module 0. Dividing first
    // matters: integer division rounds towards zero, so (y - 32) / 8 would put rows 25 to 31 into
    // module 0 as well.
    const int my = y / QR_MODULE_PIXELS - QR_QUIET_MODULES;
    for (int x = 0; x < side; ++x) {
      const int mx = x / QR_MODULE_PIXELS - QR_QUIET_MODULES;
      const bool inside = mx >= 0 && my >= 0 && mx < modules && my < modules;
      // Bit 0 of each module byte is its colour (1 is dark); the others say what part it is.
      const bool dark = inside && (code->data[size_t(my) * size_t(modules) + size_t(mx)] & 1);
      uint8_t* p = out.at(x, y);
      p[0] = p[1] = p[2] = dark ? 0 : 255;
      p[3] = 255;
    }
  }
  return out;
}

PadSite::PadSite(std::string public_host) : public_host_(std::move(public_host)) {
  const std::string_view page = pad_page();
  const auto style = only_block(page, "<style>", "</style>");
  const auto script = only_block(page, "<script>", "</script>");
  // Leaving early keeps policy_ empty, which RelayServer::start() takes as a failure and answer()
  // turns into a 500 for the page.
  if (!style || !script) return;
  const std::string style_hash = hash_source(*style), script_hash = hash_source(*script);
  if (style_hash.empty() || script_hash.empty()) return;
  // Its own inline style and script, a WebSocket back to where it came from, and nothing else:
  // no outside resources, no frames, no forms.
  policy_ = "default-src 'none'; script-src " + script_hash + "; style-src " + style_hash +
            "; connect-src 'self'; img-src 'none'; base-uri 'none'; form-action 'none'; "
            "frame-ancestors 'none'";
}

std::string PadSite::pair_url(std::string_view code) const {
  // The code goes in unescaped, so it must be a checked one; answer() passes only what
  // is_room_code accepted.
  return "https://" + public_host_ + "/?room=" + std::string(code);
}

HttpAnswer PadSite::answer(std::string_view target) const {
  const auto parsed = parse_target(target);
  if (!parsed) return plain(400, "query: broken percent escape");
  if (parsed->path != "/" && parsed->path != "/qr") return plain(404, "not found");
  const auto room = parsed->query.find("room");
  if (room == parsed->query.end() || !is_room_code(room->second))
    return plain(400, "room: expected 6 symbols of the room alphabet");
  const std::string& code = room->second;

  if (parsed->path == "/qr") {
    const Image image = qr_image(pair_url(code));
    std::vector<uint8_t> png = image.is_empty() ? std::vector<uint8_t>() : encode_png(image);
    if (png.empty()) return plain(500, "cannot draw the QR code");
    return HttpAnswer{.status = 200, .content_type = "image/png",
                      .headers = {{"X-Content-Type-Options", "nosniff"}},
                      .body = std::string(png.begin(), png.end())};
  }
  if (policy_.empty()) return plain(500, "the pairing page is missing its style or script");
  return HttpAnswer{.status = 200, .content_type = "text/html; charset=utf-8",
                    .headers = {{"Content-Security-Policy", policy_},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"}},
                    .body = std::string(pad_page())};
}

}  // namespace vx::relay
