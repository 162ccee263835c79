#pragma once
// Files: the packed game data (read-only, under the data root), the player's own files (under
// the per-user folder), and the few calls that take a path as a developer typed it.
//
// Paths handed to PackedFiles and UserFiles are built from data (a mission id, a model key, a
// voice id), so they are checked: relative to the root, "/"-separated, no ".." part, no NUL.
// One that is absolute or climbs is refused with an error, never resolved. A path a developer
// gives on the command line ("out=" of the screenshot tool) goes to the free functions below,
// which take it as it is.
//
// Writes are atomic: the bytes go to a temporary file in the same folder, which is synced and
// then renamed over the target, and the folder is synced. If any step before the rename fails
// the old file is untouched, the temporary file is removed and the error says which step.
// Temporary files of the same target left by a writer that was killed mid-way (its process is
// gone) are removed by the next write.
// What this does not do: locking between processes, archives, watching for changes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/result.h"

namespace vx {

// Refuses empty, absolute and climbing paths, and NUL bytes; the message names the path.
IoStatus check_relative_path(std::string_view path);
// root + "/" + path (no check; "" gives root).
std::string join_path(std::string_view root, std::string_view path);

// --- Paths taken as they are ---

// Makes the folder and every missing parent; ok when it already exists.
IoStatus make_dirs(const std::string& path);
IoResult<std::vector<uint8_t>> read_file_bytes(const std::string& path);
IoResult<std::string> read_file_text(const std::string& path);
bool path_exists(const std::string& path);

// The steps of an atomic write, in order, for fault injection in tests.
enum class WriteStep { CREATE_TEMP, WRITE, SYNC, RENAME };
const char* write_step_name(WriteStep step);
// Asked before each step; answering true makes that step fail as if the system had refused it.
using WriteFault = std::function<bool(WriteStep)>;

// Replaces path with the bytes atomically (see the top). The folder must exist.
IoStatus write_file_atomic(const std::string& path, const void* data, size_t size,
                           const WriteFault& fault = {});
inline IoStatus write_file_atomic(const std::string& path, std::string_view text,
                                  const WriteFault& fault = {}) {
  return write_file_atomic(path, text.data(), text.size(), fault);
}
inline IoStatus write_file_atomic(const std::string& path, const std::vector<uint8_t>& bytes,
                                  const WriteFault& fault = {}) {
  return write_file_atomic(path, bytes.data(), bytes.size(), fault);
}

struct FolderEntry {
  std::string name;  // the entry's own name, no folder part
  bool is_folder = false;
};

// --- The packed game data ---

class PackedFiles {
 public:
  explicit PackedFiles(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  // The checked full path of a data path.
  IoResult<std::string> full_path(std::string_view path) const;
  IoResult<std::vector<uint8_t>> read_bytes(std::string_view path) const;
  IoResult<std::string> read_text(std::string_view path) const;
  // A file or folder; false for a refused path.
  bool exists(std::string_view path) const;
  // The entries of a folder ("" is the root), sorted by name (byte order).
  IoResult<std::vector<FolderEntry>> list(std::string_view folder) const;

 private:
  std::string root_;
};

// --- The player's files in the per-user folder ---

class UserFiles {
 public:
  explicit UserFiles(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }

  IoResult<std::string> full_path(std::string_view path) const;
  IoResult<std::vector<uint8_t>> read_bytes(std::string_view path) const;
  IoResult<std::string> read_text(std::string_view path) const;
  bool exists(std::string_view path) const;
  // Atomic; makes the missing folders on the way (the per-user folder itself included, since
  // on a first run it does not exist yet).
  IoStatus write(std::string_view path, std::string_view text) const;
  IoStatus write(std::string_view path, const std::vector<uint8_t>& bytes) const;
  // Deletes a file; a file that is already gone counts as deleted.
  IoStatus remove(std::string_view path) const;
  IoStatus make_folder(std::string_view path) const;

  // Tests: every later write asks this before each step.
  void set_write_fault(WriteFault fault) { fault_ = std::move(fault); }

 private:
  IoStatus write_raw(std::string_view path, const void* data, size_t size) const;
  std::string root_;
  WriteFault fault_;
};

}  // namespace vx
