/*
 * Plays a film with subtitles and voice clips timed by the film's own position, then opens another
 * scene. Entering reads the script into a list of lines, silences the music and builds the widgets
 * before the film gets its source. From then on each frame hands the film position to one step,
 * which advances a cue index and picks the subtitle. The film's end, the button and raw presses
 * all lead to the same leave routine, where leaving_ lets only the first through. Widgets are kept
 * as weak handles, so they are checked before use.
 */
#include "src/flow/intro_video.h"

#include <cmath>
#include <cstdio>

#include "engine/audio/sound_player.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/io/json.h"
#include "engine/video/film_player.h"
#include "src/core/game_services.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/packed_sound.h"
#include "src/core/settings.h"
#include "src/core/xr_mode.h"

namespace vx {

namespace {

constexpr Color SKIP_TEXT = rgb(0.7f, 1.0f, 0.75f);
constexpr Color SKIP_BG = rgb(0.02f, 0.06f, 0.04f, 0.7f);
constexpr Color SKIP_BORDER = rgb(0.35f, 0.85f, 0.45f);
constexpr Vec2 SKIP_SIZE{170.0f, 36.0f};
// Checked before the cast to int, because converting a double that int cannot hold is undefined.
constexpr int MAX_CLIP = 9999;

// A missing key, a value that is no number and a non-finite number all give the fallback, so with
// a finite fallback no NaN reaches the time comparisons.
double number_or(const Dict& line, const char* key, double fallback) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}

std::string text_or(const Dict& line, const char* key, const std::string& fallback) {
  auto it = line.find(key);
  return it != line.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

IntroVideo::IntroVideo() : Node("IntroVideo") {}
IntroVideo::~IntroVideo() = default;

void IntroVideo::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<IntroVideo>(); });
}

// --- the rules ---

std::vector<IntroVideo::Line> IntroVideo::parse_script(const Dict& script) {
  std::vector<Line> out;
  if (!script.is_object()) return out;
  auto lines = script.find("lines");
  if (lines == script.end() || !lines->is_array()) return out;
  int position = 0;
  for (const Dict& item : *lines) {
    Line line;
    // An item that is no object is read as an empty one instead of being dropped, so later lines
    // keep their positions. Having no start, it holds back the cues after it, and its window [0,
    // 0) shows nothing.
    const Dict empty = Dict::object();
    const Dict& d = item.is_object() ? item : empty;
    const double clip = number_or(d, "i", double(position));
    // The fraction is cut off: 3.7 gives clip 3, while -0.5 and 10000 both give -1, which plays
    // nothing.
    line.clip = clip >= 0.0 && clip <= MAX_CLIP ? int(clip) : -1;
    // Left empty instead of defaulting to a number, since 0 would be a real cue time at the film's
    // start.
    if (auto it = d.find("start"); it != d.end() && it->is_number() &&
                                   std::isfinite(it->get<double>()))
      line.start = it->get<double>();
    line.sub_start = number_or(d, "sub_start", 0.0);
    line.sub_end = number_or(d, "sub_end", 0.0);
    line.en = text_or(d, "en", "");
    // Needs line.en filled first. A Russian text that is present but empty stays empty.
    line.ru = text_or(d, "ru", line.en);
    out.push_back(std::move(line));
    ++position;
  }
  return out;
}

// Any language but "ru" reads the English folder: "de" with 7 gives intro/vo/en/07.ogg.
std::string IntroVideo::clip_path(const std::string& language, int number) {
  if (number < 0) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%02d.ogg", number);
  return "intro/vo/" + std::string(language == "ru" ? "ru" : "en") + "/" + name;
}

// Tries the full width first and falls back to the full height. 1920x1200 gives 1920x1080 at (0,
// 60); for 2560x1080 the height would be 1440, so it becomes 1920x1080 at (320, 0).
Vec4 IntroVideo::fit(Vec2 screen) {
  float w = screen.x, h = screen.x * 9.0f / 16.0f;
  if (h > screen.y) {
    h = screen.y;
    w = screen.y * 16.0f / 9.0f;
  }
  return Vec4((screen.x - w) * 0.5f, (screen.y - h) * 0.5f, w, h);
}

// --- entering ---

