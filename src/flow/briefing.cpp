/*
 * Shows a mission's briefing and leads on to loading, the loadout or the menu. on_attach loads the
 * mission, applies its grants and suggested fit, and only then builds the widgets, because the
 * loadout rows read the game state those steps change. A change of screen size rebuilds the whole
 * widget tree, so the mission, timers and net connections belong to the node, while widgets are
 * reached through handles that are checked before use. The launch button, the auto timer and the
 * host's "go" message can all reach start, which leaves through go.
 */
#include "src/flow/briefing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "src/core/campaign.h"
#include "src/core/content_id.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/mission_file.h"
#include "src/core/music.h"
#include "src/core/net.h"
#include "src/core/voice.h"
#include "src/core/xr_mode.h"
#include "src/flow/screens.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr float HEADER_TOP = 14.0f;
constexpr float TITLE_HEIGHT = 42.0f;
constexpr float CHIPS_TOP = 58.0f;
constexpr float RULE_TOP = 86.0f;
constexpr float BOTTOM_BAR = 74.0f;  // the bar's top above the bottom edge
constexpr float BAR_HEIGHT = 46.0f;
constexpr float LAUNCH_WIDTH = 300.0f, LAUNCH_HEIGHT = 58.0f;
constexpr float LAUNCH_BOTTOM = 24.0f;  // above the bottom edge
constexpr float LAUNCH_GLOW = 10.0f;    // px of the slab's glow at rest
constexpr float LAUNCH_GLOW_PEAK = 22.0f;
constexpr float WAIT_BRIGHTNESS = 0.55f;
constexpr float COOP_RIGHT = 44.0f, COOP_TOP = 64.0f;
constexpr Color COOP_BG = rgb(0.03f, 0.06f, 0.09f, 0.85f);
constexpr Color LAUNCH_SLAB = rgb(0.12f, 0.42f, 0.22f, 0.95f);
constexpr Color LAUNCH_SLAB_HOVER = rgb(0.16f, 0.52f, 0.28f, 0.97f);
constexpr Color WHITE = rgb(1.0f, 1.0f, 1.0f);
// A button keeps a separate style per state, so slab and glow have to be written to all of these;
// a state left out would fall back to the kit's look in mid-pulse.
constexpr Button::State LAUNCH_STATES[] = {Button::NORMAL, Button::HOVER, Button::FOCUS,
                                           Button::PRESSED, Button::DISABLED};

// The button texts double as the keys handed to Loc::t, so a change here loses its translation
// unless the table's key changes too.
constexpr const char* LAUNCH_TEXT = "▶  LAUNCH";
constexpr const char* WAIT_TEXT = "▶  LAUNCH (WAIT)";
constexpr const char* READY_TEXT = "▶  READY";
constexpr const char* READY_ON_TEXT = "▶  READY ✓";
constexpr const char* FIRST_CAPTION = "Mission area — your wing and the objective.";
constexpr const char* CLEAR_CAPTION = "Engage and clear the area.";

void warn(const std::string& what) { std::fprintf(stderr, "Briefing: %s\n", what.c_str()); }

std::string upper(std::string s) {
  // Bytes outside a to z are left alone, so multi-byte UTF-8 characters pass through intact but
  // keep their case.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The first "%d" of a translated template replaced by n.
std::string with_int(std::string tmpl, long long n) {
  // Plain replacement rather than printf: "ACT %d" with 2 gives "ACT 2", and a translation that
  // lacks the marker comes back unchanged.
  size_t at = tmpl.find("%d");
  if (at != std::string::npos) tmpl.replace(at, 2, std::to_string(n));
  return tmpl;
}

// "%d" then "%s" of a translated template filled in turn.
std::string with_int_text(std::string tmpl, long long n, const std::string& s) {
  // Each marker is searched for from the start, so a translation may put "%s" before "%d". The
  // text goes in last, which means a "%d" inside it is never taken for a marker.
  tmpl = with_int(std::move(tmpl), n);
  size_t at = tmpl.find("%s");
  if (at != std::string::npos) tmpl.replace(at, 2, s);
  return tmpl;
}

// Moved k of the way toward white, the alpha kept.
Color lighten(Color c, float k) {
  // With k = 0.25 a channel of 0.4 becomes 0.4 + 0.6 * 0.25 = 0.55. The sum may move alpha as
  // well, hence the reset after it.
  Color out = c + (WHITE - c) * k;
  out.a = c.a;
  return out;
}

// Matches the untranslated names exactly as spelled; another name gets the dim colour.
Color difficulty_color(const std::string& d) {
  if (d == "Easy") return rgb(0.5f, 1.0f, 0.6f);
  if (d == "Normal") return rgb(0.4f, 0.8f, 1.0f);
  if (d == "Hard") return rgb(1.0f, 0.5f, 0.35f);
  return UIKit::DIM;
}

FlatStyle chip_style(Color col, float fill, float border) {
  FlatStyle s;
  s.bg = UIKit::alpha(col, fill);
  s.border = Vec4(1);
  s.border_color = UIKit::alpha(col, border);
  s.corner_radius = 9;
  s.margin = Vec4(10, 2, 10, 2);
  return s;
}

// A real of an array element, 0 when it is not a finite number.
float coord(const Dict& pos, size_t i) {
  if (!pos.is_array() || i >= pos.size() || !pos[i].is_number()) return 0.0f;
  // std::clamp hands a NaN back unchanged, so it has to be caught here, before the callers clamp.
  double v = pos[i].get<double>();
  return std::isfinite(v) ? float(v) : 0.0f;
}

// intro is the index of the caption the blip belongs to. In the stages built here x runs from -1
// at the left to 1 at the right, and y grows with the distance ahead, up to 1.
Dict blip(int intro, float x, float y, const char* faction, const char* label) {
  return Dict{{"intro", intro}, {"x", x}, {"y", y}, {"faction", faction}, {"label", label}};
}
// A blip that also has an end point: it starts at (x, y) and heads for (to_x, to_y). The warp key
// is left out altogether when false.
Dict mover(int intro, float x, float y, float tx, float ty, const char* faction,
           const char* label, bool warp = false) {
  Dict d = blip(intro, x, y, faction, label);
  d["to_x"] = tx;
  d["to_y"] = ty;
  if (warp) d["warp"] = true;
  return d;
}

// The first label's text under n (a chip's text sits inside it).
std::string first_text(const Node* n) {
  // Searches depth first. A label or button ends its own branch even when its text is empty, and
  // the loop then moves on to the next sibling, so an empty label does not hide a later one.
  if (!n) return {};
  if (auto* l = dynamic_cast<const Label*>(n)) return l->text();
  if (auto* b = dynamic_cast<const Button*>(n)) return b->text();
  for (size_t i = 0; i < n->child_count(); ++i) {
    std::string t = first_text(n->child(i));
    if (!t.empty()) return t;
  }
  return {};
}

}  // namespace

