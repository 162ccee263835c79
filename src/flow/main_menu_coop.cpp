// The main menu's co-op side: the invitations a host sends and a client takes, and the squadron
// panel (see main_menu.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/modal.h"
#include "src/core/content_id.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/net.h"
#include "src/flow/main_menu.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

constexpr const char* DEFAULT_MISSION = "m01";
constexpr const char* DEFAULT_NAME = "Mission";
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 1.5;
constexpr float PANEL_WIDTH = 390.0f;

// Each "%d" of a translated template in turn replaced by the next number.
std::string format_counts(std::string tmpl, std::initializer_list<int> values) {
  size_t from = 0;
  for (int v : values) {
    size_t at = tmpl.find("%d", from);
    if (at == std::string::npos) break;
    std::string n = std::to_string(v);
    tmpl.replace(at, 2, n);
    from = at + n.size();
  }
  return tmpl;
}

// One row of the squadron panel: the text, and a tag (or the room code) at the right.
void add_row(Widget* col, const std::string& name, const std::string& text, Color text_col,
             const std::string& right, Color right_col, bool chip) {
  auto* row = col->make_child<RowLayout>(name);
  row->set_gap(10.0f);
  Label* l = row->add_child(UIKit::label(text, 15, text_col));
  l->set_name("Text");
  l->set_h_flags(SIZE_EXPAND_FILL);
  l->set_v_flags(SIZE_SHRINK_CENTER);
  if (chip) {
    Panel* tag = row->add_child(UIKit::chip(right, right_col, 11));
    tag->set_name("Right");
    tag->set_v_flags(SIZE_SHRINK_CENTER);
  } else {
    Label* r = row->add_child(UIKit::label(right, 15, right_col));
    r->set_name("Right");
    r->set_v_flags(SIZE_SHRINK_CENTER);
  }
}

// The first label's text under n (a chip's text sits inside it).
std::string first_text(const Node* n) {
  if (!n) return {};
  if (auto* l = dynamic_cast<const Label*>(n)) return l->text();
  for (size_t i = 0; i < n->child_count(); ++i) {
    std::string t = first_text(n->child(i));
    if (!t.empty()) return t;
  }
  return {};
}

// A field of an invitation that is there but unfit, named on stderr with its value as JSON
// (quoted, escaped and cut short: it is outside text).
void refuse(const Dict& msg, const char* field, const char* rule, const std::string& instead) {
  const Dict* v = dict_find(msg, field);
  if (!v) return;
  std::string shown = v->dump(-1, ' ', false, Dict::error_handler_t::replace);
  if (shown.size() > 48) shown = shown.substr(0, 45) + "...";
  std::fprintf(stderr, "MainMenu: invite: %s %s: %s; %s\n", field, shown.c_str(), rule,
               instead.c_str());
}

}  // namespace

std::string MainMenu::_mission_name(const std::string& id) {
  for (const MissionRow& m : MISSION_LIST)
    if (id == m.id) return m.name;
  return id;
}

MainMenu::Invite MainMenu::_read_invite(const Dict& msg, const std::string& own_diff,
                                        double own_scale) {
  Invite inv;
  // The id names the mission file the briefing opens, so it has to be a content id.
  inv.mission_id = dict_string(msg, "mission_id");
  if (!is_content_id(inv.mission_id)) {
    inv.mission_id = DEFAULT_MISSION;
    refuse(msg, "mission_id", "expected a content id ([a-z0-9_]+)", std::string("using ") + DEFAULT_MISSION);
  }
  // The name is only shown, as written.
  inv.mission_name = dict_string(msg, "mission_name");
  if (inv.mission_name.empty()) inv.mission_name = DEFAULT_NAME;
  inv.diff = dict_string(msg, "diff");
  const auto& known = GameState::DIFFICULTIES;
  if (std::find(known.begin(), known.end(), inv.diff) == known.end()) {
    inv.diff = own_diff;
    refuse(msg, "diff", "expected Easy, Normal or Hard", "keeping " + own_diff);
  }
  const Dict* scale = dict_find(msg, "scale");
  double s = scale && scale->is_number() ? scale->get<double>() : NAN;
  if (std::isfinite(s) && s >= MIN_SCALE && s <= MAX_SCALE) {
    inv.scale = s;
  } else {
    inv.scale = own_scale;
    char keep[48];
    std::snprintf(keep, sizeof keep, "keeping %g", own_scale);
    refuse(msg, "scale", "expected a number from 0.5 to 1.5", keep);
  }
  return inv;
}

void MainMenu::connect_net() {
  Net* net = tree()->svc<Net>();
  if (!net) return;
  // Bound to the menu: they end when it leaves.
  net->message.connect(this, [this](const Dict& msg) { _on_net_invite(msg); });
  net->peers_changed.connect(this, [this] { _refresh_group_panel(); });
  net->state_changed.connect(this, [this] { _refresh_group_panel(); });
}

// --- invitations ---

void MainMenu::_coop_invite(const std::string& mission_id) {
  SceneTree* t = tree();
  Net* net = t->svc<Net>();
  const GameState* gs = t->svc<GameState>();
  if (!net || !gs || !net->is_host()) return;
  net->send(Dict{{"t", "invite"},
                 {"mission_id", mission_id},
                 {"mission_name", _mission_name(mission_id)},
                 {"diff", gs->difficulty},
                 {"scale", gs->enemy_scale}});
}

