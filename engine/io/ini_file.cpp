/*
 * Turns settings text into ordered sections of typed values and back, and answers lookups in
 * between. Reading goes from load to parse, which cuts the text into lines and hands each value to
 * the JSON parser; writing goes from save through to_text to write_value. The section list and
 * each section's entry list are paired with a hash index of positions, and list and index must
 * change together: adding extends both, erasing rebuilds the index. The getters share one const
 * lookup, whose null result becomes the caller's default.
 */
#include "engine/io/ini_file.h"

#include "engine/io/json.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

namespace vx {

namespace {

// With this handler dump() puts U+FFFD in place of ill-formed UTF-8 instead of throwing, so one
// bad string cannot stop a save.
constexpr auto REPLACE = nlohmann::json::error_handler_t::replace;

// The result is a view into s, empty when s is all blanks. A carriage return is not stripped here,
// so parse removes it first.
std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Lists and dictionaries get a blank after each comma and colon, which nlohmann's compact
// form leaves out; scalars are its own (shortest round-trip reals, "1.0" for whole ones).
void write_value(std::string& out, const Dict& v) {
  if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const Dict& e : v) {
      if (!first) out += ", ";
      first = false;
      write_value(out, e);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      // Wrapping the key in a Dict makes dump() quote and escape it like any other string.
      out += Dict(it.key()).dump(-1, ' ', false, REPLACE);
      out += ": ";
      write_value(out, it.value());
    }
    out += '}';
  } else {
    out += v.dump(-1, ' ', false, REPLACE);
  }
}

IoStatus line_error(std::string_view source, int line, std::string_view why) {
  char head[32];
  std::snprintf(head, sizeof head, ": line %d: ", line);
  std::string msg(source);
  msg += head;
  msg += why;
  return IoStatus::failure(std::move(msg));
}

}  // namespace

// Names are written bare, so the allowed set keeps them readable again: without '=', ']', ';', '#'
// or blanks, a key line cannot pass for a comment or header, nor split in the wrong place.
bool IniFile::is_valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.' || c == '/';
    if (!ok) return false;
  }
  return true;
}

IoStatus IniFile::parse(std::string_view text, std::string_view source) {
  // Built aside and swapped in at the end, so a failed parse leaves the old contents.
  IniFile out;
  // A byte order mark left in place would keep the first line from starting with '[' or a comment
  // sign.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Section* current = nullptr;
  int line_no = 0;
  size_t pos = 0;
  // The last line needs no newline: for "a\nb" end is 1 and then 3, so pos goes 2, 4 and the loop
  // stops past size 3.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    // The JSON reader takes a NUL for the end of its input and would accept a cut value.
    if (line.find('\0') != std::string_view::npos) return line_error(source, line_no, "a NUL byte");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      // A lone "[" fails here because its last character is not ']', so the size is at least 2
      // below and size() - 2 cannot wrap. "[]" gives an empty name, which is refused next.
      if (line.back() != ']') return line_error(source, line_no, "expected \"[section]\"");
      std::string_view name = trim(line.substr(1, line.size() - 2));
      if (!is_valid_name(name))
        return line_error(source, line_no, "bad section name \"" + std::string(name) + "\"");
      // A repeated header continues the existing section. Adding a section may move the others in
      // memory, but current is reassigned at that same moment and so never dangles.
      current = &out.add_section(name);
      continue;
    }

    // The first '=' splits the line; names cannot hold one, so in a = "x=y" the second belongs to
    // the value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return line_error(source, line_no, "expected key = value");
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value_text = trim(line.substr(eq + 1));
    if (!is_valid_name(key))
      return line_error(source, line_no, "bad key name \"" + std::string(key) + "\"");
    if (!current) return line_error(source, line_no, "key before the first [section]");
    if (value_text.empty())
      return line_error(source, line_no, "no value for \"" + std::string(key) + "\"");
    Dict value;
    try {
      // The whole remainder must be one JSON value: an unquoted word, or a comment after the
      // value, throws and is reported with its line.
      value = Dict::parse(value_text.begin(), value_text.end());
    } catch (const std::exception& e) {
      return line_error(source, line_no,
                        "bad value for \"" + std::string(key) + "\": " + json_error_reason(e.what()));
    }
    // A key given twice keeps its first place and its last value.
    current->put(key, std::move(value));
  }
  // The indexes hold positions, not pointers, so they still fit the lists after the move.
  sections_ = std::move(out.sections_);
  section_index_ = std::move(out.section_index_);
  return IoStatus::success();
}

std::string IniFile::to_text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += s.name;
    out += "]\n";
    for (const Entry& e : s.entries) {
      out += e.key;
      out += " = ";
      write_value(out, e.value);
      out += '\n';
    }
  }
  return out;
}

IoStatus IniFile::load(const UserFiles& files, std::string_view path) {
  auto full = files.full_path(path);
  if (!full) return full.status();
  auto text = read_file_text(full.value);
  if (!text) return text.status();
  return parse(text.value, full.value);
}