// --- the mission ---

Dict Briefing::skirmish() {
  return Dict{
      {"name", "Skirmish"}, {"briefing", "Engage hostiles."}, {"objectives", Dict::array()}};
}

Dict Briefing::load_mission(const std::string& data_root, const std::string& mission_id,
                            std::string* warning) {
  auto say = [&](std::string w) {
    if (warning) *warning = std::move(w);
  };
  // The id becomes part of a file path, so one outside the content id form is turned away before a
  // read is tried.
  if (!is_content_id(mission_id)) {
    say("mission id '" + mission_id + "' is no content id ([a-z0-9_]+); briefing \"Skirmish\"");
    return skirmish();
  }
  DataObject read = read_mission(data_root, mission_id);
  if (read.ok()) {
    // Success clears the caller's string, which is how on_attach knows there is nothing to print.
    say("");
    return std::move(read.value);
  }
  const std::string path = mission_file_path(mission_id);
  // The two cases are told apart by the error text, so these strings must match what read_mission
  // reports. An absent file yields the skirmish mission; a file that fails in another way yields
  // an empty object, and each later read then falls back to its own default, such as the title
  // "Mission".
  if (read.error == "no such file" || read.error == "no data folder") {
    say(path + ": " + read.error + "; briefing \"Skirmish\"");
    return skirmish();
  }
  say(path + ": " + read.error + "; every key at its default");
  return Dict::object();
}

// --- the stage set ---

std::string Briefing::contact_caption(const std::string& name, bool warp, long long count,
                                      bool ru) {
  // "Raiders" with warp and a count of 1 reads "Raiders warps in — 1 contact inbound."; without
  // warp and with 3 it reads "Raiders — 3 contacts inbound." Text beyond 511 bytes is cut off.
  char line[512];
  if (ru)
    std::snprintf(line, sizeof line, "%s%s — %lld на подходе.", name.c_str(),
                  warp ? " выходит из прыжка" : "", count);
  else
    std::snprintf(line, sizeof line, "%s%s — %lld contact%s inbound.", name.c_str(),
                  warp ? " warps in" : "", count, count == 1 ? "" : "s");
  return line;
}

// Stage 0 holds the friendlies, and the k-th hostile spawn becomes stage k with one caption of its
// own, so captions and intro numbers have to advance together. The first pass places friendlies
// and collects hostiles; the second numbers the hostiles in file order.
BriefingStages Briefing::auto_stages(const Dict& mission, bool ru) {
  BriefingStages out;
  out.captions.push_back(FIRST_CAPTION);
  // These point into mission, which must outlive the second loop and stay unchanged during it.
  std::vector<const Dict*> hostile;
  for (const Dict& spawn : dict_array(mission, "spawns")) {
    if (!spawn.is_object()) continue;
    const Dict& pos = dict_array(spawn, "pos");
    // Scales world units to the map: 250 to the side or 320 ahead reaches the edge, and ahead is
    // negative z. A pos of [125, 0, -160] lands at x 0.5, y 0.5, and spawns farther out are held
    // at the edge.
    const float x = std::clamp(coord(pos, 0) / 250.0f, -1.0f, 1.0f);
    // A spawn counts as hostile unless it is exactly "friendly", so a missing or neutral faction
    // also gets a stage of its own.
    if (dict_string(spawn, "faction", "hostile") != "friendly") {
      hostile.push_back(&spawn);
      continue;
    }
    std::string label = dict_string(spawn, "name");
    if (label.empty()) label = dict_string(spawn, "group");
    if (label.empty()) label = "Contact";
    Dict b{{"intro", 0},
           {"x", x},
           {"y", std::clamp(-coord(pos, 2) / 320.0f, 0.06f, 1.0f)},
           {"faction", dict_bool(spawn, "inert") ? "objective" : "friendly"},
           {"label", label}};
    out.blips.push_back(std::move(b));
  }
  int k = 0;
  for (const Dict* g : hostile) {
    ++k;
    const Dict& pos = dict_array(*g, "pos");
    const float x = std::clamp(coord(pos, 0) / 250.0f, -1.0f, 1.0f);
    // The lower limit is 0.12 here against 0.06 for friendlies, so a hostile group with z of 0 or
    // more is still drawn a little ahead of the lowest friendlies.
    const float y = std::clamp(-coord(pos, 2) / 320.0f, 0.12f, 1.0f);
    // A negative count becomes 0, which leaves the group its caption but no blips; an absent count
    // means one contact.
    const long long n = std::max<long long>(dict_int(*g, "count", 1), 0);
    std::string name = dict_string(*g, "name");
    if (name.empty()) name = "Hostiles";
    const bool warp = dict_bool(*g, "warp");
    out.captions.push_back(contact_caption(name, warp, n, ru));
    for (long long i = 0; i < n; ++i) {
      // Spreads the group 0.16 apart around its centre: three at x = 0 land at -0.16, 0 and 0.16,
      // two at -0.08 and 0.08. At the edge the clamp stacks them, so three at x = 1 land at 0.84,
      // 1 and 1.
      const float xi =
          std::clamp(x + (float(i) - float(n - 1) * 0.5f) * 0.16f, -1.0f, 1.0f);
      Dict b{{"intro", k},
             {"x", xi},
             {"y", y},
             {"faction", "hostile"},
             {"label", i == 0 ? name : std::string()},
             {"to_x", std::clamp(xi * 0.4f, -1.0f, 1.0f)},
             {"to_y", 0.42f},
             {"warp", warp}};
      out.blips.push_back(std::move(b));
    }
  }
  // Without hostiles this adds a second stage that has a caption but no blips.
  if (hostile.empty()) out.captions.push_back(CLEAR_CAPTION);
  return out;
}

