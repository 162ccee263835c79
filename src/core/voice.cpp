/*
 * Turns a text or a named voice id into a sound file and plays it on the one child player. Event
 * bus messages and play_text all end in play_id, which checks the id, looks for a packed file and
 * starts it. Radio lines and play_text also share last_id_, so a radio message repeating the text
 * just spoken stays silent.
 */
#include "src/core/voice.h"

#include <cstdio>

#include "engine/io/md5.h"
#include "src/core/content_id.h"
#include "src/core/event_bus.h"
#include "src/core/loc.h"
#include "src/core/packed_sound.h"

namespace vx {

namespace {

// The refused id as one line of the log, whatever bytes it holds.
std::string printable(const std::string& id) {
  std::string out;
  // The unsigned type matters: a negative char would widen to an int and print as ffffffe9 instead
  // of e9. A newline comes out as the four characters \x0a.
  for (unsigned char c : id) {
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

Voice::Voice() : Node("Voice") { player_ = make_child<SoundPlayer>("Player"); }

void Voice::on_attach() {
  EventBus* bus = svc<EventBus>();
  if (!bus) return;
  bus->subscribe(this, bus->radio_message,
                 [this](const std::string&, const std::string& text, Color) {
                   on_radio_message(text);
                 });
  bus->subscribe(this, bus->voice_line,
                 [this](const std::string& voice_id, const std::string&, const std::string&) {
                   on_voice_line(voice_id);
                 });
}

std::string Voice::id_of(std::string_view text) { return md5_hex(Loc::t(text)).substr(0, 16); }

bool Voice::is_valid_id(std::string_view id) { return is_content_id(id); }

void Voice::play_text(const std::string& text) {
  last_id_ = id_of(text);
  play_id(last_id_);
}

void Voice::stop() {
  if (SoundPlayer* p = player()) p->stop();
}

void Voice::on_radio_message(const std::string& text) {
  const std::string id = id_of(text);
  // Compares with the latest id alone: A, A speaks once, while A, B, A speaks three times. The id
  // is remembered even when no recording exists.
  if (id == last_id_) return;
  last_id_ = id;
  play_id(id);
}

void Voice::on_voice_line(const std::string& voice_id) { play_id(voice_id); }

void Voice::play_id(const std::string& id) {
  if (id.empty()) return;
  if (!is_valid_id(id)) {
    if (refused_.insert(id).second)
      std::fprintf(stderr, "Voice: voice id '%s' ignored: ids are made of a-z, 0-9 and _\n",
                   printable(id).c_str());
    return;
  }
  if (!has_packed_files(*this)) return;
  const PackedFiles files = packed_files_of(*this);
  for (const char* ext : EXTENSIONS) {
    const std::string path = std::string(FOLDER) + "/" + id + ext;
    if (!files.exists(path)) continue;
    // Loaded before the player is touched, so a failed load leaves the current line playing.
    std::shared_ptr<SoundStream> stream = load_packed_sound(files, path);
    SoundPlayer* p = player();
    if (!stream || !p) return;  // the first file that exists is the one; a bad one plays nothing
    p->set_stream(std::move(stream));
    p->play();
    return;
  }
}

}  // namespace vx
