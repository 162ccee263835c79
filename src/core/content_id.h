#pragma once
// Content ids: the names of campaign, mission and node files ("main", "m01", "bench").
//
// Any id that ends up in a file path (a campaign id, a node's "mission", the "mission=" user
// argument) must be made of lower-case letters, digits and '_' only. The packed-data layer
// already refuses climbing paths; this keeps outside text from naming any file but a content
// file at all ("m01/../../x", "M01", "m01.json" are all refused). Callers warn and treat a
// refused id as one whose file is missing.
#include <string_view>

namespace vx {

inline bool is_content_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace vx