void IntroVideo::on_attach() {
  SceneTree* t = tree();
  // Setting leaving_ here turns on_input and _leave into no-ops, so the scene changes once and the
  // music is not touched. The target is copied now, so a later change of next_path does not affect
  // it.
  if (const XRMode* xr = svc<XRMode>(); xr && xr->active) {
    in_vr_ = true;
    leaving_ = true;
    set_frame_enabled(false);
    std::string next = SceneRegistry::instance().has(next_path) ? next_path : MENU_PATH;
    t->call_later(this, [this, next] {
      ++scene_changes_;
      if (SceneTree* tr = tree()) tr->go_to_scene(next);
    });
    return;
  }
  if (auto* input = svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  if (const GameState* gs = svc<GameState>(); gs && gs->language == "ru") language_ = "ru";
  const PackedFiles files = packed_files_of(*this);
  if (files.exists(SCRIPT)) {
    IoResult<Dict> read = load_json(files, SCRIPT);
    if (read) lines_ = parse_script(read.value);
    else std::fprintf(stderr, "IntroVideo: %s does not parse; no subtitles\n", SCRIPT);
  }
  if (auto* music = svc<Music>()) music->set_volume(0.0f);
  build();
  // Only after build(), which creates the player and connects its finished signal; a film that
  // fails as soon as it is given its source then still reaches _leave.
  if (FilmPlayer* film = film_.get()) {
    film->set_source(FilmSource::packed(files, FILM));
    film->play();
  }
  // Once more after the first frame has laid the screen out.
  t->call_later(this, [this] { refit(); });
}

void IntroVideo::build() {
  auto* voice = make_child<SoundPlayer>("Voice");
  voice->set_volume_db(VOICE_DB);
  voice_ = voice;

  auto* layer = make_child<CanvasLayer>("IntroVideoUI", LAYER);
  ui_ = layer;
  auto* root = layer->make_child<Widget>("Root");
  root->fill_parent();
  root->set_pointer_mode(PointerMode::IGNORE);
  root_ = root;
  auto* black = root->make_child<ColorBox>(rgb(0.0f, 0.0f, 0.0f), "Black");
  black->fill_parent();
  black->set_pointer_mode(PointerMode::IGNORE);

  auto* film = root->make_child<FilmPlayer>("Film");
  film->set_pointer_mode(PointerMode::IGNORE);
  film->finished.connect(this, [this] { _leave(); });
  film_ = film;
  refit();
  root->resized.connect(this, [this] { refit(); });

  auto* sub = root->make_child<Label>("", "Subtitle");
  sub->set_font_size(26);
  sub->set_color(Color(1.0f));
  sub->set_outline(10, rgb(0.0f, 0.0f, 0.0f));
  sub->set_shadow(Color(0.0f, 0.0f, 0.0f, 0.6f), Vec2(1.0f, 2.0f));
  sub->set_autowrap(true);
  sub->set_align(HAlign::CENTER, VAlign::CENTER);
  sub->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  // A band 80 px high, from 120 to 40 px above the bottom edge and 80 px in from either side.
  sub->set_offsets(80.0f, -120.0f, -80.0f, -40.0f);
  sub->set_pointer_mode(PointerMode::IGNORE);
  subtitle_ = sub;

  auto* hint = root->make_child<Label>(Loc::t("Press any key to skip"), "Hint");
  hint->set_font_size(16);
  hint->set_color(Color(1.0f, 1.0f, 1.0f, 0.5f));
  hint->set_align(HAlign::RIGHT, VAlign::BOTTOM);
  hint->set_anchors(1.0f, 1.0f, 1.0f, 1.0f);
  hint->set_offsets(-440.0f, -34.0f, -20.0f, -10.0f);
  hint->set_pointer_mode(PointerMode::IGNORE);
  hint_ = hint;

  auto* skip = root->make_child<Button>(Loc::t("Skip") + "  ▸▸", "Skip");
  skip->set_font_size(22);
  FlatStyle box;
  box.bg = SKIP_BG;
  box.border = Vec4(1.5f);
  box.border_color = SKIP_BORDER;
  box.corner_radius = 4.0f;
  box.margin = Vec4(14.0f, 4.0f, 14.0f, 4.0f);
  FlatStyle hover = box;
  hover.bg = rgb(0.05f, 0.16f, 0.09f, 0.85f);
  for (int s = 0; s < Button::STATE_COUNT; ++s) {
    skip->set_style(Button::State(s), s == Button::HOVER || s == Button::PRESSED ? hover : box);
    skip->set_font_color(Button::State(s), SKIP_TEXT);
  }
  skip->set_focus_mode(FocusMode::NONE);
  skip->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
  // Spans 40 to 4 px above the bottom, so its top just meets the subtitle band's lower edge; a
  // taller SKIP_SIZE would reach into the text.
  skip->set_offsets(-SKIP_SIZE.x * 0.5f, -SKIP_SIZE.y - 4.0f, SKIP_SIZE.x * 0.5f, -4.0f);
  skip->pressed.connect(this, [this] { _leave(); });
  skip_ = skip;
}

void IntroVideo::refit() {
  FilmPlayer* film = film_.get();
  Widget* root = root_.get();
  SceneTree* t = tree();
  if (!film || !t) return;
  // Before the first layout the root may have no width yet; the view size stands in until then.
  Vec2 screen = root && root->size().x > 0.0f
                    ? root->size()
                    : Vec2(float(t->view_width()), float(t->view_height()));
  Vec4 r = fit(screen);
  film->place(Vec2(r.x, r.y), Vec2(r.z, r.w));
}

// --- each frame ---

void IntroVideo::on_frame(double) {
  if (leaving_ || lines_.empty()) return;
  if (const FilmPlayer* film = film_.get()) _step(film->position());
}

void IntroVideo::_step(double t) {
  // Cues strictly in list order; a line whose start has not come holds back the rest.
  while (next_cue_ < lines_.size()) {
    const Line& line = lines_[next_cue_];
    if (!line.start || t < *line.start) break;
    // With start 4 and sub_end 6, a step at 4.02 plays the clip, while a jump from 3.9 to 6.5 only
    // moves the index on. The index never goes back, so no cue is played twice.
    if (t < line.sub_end) play_clip(line);
    ++next_cue_;
  }
  std::string text;
  // Searched from the top and independent of next_cue_, so a line whose cue is held back still
  // shows its text. Where windows overlap, the earlier line in the list wins.
  for (const Line& line : lines_) {
    if (t >= line.sub_start && t < line.sub_end) {
      text = language_ == "ru" ? line.ru : line.en;
      break;
    }
  }
  if (text != shown_text_) {
    shown_text_ = text;
    if (Label* sub = subtitle_.get()) sub->set_text(text);
  }
}

void IntroVideo::play_clip(const Line& line) {
  const std::string path = clip_path(language_, line.clip);
  if (path.empty()) return;
  const PackedFiles files = packed_files_of(*this);
  if (!files.exists(path)) return;
  std::shared_ptr<SoundStream> clip = load_packed_sound(files, path);
  SoundPlayer* voice = voice_.get();
  if (!clip || !voice) return;
  // There is one voice player, so a new clip cuts off one still speaking. The two records below
  // change only once a clip has really been started.
  voice->stop();
  voice->set_stream(std::move(clip));
  voice->play();
  last_clip_ = path;
  ++clips_started_;
}

void IntroVideo::on_input(InputEvent& event) {
  if (leaving_ || !event.pressed || event.repeat) return;
  bool skip = event.kind == InputKind::KEY || event.kind == InputKind::MOUSE_BUTTON ||
              event.kind == InputKind::TOUCH;
  // Other kinds of input, such as a gamepad button, skip only through one of these actions.
  if (!skip)
    if (const InputState* input = svc<InputState>())
      for (const char* action : {"ui_accept", "ui_cancel", "pause", "fire_primary"})
        if (input->is_press_of(event, action)) skip = true;
  if (!skip) return;
  event.handled = true;
  _leave();
}

// --- leaving ---

void IntroVideo::_leave() {
  if (leaving_) return;
  // Set before anything is stopped, so a finished signal raised by film->stop() would return at
  // the guard above.
  leaving_ = true;
  set_frame_enabled(false);
  if (SoundPlayer* voice = voice_.get()) voice->stop();
  if (FilmPlayer* film = film_.get()) film->stop();
  if (auto* music = svc<Music>()) {
    const Settings* settings = svc<Settings>();
    music->set_volume(float(settings ? settings->music_volume : 1.0));
    music->play_random();
  }
  std::string next = next_path;
  if (!SceneRegistry::instance().has(next)) {
    std::fprintf(stderr, "IntroVideo: no scene '%s'; back to the main menu\n", next.c_str());
    next = MENU_PATH;
  }
  if (SceneTree* t = tree()) {
    ++scene_changes_;
    t->go_to_scene(next);
  }
}

}  // namespace vx
