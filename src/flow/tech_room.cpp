/*
 * Builds the ship viewer once on entry, then redraws it in place as the player steps through ships
 * or flips the build. Entry fills the id list, renders a pivot scene into an offscreen texture,
 * lays the widgets over it and ends in show_ship, the one place that turns the current index and
 * build into a model, colours and text. The prev, next and flip_build actions change that state
 * first and then call show_ship again. The text builders are static and depend on their arguments
 * and the translation table, so they work without a scene tree.
 */
#include "src/flow/tech_room.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/sound_sink.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "engine/ui/layouts.h"
#include "src/core/faction.h"
#include "src/core/game_data.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/xr_mode.h"
#include "src/flow/screens.h"
#include "src/flow/text_fill.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"
#include "src/util/proc_mesh.h"
#include "src/util/space_scene.h"

namespace vx {

namespace {

constexpr float SIDE = 40.0f;
constexpr float TITLE_TOP = 24.0f;
constexpr float BOX_TOP = 90.0f;
// The info box and the ship view both start at BOX_TOP and are h - 200 tall, so they end at h -
// 110; the bar starts at h - 80, which leaves 30 units between them. Changing one of these numbers
// means checking the others.
constexpr float BAR_FROM_BOTTOM = 80.0f;
constexpr float BAR_GAP = 14.0f;

// The view's world: where the eye is, what it looks at, and the three suns (position aimed at
// the origin, energy, colour): a warm key, a cool fill from behind and a faint rim.
const Vec3 EYE(0.0f, 3.8f, 19.0f);
const Vec3 LOOK_AT(0.0f, 0.4f, 0.0f);
constexpr float FOV = 46.0f;
constexpr float FAR = 20000.0f;
struct Sun {
  Vec3 from;
  float energy;
  Color color;
};
const Sun SUNS[] = {
    {Vec3(7.0f, 7.0f, 9.0f), 2.0f, rgb(1.0f, 0.96f, 0.88f)},
    {Vec3(-5.0f, 6.0f, -9.0f), 1.5f, rgb(0.5f, 0.7f, 1.0f)},
    {Vec3(-8.0f, 2.0f, 7.0f), 0.6f, rgb(0.8f, 0.85f, 0.95f)},
};

// The pedestal: a dark metal disc and the glowing ring just above its rim.
constexpr float DISC_TOP_R = 9.0f, DISC_BOTTOM_R = 9.5f, DISC_H = 0.4f, DISC_Y = -7.5f;
// The ring's span of 8.6 to 9.2 straddles the disc's top radius of 9.0, so resizing the disc means
// resizing the ring with it.
constexpr float RING_INNER = 8.6f, RING_OUTER = 9.2f, RING_Y = -7.3f;
constexpr Color DISC_COLOR = rgb(0.05f, 0.06f, 0.09f);

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters fall outside a..z and pass
// through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

// --- no tree needed ---

float TechRoom::model_scale(float radius) {
  // The inner max keeps a zero or negative radius from dividing by zero or flipping the sign.
  // Radius 8 gives 2.0; radius 4 or less reaches the 4.0 ceiling, and 160 or more the 0.1 floor.
  return std::clamp(16.0f / std::max(radius, 1.0f), 0.1f, 4.0f);
}

std::string TechRoom::role_line(const std::string& ship_class) {
  static const std::pair<const char*, const char*> ROLES[] = {
      {"interceptor", "Fast, fragile. Hit-and-run."},
      {"assault", "Balanced workhorse fighter."},
      {"heavy", "Slow, durable, heavy guns."},
      {"bomber", "Anti-capital torpedo platform."},
      {"capital", "Capital ship. Kill its subsystems."},
      {"transport", "Unarmed freighter."},
      {"drone", "Expendable kamikaze drone."},
  };
  // The match is exact and case-sensitive, so the class must be passed as the ship table spells
  // it, not in the upper-cased form info_text displays.
  for (const auto& [cls, line] : ROLES)
    if (ship_class == cls) return Loc::t(line);
  return std::string();
}

std::string TechRoom::summary(const GameData& data, const std::vector<std::string>& ids,
                              bool rounds) {
  struct Group {
    std::string id;
    int count;
  };
  // A vector searched linearly, not a map, because the groups must keep the order in which the ids
  // first appear.
  std::vector<Group> groups;
  for (const std::string& id : ids) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const Group& g) { return g.id == id; });
    if (it == groups.end())
      groups.push_back({id, 1});
    else
      ++it->count;
  }
  std::string out;
  for (const Group& g : groups) {
    const WeaponData* w = data.get_weapon(g.id);
    std::string part = w ? Loc::t(w->display_name) : g.id;
    // Two equal ids whose weapon has 8 rounds read "<name> x2 (16 rds)": the rounds are the total
    // for the group, not per mount.
    if (g.count > 1) part += fill_template(Loc::t(" x%d"), {whole(g.count)});
    // The product is taken in double, so a large ammo count times the group size cannot overflow
    // int before it is formatted.
    if (rounds && w && w->ammo > 0)
      part += fill_template(Loc::t(" (%d rds)"), {whole(double(w->ammo) * g.count)});
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

std::string TechRoom::armament(const GameData& data, const ShipData& ship) {
  const std::string guns = summary(data, ship.default_primaries, false);
  const std::string missiles = summary(data, ship.default_secondaries, true);
  // Tests the id lists, not the joined strings. With just one list empty, its line says "none" and
  // the other is still shown.
  if (ship.default_primaries.empty() && ship.default_secondaries.empty())
    return Loc::t("Unarmed — carries no weapons.");
  return Loc::t("Guns:     ") + (guns.empty() ? Loc::t("none") : guns) + "\n" +
         Loc::t("Missiles: ") + (missiles.empty() ? Loc::t("none") : missiles);
}

std::string TechRoom::info_text(const GameData& data, const ShipData& ship, bool martian) {
  const std::string note =
      martian ? Loc::t("Martian build — scavenged, patched, and quietly more advanced.")
              : Loc::t("Terran build — clean, mass-produced Earth-navy steel.");
  // This block describes the slots the ship has, while armament below describes what is fitted by
  // default. The two are decided separately, so a ship with slots but an empty default fit shows
  // slot counts here and the unarmed line there.
  const std::string slots =
      ship.primary_slots == 0 && ship.secondary_slots == 0
          ? Loc::t("Unarmed — carries no weapons.")
          : fill_template(Loc::t("Light  (guns):     %d slots"), {whole(ship.primary_slots)}) +
                "\n" +
                fill_template(Loc::t("Heavy  (missiles): %d slots"),
                              {whole(ship.secondary_slots)});
  // The class word is upper-cased before it is looked up: the table holds the upper-case
  // words, since upper-casing a translation would take more than ASCII.
  std::vector<std::string> lines = {
      fill_template(Loc::t("%s"), {Loc::t(ship.display_name)}),
      fill_template(Loc::t("[%s]"), {Loc::t(upper(ship.ship_class))}),
      note + "\n" + role_line(ship.ship_class),
      "",
      fill_template(Loc::t("Speed   %d   (AB %d)"),
                    {whole(ship.max_speed), whole(ship.afterburner_speed)}),
      fill_template(Loc::t("Hull    %d"), {whole(ship.hull_hp)}),
      fill_template(Loc::t("Shield  %d / sector"), {whole(ship.shield_per_sector)}),
      fill_template(Loc::t("Turn    %.1f / %.1f / %.1f  (P/Y/R)"),
                    {one_decimal(ship.turn_rate.x), one_decimal(ship.turn_rate.y),
                     one_decimal(ship.turn_rate.z)}),
      "",
      Loc::t("— WEAPON SLOTS —"),
      slots,
      Loc::t("(you choose what to fit in Loadout)"),
      "",
      Loc::t("Default fit:"),
      armament(data, ship),
  };
  // Entries are joined with single newlines: an empty entry becomes a blank line, and an entry
  // holding its own newline spans several. An unknown class has an empty role line, which shows as
  // one more blank line.
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    out += lines[i];
  }
  return out;
}

