/*
 * Builds the main menu from scene nodes and widgets, and turns each console choice into changes of
 * GameState and a change of scene. on_attach makes the backdrop, camera and ship once, while
 * _build_ui makes the widget layer and runs again through rebuild_ui when the language or the
 * layout size changes. The nodes belong to the tree and the menu keeps weak references to them, so
 * they are looked up and tested before use. Actions that start play ask can_go first, then write
 * GameState, and leave through _go. Dialogs sit on layers beside the widget layer and share
 * close_overlay.
 */
#include "src/flow/main_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/core/world_node.h"
#include "engine/input/input_state.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/ui/modal.h"
#include "engine/ui/ui_stage.h"
#include "src/core/campaign.h"
#include "src/core/diag.h"
#include "src/core/game_data.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/core/xr_mode.h"
#include "src/flow/cockpit_frame.h"
#include "src/flow/intro_video.h"
#include "src/flow/screens.h"
#include "src/flow/settings_panel.h"
#include "src/ui/drag_scroll.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

// The array size is fixed in the header. A row taken out without lowering it still compiles, but
// leaves an entry with null pointers from which open_custom would build a string. Ids must stay
// unique, because they name the rows that custom_row finds and key the stars.
const std::array<MainMenu::MissionRow, 22> MainMenu::MISSION_LIST = {{
    {"m00", "Combat Trials"},
    {"m01", "First Blood"},
    {"m09", "Advanced Trials"},
    {"m08", "Strike at Corvin"},
    {"m07", "The Karras Convoy"},
    {"m21", "Meteor Run"},
    {"m04", "Silent Inventory"},
    {"m05", "Cut the Engines"},
    {"m02", "Hammer and Anvil"},
    {"m03", "Last Stand at Kelvo"},
    {"m06", "Hammerfall"},
    {"m22", "Breakout (tunnel run)"},
    {"arcade", "Vire Zizoze (arcade gallery)"},
    {"fx_arena", "FX Arena (explosion showcase)"},
    {"m20", "Capital Showcase (test)"},
    {"m23", "Planet Tour (test)"},
    {"nebula_demo", "Volumetric Nebula (test)"},
    {"m_home", "Home Range (Earth + Moon + big world, base, landing)"},
    {"surface", "Surface World (demo — infinite terrain landing)"},
    {"swarm", "DEV: 200-ship swarm (math stress — drag to orbit)"},
    {"bench", "GPU Benchmark (PERF probe)"},
    {"massrender", "DEV: 100-ship render ceiling test"},
}};

namespace {

// This text is also the key handed to Loc::t, so a change to its wording or spacing needs the same
// change in the translations.
constexpr const char* SUBTITLE = "A  S P A C E   C O M B A T   S I M U L A T O R";
constexpr Color GOLD = rgb(1.0f, 0.82f, 0.3f);
constexpr Color HERO_TINT = rgb(0.45f, 0.82f, 1.0f);
constexpr float HERO_SCALE = 1.3f;
constexpr float HERO_LENGTH = 7.0f;
constexpr float HERO_NOSE_UP = 0.13962634f;  // 8 degrees
// One full turn takes about 18 seconds (6.283 / 0.35).
constexpr float TURN_RATE = 0.35f;           // radians per second
constexpr double REBUILD_DELAY = 0.25;       // seconds after the last size change

// The scenes a custom row opens instead of the briefing.
struct OwnScene {
  const char* id;
  const char* path;
};
// An id here has to match a row of MISSION_LIST to be reached from the custom list.
// _launch_mission searches this table before it touches GameState, so these scenes open with the
// campaign state as it was.
constexpr OwnScene OWN_SCENES[] = {
    {"massrender", "scenes/dev/mass_render_test"},
    {"swarm", "scenes/dev/swarm"},
    {"surface", "scenes/surface_demo"},
};

// Changes only the ASCII letters a to z. The bytes of other UTF-8 characters lie outside that
// range and pass through whole.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// A template through the translation table, then the value put in.
std::string format1(const std::string& tmpl, const std::string& value) {
  // Only the first "%s" is replaced, and the value is pasted in as plain text, so a percent sign
  // in it has no effect: "CAMPAIGN: %s" with "M01" gives "CAMPAIGN: M01". A translation without
  // the placeholder comes back unchanged, without the value.
  std::string out;
  size_t at = tmpl.find("%s");
  if (at == std::string::npos) return tmpl;
  out = tmpl.substr(0, at) + value + tmpl.substr(at + 2);
  return out;
}

void warn(const std::string& what) { std::fprintf(stderr, "MainMenu: %s\n", what.c_str()); }

// A canvas layer for a dialog, with its veil: level 200, the veil at `veil` opacity over the
// whole screen, taking every click.
Modal* dialog_layer(Node* parent, const char* name, float veil, CanvasLayer** layer_out) {
  // The layer becomes a child of the given parent and is handed back through layer_out, because
  // the caller needs it later to close the dialog. The returned veil is where the dialog's
  // contents go.
  auto* layer = parent->make_child<CanvasLayer>(name, 200);
  *layer_out = layer;
  return layer->make_child<Modal>(Color(0.0f, 0.0f, 0.0f, veil), "Veil");
}

}  // namespace

