/*
 * Connects a node to the packed data through its tree's Os and loads sounds from there. A node
 * without a tree or Os gets an empty root, which load_packed_sound answers with null, so callers
 * need no check of their own before loading.
 */
#include "src/core/packed_sound.h"

#include <cctype>
#include <cstdio>

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/os/os.h"

namespace vx {

namespace {

std::string lower(std::string_view s) {
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast.
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool ends_with(const std::string& s, std::string_view tail) {
  // The size test comes first because the subtraction would wrap round for a name shorter than the
  // tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool has_packed_files(const Node& node) {
  const Os* os = node.tree() ? node.tree()->os() : nullptr;
  return os && !os->data_root().empty();
}

PackedFiles packed_files_of(const Node& node) {
  const Os* os = node.tree() ? node.tree()->os() : nullptr;
  return PackedFiles(os ? os->data_root() : std::string());
}

bool is_sound_file_name(std::string_view name) {
  const std::string l = lower(name);
  return ends_with(l, ".mp3") || ends_with(l, ".ogg") || ends_with(l, ".wav");
}

bool has_loop_flag(std::string_view name) {
  const std::string l = lower(name);
  return ends_with(l, ".mp3") || ends_with(l, ".ogg");
}

std::shared_ptr<SoundStream> load_packed_sound(const PackedFiles& files, const std::string& path) {
  if (files.root().empty() || !files.exists(path)) return nullptr;
  IoResult<std::vector<uint8_t>> bytes = files.read_bytes(path);
  if (!bytes.ok) {
    std::fprintf(stderr, "%s\n", bytes.error.c_str());
    return nullptr;
  }
  return decode_sound(std::move(bytes.value), path);
}

}  // namespace vx