std::string TechRoom::faction_line(bool martian) {
  return Loc::t(martian ? "◆  MARTIAN  ·  CSU" : "◆  TERRAN  ·  ETD");
}

// Names the build a press would switch to, not the one on screen, so the flag reads inverted
// compared with faction_line.
std::string TechRoom::build_button_text(bool martian) {
  return Loc::t(martian ? "Show Terran hull" : "Show Martian hull");
}

// --- the screen ---

TechRoom::TechRoom() : Node("TechRoom") {}

void TechRoom::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<TechRoom>(); });
}

void TechRoom::on_attach() {
  SceneTree* t = tree();
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
  // Without game data the list stays empty; prev and next then do nothing and show_ship leaves the
  // pedestal bare and the figures blank.
  if (const GameData* data = t->svc<GameData>()) ids_ = data->ships().keys();
  auto* bg_layer = make_child<CanvasLayer>("TechBackground", 0);
  auto* bg = bg_layer->make_child<Widget>("Background");
  bg->fill_parent();
  bg->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(bg);
  const Vec2 size = ui_layout_size(t);
  // The order matters: build_widgets takes the texture from the view made here, and show_ship
  // needs the pivot, the ring material and the labels to exist already.
  build_view(size);
  build_widgets(size);
  show_ship();
}