// A height of 720 gives 348 / 9 = 38.67, so 38 px. Below 678 the lower limit of 34 holds, and from
// 786 on the entries stay at 46.
float MainMenu::entry_height(float h) {
  return std::clamp(std::floor((h - 372.0f) / 9.0f), 34.0f, 46.0f);
}

// For a height of 720 the rails lie at 132 and 664, their middle is 398 and the result about
// 0.553, a little below the screen's centre. A height of zero or less gives 0.5, which also avoids
// the division. At a height of 50 the rails cross and the raw result of 1.26 is cut to 0.95.
float MainMenu::console_middle(float h) {
  if (h <= 0.0f) return 0.5f;
  float mid = 0.5f * (TOP_RAIL + (h - BOTTOM_RAIL));
  return std::clamp(mid / h, 0.05f, 0.95f);
}

// A count of 5 gives three stars, and 0 or a negative count gives an empty text. Each star takes
// several bytes in UTF-8, so the length of the string is not the number of stars.
std::string MainMenu::stars_text(int stars) {
  std::string out;
  for (int i = 0; i < std::clamp(stars, 0, 3); ++i) out += "★";
  return out;
}

MainMenu::MainMenu() : Node("MainMenu") {}

// Cancels a rebuild still waiting after a resize, so the timer does not outlast the menu it was
// started for.
MainMenu::~MainMenu() {
  if (resize_timer_) resize_timer_->cancel();
}

// The registry gets a factory rather than a menu, so a menu made through it starts with fresh
// members: no open dialogs, no lean and a build count of zero.
void MainMenu::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<MainMenu>(); });
}

// --- entering the scene ---

void MainMenu::on_attach() {
  SceneTree* t = tree();
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  // Pause is a state of the tree, not of a scene, so it would carry over from a scene that was
  // left while paused.
  t->set_paused(false);
  SpaceScene::build_environment(this, true);
  if (auto* settings = t->svc<Settings>())
    settings->changed.connect(this, [this] { on_settings_changed(); });
  connect_net();
  camera_ = make_child<Camera>("MenuCamera");
  camera_->set_fov(70.0f);
  camera_->set_far(20000.0f);
  camera_->set_position(Vec3(0.0f, 1.2f, 0.0f));
  camera_->make_current();
  make_hero_ship();
  _build_ui();
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
}

