// TouchControls: layout, finger roles, the step and the drawing.
#include "src/hud/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/canvas/canvas.h"
#include "engine/canvas/font.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/input/input_state.h"
#include "src/core/dbg.h"
#include "src/core/registry.h"
#include "src/core/touch.h"
#include "src/hud/autopilot_switch.h"
#include "src/ship/combat_ship.h"
#include "src/ship/support_manager.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// Put before an option's id to make its role name. zone_at adds it and begin_finger strips it
// again, so both must use this constant.
constexpr std::string_view MENU_PREFIX = "menu:";
// Pixels by which the throttle's touch zone reaches past the drawn bar on each side: a 40 px wide
// bar answers over 60 px.
constexpr float SLIDER_GROW = 10.0f;

int64_t now_ms(const SceneTree& tree) { return std::llround(tree.seconds_since_start() * 1000.0); }

// The slot of a HOLD or TAP zone in the press counts (HOLD first), or -1.
int slot_of(std::string_view zone) {
  int i = 0;
  for (const auto& z : TouchControls::HOLD) {
    if (zone == z.zone) return i;
    ++i;
  }
  for (const auto& z : TouchControls::TAP) {
    if (zone == z.zone) return i;
    ++i;
  }
  return -1;
}

// The inverse of slot_of, in the same order: HOLD first, then TAP. The slot must be valid; callers
// check for -1 first, since it would index far outside the array.
const char* action_at_slot(int slot) {
  const int holds = int(TouchControls::HOLD.size());
  return slot < holds ? TouchControls::HOLD[size_t(slot)].action
                      : TouchControls::TAP[size_t(slot - holds)].action;
}

// Depth first: each child is tested before its own descendants, and the starting node itself is
// not tested. The first match wins if a name occurs twice.
Node* find_named(Node* n, std::string_view name) {
  if (!n) return nullptr;
  for (const auto& c : n->children()) {
    if (c->name() == name) return c.get();
    if (Node* deeper = find_named(c.get(), name)) return deeper;
  }
  return nullptr;
}

// A ship already being freed counts as none, so callers need only a null check.
CombatShip* player_ship(const Node& from) {
  const Registry* reg = from.svc<Registry>();
  CombatShip* s = reg ? reg->player() : nullptr;
  return s && !s->is_freeing() ? s : nullptr;
}

Color hue_of(std::string_view name) {
  if (name == "fire") return rgb(0.4f, 1.0f, 0.6f);
  if (name == "ab") return rgb(1.0f, 0.7f, 0.3f);
  if (name == "debug" || name == "auto") return rgb(1.0f, 0.85f, 0.3f);
  if (name == "glide") return rgb(0.7f, 0.6f, 1.0f);
  return rgb(0.45f, 0.85f, 1.0f);
}

Color with_alpha(Color c, float a) { return Color(c.r, c.g, c.b, a); }

}  // namespace

// --- layout ---