void TechRoom::build_view(Vec2 size) {
  // The same 0.6 w by h - 200 as the ImageBox in build_widgets, so the picture is not distorted; a
  // 1280 x 720 layout gives 768 x 520 pixels. The max keeps the texture at least one pixel each
  // way when the layout is 200 units high or less.
  const IVec2 px(std::max(1, int(0.6f * size.x)), std::max(1, int(size.y - 200.0f)));
  auto* view = make_child<OffscreenView>("TechView", px);
  view_ = view;
  SpaceScene::build_environment(view, true);
  // After the environment, which sets the view's anti-aliasing for the renderer it finds.
  view->settings().msaa = MSAA;
  for (size_t i = 0; i < std::size(SUNS); ++i) {
    auto* sun = view->make_child<SunLight>("TechSun" + std::to_string(i + 1));
    sun->set_transform(Transform::at(SUNS[i].from).looking_at(Vec3(0.0f)));
    sun->energy = SUNS[i].energy;
    sun->color = SUNS[i].color;
  }
  auto* cam = view->make_child<Camera>("TechCamera");
  cam->set_fov(FOV);
  cam->set_far(FAR);
  // The eye sits 3.4 above the target and 19 in front of it, so the camera looks down by about 10
  // degrees.
  cam->set_transform(Transform::at(EYE).looking_at(LOOK_AT, UP));
  camera_ = cam;
  view->camera = cam;

  auto* pivot = view->make_child<WorldNode>("Pivot");
  pivot_ = pivot;
  auto disc_mat = SurfaceMaterial::make();
  disc_mat->albedo_color = DISC_COLOR;
  disc_mat->metallic = 0.4f;
  disc_mat->roughness = 0.5f;
  CylinderShape disc;
  disc.top_radius = DISC_TOP_R;
  disc.bottom_radius = DISC_BOTTOM_R;
  disc.height = DISC_H;
  disc.radial_segments = 64;
  auto* disc_node = pivot->make_child<MeshNode>("PedestalDisc",
                                                Mesh::from_arrays(make_cylinder(disc), disc_mat));
  disc_node->set_position(Vec3(0.0f, DISC_Y, 0.0f));
  // Kept as a member so show_ship can recolour the ring when the build flips without making the
  // mesh again. The albedo is black, which leaves the emission as the source of its colour.
  ring_mat_ = SurfaceMaterial::make();
  ring_mat_->albedo_color = rgb(0.0f, 0.0f, 0.0f);
  ring_mat_->emission_enabled = true;
  ring_mat_->emission_color = accent();
  ring_mat_->emission_energy = RING_GLOW;
  auto* ring = pivot->make_child<MeshNode>(
      "PedestalRing", Mesh::from_arrays(make_torus(RING_INNER, RING_OUTER, 96, 12), ring_mat_));
  ring->set_position(Vec3(0.0f, RING_Y, 0.0f));
}

void TechRoom::build_widgets(Vec2 size) {
  SceneTree* t = tree();
  const float w = size.x, h = size.y;
  auto* layer = make_child<CanvasLayer>("TechUI", 1);
  // The XR service may be absent; the screen is then laid out as for a flat display.
  const XRMode* xr = t->svc<XRMode>();
  Widget* root = UIKit::screen_root(layer, size, xr && xr->active);

  Label* title = root->add_child(UIKit::title(Loc::t("TECH ROOM"), 32));
  title->set_align(HAlign::LEFT);
  title->place(Vec2(SIDE, TITLE_TOP), Vec2(0.0f));
  title->set_pointer_mode(PointerMode::IGNORE);

  auto* image = root->make_child<ImageBox>("ShipView");
  image->place(Vec2(0.35f * w, BOX_TOP), Vec2(0.6f * w, h - 200.0f));
  image->set_fit(ImageBox::Fit::STRETCH);
  image->set_pointer_mode(PointerMode::IGNORE);
  if (OffscreenView* view = view_.get())
    image->set_texture(view->texture(), Vec2(view->size()));
  image_ = image;

  Panel* panel = UIKit::panel_box(root, Vec2(SIDE, BOX_TOP), Vec2(0.32f * w - 50.0f, h - 200.0f));
  panel->set_name("InfoPanel");
  auto* col = panel->make_child<ColumnLayout>("Items");
  col->set_gap(10.0f);
  // The faction and info labels start empty because show_ship fills them at the end of on_attach.
  Label* faction = col->add_child(UIKit::label("", 18, accent()));
  faction->set_name("Faction");
  faction_ = faction;
  Label* info = col->add_child(UIKit::wrap_label("", 16, INFO_TEXT));
  info->set_name("Info");
  info_ = info;

  auto* bar = root->make_child<RowLayout>("BottomBar");
  bar->place(Vec2(SIDE, h - BAR_FROM_BOTTOM), Vec2(0.0f));
  bar->set_gap(BAR_GAP);
  auto add = [&](const std::string& text, const char* name, float width, auto cb) {
    Button* b = bar->add_child(UIKit::button(text, cb, width));
    b->set_name(name);
    return b;
  };
  prev_ = add(Loc::t("< Prev"), "Prev", 130.0f, [this] { prev(); });
  next_ = add(Loc::t("Next >"), "Next", 130.0f, [this] { next(); });
  build_ = add(build_button_text(martian_), "Build", 210.0f, [this] { flip_build(); });
  back_ = add(Loc::t("Back"), "Back", 150.0f, [this] { back(); });
  // Comes after the buttons are added, since focus goes to a control inside the bar.
  UIKit::focus_first(bar);
}