// Shows the selected ship, or "fighter_assault" when there is no GameState or the selected id is
// not in the data. The pivot is stored before the ship is looked up, so when no ship or model is
// found the scene just has an empty pivot turning. The nose-up tilt is put on the model and the
// turning on the pivot, so the tilt stays the same through the whole turn.
Node* MainMenu::make_hero_ship() {
  auto* pivot = make_child<WorldNode>("HeroPivot");
  pivot->set_position(Vec3(0.0f, -1.0f, -15.0f));
  pivot_ = pivot;
  const GameData* data = tree()->svc<GameData>();
  const GameState* gs = tree()->svc<GameState>();
  const ShipData* ship = nullptr;
  if (data && gs) ship = data->get_ship(gs->selected_ship_id);
  if (data && !ship) ship = data->get_ship("fighter_assault");
  if (!ship) return pivot;
  std::unique_ptr<WorldNode> vis =
      ProcMesh::build_ship_visual(ship->mesh_kind, HERO_TINT, HERO_SCALE);
  if (!vis) return pivot;
  vis->set_name("HeroShip");
  vis->rotate_local(Vec3(1.0f, 0.0f, 0.0f), HERO_NOSE_UP);
  ProcMesh::fit_model(vis.get(), HERO_LENGTH);
  pivot->add_child(std::move(vis));
  return pivot;
}

void MainMenu::on_frame(double dt) {
  if (WorldNode* pivot = pivot_.get())
    pivot->rotate_local(Vec3(0.0f, 1.0f, 0.0f), TURN_RATE * float(dt));
  Camera* cam = camera_.get();
  SceneTree* t = tree();
  if (!cam || !t) return;
  const XRMode* xr = t->svc<XRMode>();
  const Touch* touch = t->svc<Touch>();
  // With VR or touch active the camera does not follow the pointer. The ship has already been
  // turned above, so it keeps moving in these modes too.
  if ((xr && xr->active) || (touch && touch->active)) return;
  const InputState* input = t->svc<InputState>();
  Vec2 view(float(t->view_width()), float(t->view_height()));
  if (!input || view.x <= 0.0f || view.y <= 0.0f) return;
  Vec2 p = input->pointer_position();
  // Maps the pointer to -1..1 across the view, with 0 at the centre. A pointer outside the window
  // is clamped, so the lean stays within its limits.
  float nx = std::clamp(p.x / view.x * 2.0f - 1.0f, -1.0f, 1.0f);
  float ny = std::clamp(p.y / view.y * 2.0f - 1.0f, -1.0f, 1.0f);
  // The pointer at the right edge asks for a yaw of -0.035 rad, about 2 degrees, and at the bottom
  // edge for a pitch of -0.022 rad. At x = 960 in a view 1280 wide, nx is 0.5 and the yaw goal
  // -0.0175.
  Vec2 goal(-0.022f * ny, -0.035f * nx);
  // Each frame covers a share of the way still to go: 0.05 of it at 60 frames per second. The cap
  // of 1 makes a frame longer than a third of a second land on the goal instead of shooting past
  // it.
  float k = std::min(3.0f * float(dt), 1.0f);
  lean_ += (goal - lean_) * k;
  cam->set_basis(basis_from_euler(Vec3(lean_.x, lean_.y, 0.0f)));
}

// --- the UI ---

void MainMenu::_build_ui() {
  SceneTree* t = tree();
  const GameState* gs = t->svc<GameState>();
  const XRMode* xr = t->svc<XRMode>();
  auto* layer = make_child<CanvasLayer>("MenuUI", 1);
  ui_layer_ = layer;
  // The language and size used for this build are kept so that on_settings_changed and on_resized
  // can tell a real change from a signal that needs no rebuild. The size has to be stored before
  // the resized signal is connected below.
  built_language_ = gs ? gs->language : "en";
  ++builds_;
  Vec2 size = ui_layout_size(t);
  built_size_ = size;
  // In VR the panel holds the menu at its own size; elsewhere the menu follows the window.
  Widget* root = UIKit::screen_root(layer, size, xr && xr->active);
  ui_root_ = root;
  root->resized.connect(this, [this] { on_resized(); });

  root->make_child<CockpitFrame>();

  // The title block, above the console's top rail.
  auto* block = root->make_child<ColumnLayout>("TitleBlock");
  block->place(Vec2(64.0f, 28.0f), Vec2(0.0f));
  block->set_gap(6.0f);
  Label* title = block->add_child(UIKit::title("VOXMERION", 54));
  title->set_align(HAlign::LEFT);
  ColorBox* rule = block->add_child(UIKit::divider(96.0f, UIKit::ACCENT, 0.8f));
  Label* sub = block->add_child(UIKit::label(Loc::t(SUBTITLE), 13, UIKit::CYAN));
  UIKit::appear(title, 0.02, 0.5);
  UIKit::appear(rule, 0.12, 0.5);
  UIKit::appear(sub, 0.18, 0.5);

  build_console(root, size);
  build_status(root);
  _refresh_group_panel();
  if (Panel* console = console_.get()) UIKit::focus_first(console);
}