TouchControls::Layout TouchControls::layout(float w, float h) {
  Layout l;
  l.w = w;
  l.h = h;
  // 17% of the shorter side within limits: 720 px gives 122.4, 1080 px would give 183.6 and is
  // held at 150, 400 px would give 68 and is raised to 80.
  l.stick_r = std::clamp(std::min(w, h) * 0.17f, 80.0f, 150.0f);
  l.stick_idle = {0.2f * w, 0.72f * h};
  l.slider = {{w - 56.0f, 0.16f * h}, {40.0f, 0.6f * h}};
  l.slider_zone = {l.slider.pos - Vec2(SLIDER_GROW), l.slider.size + Vec2(2.0f * SLIDER_GROW)};
  // Built from the power panel's own anchor, so the zone covers its three bars (26 pixels
  // apart) wherever the HUD puts it.
  const Vec2 a = hud_layout(w, h).power_anchor;
  l.ets = {{a.x - 12.0f, a.y - 18.0f}, {3.0f * 26.0f + 28.0f, 118.0f}};
  const float cx = w * 0.5f;
  // The names are keys: begin_finger, is_lit, hue_of and the HOLD and TAP tables compare them as
  // text, so a renamed button must be renamed there too. Order matters as well, because zone_at
  // takes the first button whose grown circle holds the touch.
  l.buttons = {{{"fire", {w - 150.0f, h - 115.0f}, 64.0f, "FIRE"},
                {"secondary", {w - 290.0f, h - 105.0f}, 46.0f, "MSL"},
                {"cycle_sec", {w - 392.0f, h - 210.0f}, 34.0f, "SWAP"},
                {"ab", {w - 150.0f, h - 262.0f}, 48.0f, "BURN"},
                {"target", {w - 290.0f, h - 240.0f}, 44.0f, "TGT"},
                {"flare", {w - 412.0f, h - 120.0f}, 42.0f, "FLR"},
                {"glide", {w - 392.0f, h - 312.0f}, 38.0f, "GLIDE"},
                {"tools", {58.0f, 46.0f}, 30.0f, "SYS"},
                {"auto", {cx - 152.0f, 46.0f}, 30.0f, "AUTO"},
                {"match", {cx - 76.0f, 46.0f}, 30.0f, "MTCH"},
                {"debug", {cx, 46.0f}, 30.0f, "DBG"},
                {"view", {cx + 76.0f, 46.0f}, 30.0f, "VIEW"},
                {"pause", {cx + 152.0f, 46.0f}, 30.0f, "II"}}};
  return l;
}

HudRect TouchControls::Layout::menu_option(int i) const {
  // Rows are 46 px high at a step of 56, which leaves 10 px between them: option 0 starts at y =
  // 96, option 1 at 152.
  return {{12.0f, 96.0f + 56.0f * float(i)}, {210.0f, 46.0f}};
}

bool TouchControls::Layout::is_central(Vec2 p) const {
  // In a 1920 x 1080 view this is x from 268.8 to 1651.2 and y from 129.6 to 756, the borders
  // excluded. Only fingers inside it can start a pinch.
  return p.y > 0.12f * h && p.y < 0.7f * h && p.x > 0.14f * w && p.x < 0.86f * w;
}

const char* TouchControls::action_of(std::string_view zone) {
  const int slot = slot_of(zone);
  return slot < 0 ? nullptr : action_at_slot(slot);
}

TouchControls::Layout TouchControls::current_layout() const {
  const SceneTree* t = tree();
  return layout(t ? float(t->view_width()) : 0.0f, t ? float(t->view_height()) : 0.0f);
}

// --- life ---

TouchControls::TouchControls() : Widget("TouchControls") {
  set_pointer_mode(PointerMode::IGNORE);
  // on_frame has to run while the tree is paused, because that is where a pause is noticed, held
  // actions are released and the controls are hidden.
  set_pause_mode(PauseMode::ALWAYS);
  set_physics_enabled(false);
  _pos.reserve(10);
  // Shown by the first step that finds touch mode on: the touch that turns it on is not acted
  // on, and nothing is drawn before the step has sized the control.
  hide();
}

TouchControls::~TouchControls() = default;

void TouchControls::on_attach() {
  Widget::on_attach();
  set_anchors(0.0f, 0.0f, 1.0f, 1.0f);
  if (!_font) _font = Font::default_font();
  if (auto* input = svc<InputState>()) {
    // A handler left from an earlier attach is removed first; two of them would handle each touch
    // twice and count each press double.
    if (raw_handler_) input->router().remove_raw_handler(raw_handler_);
    raw_handler_ = input->router().add_raw_handler(this, [this](InputEvent& e) { on_raw_input(e); });
  }
}

void TouchControls::on_detach() {
  // Done while the node is still attached, since releasing needs the InputState and Touch
  // services. Without it an action held by a finger would stay pressed after the controls are
  // gone.
  release_all();
  if (auto* input = svc<InputState>(); input && raw_handler_)
    input->router().remove_raw_handler(raw_handler_);
  raw_handler_ = 0;
  Widget::on_detach();
}