// Fills out and returns true for an id that has a hand-made set, and otherwise leaves out
// untouched. The first argument of each blip or mover is an index into the captions above it, so
// inserting or removing a caption means renumbering the blips that come after.
bool Briefing::built_in_stages(const std::string& id, BriefingStages& out) {
  if (id == "m00") {  // combat training
    out.captions = {"Three practice targets ahead — close in and fire your guns.",
                    "Two drones move in — keep them in your sights as they turn.",
                    "Two bandits attack — lock on and fire your missiles.",
                    "The ace comes last — boost and break hard to stay behind him."};
    out.blips = {blip(0, -0.4f, 0.55f, "neutral", "Target"), blip(0, 0.0f, 0.72f, "neutral", ""),
                 blip(0, 0.4f, 0.55f, "neutral", ""),
                 mover(1, -0.75f, 0.95f, -0.25f, 0.5f, "neutral", "Drone"),
                 mover(1, 0.75f, 0.95f, 0.25f, 0.5f, "neutral", ""),
                 mover(2, -0.5f, 1.0f, -0.15f, 0.45f, "hostile", "Bandit"),
                 mover(2, 0.5f, 1.0f, 0.15f, 0.45f, "hostile", ""),
                 mover(3, 0.0f, 1.0f, 0.0f, 0.4f, "hostile", "Ace")};
    return true;
  }
  if (id == "m01") {  // freighter escort
    out.captions = {"Escort the freighter — your two wingmen fly beside you.",
                    "Raiders inbound from far ahead — intercept them before they reach it.",
                    "Marauders warp in on both flanks — break off and engage.",
                    "Protect the freighter — it must survive to the jump point."};
    out.blips = {blip(0, 0.0f, 0.35f, "objective", "Freighter"),
                 blip(0, -0.25f, 0.06f, "friendly", "Wing 1"),
                 blip(0, 0.25f, 0.06f, "friendly", "Wing 2"),
                 mover(1, -0.2f, 1.0f, -0.08f, 0.5f, "hostile", "Raiders"),
                 mover(1, 0.2f, 1.0f, 0.08f, 0.5f, "hostile", ""),
                 mover(2, -0.9f, 0.6f, -0.3f, 0.4f, "hostile", "Marauders", true),
                 mover(2, 0.9f, 0.6f, 0.3f, 0.4f, "hostile", "", true),
                 blip(3, 0.0f, 0.35f, "objective", "Protect")};
    return true;
  }
  if (id == "m09") {  // flight drills
    out.captions = {"Follow the pace drone — throttle up and match its speed.",
                    "Four drones in a loose line — weave through them with roll and strafe.",
                    "Scan the buoy — hold your nose on it until the scan completes.",
                    "A target hulk warps in — destroy it with guns and missiles."};
    out.blips = {mover(0, 0.0f, 0.25f, 0.0f, 0.8f, "neutral", "Pace drone"),
                 mover(1, -0.6f, 0.9f, -0.45f, 0.6f, "neutral", "Drones"),
                 mover(1, -0.2f, 0.95f, -0.15f, 0.65f, "neutral", ""),
                 mover(1, 0.2f, 0.9f, 0.15f, 0.6f, "neutral", ""),
                 mover(1, 0.6f, 0.95f, 0.45f, 0.65f, "neutral", ""),
                 blip(2, -0.3f, 0.7f, "objective", "Buoy"),
                 blip(3, 0.3f, 0.85f, "hostile", "Target hulk")};
    // blip has no warp argument, so the flag is set on the last entry; the hulk therefore has to
    // stay last in the list.
    out.blips.back()["warp"] = true;
    return true;
  }
  if (id == "m04") {  // stealth scan
    out.captions = {"Two patrols guard the area — keep your distance and stay unseen.",
                    "Scan cache A at the far left — fly close and hold steady.",
                    "Scan cache B at the far right — stay clear of the patrols.",
                    "Both caches scanned — slip away the way you came."};
    out.blips = {blip(0, -0.35f, 0.6f, "hostile", "Patrol"),
                 blip(0, 0.35f, 0.75f, "hostile", "Patrol"),
                 blip(1, -0.9f, 0.8f, "objective", "Cache A"),
                 blip(2, 0.9f, 0.8f, "objective", "Cache B")};
    return true;
  }
  return false;
}

BriefingStages Briefing::stage_set(const Dict& mission, bool ru) {
  BriefingStages out;
  // The mission's own stages win over the built-in set, and that wins over stages derived from the
  // spawns. An array counts even when it is empty, and then gives no captions at all.
  if (const Dict* stages = dict_find(mission, "brief_stages"); stages && stages->is_array()) {
    int i = 0;
    for (const Dict& st : *stages) {
      out.captions.push_back(dict_string(st, "caption"));
      for (const Dict& b : dict_array(st, "blips")) {
        if (!b.is_object()) continue;
        // The blip is copied because the mission is const, and its intro is overwritten with the
        // stage's position, so an intro written in the file has no effect.
        Dict copy = b;
        copy["intro"] = i;
        out.blips.push_back(std::move(copy));
      }
      // Advances for a stage without blips too, which keeps i equal to the caption's index.
      ++i;
    }
    return out;
  }
  if (built_in_stages(dict_string(mission, "id"), out)) return out;
  return auto_stages(mission, ru);
}