// Whether a save exists decides the order of the entries as well as their state. With a save
// Continue comes first; without one New Campaign leads and Continue follows it, disabled.
void MainMenu::build_console(Widget* root, Vec2 size) {
  const GameState* gs = tree()->svc<GameState>();
  const bool saved = gs && gs->has_save();
  const float h = entry_height(size.y);
  const float mid = console_middle(size.y);

  Panel* console = UIKit::panel_rect(root);
  console->set_name("Console");
  // Left of the screen's centre, its middle between the rails.
  console->set_anchors(0.5f, mid, 0.5f, mid);
  console->set_offsets(-40.0f, 0.0f, -40.0f, 0.0f);
  console->set_grow(Grow::BEGIN, Grow::BOTH);
  console_ = console;
  auto* col = console->make_child<ColumnLayout>("Entries");
  col->set_gap(6.0f);

  auto* header = col->make_child<RowLayout>("Header");
  header->set_gap(8.0f);
  header->add_child(UIKit::label(Loc::t("COMMAND CONSOLE"), 13, UIKit::CYAN));
  Label* dot = header->add_child(UIKit::label("●", 13, UIKit::ACCENT));
  dot->set_name("Dot");
  // The dot breathes for as long as the menu lives.
  auto pulse = tree()->make_tween(dot);
  pulse->set_loops(0);
  // The tween's setter holds the dot weakly, so a step that comes after a rebuild has freed the
  // label does nothing.
  Weak<Label> weak_dot(dot);
  auto set_alpha = [weak_dot](const float& a) {
    if (Label* d = weak_dot.get()) d->set_opacity(a);
  };
  // The two steps run in turn, 0.8 seconds down and 0.8 up. The second ends at the opacity where
  // the first begins, so the loop has no jump.
  pulse->value<float>(set_alpha, 1.0f, 0.15f, 0.8);
  pulse->value<float>(set_alpha, 0.15f, 1.0f, 0.8);

  std::vector<Button*> entries;
  // The helper captures locals by reference, which is fine only because it is used up before this
  // method returns. The callbacks it stores in the buttons must capture just what outlives the
  // method, here the menu itself.
  auto add = [&](const char* english, std::function<void()> cb) {
    Button* b = col->add_child(UIKit::button(Loc::t(english), std::move(cb), ENTRY_WIDTH, h));
    // The name stays English while the caption is translated, so entry() finds a button in any
    // language.
    b->set_name(english);
    b->set_align(HAlign::LEFT);
    entries.push_back(b);
    return b;
  };
  col->add_child(UIKit::section(Loc::t("OPERATIONS")));
  auto continue_entry = [&] { return add("Continue", [this] { on_continue(); }); };
  if (saved) continue_entry();
  add("New Campaign", [this] { open_difficulty(); });
  if (!saved) continue_entry()->set_disabled(true);
  add("Instant Action", [this] { on_instant_action(); });
  add("Custom Mission", [this] { open_custom(); });
  add("Co-op", [this] { on_coop(); });
  col->add_child(UIKit::section(Loc::t("SYSTEMS")));
  add("Tech Room", [this] { on_tech_room(); });
  add("Intro", [this] { on_intro(); });
  add("Settings", [this] { on_settings(); });
  add("Quit", [this] { on_quit(); });
  // The entries appear one after another from the top: the first after 0.1 seconds, the ninth
  // after 0.1 + 0.035 * 8 = 0.38.
  for (size_t i = 0; i < entries.size(); ++i) UIKit::appear(entries[i], 0.1 + 0.035 * double(i));
}