void TechRoom::on_frame(double dt) {
  // At 0.6 radians per second a full turn takes about 10.5 seconds. Scaling by dt keeps that speed
  // independent of the frame rate, and since show_ship replaces just the model, the angle carries
  // over from ship to ship.
  if (WorldNode* pivot = pivot_.get()) pivot->rotate_local(UP, TURN_RATE * float(dt));
}

void TechRoom::show_ship() {
  // 1: the previous model goes at once, so the pivot never holds two.
  if (WorldNode* old = model_.get()) {
    if (Node* p = old->parent()) {
      // remove_child hands ownership back, so resetting the pointer destroys the old model here,
      // before the new one is built.
      std::unique_ptr<Node> gone = p->remove_child(old);
      gone.reset();
    }
  }
  model_.reset();
  const GameData* data = tree() ? tree()->svc<GameData>() : nullptr;
  // The bounds check also covers an empty list, where index 0 is out of range. A null ship is a
  // valid outcome: the steps below then add no model and clear the text.
  const ShipData* ship =
      data && index_ >= 0 && size_t(index_) < ids_.size() ? data->get_ship(ids_[size_t(index_)])
                                                          : nullptr;
  // 2-3: the model in this build, under the pivot.
  WorldNode* pivot = pivot_.get();
  if (ship && pivot) {
    const int faction = int(martian_ ? Faction::HOSTILE : Faction::FRIENDLY);
    std::unique_ptr<WorldNode> vis =
        ProcMesh::build_ship_visual(ship->mesh_kind, accent(), 1.0f, faction);
    if (vis) {
      vis->set_name("ShipModel");
      vis->set_scale(Vec3(model_scale(ship->radius)));
      // The move empties vis, so the returned pointer is what the fitting step and the weak
      // reference use from here on.
      WorldNode* added = pivot->add_child(std::move(vis));
      ProcMesh::fit_model(added, MODEL_LENGTH);
      model_ = added;
    }
  }
  // 4-6: the glow, the faction line, the button and the figures.
  if (ring_mat_) {
    ring_mat_->emission_color = accent();
    ring_mat_->emission_energy = RING_GLOW;
  }
  if (Label* f = faction_.get()) {
    f->set_text(faction_line(martian_));
    f->set_color(accent());
  }
  if (Button* b = build_.get()) b->set_text(build_button_text(martian_));
  // Set to empty when there is no ship, so the previous ship's figures do not linger.
  if (Label* i = info_.get()) i->set_text(ship && data ? info_text(*data, *ship, martian_) : "");
}

std::string TechRoom::shown_id() const {
  return index_ >= 0 && size_t(index_) < ids_.size() ? ids_[size_t(index_)] : std::string();
}

void TechRoom::prev() {
  if (ids_.empty()) return;
  // The size is added before the remainder because C++ keeps the sign: -1 % 5 is -1, while (0 - 1
  // + 5) % 5 is 4, the last ship. The empty check above also prevents a remainder by zero.
  index_ = (index_ - 1 + int(ids_.size())) % int(ids_.size());
  show_ship();
}

void TechRoom::next() {
  if (ids_.empty()) return;
  index_ = (index_ + 1) % int(ids_.size());
  show_ship();
}

void TechRoom::flip_build() {
  // Flipped before show_ship, which reads it for the model set, the accent and the texts. The
  // index is untouched, so the same ship appears in the other build.
  martian_ = !martian_;
  play_sound(this, "ui_click", 1.0, -10.0);
  show_ship();
}

void TechRoom::back() {
  SceneTree* t = tree();
  if (!t || leaving_) return;
  if (!scene_in_build("TechRoom", MENU, "here")) return;
  // Set only once the menu scene is confirmed, so a refused attempt can be repeated, while a
  // second press after a successful one does not request the scene change again.
  leaving_ = true;
  t->go_to_scene(MENU);
}

void TechRoom::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || event.handled || !input->is_press_of(event, "ui_cancel")) return;
  // Marked before back() runs, so the press counts as consumed even when back() returns early.
  event.handled = true;
  back();
}

}  // namespace vx
