#pragma once
// The one reader of the game's JSON data objects: mission files (data/missions/<id>.json) and
// campaign files. Whoever opens a mission goes through here, so a bad file reads the same way
// everywhere: a value, or an error text saying why there is none.
//
// Ids become paths only through is_content_id: a mission id can come from a save, a co-op
// invite or the debug jump as well as from "mission=", and any other id is treated as a
// missing file without anything being opened.
//
// Paths are relative to the packed data root and checked there (no absolute or climbing
// path). A path that is already absolute is one a developer or a test set in code, and is read
// as it is.
#include <string>
#include <string_view>

#include "engine/core/dict.h"

namespace vx {

struct DataObject {
  Dict value;         // the object; null when error is set
  std::string error;  // why there is none: "no such file", the parser's place and reason,
                      // "not an object", "not a mission id"; empty on success
  bool ok() const { return error.empty(); }
};

// "data/missions/<id>.json" (the id unchecked: callers check it first).
std::string mission_file_path(std::string_view id);

// The object the file at path holds (see the top for how the path is taken).
DataObject read_data_object(const std::string& data_root, const std::string& path);

// The mission of an id, from mission_file_path(id) under the data root.
DataObject read_mission(const std::string& data_root, std::string_view id);

}  // namespace vx