bool TouchControls::layer_hidden() const {
  // The nearest CanvasLayer above decides; layers further up are not asked, and with none at all
  // the answer is false.
  for (const Node* n = parent(); n; n = n->parent())
    if (auto* layer = dynamic_cast<const CanvasLayer*>(n)) return !layer->is_visible();
  return false;
}

void TouchControls::on_frame(double) {
  const Touch* touch = svc<Touch>();
  const SceneTree* t = tree();
  const bool off = !touch || !touch->active || touch->remote || (t && t->is_paused()) ||
                   layer_hidden();
  if (off) {
    // Only the change from shown to hidden releases anything, so a frame that finds the controls
    // already hidden leaves the input state alone.
    if (is_visible()) {
      release_all();
      hide();
    }
    return;
  }
  show();
  if (t) {
    const Vec2 view(float(t->view_width()), float(t->view_height()));
    place(Vec2(0.0f), view);
    set_rect(Vec2(0.0f), view);
  }
  request_redraw();
}

// Lets go of everything at once. An action with several holders is released a single time and its
// count zeroed. Steering returns to centre, while throttle and zoom keep their values.
void TouchControls::release_all() {
  InputState* input = svc<InputState>();
  for (int slot = 0; slot < ZONE_ACTIONS; ++slot) {
    if (presses_[size_t(slot)] > 0 && input) input->release_action(action_at_slot(slot));
    presses_[size_t(slot)] = 0;
  }
  _fingers.clear();
  // Positions go too: a finger that lifts while the controls are hidden must not come back
  // as a pinch partner after the next show.
  _pos.clear();
  if (Touch* touch = svc<Touch>()) touch->move = Vec2(0.0f);
  _stick_knob = Vec2(0.0f);
}

int TouchControls::holders(std::string_view action) const {
  for (int slot = 0; slot < ZONE_ACTIONS; ++slot)
    if (action == action_at_slot(slot)) return presses_[size_t(slot)];
  return 0;
}

// --- fingers ---

const Vec2* TouchControls::pos_of(int finger) const {
  // The pointer leads into _pos, so adding or forgetting a finger can make it stale.
  for (const auto& [f, p] : _pos)
    if (f == finger) return &p;
  return nullptr;
}

void TouchControls::set_pos(int finger, Vec2 p) {
  for (auto& [f, q] : _pos)
    if (f == finger) {
      q = p;
      return;
    }
  _pos.emplace_back(finger, p);
}

void TouchControls::forget_pos(int finger) {
  for (auto it = _pos.begin(); it != _pos.end(); ++it)
    if (it->first == finger) {
      // Erasing invalidates the iterator, so the loop must end here.
      _pos.erase(it);
      return;
    }
}

// Null when the finger holds nothing. The pointer refers to the map's own string and dies with the
// entry, so it must not be used after end_finger.
const std::string* TouchControls::role_of(int finger) const {
  auto it = _fingers.find(finger);
  return it == _fingers.end() ? nullptr : &it->second;
}

void TouchControls::on_raw_input(InputEvent& e) {
  if (e.kind != InputKind::TOUCH && e.kind != InputKind::DRAG) return;
  Touch* touch = svc<Touch>();
  if (!touch) return;
  // The first real touch switches a desktop or a browser to touch mode; the controls show
  // from the next frame, so this touch itself passes on.
  if (!touch->active) touch->activate_from_touch();
  const bool live = touch->active && is_shown();
  const int finger = e.finger;
  if (e.kind == InputKind::TOUCH && !e.pressed) {
    // Forgotten whether the controls are live or not, so it can never pair into a pinch.
    forget_pos(finger);
    // A lift is swallowed only if the finger had a role here; otherwise it passes on, as its touch
    // did.
    if (live && role_of(finger)) {
      end_finger(finger);
      e.handled = true;
    }
    return;
  }
  if (!live) return;
  if (e.kind == InputKind::TOUCH) {
    touch->request_fullscreen_once();
    // A finger that comes down again without a lift between (a lost release) first lets go of
    // what it held.
    if (role_of(finger)) end_finger(finger);
    // Stored even if no zone takes the finger: one resting on free central space can still become
    // the partner of a later pinch.
    set_pos(finger, e.position);
    if (begin_finger(finger, e.position)) e.handled = true;
    return;
  }
  // The position must be stored before update_finger runs, because a pinch reads both of its
  // fingers from _pos.
  set_pos(finger, e.position);
  if (role_of(finger)) {
    update_finger(finger, e.position);
    e.handled = true;
  }
}

