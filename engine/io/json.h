#pragma once
// JSON to and from Dict (insertion-ordered). Files are UTF-8; saving indents with one tab per
// level and keeps key order, so a saved file diffs cleanly against the one it was read from.
//
// A file that does not parse (truncated, not JSON, ill-formed UTF-8) gives an error naming
// the file and the line and column, and a null value: never part of one. Nothing throws.
// What it does not do: check the shape of the value; callers test the keys they read.
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/io/files.h"
#include "engine/io/result.h"

namespace vx {

// source names the text in messages ("missions/m01.json: line 3, column 7: ...").
IoResult<Dict> parse_json(std::string_view text, std::string_view source = "json");
// The reason in a JSON parser message, without the parser's own place ("line 1, column 7").
std::string json_error_reason(const char* what);
// Tab-indented, key order kept, UTF-8 as it is. Strings holding ill-formed UTF-8 are written
// with U+FFFD in place of the bad bytes, so the file always reads back.
std::string dump_json(const Dict& value);

IoResult<Dict> load_json(const PackedFiles& files, std::string_view path);
IoResult<Dict> load_json(const UserFiles& files, std::string_view path);
// Atomic (see files.h); the file ends with a newline.
IoStatus save_json(const UserFiles& files, std::string_view path, const Dict& value);

// Paths taken as they are.
IoResult<Dict> load_json_file(const std::string& path);
IoStatus save_json_file(const std::string& path, const Dict& value);

}  // namespace vx
