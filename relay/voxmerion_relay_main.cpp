// voxmerion_relay: the co-op relay and the phone-pad relay. Rooms, routing and every limit
// live in RoomHub, PadHub and RelayServer; this file reads the command line and prints the
// lines scripts wait for.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "relay/relay_server.h"

namespace {

// Printed to stdout for --help and to stderr after a bad argument. The defaults quoted here are
// text only: the values in force come from ServerSettings and its hub limits, so a changed default
// has to be changed in both places.
const char* USAGE =
    "usage: voxmerion_relay --cert FILE --key FILE [options]\n"
    "  --cert FILE             TLS certificate chain (PEM); required\n"
    "  --key FILE              its private key (PEM); required\n"
    "  --listen HOST:PORT      address to serve co-op on (default 127.0.0.1:7443; port 0 picks\n"
    "                          one)\n"
    "  --pad HOST:PORT         address to serve the phone pad on, its pairing page and QR\n"
    "                          image included (default 127.0.0.1:7444; port 0 picks one)\n"
    "  --public-host NAME      host, or host:port, that phones reach the pad address by, for\n"
    "                          the link in the QR image (default: the pad address)\n"
    "  --max-connections N     connections open at once (default 1000)\n"
    "  --max-rooms N           rooms open at once, of each service (default 500)\n"
    "  --handshake-timeout S   seconds for TLS and the upgrade (default 10)\n"
    "  --idle-timeout S        seconds without traffic before a peer is closed; keep-alive\n"
    "                          pings go out at half of it (default 60)\n"
    "  --send-queue BYTES      bytes waiting for one peer before it is closed (default 4194304)\n"
    "  --rate-frames N         frames per second one peer may send (default 400)\n"
    "  --rate-bytes N          bytes per second one peer may send (default 4194304)\n";

// Accepts the text only if all of it is one number within min and max, both ends included. On
// failure *out keeps its old value.
bool parse_number(const char* text, double min, double max, double* out) {
  // strtod sets errno on overflow but never clears it, so a leftover error from an earlier call
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // An empty string leaves end at text, "5x" stops before its terminator, and "1e999" sets errno.
  // The range test is written as a negation so that "nan", which strtod accepts, fails it too.
  if (errno != 0 || end == text || *end != '\0' || !(v >= min && v <= max)) return false;
  *out = v;
  return true;
}

// "HOST:PORT" or "[V6]:PORT".
bool parse_listen(std::string_view text, std::string* host, int* port) {
  // The last colon separates the port, so an IPv6 address keeps its own: "[::1]:7443" gives
  // "[::1]" and "7443". A colon in first place means there is no host.
  const size_t colon = text.rfind(':');
  if (colon == text.npos || colon == 0) return false;
  std::string_view h = text.substr(0, colon);
  // The host is stored without brackets; print_address in main puts them back for display.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  double p = 0;
  const std::string port_text(text.substr(colon + 1));
  // The range test comes first, which keeps the cast to int defined. The round trip through int
  // then refuses fractions such as "80.5", and an empty port already fails in parse_number.
  if (!parse_number(port_text.c_str(), 0, 65535, &p) || p != double(int(p))) return false;
  *host = std::string(h);
  *port = int(p);
  return true;
}

// A host name, IPv4 address or [IPv6] address, with an optional port: the link in the QR
// image is built from it, so nothing else may slip into that URL.
bool is_public_host(std::string_view text) {
  if (text.empty() || text.size() > 260) return false;
  std::string_view host = text;
  if (host.front() == '[') {
    const size_t close = host.find(']');
    // At least two characters must stand between the brackets: "[::]" has its closing bracket at
    // index 3 and passes, "[:]" has it at 2 and is refused.
    if (close == host.npos || close < 3) return false;
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    // What follows the bracket must be nothing at all or a colon with one to five digits;
    // "[::1]:7443" leaves ":7443" here.
    host = host.substr(close + 1);
    if (host.empty()) return true;
    if (host.front() != ':') return false;
    host = host.substr(1);
    return !host.empty() && host.size() <= 5 &&
           host.find_first_not_of("0123456789") == host.npos;
  }
  // The first colon is taken here, so an IPv6 address without brackets is refused: "::1" leaves
  // ":1" as the port, which is not all digits.
  const size_t colon = host.find(':');
  if (colon != host.npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos)
      return false;
    host = host.substr(0, colon);
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

// Returns the exit status for a bad command line, so main can return the call directly. Status 1
// is kept for a server that fails to start.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "voxmerion_relay: %s\n%s", what.c_str(), USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vx::relay::ServerSettings s;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    // Each option but help takes a value, so this test comes before the name is looked at; an
    // unknown option in last place is therefore reported as lacking a value.
    if (i + 1 >= argc) return usage_error("missing value after " + std::string(arg));
    // Advancing i here makes the loop step over the value. It is taken as it stands, even if it
    // begins with dashes.
    const char* value = argv[++i];
    double n = 0;
    // Fills n only when it returns true, so the branches below read n only after their check has
    // passed.
    const auto number = [&](double min, double max) {
      return parse_number(value, min, max, &n);
    };
    if (arg == "--cert") {
      s.cert_file = value;
    } else if (arg == "--key") {
      s.key_file = value;
    } else if (arg == "--listen") {
      if (!parse_listen(value, &s.host, &s.port)) return usage_error("--listen: expected HOST:PORT");
    } else if (arg == "--pad") {
      if (!parse_listen(value, &s.pad_host, &s.pad_port))
        return usage_error("--pad: expected HOST:PORT");
    } else if (arg == "--public-host") {
      if (!is_public_host(value))
        return usage_error("--public-host: expected a host name or address, with :PORT or not");
      s.public_host = value;
    } else if (arg == "--max-connections") {
      if (!number(1, 1e6)) return usage_error("--max-connections: expected 1 to 1000000");
      // The cast drops a fraction, so 10.5 becomes 10; the lower bound of 1 keeps the result from
      // reaching zero.
      s.max_connections = size_t(n);
    } else if (arg == "--max-rooms") {
      if (!number(1, 1e6)) return usage_error("--max-rooms: expected 1 to 1000000");
      // One option sets both limits, but the hub and the pad service each get their own copy
      // rather than a shared total.
      s.hub.max_rooms = size_t(n);
      s.pad.max_rooms = size_t(n);
    } else if (arg == "--handshake-timeout") {
      if (!number(0.1, 3600)) return usage_error("--handshake-timeout: expected 0.1 to 3600 s");
      s.handshake_timeout = n;
    } else if (arg == "--idle-timeout") {
      if (!number(1, 86400)) return usage_error("--idle-timeout: expected 1 to 86400 s");
      s.idle_timeout = n;
    } else if (arg == "--send-queue") {
      if (!number(1024, 1e10)) return usage_error("--send-queue: expected at least 1024 bytes");
      s.send_queue_bytes = size_t(n);
    } else if (arg == "--rate-frames") {
      if (!number(1, 1e9)) return usage_error("--rate-frames: expected at least 1");
      s.hub.rate_frames = n;
    } else if (arg == "--rate-bytes") {
      if (!number(1024, 1e12)) return usage_error("--rate-bytes: expected at least 1024");
      s.hub.rate_bytes = n;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  // There is no built-in key: a relay without its own certificate would be one anybody can
  // impersonate.
  if (s.cert_file.empty() || s.key_file.empty())
    return usage_error("--cert and --key are required (the relay has no built-in certificate)");

  vx::relay::RelayServer server(s);
  std::string why;
  if (!server.start(&why)) {
    std::fprintf(stderr, "voxmerion_relay: %s\n", why.c_str());
    return 1;
  }
  const auto print_address = [](const char* what, const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    std::printf("%s listening %s%s%s:%d\n", what, v6 ? "[" : "", host.c_str(), v6 ? "]" : "",
                port);
  };
  // The ports are asked of the started server, not read from the settings, because a requested
  // port 0 is replaced by a real one.
  print_address("RELAY", s.host, server.local_port());
  print_address("PAD", s.pad_host, server.pad_port());
  // Stdout is usually block-buffered when it goes to a pipe or file, so without the flush a
  // waiting script might not see these lines while run() is busy.
  std::fflush(stdout);
  server.run(/*catch_signals=*/true);
  std::printf("RELAY stopped\n");
  return 0;
}