bool TouchControls::begin_finger(int finger, Vec2 p) {
  const Layout l = current_layout();
  // The pinch is tried before the zones, so a second central finger zooms even where it would
  // otherwise land on the stick's half or a button.
  if (try_pinch(l, finger, p)) return true;
  std::string zone = zone_at(l, p);
  if (zone.empty()) return false;
  // The role is stored before the zone acts and stays until the lift. It routes later drags and
  // tells end_finger what to undo.
  _fingers[finger] = zone;
  if (zone == "stick") {
    // The stick floats: its centre is wherever the finger lands, so the first touch gives zero
    // deflection and only dragging steers.
    _stick_rest = p;
    set_stick(l, p);
  } else if (zone == "throttle") {
    set_throttle(l, p);
  } else if (zone == "debug") {
    if (Dbg* dbg = svc<Dbg>()) dbg->toggle();
  } else if (zone == "auto") {
    if (AutopilotSwitch* ap = find_autopilot()) ap->toggle();
  } else if (zone == "target") {
    target_tap();
  } else if (zone == "tools") {
    _menu_open = !_menu_open;
  } else if (zone == "menu_close") {
    // The closing touch is claimed like others, so a tap beside the menu does not also steer or
    // move the throttle.
    _menu_open = false;
  } else if (zone.compare(0, MENU_PREFIX.size(), MENU_PREFIX) == 0) {
    run_menu_option(std::string_view(zone).substr(MENU_PREFIX.size()));
    _menu_open = false;
  } else if (const int slot = slot_of(zone); slot >= 0) {
    // The pause menu opens on the action's event, not its state: "II" sends the event too,
    // down the same road the Escape key takes.
    press_zone(slot, action_at_slot(slot), zone == "pause");
  }
  // True even if a branch found no ship or service to act on: the finger belongs to its zone, and
  // its drags and lift are swallowed too.
  return true;
}

// Only these three roles follow the finger. A held button stays held when the finger slides off
// it, until the lift.
void TouchControls::update_finger(int finger, Vec2 p) {
  const std::string* role = role_of(finger);
  if (!role) return;
  const Layout l = current_layout();
  if (*role == "stick") {
    set_stick(l, p);
  } else if (*role == "throttle") {
    set_throttle(l, p);
  } else if (*role == "pinch") {
    update_pinch(l);
  }
}

void TouchControls::end_finger(int finger) {
  auto it = _fingers.find(finger);
  if (it == _fingers.end()) return;
  // Moved out before the erase, which destroys the stored string.
  const std::string role = std::move(it->second);
  _fingers.erase(it);
  if (role == "stick") {
    if (Touch* touch = svc<Touch>()) touch->move = Vec2(0.0f);
    _stick_knob = Vec2(0.0f);
  } else if (role == "pinch") {
    // The finger left over from a pinch gets a role that no branch acts on, so it does not
    // suddenly steer. It can still pair with a new central finger.
    for (auto& [f, r] : _fingers)
      if (r == "pinch") r = "pinch_idle";
  } else if (const int slot = slot_of(role); slot >= 0) {
    release_zone(slot, action_at_slot(slot));
  }
}

// The order of the tests settles overlaps: menu options lie over the buttons, buttons over the
// slider and the stick half. With the menu open the buttons still work, and a touch that hits
// neither closes it. An empty result means nobody claims the touch.
std::string TouchControls::zone_at(const Layout& l, Vec2 p) const {
  if (_menu_open)
    for (int i = 0; i < int(MENU_OPTS.size()); ++i)
      if (l.menu_option(i).contains(p)) return std::string(MENU_PREFIX) + MENU_OPTS[size_t(i)].id;
  for (const Spot& b : l.buttons) {
    // A hair of slack, so a touch exactly on the grown rim counts whatever the rounding.
    const float reach = HIT_SCALE * b.radius * (1.0f + 1e-6f);
    if (glm::distance(p, b.centre) <= reach) return b.name;
  }
  if (_menu_open) return "menu_close";
  if (l.slider_zone.contains(p)) return "throttle";
  if (l.ets.contains(p)) return "ets";
  if (p.x < l.w * 0.5f) return "stick";
  return {};
}