// The load error is returned even when the rename worked; a non-empty set_aside is what tells the
// caller that the file was kept.
IoStatus IniFile::load_to_update(const UserFiles& files, std::string_view path, std::string& set_aside) {
  set_aside.clear();
  auto full = files.full_path(path);
  if (!full) return full.status();
  struct stat st {};
  if (::stat(full.value.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    clear();
    return IoStatus::success();
  }
  IoStatus loaded = load(files, path);
  if (loaded) return loaded;
  // A failed load keeps the old contents, which must not be mixed into the save that follows.
  clear();
  const std::string bak = full.value + ".bak";
  // An earlier .bak at this path is replaced by the rename.
  if (::rename(full.value.c_str(), bak.c_str()) == 0) {
    set_aside = bak;
  } else {
    loaded.error += "; could not keep it as " + bak + ": " + std::strerror(errno);
  }
  return loaded;
}

IoStatus IniFile::save(const UserFiles& files, std::string_view path) const {
  return files.write(path, to_text());
}

IniFile::Entry* IniFile::Section::find(std::string_view key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : &entries[it->second];
}

void IniFile::Section::put(std::string_view key, Dict value) {
  if (Entry* e = find(key)) {
    e->value = std::move(value);
    return;
  }
  // The index entry comes first because entries.size() is the new entry's position only until the
  // push_back.
  index.emplace(std::string(key), entries.size());
  entries.push_back({std::string(key), std::move(value)});
}

// Needed after an erase, since later entries move down: with a, b, c at 0, 1, 2, erasing b puts c
// at 1 while the old index still says 2.
void IniFile::Section::reindex() {
  index.clear();
  for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].key, i);
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  auto it = section_index_.find(name);
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::find_section(std::string_view name) {
  auto it = section_index_.find(name);
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

// Does not check the name; parse and set do so before calling. The reference holds until sections
// are next added or erased.
IniFile::Section& IniFile::add_section(std::string_view name) {
  if (Section* s = find_section(name)) return *s;
  section_index_.emplace(std::string(name), sections_.size());
  sections_.push_back({std::string(name), {}, {}});
  return sections_.back();
}

void IniFile::reindex() {
  section_index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) section_index_.emplace(sections_[i].name, i);
}

bool IniFile::has_section(std::string_view section) const {
  return find_section(section) != nullptr;
}

bool IniFile::has_key(std::string_view section, std::string_view key) const {
  return find(section, key) != nullptr;
}

const Dict* IniFile::find(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (!s) return nullptr;
  auto it = s->index.find(key);
  return it == s->index.end() ? nullptr : &s->entries[it->second].value;
}

// Returns a copy. A stored null counts as present and comes back as null, not as def.
Dict IniFile::get(std::string_view section, std::string_view key, const Dict& def) const {
  const Dict* v = find(section, key);
  return v ? *v : def;
}

bool IniFile::get_bool(std::string_view section, std::string_view key, bool def) const {
  const Dict* v = find(section, key);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

// A real such as 1.0 gives def, with no rounding. So does 9223372036854775808, one above
// LLONG_MAX, which would otherwise turn negative.
long long IniFile::get_int(std::string_view section, std::string_view key, long long def) const {
  const Dict* v = find(section, key);
  if (!v || !v->is_number_integer()) return def;
  // Unsigned values beyond the signed range cannot be this type; keep the default.
  if (v->is_number_unsigned() && v->get<unsigned long long>() > (unsigned long long)LLONG_MAX)
    return def;
  return v->get<long long>();
}

// A non-finite real is saved as null, so after a reload it reads as def.
double IniFile::get_real(std::string_view section, std::string_view key, double def) const {
  const Dict* v = find(section, key);
  return v && v->is_number() ? v->get<double>() : def;
}

std::string IniFile::get_string(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Dict* v = find(section, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

bool IniFile::set(std::string_view section, std::string_view key, Dict value) {
  // Both names are checked before add_section, so a bad key does not leave a new empty section
  // behind.
  if (!is_valid_name(section) || !is_valid_name(key)) return false;
  add_section(section).put(key, std::move(value));
  return true;
}

bool IniFile::erase_key(std::string_view section, std::string_view key) {
  Section* s = find_section(section);
  if (!s || !s->find(key)) return false;
  std::erase_if(s->entries, [&](const Entry& e) { return e.key == key; });
  s->reindex();
  return true;
}

bool IniFile::erase_section(std::string_view section) {
  if (!find_section(section)) return false;
  std::erase_if(sections_, [&](const Section& s) { return s.name == section; });
  // Only the section positions shift; each section carries its own key index along unchanged.
  reindex();
  return true;
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) out.push_back(s.name);
  return out;
}

// An unknown section and one without keys both give an empty list; has_section tells them apart.
std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = find_section(section))
    for (const Entry& e : s->entries) out.push_back(e.key);
  return out;
}

}  // namespace vx