std::vector<std::string> Briefing::missile_lines(const GameData& data,
                                                 const std::vector<std::string>& secondaries) {
  struct Group {
    const WeaponData* weapon;
    long long rounds;
  };
  // A vector with a linear search keeps the weapons in the order of their first slot, which a map
  // would lose.
  std::vector<Group> groups;
  for (const std::string& id : secondaries) {
    const WeaponData* w = data.get_weapon(id);
    if (!w) continue;
    // Slots are merged by the WeaponData they resolve to. Slots of 4, 2 and 4 rounds, the first
    // and last of the same weapon, give one line with 8 and one with 2. Ids that find no weapon
    // are skipped.
    auto it = std::find_if(groups.begin(), groups.end(),
                           [w](const Group& g) { return g.weapon == w; });
    if (it == groups.end())
      groups.push_back({w, w->ammo});
    else
      it->rounds += w->ammo;
  }
  std::vector<std::string> out;
  for (const Group& g : groups)
    out.push_back(with_int_text(Loc::t("• %d × %s"), g.rounds, Loc::t(g.weapon->display_name)));
  // The result is never empty, and build_left recognises this exact line to draw it dimmed.
  if (out.empty()) out.push_back("• " + Loc::t("No missiles loaded"));
  return out;
}

// --- the screen ---

Briefing::Briefing() : Node("Briefing") {}

Briefing::~Briefing() {
  // The scene tree makes the timers and tweens, so they are stopped here rather than left to run
  // on for a screen that is gone.
  if (auto_timer_) auto_timer_->cancel();
  if (resize_timer_) resize_timer_->cancel();
  if (glow_tween_) glow_tween_->kill();
  if (bright_tween_) bright_tween_->kill();
}

void Briefing::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<Briefing>(); });
}

void Briefing::log(const std::string& line) const {
  // A line goes to Diag when the tree has one and to standard output otherwise, never to both.
  if (const SceneTree* t = tree())
    if (auto* diag = t->svc<Diag>()) {
      diag->event(line);
      return;
    }
  std::printf("%s\n", line.c_str());
}

void Briefing::on_attach() {
  SceneTree* t = tree();
  GameState* gs = t->svc<GameState>();
  const Os* os = t->os();
  // 1-2: the pointer, then "mission=" (the first screen of the run that asks takes it).
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  // The copy of current_node made next serves the rest of this method, so a mission taken from the
  // command line has to be applied before it.
  if (gs) gs->consume_cmdline_mission();
  const std::string node = gs ? gs->current_node : std::string();
  // 3: the ready line.
  {
    const Vec2 ui = ui_layout_size(t);
    char line[256];
    std::snprintf(line, sizeof line, "BRIEFING ready %s ui=%dx%d raw=%dx%d", node.c_str(),
                  int(ui.x), int(ui.y), t->view_width(), t->view_height());
    log(line);
  }
  // 4: every briefing of an "auto" run launches by itself; the timer does nothing once the
  // screen is gone.
  if (os && os->has_user_arg("auto")) {
    auto_timer_ = t->create_timer(AUTO_DELAY);
    // Goes through launch rather than start, so the online rules for host and client hold for an
    // automatic run too.
    auto_timer_->timeout.connect(this, [this] { launch(); });
  }
  // 5: background and music.
  auto* bg_layer = make_child<CanvasLayer>("BriefingBackground", 0);
  auto* bg = bg_layer->make_child<Widget>("Background");
  bg->fill_parent();
  bg->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(bg);
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
  // 6-9: unlocks, the mission, its grants and its suggested fit.
  if (gs) gs->ensure_unlocks_for(node);
  const Campaign* campaign = t->svc<Campaign>();
  const std::string mission_id = campaign ? campaign->mission_id_for(node) : node;
  std::string warning;
  mission_ = load_mission(os ? os->data_root() : std::string(), mission_id, &warning);
  if (!warning.empty()) warn(warning);
  if (gs) {
    // Grants come before the suggested fit, so the weapons a mission hands out are already
    // unlocked when its loadout names them.
    for (const Dict& w : dict_array(mission_, "grant_weapons"))
      if (w.is_string()) gs->unlock_weapon(w.get<std::string>());
    if (dict_has(mission_, "player_ship") || dict_has(mission_, "loadout"))
      gs->apply_mission_default(node, dict_string(mission_, "player_ship"),
                                dict_object(mission_, "loadout"));
  }
  // 10: the voice line.
  log("BRIEFING tts begin");
  if (auto* voice = t->svc<Voice>()) {
    // Stops a line still playing from an earlier screen, even when this mission has no text of its
    // own.
    voice->stop();
    const std::string text = dict_string(mission_, "briefing");
    if (!text.empty()) voice->play_text(text);
  }
  log("BRIEFING tts done");
  // 11: online, this pilot starts unready.
  if (Net* net = t->svc<Net>(); net && net->is_online()) net->set_ready(false);
  // 12-13: the widgets, then size changes.
  build_widgets();
}

// --- building ---

void Briefing::build_widgets() {
  SceneTree* t = tree();
  // free_later leaves the old layer in place for a moment. Hiding it keeps two screens from being
  // drawn over each other, and renaming it frees the name "BriefingUI" for the new layer.
  if (CanvasLayer* old = layer_.get()) {
    old->set_visible(false);
    old->set_name("BriefingUI_old");
    old->free_later();
  }
  chips_.clear();
  roster_.reset();
  coop_.reset();
  coop_hint_.reset();
  // These tweens drive the old launch button. With them gone is_pulsing is false, so focus on the
  // new button can start a fresh pulse.
  if (glow_tween_) glow_tween_->kill();
  if (bright_tween_) bright_tween_->kill();
  glow_tween_.reset();
  bright_tween_.reset();
  // Back to full for the new button; refresh_coop lowers it again if a host is still waiting.
  launch_brightness_ = 1.0f;
  ++builds_;

  auto* layer = make_child<CanvasLayer>("BriefingUI", 1);
  layer_ = layer;
  const XRMode* xr = t->svc<XRMode>();
  const Vec2 size = ui_layout_size(t);
  built_size_ = size;
  Widget* root = UIKit::screen_root(layer, size, xr && xr->active);
  root_ = root;

  build_header(root);
  build_left(root);

  auto* map = root->make_child<BriefingMap>();
  map->set_anchors(LEFT_FRACTION, 0.0f, 1.0f, 1.0f);
  map->set_offsets(24.0f, BAND, -SIDE, -BAND);
  map_ = map;
  BriefingStages stages = stage_set(mission_, Loc::is_ru());
  map->setup(std::move(stages.captions), std::move(stages.blips));
  UIKit::appear(map, 0.18, 0.4);

  build_bottom(root);
  build_launch(root);
  // Needs build_bottom to have set loadout_. Focus starts in the bottom bar, not on LAUNCH.
  if (Button* first = loadout_.get()) UIKit::focus_first(first->parent());
  // Comes after build_launch, because refresh_coop also sets the launch button's text, state and
  // brightness.
  if (const Net* net = t->svc<Net>(); net && net->is_online()) build_coop(root);

  // A new root lays out once at its size: that is no change of size.
  root->resized.connect(this, [this] { on_resized(); });
}

