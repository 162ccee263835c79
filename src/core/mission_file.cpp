/*
 * Turns a mission id or a file path into a parsed JSON object, or into a short error text.
 * read_mission checks the id before a path is built from it, then hands over to read_data_object.
 * That takes an absolute path directly and any other through the data root, and both routes end in
 * the same two checks.
 */
#include "src/core/mission_file.h"

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "src/core/content_id.h"

namespace vx {

namespace {

DataObject failure(std::string why) { return DataObject{Dict(nullptr), std::move(why)}; }

// The loaders name the full path first; the caller's line names the data path already.
std::string without_place(const std::string& error, const std::string& full) {
  const std::string head = full + ": ";
  // rfind with position 0 is a prefix test: "a.json: bad" with full "a.json" gives "bad", and a
  // text without that prefix passes unchanged.
  return error.rfind(head, 0) == 0 ? error.substr(head.size()) : error;
}

}  // namespace

std::string mission_file_path(std::string_view id) {
  return "data/missions/" + std::string(id) + ".json";
}

DataObject read_data_object(const std::string& data_root, const std::string& path) {
  IoResult<Dict> read;
  std::string full;
  if (!path.empty() && path.front() == '/') {
    full = path;
    if (!path_exists(full)) return failure("no such file");
    read = load_json_file(full);
  } else {
    if (data_root.empty()) return failure("no data folder");
    PackedFiles files(data_root);
    IoResult<std::string> checked = files.full_path(path);
    if (!checked) return failure(without_place(checked.error, path));
    full = checked.value;
    if (!path_exists(full)) return failure("no such file");
    read = load_json(files, path);
  }
  if (!read) return failure(without_place(read.error, full));
  if (!read.value.is_object()) return failure("not an object");
  return DataObject{std::move(read.value), {}};
}

DataObject read_mission(const std::string& data_root, std::string_view id) {
  if (!is_content_id(id)) return failure("not a mission id");
  return read_data_object(data_root, mission_file_path(id));
}

}  // namespace vx