bool TouchControls::try_pinch(const Layout& l, int finger, Vec2 p) {
  if (!l.is_central(p)) return false;
  for (const auto& [f, q] : _pos) {
    const std::string* r = f == finger ? nullptr : role_of(f);
    if (r && *r == "pinch") return false;  // one pinch at a time
  }
  int partner = -1;
  Vec2 at(0.0f);
  // The partner is the first other central finger in _pos, whether it holds a role or not; new
  // fingers are appended, so that is the one down longest.
  for (const auto& [f, q] : _pos) {
    if (f == finger || !l.is_central(q)) continue;
    partner = f;
    at = q;
    break;
  }
  if (partner < 0) return false;
  end_finger(partner);  // as if it had lifted: a stick recentres, a held action lets go
  _fingers[partner] = "pinch";
  _fingers[finger] = "pinch";
  // Starting from the present gap makes zoom answer only to later movement; the touch itself
  // causes no jump.
  _pinch_dist = glm::distance(p, at);
  return true;
}

void TouchControls::update_pinch(const Layout& l) {
  const Vec2* two[2] = {nullptr, nullptr};
  int n = 0;
  for (const auto& [f, q] : _pos) {
    const std::string* r = role_of(f);
    if (r && *r == "pinch") two[n++] = &q;
    // Stops before a third entry could be written past the end of the array.
    if (n == 2) break;
  }
  if (n < 2) return;
  const float d = glm::distance(*two[0], *two[1]);
  // Half the view's width is the unit: in a 1920 px view, spreading the fingers by 96 px adds 0.1
  // times PINCH_GAIN. The lower limit of 1 avoids dividing by zero.
  const float ref = std::max(l.w * 0.5f, 1.0f);
  if (Touch* touch = svc<Touch>())
    touch->zoom = std::clamp(touch->zoom + (d - _pinch_dist) / ref * PINCH_GAIN, 0.0f, 1.0f);
  // Renewed at each step, so movement past either end of the zoom range is not stored up, and
  // reversing the fingers takes effect at once.
  _pinch_dist = d;
}

void TouchControls::set_stick(const Layout& l, Vec2 p) {
  Vec2 off = p - _stick_rest;
  const float len = glm::length(off);
  // Shortens the offset to the rim but keeps its direction: with a radius of 150, a drag of 300 px
  // to the right becomes 150, and move.x is -1.
  if (len > l.stick_r) off *= l.stick_r / len;
  _stick_knob = off;
  // Screen y grows downward: dragging up raises the nose, dragging right turns right (the
  // flight controls read positive x as a left turn).
  if (Touch* touch = svc<Touch>()) touch->move = Vec2(-off.x / l.stick_r, -off.y / l.stick_r);
}

// The value follows the finger's absolute height, 1 at the top of the bar and 0 at the bottom.
// With the bar from y = 172.8 and 648 px long, a touch at 334.8 gives 0.75. Nothing resets it on
// the lift, so the throttle stays where it was left.
void TouchControls::set_throttle(const Layout& l, Vec2 p) {
  if (Touch* touch = svc<Touch>())
    touch->throttle = std::clamp(1.0f - (p.y - l.slider.pos.y) / l.slider.size.y, 0.0f, 1.0f);
}

// Two fingers on one action count as two holders: the action lets go when the last lifts.
void TouchControls::press_zone(int slot, const char* action, bool announce) {
  // Counted even without an InputState, so each release still finds its press.
  ++presses_[size_t(slot)];
  InputState* input = svc<InputState>();
  if (!input) return;
  input->press_action(action);
  if (announce) input->inject(action_event(action, true));
}