void Briefing::build_header(Widget* root) {
  Label* title = root->add_child(
      UIKit::title(Loc::t(dict_string(mission_, "name", "Mission")), 34));
  title->set_align(HAlign::LEFT);
  // Anchors and offsets both run left, top, right, bottom: a fraction of the parent, then pixels
  // added to it. The title spans the width less SIDE at both ends, from 14 to 56 px below the top.
  title->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  title->set_offsets(SIDE, HEADER_TOP, -SIDE, HEADER_TOP + TITLE_HEIGHT);
  title->set_pointer_mode(PointerMode::IGNORE);
  title_ = title;
  UIKit::appear(title, 0.02, 0.4);

  auto* row = root->make_child<RowLayout>("Chips");
  row->place(Vec2(SIDE, CHIPS_TOP), Vec2(0.0f));
  row->set_gap(8.0f);
  chips_row_ = row;
  const long long act = dict_int(mission_, "act", 1);
  Panel* act_chip = row->add_child(UIKit::chip(with_int(Loc::t("ACT %d"), act), UIKit::CYAN));
  act_chip->set_v_flags(SIZE_SHRINK_CENTER);
  Panel* brief_chip = row->add_child(UIKit::chip(Loc::t("BRIEFING"), UIKit::ACCENT));
  brief_chip->set_v_flags(SIZE_SHRINK_CENTER);
  auto* diffs = row->make_child<RowLayout>("Difficulties");
  diffs->set_gap(2.0f);
  for (const std::string& d : GameState::DIFFICULTIES) {
    // The table holds the upper-case names ("EASY"): upper-casing a translation would need
    // more than ASCII.
    auto b = std::make_unique<Button>(Loc::t(upper(d)), d);
    b->set_font_size(12);
    b->set_focus_mode(FocusMode::ALL);
    b->set_cursor(CursorShape::POINTING_HAND);
    b->pressed.connect(b.get(), [this, d] { choose_difficulty(d); });
    Button* raw = diffs->add_child(std::move(b));
    // The chip keeps the untranslated name, because style_chips compares it with
    // GameState::difficulty.
    chips_.push_back({Weak<Button>(raw), d, difficulty_color(d)});
  }
  style_chips();
  UIKit::appear(row, 0.1, 0.4);

  auto* rule = root->make_child<ColorBox>(UIKit::alpha(UIKit::CYAN, 0.3f), "Rule");
  rule->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  rule->set_offsets(0.0f, RULE_TOP, 0.0f, RULE_TOP + 1.0f);
  rule->set_pointer_mode(PointerMode::IGNORE);
}

void Briefing::style_chips() {
  const GameState* gs = tree() ? tree()->svc<GameState>() : nullptr;
  // Without a GameState the name is empty, so no chip is shown as chosen.
  const std::string current = gs ? gs->difficulty : std::string();
  for (const Chip& c : chips_) {
    Button* b = c.button.get();
    if (!b) continue;
    const bool on = c.difficulty == current;
    const FlatStyle normal = chip_style(c.color, on ? 0.30f : 0.06f, on ? 0.95f : 0.32f);
    const FlatStyle hover = chip_style(c.color, on ? 0.42f : 0.16f, on ? 0.95f : 0.32f);
    const Color text = on ? lighten(c.color, 0.25f) : UIKit::alpha(c.color, 0.6f);
    b->set_style(Button::NORMAL, normal);
    // A press uses the resting look, so the hover fill drops while the button is held. Focus
    // shares the hover look, which shows keyboard users where they are.
    b->set_style(Button::PRESSED, normal);
    b->set_style(Button::DISABLED, normal);
    b->set_style(Button::HOVER, hover);
    b->set_style(Button::FOCUS, hover);
    for (Button::State s :
         {Button::NORMAL, Button::PRESSED, Button::DISABLED, Button::HOVER, Button::FOCUS})
      b->set_font_color(s, text);
  }
}

