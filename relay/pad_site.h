#pragma once
// PadSite: the phone-pad relay's plain HTTP answers, without sockets. "/?room=CODE" is the
// pairing page (relay/www/pad.html, built into the program) and "/qr?room=CODE" a PNG of the
// QR code that leads a phone's camera to it. A code off the room alphabet gets 400 on both, so
// nothing a request carries reaches the page or the image but a checked code.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/image.h"

namespace vx::relay {

inline constexpr int QR_MODULE_PIXELS = 8;
inline constexpr int QR_QUIET_MODULES = 4;

// The QR code of `text` (error correction level M, the smallest version that holds it), black
// modules on white, QR_MODULE_PIXELS a module and a quiet zone of QR_QUIET_MODULES on every side.
// An empty image when the text does not fit a QR code.
Image qr_image(std::string_view text);

struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond type and caching
  std::string body;
};

class PadSite {
 public:
  // `public_host` is "HOST" or "HOST:PORT" as a phone reaches the relay: the QR code's link is
  // built from it alone, never from a request's Host header.
  explicit PadSite(std::string public_host);

  // Empty when the built-in page lacks its one <style> or <script> block (its policy could not
  // be written); else the Content-Security-Policy it is served with.
  const std::string& page_policy() const { return policy_; }
  std::string pair_url(std::string_view code) const;

  // The answer to a GET of `target` ("/?room=...", "/qr?room=...").
  HttpAnswer answer(std::string_view target) const;

 private:
  std::string public_host_;
  std::string policy_;
};

// The pairing page as built into the program.
std::string_view pad_page();

}  // namespace vx::relay