void TouchControls::release_zone(int slot, const char* action) {
  int& n = presses_[size_t(slot)];
  if (n <= 0) return;
  if (--n > 0) return;
  if (InputState* input = svc<InputState>()) input->release_action(action);
}

// The first tap takes the nearest enemy; each further tap within the window asks for index 0, then
// 1, and so on. The window runs from the previous tap, so steady tapping keeps cycling and a
// longer pause starts over.
void TouchControls::target_tap() {
  CombatShip* ship = player_ship(*this);
  auto* tm = ship ? ship->find<TargetManager>("TargetManager") : nullptr;
  if (!tm || !tree()) return;
  const int64_t now = now_ms(*tree());
  if (now - _last_tgt_ms > TGT_CYCLE_WINDOW_MS) {
    tm->target_nearest_enemy();
    _tgt_cycle_idx = -1;
  } else {
    ++_tgt_cycle_idx;
    tm->target_by_distance(_tgt_cycle_idx);
  }
  _last_tgt_ms = now;
}

void TouchControls::run_menu_option(std::string_view id) {
  if (id != "resupply") return;
  CombatShip* ship = player_ship(*this);
  if (auto* support = ship ? ship->find<SupportManager>("SupportManager") : nullptr)
    support->request();
}

AutopilotSwitch* TouchControls::find_autopilot() const {
  const SceneTree* t = tree();
  // The cast gives null if the node of that name is of another type, so callers treat it like a
  // missing one. The search walks the scene tree at each call, which includes each redraw through
  // is_lit.
  return dynamic_cast<AutopilotSwitch*>(find_named(t ? t->current_scene() : nullptr, "Autopilot"));
}

// --- drawing ---

bool TouchControls::is_lit(std::string_view name) const {
  if (name == "debug") {
    const Dbg* dbg = svc<Dbg>();
    return dbg && dbg->enabled;
  }
  if (name == "auto") {
    const AutopilotSwitch* ap = find_autopilot();
    return ap && ap->is_auto();
  }
  if (name == "glide") {
    const CombatShip* ship = player_ship(*this);
    return ship && ship->glide;
  }
  if (name == "tools") return _menu_open;
  for (const auto& [f, r] : _fingers)
    if (r == name) return true;
  return false;
}

void TouchControls::draw_centred(Canvas& c, Vec2 centre, std::string_view text, int size,
                                 Color color) {
  if (!_font) return;
  const float width = _font->line_width(text, size);
  // Centres the span from ascent to descent: with ascent 12 and descent 4 the baseline lies 4 px
  // below the centre, and the text reaches 8 px to either side.
  const float baseline = centre.y + (_font->ascent(size) - _font->descent(size)) * 0.5f;
  c.draw_string(_font, Vec2(centre.x - width * 0.5f, baseline), text, size, color);
}

void TouchControls::draw(Canvas& c) {
  // Laid out from the widget's own size, while touches use the tree's view size. on_frame sets the
  // one to the other, which keeps the drawn zones and the touched zones in step.
  const Layout l = layout(size().x, size().y);
  if (l.w <= 0.0f || l.h <= 0.0f) return;
  draw_stick(c, l);
  draw_slider(c, l);
  draw_buttons(c, l);
  if (_menu_open) draw_menu(c, l);
}

void TouchControls::draw_stick(Canvas& c, const Layout& l) {
  const float r = l.stick_r;
  bool steering = false;
  // Asks the roles rather than the knob, whose offset is also zero when a finger has just landed.
  for (const auto& [f, role] : _fingers) steering = steering || role == "stick";
  if (steering) {
    c.draw_circle(_stick_rest, r, C_FILL);
    c.draw_arc(_stick_rest, r, 0.0f, TAU, C_LINE, 2.0f);
    c.draw_arc(_stick_rest, r * 0.34f, 0.0f, TAU, C_LINE, 1.0f);
    const Vec2 knob = _stick_rest + _stick_knob;
    c.draw_circle(knob, r * 0.3f, with_alpha(C_LINE, 0.35f));
    c.draw_arc(knob, r * 0.3f, 0.0f, TAU, C_LINE, 2.0f);
    return;
  }
  const Vec2 o = l.stick_idle;
  const Color faint = with_alpha(C_LINE, 0.25f);
  c.draw_arc(o, r, 0.0f, TAU, faint, 2.0f);
  c.draw_arc(o, r * 0.3f, 0.0f, TAU, faint, 1.5f);
  c.draw_line(o - Vec2(7.0f, 0.0f), o + Vec2(7.0f, 0.0f), faint, 1.5f);
  c.draw_line(o - Vec2(0.0f, 7.0f), o + Vec2(0.0f, 7.0f), faint, 1.5f);
  draw_centred(c, o + Vec2(0.0f, r + 14.0f), "STEER", 13, with_alpha(C_TEXT, 0.45f));
}