void Briefing::build_left(Widget* root) {
  const SceneTree* t = tree();
  const GameState* gs = t->svc<GameState>();
  const GameData* data = t->svc<GameData>();
  Panel* panel = UIKit::panel_rect(root);
  panel->set_name("LeftColumn");
  panel->set_anchors(0.0f, 0.0f, LEFT_FRACTION, 1.0f);
  panel->set_offsets(SIDE, BAND, 0.0f, -BAND);
  auto* col = panel->make_child<ColumnLayout>("Items");
  col->set_gap(10.0f);

  auto* scroll = col->make_child<ScrollView>("BriefingText");
  scroll->set_min_size(Vec2(0.0f, 120.0f));
  // The text takes the column's spare height, and the minimum keeps part of it in view when the
  // rows below need a lot of room.
  scroll->set_v_flags(SIZE_EXPAND_FILL);
  scroll_ = scroll;
  std::string text = dict_string(mission_, "briefing");
  if (text.empty()) text = "No briefing available.";
  Label* body = scroll->add_child(UIKit::wrap_label(Loc::t(text), 15, UIKit::DIM));
  body->set_name("Text");
  briefing_ = body;
  UIKit::auto_scroll(scroll, SCROLL_SPEED, SCROLL_DELAY);
  DragScroll::attach(scroll);

  col->add_child(UIKit::label(Loc::t("OBJECTIVES"), 16, UIKit::ACCENT));
  col->add_child(UIKit::divider(0.0f, UIKit::ACCENT, 0.25f));
  auto* objectives = col->make_child<ColumnLayout>("Objectives");
  objectives->set_gap(6.0f);
  objectives_ = objectives;
  int i = 0;
  for (const Dict& o : dict_array(mission_, "objectives")) {
    if (!o.is_object()) continue;
    // An objective without a type counts as primary; another value gets the hollow mark and the
    // dim text.
    const bool primary = dict_string(o, "type", "primary") == "primary";
    // The counter advances only for rows that are made, so skipped entries leave no gap in the
    // names.
    auto* row = objectives->make_child<RowLayout>("Objective" + std::to_string(i++));
    row->set_gap(8.0f);
    Label* mark = row->add_child(UIKit::label(primary ? "■" : "□", 14,
                                              primary ? UIKit::ACCENT : UIKit::DIM));
    // objective_rows finds the two labels by the names "Mark" and "Text", so they have to change
    // together.
    mark->set_name("Mark");
    Label* what = row->add_child(UIKit::wrap_label(Loc::t(dict_string(o, "text")), 14,
                                                   primary ? PRIMARY_TEXT : UIKit::DIM));
    what->set_name("Text");
    what->set_h_flags(SIZE_EXPAND_FILL);
  }

  std::string ship = "—";
  // The ship stays a dash when a service is absent or the selected id finds no ship.
  if (const ShipData* s = data && gs ? data->get_ship(gs->selected_ship_id) : nullptr)
    ship = Loc::t(s->display_name);
  Label* heading =
      col->add_child(UIKit::label(Loc::t("LOADOUT") + " — " + ship, 16, UIKit::ACCENT));
  heading->set_name("LoadoutHeading");
  loadout_heading_ = heading;
  col->add_child(UIKit::divider(0.0f, UIKit::ACCENT, 0.25f));
  auto* missiles = col->make_child<ColumnLayout>("Missiles");
  missiles->set_gap(4.0f);
  missiles_ = missiles;
  // Has to be built just as missile_lines builds its empty line, since the test for none compares
  // the strings. It also stands in when GameData or GameState is absent.
  const std::string nothing = "• " + Loc::t("No missiles loaded");
  std::vector<std::string> lines{nothing};
  if (data && gs) lines = missile_lines(*data, gs->loadout_secondaries);
  const bool none = lines.size() == 1 && lines[0] == nothing;
  for (const std::string& l : lines)
    missiles->add_child(UIKit::label(l, 14, none ? UIKit::DIM : MISSILE_TEXT));
  UIKit::appear(panel, 0.1, 0.4);
}

void Briefing::build_bottom(Widget* root) {
  auto* bar = root->make_child<RowLayout>("BottomBar");
  bar->set_anchors(0.0f, 1.0f, 0.0f, 1.0f);
  // Left and right share one offset, so the bar has no width of its own and takes that of its
  // buttons. It runs from 74 to 28 px above the bottom edge.
  bar->set_offsets(SIDE, -BOTTOM_BAR, SIDE, -BOTTOM_BAR + BAR_HEIGHT);
  bar->set_gap(16.0f);
  Button* loadout =
      bar->add_child(UIKit::button(Loc::t("Loadout"), [this] { on_loadout(); }, 200.0f));
  loadout->set_name("Loadout");
  loadout_ = loadout;
  Button* back = bar->add_child(UIKit::button(Loc::t("Back"), [this] { on_back(); }, 150.0f));
  back->set_name("Back");
  back_ = back;
  UIKit::appear(bar, 0.26, 0.4);
}

void Briefing::build_launch(Widget* root) {
  Button* b = root->add_child(UIKit::button(Loc::t(LAUNCH_TEXT), [this] { launch(); },
                                            LAUNCH_WIDTH, LAUNCH_HEIGHT));
  b->set_name("Launch");
  b->set_font_size(22);
  b->set_anchors(1.0f, 1.0f, 1.0f, 1.0f);
  b->set_offsets(-SIDE - LAUNCH_WIDTH, -LAUNCH_BOTTOM - LAUNCH_HEIGHT, -SIDE, -LAUNCH_BOTTOM);
  b->set_align(HAlign::CENTER);
  // A waiting host's button is the same slab, dimmed by its brightness.
  for (Button::State s : LAUNCH_STATES) {
    // Starts from the style the kit gave this state, so whatever is not set below, such as the
    // margins, stays as the kit made it.
    FlatStyle st = b->style(s);
    st.bg = s == Button::NORMAL || s == Button::DISABLED ? LAUNCH_SLAB : LAUNCH_SLAB_HOVER;
    st.border = Vec4(1);
    st.border_color = UIKit::ACCENT;
    st.shadow_color = UIKit::alpha(UIKit::ACCENT, 0.45f);
    st.shadow_size = LAUNCH_GLOW;
    b->set_style(s, st);
    b->set_font_color(s, WHITE);
  }
  b->focus_gained.connect(this, [this] { on_launch_focus(true); });
  b->focus_lost.connect(this, [this] { on_launch_focus(false); });
  launch_ = b;
  UIKit::appear(b, 0.3, 0.4);
}

// A negative argument means "leave this one alone", which lets the glow and brightness tweens each
// write their own half without undoing the other's. The tint's alpha is not touched.
void Briefing::set_launch_look(float brightness, float glow) {
  Button* b = launch_.get();
  if (!b) return;
  if (brightness >= 0.0f) {
    Color m = b->tint();
    m.r = m.g = m.b = brightness;
    b->set_tint(m);
  }
  if (glow >= 0.0f)
    for (Button::State s : LAUNCH_STATES) {
      FlatStyle st = b->style(s);
      st.shadow_size = glow;
      b->set_style(s, st);
    }
}

bool Briefing::is_pulsing() const {
  return glow_tween_ && glow_tween_->is_running() && bright_tween_ && bright_tween_->is_running();
}

