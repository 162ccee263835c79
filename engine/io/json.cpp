#include "engine/io/json.h"

#include <cstdio>
#include <exception>

namespace vx {

namespace {

// The place is worked out here from the byte nlohmann stopped at: its own line count moves
// to the next line when the byte that gave up was a newline, which points past the fault.
std::string place(std::string_view text, size_t byte) {
  size_t i = byte > 0 ? byte - 1 : 0;
  if (i > text.size()) i = text.size();
  size_t line = 1, line_start = 0;
  for (size_t k = 0; k < i; ++k)
    if (text[k] == '\n') ++line, line_start = k + 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, "line %zu, column %zu", line, i - line_start + 1);
  return buf;
}

}  // namespace

// nlohmann's message reads "[json.exception.parse_error.101] parse error at line 3, column 7:
// syntax error ..."; the reason is the part after the place.
std::string json_error_reason(const char* what) {
  std::string_view w(what ? what : "");
  size_t col = w.find("column ");
  size_t colon = col == std::string_view::npos ? std::string_view::npos : w.find(": ", col);
  if (colon != std::string_view::npos) return std::string(w.substr(colon + 2));
  size_t close = w.find("] ");
  return std::string(close == std::string_view::npos ? w : w.substr(close + 2));
}

IoResult<Dict> parse_json(std::string_view text, std::string_view source) {
  // nlohmann takes a NUL outside a string for the end of its input and accepts whatever came
  // before it; the rest of the file would be lost without a word.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos)
    return IoResult<Dict>::failure(std::string(source) + ": " + place(text, nul + 1) + ": a NUL byte");
  try {
    return IoResult<Dict>::success(Dict::parse(text.begin(), text.end()));
  } catch (const nlohmann::json::parse_error& e) {
    return IoResult<Dict>::failure(std::string(source) + ": " + place(text, e.byte) + ": " +
                                   json_error_reason(e.what()));
  } catch (const std::exception& e) {
    return IoResult<Dict>::failure(std::string(source) + ": " + e.what());
  }
}

std::string dump_json(const Dict& value) {
  try {
    return value.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    // Only running out of memory gets here.
    return std::string();
  }
}

namespace {
IoResult<Dict> parse_loaded(const IoResult<std::string>& text, const std::string& shown) {
  if (!text) return IoResult<Dict>::failure(text.error);
  return parse_json(text.value, shown);
}
}  // namespace

IoResult<Dict> load_json(const PackedFiles& files, std::string_view path) {
  auto full = files.full_path(path);
  if (!full) return IoResult<Dict>::failure(full.error);
  return parse_loaded(read_file_text(full.value), full.value);
}

IoResult<Dict> load_json(const UserFiles& files, std::string_view path) {
  auto full = files.full_path(path);
  if (!full) return IoResult<Dict>::failure(full.error);
  return parse_loaded(read_file_text(full.value), full.value);
}

IoStatus save_json(const UserFiles& files, std::string_view path, const Dict& value) {
  std::string text = dump_json(value);
  if (text.empty()) return IoStatus::failure(std::string(path) + ": could not write the JSON");
  text += '\n';
  return files.write(path, text);
}

IoResult<Dict> load_json_file(const std::string& path) {
  return parse_loaded(read_file_text(path), path);
}

IoStatus save_json_file(const std::string& path, const Dict& value) {
  std::string text = dump_json(value);
  if (text.empty()) return IoStatus::failure(path + ": could not write the JSON");
  text += '\n';
  return write_file_atomic(path, text);
}

}  // namespace vx
