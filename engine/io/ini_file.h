#pragma once
// IniFile: the settings file. Sections hold keys in the order they were read or added; values
// are typed and read back with the type they were written with. Several writers share one
// file (settings, key bindings, the renderer start-up), so each loads it, changes its own
// keys and saves: everything it did not touch is written back as it was read.
//
// The text form, one key per line under its section:
//
//   [video]
//   fullscreen = false
//   motion_blur_strength = 1.0
//   renderer = "forward_plus"
//
//   [controls]
//   fire_primary = [{"t": "key", "c": 87}, {"t": "ja", "a": 2, "v": -1.0}]
//
// A value is written as JSON: true/false, an integer (1), a real (1.0 — always with a point
// or an exponent, so it stays a real), a string in double quotes with backslash escapes (\"
// \\ \n \t \uXXXX), and lists and dictionaries, which may nest. Lines starting with ';' or
// '#' are comments; they are skipped on load and not written back. Section and key names
// are letters, digits and "_-./". Reals that are not finite are written as null. A NUL byte
// anywhere refuses the file (with its line) rather than ending the value early.
//
// Sections and keys are found through hash indexes beside the ordered lists, so a file of many
// keys loads in time proportional to its size.
//
// What it does not do: keep comments or blank lines, or merge with what another process
// wrote meanwhile (the last save wins).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/dict.h"
#include "engine/io/files.h"
#include "engine/io/result.h"

namespace vx {

class IniFile {
 public:
  // Replaces the contents with the parsed text. On failure nothing changes and the error
  // names source and the line.
  IoStatus parse(std::string_view text, std::string_view source = "settings");
  std::string to_text() const;

  // Missing, unreadable and malformed files all fail, leaving the contents as they were.
  IoStatus load(const UserFiles& files, std::string_view path);
  // For a writer about to change its keys and save: loads like load(), but a file that is
  // there and does not load is first renamed to path + ".bak", so the save that follows never
  // destroys a player's file over one bad byte. `set_aside` then gets the .bak's full path (else
  // it is cleared) for the caller's log line; the contents are left empty. A missing file is no
  // error here.
  IoStatus load_to_update(const UserFiles& files, std::string_view path, std::string& set_aside);
  // Atomic (files.h).
  IoStatus save(const UserFiles& files, std::string_view path) const;

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  // The stored value, or null when absent; valid until the next change.
  const Dict* find(std::string_view section, std::string_view key) const;
  Dict get(std::string_view section, std::string_view key, const Dict& def = Dict()) const;
  // Typed reads: the default when the key is absent or holds another type. get_real also
  // takes an integer (a hand-edited "1" for a volume).
  bool get_bool(std::string_view section, std::string_view key, bool def) const;
  long long get_int(std::string_view section, std::string_view key, long long def) const;
  double get_real(std::string_view section, std::string_view key, double def) const;
  std::string get_string(std::string_view section, std::string_view key,
                         std::string_view def) const;

  // Adds the section and key at the end when new, else replaces the value in place. False,
  // changing nothing, when a name is not a valid name (see the top).
  bool set(std::string_view section, std::string_view key, Dict value);
  // True when there was something to erase. An emptied section stays until erase_section.
  bool erase_key(std::string_view section, std::string_view key);
  bool erase_section(std::string_view section);
  void clear() { sections_.clear(), section_index_.clear(); }

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;

  static bool is_valid_name(std::string_view name);

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Name -> position in the ordered list it indexes.
  using NameIndex = std::unordered_map<std::string, size_t, NameHash, std::equal_to<>>;
  struct Entry {
    std::string key;
    Dict value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    NameIndex index;
    Entry* find(std::string_view key);
    // Adds the key at the end when new, else replaces its value.
    void put(std::string_view key, Dict value);
    void reindex();
  };
  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  Section& add_section(std::string_view name);  // the existing one when present
  void reindex();

  std::vector<Section> sections_;
  NameIndex section_index_;
};

}  // namespace vx