void MainMenu::build_status(Widget* root) {
  const GameState* gs = tree()->svc<GameState>();
  auto* row = root->make_child<RowLayout>("StatusRow");
  row->set_anchors(0.0f, 1.0f, 0.0f, 1.0f);
  // Anchored to the bottom left corner, 64 px in and 30 px up, and growing to the right and upward
  // as chips are added.
  row->set_offsets(64.0f, -30.0f, 64.0f, -30.0f);
  row->set_grow(Grow::END, Grow::BEGIN);
  row->set_gap(8.0f);
  status_ = row;
  row->add_child(UIKit::chip(Loc::t("PILOT READY"), UIKit::ACCENT));
  if (gs && gs->has_save())
    row->add_child(UIKit::chip(format1(Loc::t("CAMPAIGN: %s"), upper(gs->current_node))));
  // The difficulty is put in capitals before the lookup, so the translation table needs the
  // capital form as its key. An empty difficulty, or no GameState, shows as NORMAL.
  std::string diff = gs && !gs->difficulty.empty() ? upper(gs->difficulty) : "NORMAL";
  row->add_child(UIKit::chip(Loc::t(diff)));
}

void MainMenu::rebuild_ui() {
  if (CanvasLayer* old = ui_layer_.get()) {
    // The old layer is hidden at once because free_later leaves it in the tree for a while, and
    // both menus would show together. The new name frees "MenuUI" for the layer that _build_ui
    // adds next.
    old->set_visible(false);
    old->set_name("MenuUI_old");
    old->free_later();
  }
  _build_ui();
}

// The signal comes for changes of other settings too, so the language is compared with the one
// last built. Without that test each of them would throw the widgets away and reset the focus.
void MainMenu::on_settings_changed() {
  const GameState* gs = tree() ? tree()->svc<GameState>() : nullptr;
  if (gs && gs->language != built_language_) rebuild_ui();
}

void MainMenu::on_resized() {
  SceneTree* t = tree();
  if (!t) return;
  if (const XRMode* xr = t->svc<XRMode>(); xr && xr->active) return;
  // The first layout of a fresh build is no change of size.
  if (Widget* root = ui_root_.get(); root && root->size() == built_size_) return;
  // One timer serves a run of size changes, so dragging the window edge does not rebuild the menu
  // at every step. The rebuild asks for the layout size when it runs, not when the timer was
  // started.
  if (resize_timer_ && !resize_timer_->is_done()) return;
  resize_timer_ = t->create_timer(REBUILD_DELAY);
  // The timer is held by shared pointer and may fire when the menu has gone or left the tree, so
  // the callback goes through a weak reference and checks both.
  Weak<MainMenu> self(this);
  resize_timer_->timeout.connect([self] {
    if (MainMenu* m = self.get(); m && m->in_tree()) m->rebuild_ui();
  });
}

// Picks out the buttons by type, which leaves out the header row and the section headings standing
// in the same column. Without a console the list is empty.
std::vector<Button*> MainMenu::entries() const {
  std::vector<Button*> out;
  Panel* console = console_.get();
  if (!console) return out;
  if (Node* col = console->find_child("Entries"))
    for (size_t i = 0; i < col->child_count(); ++i)
      if (auto* b = dynamic_cast<Button*>(col->child(i))) out.push_back(b);
  return out;
}

Button* MainMenu::entry(std::string_view english) const {
  for (Button* b : entries())
    if (b->name() == english) return b;
  return nullptr;
}