void MainMenu::_on_net_invite(const Dict& msg) {
  SceneTree* t = tree();
  const Net* net = t ? t->svc<Net>() : nullptr;
  const GameState* gs = t ? t->svc<GameState>() : nullptr;
  if (!net || !gs || dict_string(msg, "t") != "invite") return;
  // Only the host of the room this player is in may send it into a briefing.
  if (!net->is_client() || !net->from_host(msg)) return;
  invite_ = _read_invite(msg, gs->difficulty, gs->enemy_scale);
  if (invite_popup_.get()) {
    // The open pop-up stays as it is (and keeps its focus); only the name it shows follows.
    if (Label* line = invite_line_.get()) line->set_text(invite_line());
    return;
  }
  show_invite_popup();
}

std::string MainMenu::invite_line() const {
  return Loc::t("The host is launching:") + "  " + (invite_ ? invite_->mission_name : "");
}

void MainMenu::show_invite_popup() {
  auto* layer = make_child<CanvasLayer>("InvitePopup", 200);
  invite_popup_ = layer;
  auto* veil = layer->make_child<Modal>(Color(0.0f, 0.0f, 0.0f, 0.72f), "Veil");
  ColumnLayout* col = UIKit::center_box(veil, 12.0f);
  col->add_child(UIKit::label(Loc::t("MISSION INVITE"), 22, UIKit::ACCENT))
      ->set_h_flags(SIZE_SHRINK_CENTER);
  Label* line = col->add_child(UIKit::label(invite_line(), 16));
  line->set_name("Line");
  line->set_h_flags(SIZE_SHRINK_CENTER);
  invite_line_ = line;
  Button* enter = col->add_child(
      UIKit::button(Loc::t("Enter Briefing"), [this] { accept_invite(); }, 260.0f));
  enter->set_name("Enter Briefing");
  enter->set_h_flags(SIZE_SHRINK_CENTER);
  Button* later =
      col->add_child(UIKit::button(Loc::t("Not now"), [this] { decline_invite(); }, 260.0f));
  later->set_name("Not now");
  later->set_h_flags(SIZE_SHRINK_CENTER);
  UIKit::focus_first(col);
}

void MainMenu::close_invite() {
  invite_.reset();
  invite_line_.reset();
  close_overlay(invite_popup_);
}

void MainMenu::decline_invite() { close_invite(); }

void MainMenu::accept_invite() {
  SceneTree* t = tree();
  GameState* gs = t->svc<GameState>();
  if (!invite_ || !gs || !can_go(BRIEFING, "invitation")) return;
  Invite inv = *invite_;
  close_invite();
  gs->current_node = inv.mission_id;
  gs->difficulty = inv.diff;
  gs->enemy_scale = inv.scale;
  // A side trip: the unlocks are the ones a player reaching that node would hold.
  gs->reset_unlocks_to_starter();
  gs->ensure_unlocks_for(inv.mission_id);
  gs->apply_default_loadout();
  // Straight there: the host's launch is under way, the player pressed nothing of the menu's.
  t->go_to_scene(BRIEFING);
}

// --- the squadron panel ---

void MainMenu::_refresh_group_panel() {
  if (Panel* old = group_panel_.get()) {
    old->set_visible(false);
    old->set_name("Squadron_old");
    old->free_later();
  }
  group_panel_.reset();
  SceneTree* t = tree();
  const Net* net = t ? t->svc<Net>() : nullptr;
  Widget* root = ui_root_.get();
  if (!net || !root || !net->is_online()) return;

  Panel* panel = UIKit::panel_rect(root);
  panel->set_name("Squadron");
  panel->set_min_size(Vec2(PANEL_WIDTH, 0.0f));
  // At the right edge, level with the console's top rail.
  panel->set_anchors(1.0f, 0.0f, 1.0f, 0.0f);
  panel->set_offsets(-40.0f, TOP_RAIL, -40.0f, TOP_RAIL);
  panel->set_grow(Grow::BEGIN, Grow::END);
  group_panel_ = panel;
  auto* col = panel->make_child<ColumnLayout>("Rows");
  col->set_gap(8.0f);

  // The tags, "Host" and "  (you)" read the same in every language.
  add_row(col, "Header", Loc::t("SQUADRON"), UIKit::CYAN, net->room, UIKit::ACCENT, false);
  col->add_child(UIKit::divider(0.0f, UIKit::CYAN, 0.4f));
  std::string host = net->is_host() ? net->self_name + "  (you)" : "Host";
  add_row(col, "Host", host, UIKit::DIM, "HOST", UIKit::ACCENT, true);
  int i = 0;
  for (const Net::Peer& p : net->players) {
    std::string name = p.name.empty() ? "Pilot" : p.name;
    if (net->is_client() && p.id == net->my_id) name += "  (you)";
    add_row(col, "Pilot" + std::to_string(i++), name, UIKit::DIM, "PILOT", UIKit::CYAN, true);
  }
  int in_group = 1 + int(net->players.size());
  Label* footer = col->add_child(UIKit::wrap_label(
      format_counts(Loc::t("%d / %d in group — start via Campaign or Custom Mission."),
                    {in_group, Net::MAX_PLAYERS + 1}),
      12));
  footer->set_name("Footer");
  footer->set_min_size(Vec2(PANEL_WIDTH - 32.0f, 0.0f));
}

std::vector<std::pair<std::string, std::string>> MainMenu::group_rows() const {
  std::vector<std::pair<std::string, std::string>> out;
  Panel* panel = group_panel_.get();
  Node* col = panel ? panel->find_child("Rows") : nullptr;
  if (!col) return out;
  for (size_t i = 0; i < col->child_count(); ++i) {
    Node* row = col->child(i);
    if (auto* footer = dynamic_cast<Label*>(row); footer && row->name() == "Footer")
      out.emplace_back(footer->text(), "");
    else if (dynamic_cast<RowLayout*>(row))
      out.emplace_back(first_text(row->find_child("Text")), first_text(row->find_child("Right")));
  }
  return out;
}

}  // namespace vx
