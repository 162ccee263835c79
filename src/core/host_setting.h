#pragma once
// The outside hosts the game talks to (the log host, the update host) are settings read from
// the environment. Each must be a plain host name with an optional port and nothing else: the
// address is built around it, so a setting cannot smuggle in a scheme, a path or credentials.
#include <string>
#include <string_view>

namespace vx {

// Letters, digits, dots and hyphens, then optionally ':' and one to five digits.
bool is_plain_host(std::string_view host);

// The value of the environment variable when it is a plain host; otherwise fallback (with a
// warning on stderr when the variable is set but malformed).
std::string host_from_environment(const char* variable, const char* fallback);

}  // namespace vx