std::vector<std::string> MainMenu::chip_texts() const {
  std::vector<std::string> out;
  RowLayout* row = status_.get();
  if (!row) return out;
  for (size_t i = 0; i < row->child_count(); ++i) {
    Node* chip = row->child(i);
    // A chip is a widget with its label inside, so the texts are found one level below the row's
    // children.
    for (size_t j = 0; j < chip->child_count(); ++j)
      if (auto* l = dynamic_cast<Label*>(chip->child(j))) out.push_back(l->text());
  }
  return out;
}

// --- ways out ---

void MainMenu::click() {
  if (auto* sound = tree() ? tree()->svc<SoundSink>() : nullptr)
    sound->play("ui_click", 1.0, -10.0);
}

// Checks the target without changing anything. Actions call it before they write to GameState,
// because _go makes its own check too late to keep the state as it was.
bool MainMenu::can_go(const std::string& path, const char* what) const {
  return scene_in_build(std::string("MainMenu: ") + what, path, "on the menu");
}

bool MainMenu::_go(const std::string& path) {
  SceneTree* t = tree();
  if (!t || !can_go(path, "go")) return false;
  const GameState* gs = t->svc<GameState>();
  if (auto* diag = t->svc<Diag>()) {
    char line[256];
    // A line too long for the buffer is cut, not overrun: snprintf stays within the given size and
    // ends the text with a zero.
    std::snprintf(line, sizeof line, "MENU -> %s (node=%s)", path.c_str(),
                  gs ? gs->current_node.c_str() : "");
    diag->event(line);
  }
  click();
  return t->go_to_scene(path);
}

// The briefing is checked before the save is loaded, since loading replaces the current state. The
// invitation goes out after the load, so it names the saved mission, and before _go, which leaves
// this scene.
void MainMenu::on_continue() {
  GameState* gs = tree()->svc<GameState>();
  if (!gs || !can_go(BRIEFING, "Continue")) return;
  // An unreadable save changes nothing and says nothing: the menu stays as it is.
  if (!gs->load_game()) return;
  _coop_invite(gs->current_node);
  _go(BRIEFING);
}

// Goes straight to the loading scene with "m01" and the default loadout, so the player sees
// neither the briefing nor the loadout screen.
void MainMenu::on_instant_action() {
  GameState* gs = tree()->svc<GameState>();
  if (!gs || !can_go(LOADING, "Instant Action")) return;
  gs->current_node = "m01";
  gs->apply_default_loadout();
  _go(LOADING);
}

void MainMenu::on_tech_room() { _go(TECH_ROOM); }

void MainMenu::on_intro() {
  if (!can_go(INTRO, "Intro")) return;
  // next_path is shared by all uses of the intro and keeps its last value, so it has to be set
  // before each visit: back to this menu here, on to the briefing in choose_difficulty.
  IntroVideo::next_path = PATH;
  _go(INTRO);
}

void MainMenu::on_settings() {
  if (settings_.get()) return;
  auto* layer = make_child<CanvasLayer>("SettingsOverlay", 5);
  settings_ = layer;
  auto* panel = layer->make_child<SettingsPanel>();
  // The close action passes the member itself, so that close_overlay can clear it and the panel
  // can be opened again.
  panel->build([this] { close_overlay(settings_); });
}

SettingsPanel* MainMenu::settings_panel() const {
  CanvasLayer* layer = settings_.get();
  return layer ? dynamic_cast<SettingsPanel*>(layer->find_child("SettingsPanel")) : nullptr;
}

void MainMenu::on_coop() { warn("Co-op: the co-op lobby is not in this build"); }

void MainMenu::on_quit() {
  click();
  SceneTree* t = tree();
  const Os* os = t->os();
  // A web page cannot end its own process, so quitting there reloads the page, which starts the
  // game afresh.
  if (os && os->has_feature("web")) {
    if (auto* platform = t->svc<Platform>()) platform->page().reload();
    return;
  }
  t->quit(0);
}

// --- the difficulty dialog ---

