/*
 * Judges a host setting by its characters alone, without looking the name up, and falls back to
 * the caller's value, which is not put through the same check.
 */
#include "src/core/host_setting.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vx {

bool is_plain_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t colon = host.find(':');
  std::string_view name = host.substr(0, colon);
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  if (colon == std::string_view::npos) return true;
  // Everything after the first colon is the port, so "a:80:1" gives "80:1" and fails the digit
  // test below.
  std::string_view port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string host_from_environment(const char* variable, const char* fallback) {
  const char* host = std::getenv(variable);
  // A variable set to an empty string counts as unset and gives no warning.
  if (host && *host) {
    if (is_plain_host(host)) return host;
    std::fprintf(stderr, "voxmerion: %s: expected a host name[:port]; using %s\n", variable,
                 fallback);
  }
  return fallback;
}

}  // namespace vx
