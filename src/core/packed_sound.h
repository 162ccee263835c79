#pragma once
// What Audio, Music and Voice share to find their sound files in the packed game data.
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/sound_stream.h"
#include "engine/io/files.h"

namespace vx {

class Node;

// The packed data of the node's tree; an empty root (no tree, no Os) finds no file.
PackedFiles packed_files_of(const Node& node);
// Whether the data root is known at all (tests and tools may run without one).
bool has_packed_files(const Node& node);

// The lower-cased name ends in ".mp3", ".ogg" or ".wav".
bool is_sound_file_name(std::string_view name);
// ".mp3" and ".ogg" files loop by a flag on the stream; a WAV keeps the loop it was made with.
bool has_loop_flag(std::string_view name);

// Reads and decodes a packed sound; null when it is missing (silently: sound files are
// optional) or cannot be read or decoded (one warning on stderr naming the file).
std::shared_ptr<SoundStream> load_packed_sound(const PackedFiles& files, const std::string& path);

}  // namespace vx