void Briefing::on_launch_focus(bool gained) {
  Button* b = launch_.get();
  SceneTree* t = tree();
  if (!b || !t) return;
  // Losing focus ends the pulse and returns to the stored brightness rather than to full, so a
  // waiting host's button goes back to being dimmed.
  if (!gained) {
    if (glow_tween_) glow_tween_->kill();
    if (bright_tween_) bright_tween_->kill();
    glow_tween_.reset();
    bright_tween_.reset();
    set_launch_look(launch_brightness_, LAUNCH_GLOW);
    return;
  }
  // Focus gained again during a pulse would otherwise restart it with a visible jump.
  if (is_pulsing()) return;
  // The steps reach the screen through a weak handle, so one that runs after the screen is gone
  // does nothing.
  Weak<Briefing> self(this);
  glow_tween_ = t->make_tween(b);
  glow_tween_->set_loops(0);
  auto glow = [self](const float& g) {
    if (Briefing* s = self.get()) s->set_launch_look(-1.0f, g);
  };
  // The two legs go from 10 to 22 and back, so a loop ends on the value the next begins with.
  glow_tween_->value<float>(glow, LAUNCH_GLOW, LAUNCH_GLOW_PEAK, PULSE_LEG)
      .with(Trans::SINE, Ease::IN_OUT);
  glow_tween_->value<float>(glow, LAUNCH_GLOW_PEAK, LAUNCH_GLOW, PULSE_LEG)
      .with(Trans::SINE, Ease::IN_OUT);
  // Steps of one tween run in turn, so brightness needs a tween of its own to move alongside the
  // glow.
  bright_tween_ = t->make_tween(b);
  bright_tween_->set_loops(0);
  auto bright = [self](const float& v) {
    if (Briefing* s = self.get()) s->set_launch_look(v, -1.0f);
  };
  bright_tween_->value<float>(bright, 0.9f, 1.2f, PULSE_LEG).with(Trans::SINE, Ease::IN_OUT);
  bright_tween_->value<float>(bright, 1.2f, 0.9f, PULSE_LEG).with(Trans::SINE, Ease::IN_OUT);
}

// --- co-op ---

void Briefing::build_coop(Widget* root) {
  Net* net = tree()->svc<Net>();
  if (!net) return;
  // build_coop runs again on each rebuild, while these connections belong to the screen and not to
  // the panel. Without the flag every resize would add another set, and each message would be
  // handled several times.
  if (!net_connected_) {
    net_connected_ = true;
    net->peers_changed.connect(this, [this] { refresh_coop(); });
    net->message.connect(this, [this](const Dict& msg) { on_net_message(msg); });
    net->room_closed.connect(this, [this](const std::string&) { go(MENU); });
  }
  auto* panel = root->make_child<Panel>("CoopPanel");
  FlatStyle s;
  s.bg = COOP_BG;
  s.border = Vec4(1);
  s.border_color = UIKit::CYAN;
  s.margin = Vec4(12);
  panel->set_style(s);
  panel->set_holds_children(true);
  panel->set_anchors(1.0f, 0.0f, 1.0f, 0.0f);
  // Top and bottom share one offset, so the height comes from the rows and the panel grows
  // downward as pilots join, while the minimum size holds its width.
  panel->set_offsets(-COOP_RIGHT - COOP_WIDTH, COOP_TOP, -COOP_RIGHT, COOP_TOP);
  panel->set_min_size(Vec2(COOP_WIDTH, 0.0f));
  panel->set_grow(Grow::BEGIN, Grow::END);
  coop_ = panel;
  auto* col = panel->make_child<ColumnLayout>("Rows");
  col->set_gap(8.0f);
  col->add_child(UIKit::label("CO-OP PILOTS", 13, UIKit::CYAN));
  auto* roster = col->make_child<ColumnLayout>("Roster");
  roster->set_gap(4.0f);
  roster_ = roster;
  Label* hint = col->add_child(UIKit::wrap_label(
      Loc::t(net->is_host() ? "All pilots ready → press LAUNCH."
                            : "Equip your ship (Loadout), then press READY."),
      11, UIKit::DIM));
  hint->set_name("Hint");
  coop_hint_ = hint;
  // Needs roster_ and launch_ to be set, as it fills the one and relabels the other.
  refresh_coop();
  UIKit::appear(panel, 0.24, 0.4);
}

void Briefing::refresh_coop() {
  const Net* net = tree() ? tree()->svc<Net>() : nullptr;
  if (!net) return;
  // For the host the button stays disabled until all players are ready. For a client it is a
  // toggle that shows the pilot's own state, so it is always enabled.
  if (Button* b = launch_.get()) {
    if (net->is_host()) {
      const bool ready = net->players_ready();
      b->set_text(Loc::t(ready ? LAUNCH_TEXT : WAIT_TEXT));
      b->set_disabled(!ready);
      launch_brightness_ = ready ? 1.0f : WAIT_BRIGHTNESS;
      // During a pulse the tween owns the brightness; the new value is stored and takes effect
      // when focus is lost.
      if (!is_pulsing()) set_launch_look(launch_brightness_, -1.0f);
    } else if (net->is_client()) {
      b->set_text(Loc::t(net->ready_self ? READY_ON_TEXT : READY_TEXT));
      b->set_disabled(false);
    }
  }
  ColumnLayout* roster = roster_.get();
  if (!roster) return;
  // The rows hold no control and nothing refers to them: they go at once.
  while (roster->child_count() > 0) roster->remove_child(roster->child(roster->child_count() - 1));
  // Names are shown as the relay gave them and are not translated.
  auto row = [roster](const std::string& name, const std::string& tag, Color tag_col) {
    auto* r = roster->make_child<RowLayout>("Pilot");
    r->set_gap(8.0f);
    Label* n = r->add_child(UIKit::label(name, 14, UIKit::DIM));
    n->set_name("Name");
    n->set_h_flags(SIZE_EXPAND_FILL);
    Label* tg = r->add_child(UIKit::label(tag, 12, tag_col));
    tg->set_name("Tag");
    tg->set_v_flags(SIZE_SHRINK_CENTER);
  };
  // The host comes first, under its own name on its own machine and as "Host (host)" on a client.
  row((net->is_host() ? net->self_name : std::string("Host")) + " (host)", "LAUNCHER",
      UIKit::ACCENT);
  for (const Net::Peer& p : net->players) {
    const bool ready = net->is_ready(p.id);
    row(p.name.empty() ? "Pilot" : p.name, ready ? "READY ✓" : "…",
        ready ? UIKit::ACCENT : UIKit::DIM);
  }
}