void TouchControls::draw_slider(Canvas& c, const Layout& l) {
  const Touch* touch = svc<Touch>();
  const float thr = touch ? std::clamp(touch->throttle, 0.0f, 1.0f) : 0.0f;
  const HudRect& s = l.slider;
  c.draw_rect(s.pos, s.size, rgb(0.0f, 0.05f, 0.04f, 0.45f));
  // The top of the filled part: at throttle 0.75 it lies a quarter of the bar's length below the
  // top. The 8 px handle is centred on it.
  const float level = s.pos.y + s.size.y * (1.0f - thr);
  c.draw_rect(Vec2(s.pos.x, level), Vec2(s.size.x, s.pos.y + s.size.y - level),
              rgb(0.2f, 0.9f, 0.45f, 0.35f));
  c.draw_rect_outline(s.pos, s.size, C_LINE, 2.0f);
  c.draw_rect(Vec2(s.pos.x - 4.0f, level - 4.0f), Vec2(s.size.x + 8.0f, 8.0f),
              rgb(0.6f, 1.0f, 0.75f, 0.9f));
  const float cx = s.pos.x + s.size.x * 0.5f;
  draw_centred(c, Vec2(cx, s.pos.y - 12.0f), "THR", 13, C_TEXT);
  char pct[16];
  // The fraction is dropped, so 100% appears only at full throttle; 0.999 reads 99%.
  std::snprintf(pct, sizeof pct, "%d%%", int(thr * 100.0f));
  draw_centred(c, Vec2(cx, s.pos.y + s.size.y + 14.0f), pct, 13, C_TEXT);
}

void TouchControls::draw_buttons(Canvas& c, const Layout& l) {
  for (const Spot& b : l.buttons) {
    const bool lit = is_lit(b.name);
    const Color hue = hue_of(b.name);
    c.draw_circle(b.centre, b.radius, with_alpha(hue, lit ? 0.28f : 0.12f));
    c.draw_arc(b.centre, b.radius, 0.0f, TAU, with_alpha(hue, lit ? 0.95f : 0.6f), 2.5f);
    // Buttons of radius 44 and up (FIRE, MSL, BURN, TGT) get the larger caption; FLR at 42 already
    // takes the small one.
    draw_centred(c, b.centre, b.caption, b.radius >= 44.0f ? 16 : 13, C_TEXT);
  }
}

void TouchControls::draw_menu(Canvas& c, const Layout& l) {
  const Color cyan = rgb(0.45f, 0.85f, 1.0f, 0.9f);
  for (int i = 0; i < int(MENU_OPTS.size()); ++i) {
    // The same rectangles zone_at tests, so what is drawn is what answers to a touch.
    const HudRect r = l.menu_option(i);
    c.draw_rect(r.pos, r.size, rgb(0.02f, 0.05f, 0.08f, 0.85f));
    c.draw_rect_outline(r.pos, r.size, cyan, 2.0f);
    const float baseline =
        r.pos.y + r.size.y * 0.5f + (_font ? (_font->ascent(18) - _font->descent(18)) * 0.5f : 6.0f);
    if (_font) c.draw_string(_font, Vec2(r.pos.x + 16.0f, baseline), MENU_OPTS[size_t(i)].label, 18,
                             C_TEXT);
  }
}

}  // namespace vx