void MainMenu::open_difficulty() {
  if (difficulty_.get()) return;
  CanvasLayer* layer = nullptr;
  Modal* veil = dialog_layer(this, "DifficultyOverlay", 0.72f, &layer);
  difficulty_ = layer;
  ColumnLayout* col = UIKit::center_box(veil, 12.0f);
  col->add_child(UIKit::label(Loc::t("SELECT DIFFICULTY"), 22, UIKit::ACCENT))
      ->set_h_flags(SIZE_SHRINK_CENTER);
  for (const std::string& d : GameState::DIFFICULTIES) {
    Button* b = col->add_child(UIKit::button(
        Loc::t(d), [this, d] { choose_difficulty(d); }, 260.0f));
    b->set_name(d);
  }
  Button* back = col->add_child(UIKit::button(
      Loc::t("Back"), [this] { close_overlay(difficulty_); }, 260.0f));
  back->set_name("Back");
  UIKit::focus_first(col);
}

// The scene and the difficulty are both checked before the first write, so an unknown name or an
// unregistered intro leaves the running campaign alone. The scale and difficulty are set before
// _coop_invite because the invitation carries both.
void MainMenu::choose_difficulty(const std::string& difficulty) {
  SceneTree* t = tree();
  GameState* gs = t->svc<GameState>();
  if (!gs || !can_go(INTRO, "New Campaign")) return;
  auto scale = GameState::DIFFICULTY_SCALE.find(difficulty);
  if (scale == GameState::DIFFICULTY_SCALE.end()) return;
  // Nothing is saved here: the campaign is written at its first advance.
  gs->enemy_scale = scale->second;
  gs->difficulty = difficulty;
  click();
  if (auto* campaign = t->svc<Campaign>()) campaign->start_new();
  _coop_invite(gs->current_node);
  IntroVideo::next_path = BRIEFING;
  _go(INTRO);
}

// Works for whichever overlay is passed in. The call often comes from a button inside the layer,
// so the layer is freed later and not while that button's callback is still running. Clearing the
// reference lets the same dialog open again without waiting for the old layer to go.
void MainMenu::close_overlay(Weak<CanvasLayer>& overlay) {
  if (CanvasLayer* layer = overlay.get()) {
    // Hidden now, so the focus handed back below is not held in the closing dialog.
    layer->set_visible(false);
    layer->free_later();
  }
  overlay.reset();
  if (Panel* console = console_.get()) UIKit::focus_first(console);
}

// --- the custom mission list ---

void MainMenu::open_custom() {
  if (custom_.get()) return;
  click();
  const GameState* gs = tree()->svc<GameState>();
  CanvasLayer* layer = nullptr;
  Modal* veil = dialog_layer(this, "CustomOverlay", 0.78f, &layer);
  custom_ = layer;
  ColumnLayout* col = UIKit::center_box(veil, 12.0f);
  col->add_child(UIKit::label(Loc::t("CUSTOM MISSION"), 22, UIKit::ACCENT))
      ->set_h_flags(SIZE_SHRINK_CENTER);
  auto* list = col->make_child<ScrollView>("List");
  list->set_min_size(Vec2(360.0f, 420.0f));
  list->set_follow_focus(true);
  custom_list_ = list;
  DragScroll* drag = DragScroll::attach(list);
  auto* rows = list->make_child<ColumnLayout>("Rows");
  rows->set_gap(6.0f);
  // The row callbacks share this weak reference to the drag helper. If the helper has gone, a
  // press counts as an ordinary press.
  Weak<DragScroll> weak_drag(drag);
  std::vector<Button*> buttons;
  for (const MissionRow& m : MISSION_LIST) {
    auto* row = rows->make_child<RowLayout>(std::string("Row_") + m.id);
    row->set_gap(8.0f);
    std::string id = m.id;
    std::string text = upper(id) + " — " + Loc::t(m.name);
    Button* b = row->add_child(UIKit::button(
        text,
        [this, id, weak_drag] {
          // The release that ends a drag of the list is no press of the row under it.
          if (DragScroll* d = weak_drag.get(); d && d->did_drag()) return;
          _launch_mission(id);
        },
        290.0f, 40.0f));
    b->set_name(id);
    b->set_align(HAlign::LEFT);
    b->set_h_flags(SIZE_EXPAND_FILL);  // every row as wide as the longest name needs
    buttons.push_back(b);
    Label* stars =
        row->add_child(UIKit::label(stars_text(gs ? gs->mission_star(id) : 0), 16, GOLD));
    stars->set_name("Stars");
    stars->set_min_size(Vec2(56.0f, 0.0f));
    stars->set_v_flags(SIZE_SHRINK_CENTER);
  }
  Button* back = col->add_child(UIKit::button(
      Loc::t("Back"), [this] { close_overlay(custom_); }, 340.0f));
  back->set_name("Back");
  back->set_h_flags(SIZE_SHRINK_CENTER);
  // Down the list row by row, also past the rows the list hides for now (by the look of the
  // screen alone, Back under the list would lie nearer than the next hidden row), then Back.
  buttons.push_back(back);
  // Links each button with the next in both directions: 23 buttons, the 22 rows and Back, make 22
  // pairs. Writing the test as i + 1 < size also keeps it right for an empty list, where size - 1
  // would wrap round.
  for (size_t i = 0; i + 1 < buttons.size(); ++i) {
    buttons[i]->set_neighbour(3, buttons[i + 1]);
    buttons[i + 1]->set_neighbour(1, buttons[i]);
  }
  // Starts from the rows and not from the whole column, so the focus lands in the list.
  UIKit::focus_first(rows);
}