void Briefing::on_net_message(const Dict& msg) {
  const Net* net = tree() ? tree()->svc<Net>() : nullptr;
  // The client's end of launch: the host sends {"t": "go"} and then starts itself. Other kinds of
  // message are ignored here.
  if (!net || dict_string(msg, "t") != "go") return;
  // Only the room's host launches its clients: a "go" from anyone else is ignored.
  if (!net->is_client() || !net->from_host(msg)) return;
  start();
}

// --- the actions ---

void Briefing::launch() {
  SceneTree* t = tree();
  if (!t) return;
  // One button with three meanings: a host starts the whole room, a client flips its ready flag
  // and leaves later through on_net_message, and a player offline starts at once.
  Net* net = t->svc<Net>();
  if (net && net->is_host()) {
    // Checked again although the button is disabled while waiting, because the auto timer calls
    // launch directly. The refresh brings the button back in line with the room.
    if (!net->players_ready()) {
      play_sound(this, "ui_denied", 1.0, -6.0);
      refresh_coop();
      return;
    }
    // Sent before start, which leaves this screen.
    net->send(Dict{{"t", "go"}});
    start();
    return;
  }
  if (net && net->is_client()) {
    net->set_ready(!net->ready_self);
    click(-10.0);
    refresh_coop();
    return;
  }
  start();
}

void Briefing::start() {
  log("BRIEFING launch -> loading");
  // Voice is a service of the tree and not part of this screen, so it would go on speaking over
  // the next one.
  stop_voice();
  click(-10.0);
  go(LOADING);
}

void Briefing::on_loadout() {
  // A build without the loadout screen leaves the briefing as it is, voice line and all.
  if (!scene_in_build("Briefing", LOADOUT, "on the briefing")) return;
  stop_voice();
  click(-10.0);
  go(LOADOUT);
}

void Briefing::on_back() {
  stop_voice();
  go(MENU);
}

void Briefing::go(const char* path) {
  SceneTree* t = tree();
  if (!t) return;
  // All exits pass this check. on_loadout asks once more beforehand because it must not stop the
  // voice or click unless the screen will change.
  if (!scene_in_build("Briefing", path, "on the briefing")) return;
  t->go_to_scene(path);
}

void Briefing::choose_difficulty(const std::string& difficulty) {
  GameState* gs = tree() ? tree()->svc<GameState>() : nullptr;
  // Pressing the chip already chosen does nothing, not even a click.
  if (!gs || gs->difficulty == difficulty) return;
  gs->set_difficulty(difficulty);
  play_sound(this, "ui_click", 1.0, -12.0);
  // Has to follow set_difficulty, since it reads the choice back from GameState.
  style_chips();
}

void Briefing::click(double db) { play_sound(this, "ui_click", 1.0, db); }

void Briefing::stop_voice() {
  if (auto* voice = tree() ? tree()->svc<Voice>() : nullptr) voice->stop();
}

void Briefing::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || event.handled || !input->is_press_of(event, "ui_cancel")) return;
  // Marked before leaving, so code that respects the flag does not act on the same press as well.
  event.handled = true;
  on_back();
}

// --- resizing ---

void Briefing::on_resized() {
  SceneTree* t = tree();
  if (!t) return;
  if (const XRMode* xr = t->svc<XRMode>(); xr && xr->active) return;
  // A size equal to the built one, such as the first layout of a new root, needs no rebuild.
  if (Widget* root = root_.get(); root && root->size() == built_size_) return;
  // Changes that arrive while the timer runs are covered by the same rebuild. The delay counts
  // from the first change and is not extended, and build_widgets reads the size afresh, so the
  // latest one is used.
  if (rebuild_pending_) return;
  rebuild_pending_ = true;
  resize_timer_ = t->create_timer(REBUILD_DELAY);
  resize_timer_->timeout.connect(this, [this] {
    // Cleared before building, so a later change can schedule again. The screen may have left the
    // tree during the delay, hence the test that follows.
    rebuild_pending_ = false;
    if (in_tree()) build_widgets();
  });
}

// --- what the tests look at ---

Button* Briefing::chip(const std::string& difficulty) const {
  // Looks up by the untranslated name; the result is null for an unknown name or a button that no
  // longer exists.
  for (const Chip& c : chips_)
    if (c.difficulty == difficulty) return c.button.get();
  return nullptr;
}

std::vector<std::string> Briefing::chip_texts() const {
  std::vector<std::string> out;
  RowLayout* row = chips_row_.get();
  if (!row) return out;
  for (size_t i = 0; i < row->child_count(); ++i) {
    Node* n = row->child(i);
    // The difficulties sit in a row of their own and are flattened into the result: act, briefing,
    // then one entry per difficulty.
    if (n->name() == "Difficulties") {
      for (size_t j = 0; j < n->child_count(); ++j) out.push_back(first_text(n->child(j)));
    } else if (dynamic_cast<Widget*>(n)) {
      out.push_back(first_text(n));
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Briefing::objective_rows() const {
  std::vector<std::pair<std::string, std::string>> out;
  ColumnLayout* col = objectives_.get();
  if (!col) return out;
  for (size_t i = 0; i < col->child_count(); ++i) {
    Node* row = col->child(i);
    out.emplace_back(first_text(row->find_child("Mark")), first_text(row->find_child("Text")));
  }
  return out;
}

std::string Briefing::loadout_heading() const {
  Label* l = loadout_heading_.get();
  return l ? l->text() : std::string();
}

std::vector<std::string> Briefing::missile_texts() const {
  std::vector<std::string> out;
  ColumnLayout* col = missiles_.get();
  if (!col) return out;
  for (size_t i = 0; i < col->child_count(); ++i) out.push_back(first_text(col->child(i)));
  return out;
}

std::vector<std::pair<std::string, std::string>> Briefing::roster_rows() const {
  std::vector<std::pair<std::string, std::string>> out;
  // The roster exists only when the screen was built online, so offline this returns an empty
  // list.
  ColumnLayout* col = roster_.get();
  if (!col) return out;
  for (size_t i = 0; i < col->child_count(); ++i) {
    Node* row = col->child(i);
    out.emplace_back(first_text(row->find_child("Name")), first_text(row->find_child("Tag")));
  }
  return out;
}

std::string Briefing::coop_hint() const {
  Label* l = coop_hint_.get();
  return l ? l->text() : std::string();
}

}  // namespace vx