namespace {
// Searches depth first, a node before its children, and returns the first button of that name. A
// null node is accepted, so overlay_button can pass on the result when no dialog is open.
Button* find_button(Node* n, std::string_view name) {
  if (!n) return nullptr;
  if (auto* b = dynamic_cast<Button*>(n); b && b->name() == name) return b;
  for (size_t i = 0; i < n->child_count(); ++i)
    if (Button* found = find_button(n->child(i), name)) return found;
  return nullptr;
}
}  // namespace

Button* MainMenu::overlay_button(std::string_view name) const {
  // Only the topmost open dialog is searched. A name missing there gives null even if a dialog
  // beneath it has such a button.
  CanvasLayer* open = invite_popup_.get();
  if (!open) open = custom_.get();
  if (!open) open = difficulty_.get();
  return find_button(open, name);
}

Button* MainMenu::custom_row(std::string_view id) const {
  ScrollView* list = custom_list_.get();
  Node* rows = list ? list->find_child("Rows") : nullptr;
  // The "Row_" prefix tells the row from the button inside it, which carries the bare id:
  // "Row_m01" holds "m01".
  Node* row = rows ? rows->find_child(std::string("Row_") + std::string(id)) : nullptr;
  return row ? dynamic_cast<Button*>(row->find_child(id)) : nullptr;
}

std::string MainMenu::custom_stars(std::string_view id) const {
  Button* b = custom_row(id);
  auto* stars = b ? dynamic_cast<Label*>(b->parent()->find_child("Stars")) : nullptr;
  return stars ? stars->text() : std::string();
}

// Sorts the id into one of three ways out: the benchmark, which only warns, a scene of its own, or
// the briefing. Only the last writes to GameState, and only after its scene has been checked.
void MainMenu::_launch_mission(const std::string& id) {
  SceneTree* t = tree();
  if (id == "bench") {
    click();
    warn("the benchmark run is not in this build");
    return;
  }
  for (const OwnScene& own : OWN_SCENES)
    if (id == own.id) {
      _go(own.path);
      return;
    }
  GameState* gs = t->svc<GameState>();
  if (!gs || !can_go(BRIEFING, "custom mission")) return;
  gs->current_node = id;
  // The order matters: the reset comes first so that it does not undo what ensure_unlocks_for adds
  // for this mission, and the default loadout comes last so that it is made with the unlocks in
  // place.
  gs->reset_unlocks_to_starter();
  gs->ensure_unlocks_for(id);
  gs->apply_default_loadout();
  _coop_invite(id);
  _go(BRIEFING);
}

}  // namespace vx
