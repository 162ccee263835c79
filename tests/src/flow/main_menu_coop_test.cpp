// The main menu's co-op side through the screen rig, with the Net service set up as a room's
// host or client: the squadron panel, the invitations a host sends, and the pop-up a client
// gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/io/json.h"
#include "engine/ui/modal.h"
#include "src/core/diag.h"
#include "src/core/net.h"
#include "src/core/settings.h"
#include "src/flow/main_menu.h"
#include "tests/support/screen_rig.h"

namespace vx {
namespace {

const std::pair<std::string, std::string> SAVE_AT_M04 = {
    GameState::SAVE_FILE,
    R"({"current_node": "m04", "difficulty": "Hard", "enemy_scale": 1.5,
        "unlocked_ships": ["fighter_interceptor", "fighter_assault", "fighter_heavy", "bomber"]})"};

const std::string FOOTER_TAIL = " in group — start via Campaign or Custom Mission.";

enum class Role { OFFLINE, HOST, CLIENT };

// The rig with Net set to a role, and the menu opened again so it builds with it.
struct CoopRig {
  explicit CoopRig(Role role, std::vector<std::pair<std::string, std::string>> files = {})
      : rig({}, std::move(files)) {
    net = rig.tree.svc<Net>();
    net->stand_in_online = role != Role::OFFLINE;
    net->stand_in_host = role == Role::HOST;
    if (role != Role::OFFLINE) net->room = "K7QX2M";
    if (role == Role::HOST) net->self_name = "Vega";
    if (role == Role::CLIENT) {
      net->my_id = 3;
      net->players = {{2, "Wolf", ""}, {3, "Nyx", ""}};
    }
    for (const char* p : {MainMenu::BRIEFING, MainMenu::LOADING, MainMenu::INTRO,
                          "scenes/dev/swarm", "scenes/dev/mass_render_test", "scenes/surface_demo"})
      rig.stand_in(p);
    rig.tree.go_to_scene(MAIN_SCENE);
    rig.frames(60);  // past the entrance animations
  }
  MainMenu* menu() { return rig.scene_as<MainMenu>(); }
  // A message from the relay as Net would hand it on.
  void receive(Dict msg) {
    net->message.emit(msg);
    rig.frames(2);
  }
  std::vector<Dict> invites() const {
    std::vector<Dict> out;
    for (const Dict& m : net->stand_in_sent)
      if (dict_string(m, "t") == "invite") out.push_back(m);
    return out;
  }

  ScreenRig rig;
  Net* net = nullptr;
};

Dict invite(std::string mid, std::string name, std::string diff, double scale) {
  return Dict{{"t", "invite"}, {"from", 1},       {"mission_id", mid},
              {"mission_name", name}, {"diff", diff}, {"scale", scale}};
}

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST(MainMenuCoop, TheSquadronPanelListsTheRoom) {
  {
    SCOPED_TRACE("a host alone");
    CoopRig c(Role::HOST);
    ASSERT_NE(c.menu()->group_panel(), nullptr);
    EXPECT_EQ(c.menu()->group_rows(), (Rows{{"SQUADRON", "K7QX2M"},
                                            {"Vega  (you)", "HOST"},
                                            {"1 / 5" + FOOTER_TAIL, ""}}));
    // At the right edge of the screen, clear of the console.
    Panel* p = c.menu()->group_panel();
    EXPECT_NEAR(p->world_position().x + p->size().x, 1280.0f - 40.0f, 1.0f);
    EXPECT_GT(p->world_position().x, c.menu()->console()->world_position().x +
                                         c.menu()->console()->size().x);
    // A pilot joins: the roster change rebuilds the panel.
    c.net->players.push_back({2, "", ""});
    c.net->peers_changed.emit();
    c.rig.frames(1);
    EXPECT_EQ(c.menu()->group_rows(), (Rows{{"SQUADRON", "K7QX2M"},
                                            {"Vega  (you)", "HOST"},
                                            {"Pilot", "PILOT"},
                                            {"2 / 5" + FOOTER_TAIL, ""}}));
    // The room goes away: so does the panel.
    c.net->stand_in_online = false;
    c.net->state_changed.emit();
    c.rig.frames(1);
    EXPECT_EQ(c.menu()->group_panel(), nullptr);
  }
  {
    SCOPED_TRACE("a client: the host first, its own row marked");
    CoopRig c(Role::CLIENT);
    EXPECT_EQ(c.menu()->group_rows(), (Rows{{"SQUADRON", "K7QX2M"},
                                            {"Host", "HOST"},
                                            {"Wolf", "PILOT"},
                                            {"Nyx  (you)", "PILOT"},
                                            {"3 / 5" + FOOTER_TAIL, ""}}));
    // The panel holds no control: the console keeps the focus.
    EXPECT_EQ(c.rig.focused(), c.menu()->entry("New Campaign"));
    // Built again with the UI, in the new language; the tags and "Host" stay as they are.
    c.rig.tree.svc<Settings>()->set_language("ru");
    c.rig.frames(2);
    EXPECT_EQ(c.menu()->builds(), 2);
    Rows rows = c.menu()->group_rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"ЗВЕНО", "K7QX2M"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Host", "HOST"}));
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"Nyx  (you)", "PILOT"}));
    EXPECT_EQ(rows[4].first, "3 / 5 в группе — старт через кампанию или выбор миссии.");
  }
  {
    SCOPED_TRACE("offline");
    CoopRig c(Role::OFFLINE);
    EXPECT_EQ(c.menu()->group_panel(), nullptr);
  }
}

TEST(MainMenuCoop, TheHostInvitesForEveryMissionItLaunchesAndOnlyThose) {
  struct Way {
    const char* name;
    std::vector<const char*> presses;  // console entry, then overlay buttons
    const char* mid;                   // the invitation sent, or null for none
    const char* mission_name;
    const char* diff;
    double scale;
  };
  const Way ways[] = {
      {"continue", {"Continue"}, "m04", "Silent Inventory", "Hard", 1.5},
      {"new campaign, easy", {"New Campaign", "Easy"}, "m01", "First Blood", "Easy", 0.5},
      {"custom m05", {"Custom Mission", "m05"}, "m05", "Cut the Engines", "Normal", 1.0},
      {"instant action", {"Instant Action"}, nullptr, "", "", 0},
      {"custom swarm", {"Custom Mission", "swarm"}, nullptr, "", "", 0},
      {"custom massrender", {"Custom Mission", "massrender"}, nullptr, "", "", 0},
      {"custom surface", {"Custom Mission", "surface"}, nullptr, "", "", 0},
      {"custom bench", {"Custom Mission", "bench"}, nullptr, "", "", 0},
  };
  for (Role role : {Role::HOST, Role::CLIENT, Role::OFFLINE}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(w.name) + " as role " + std::to_string(int(role)));
      CoopRig c(role, {SAVE_AT_M04});
      MainMenu* menu = c.menu();
      for (const char* press : w.presses) {
        bool overlay = menu->difficulty_overlay() || menu->custom_overlay();
        Button* b = overlay ? menu->overlay_button(press) : menu->entry(press);
        ASSERT_NE(b, nullptr) << press;
        b->pressed.emit();
        c.rig.frames(1);
      }
      std::vector<Dict> sent = c.invites();
      if (!w.mid || role != Role::HOST) {
        EXPECT_TRUE(sent.empty()) << (sent.empty() ? "" : sent[0].dump());
        continue;
      }
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], (Dict{{"t", "invite"},
                               {"mission_id", w.mid},
                               {"mission_name", w.mission_name},
                               {"diff", w.diff},
                               {"scale", w.scale}}));
      EXPECT_EQ(c.rig.scene_path(), w.presses.size() == 2 && std::string(w.presses[0]) ==
                                            "New Campaign"
                                        ? MainMenu::INTRO
                                        : MainMenu::BRIEFING);
    }
  }
  // A node the list does not know goes by its id.
  EXPECT_EQ(MainMenu::_mission_name("m17"), "m17");
  EXPECT_EQ(MainMenu::_mission_name("m22"), "Breakout (tunnel run)");
}

TEST(MainMenuCoop, AnInvitationsFieldsAreCheckedOneByOne) {
  struct Case {
    const char* what;
    Dict msg;
    MainMenu::Invite want;
  };
  const std::string own_diff = "Easy";
  const double own_scale = 0.5;
  const Case cases[] = {
      {"no fields", Dict{{"t", "invite"}}, {"m01", "Mission", "Easy", 0.5}},
      {"all good", invite("m05", "Cut the Engines", "Hard", 1.5),
       {"m05", "Cut the Engines", "Hard", 1.5}},
      {"a climbing id, an unknown difficulty, a scale far out", invite("../x", "X", "Insane", 9),
       {"m01", "X", "Easy", 0.5}},
      {"an id of another shape", invite("M05", "X", "hard", 0.49), {"m01", "X", "Easy", 0.5}},
      {"the scale's ends", invite("m02", "X", "Normal", 0.5), {"m02", "X", "Normal", 0.5}},
      {"fields of the wrong kind",
       Dict{{"t", "invite"}, {"mission_id", 5}, {"mission_name", Dict::array()},
            {"diff", true}, {"scale", "1.0"}},
       {"m01", "Mission", "Easy", 0.5}},
      {"a name with markup is only text", invite("m03", "[b]<i>Boom</i>", "Normal", 1.0),
       {"m03", "[b]<i>Boom</i>", "Normal", 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainMenu::Invite got = MainMenu::_read_invite(c.msg, own_diff, own_scale);
    EXPECT_EQ(got.mission_id, c.want.mission_id);
    EXPECT_EQ(got.mission_name, c.want.mission_name);
    EXPECT_EQ(got.diff, c.want.diff);
    EXPECT_DOUBLE_EQ(got.scale, c.want.scale);
  }
  // Numbers no JSON text holds, but a message built in code may.
  MainMenu::Invite inf = MainMenu::_read_invite(
      Dict{{"scale", std::numeric_limits<double>::infinity()}}, own_diff, own_scale);
  EXPECT_DOUBLE_EQ(inf.scale, own_scale);
  MainMenu::Invite nan =
      MainMenu::_read_invite(Dict{{"scale", std::nan("")}}, own_diff, own_scale);
  EXPECT_DOUBLE_EQ(nan.scale, own_scale);
}

TEST(MainMenuCoop, AClientTakesTheHostsInvitationInAPopUp) {
  CoopRig c(Role::CLIENT);
  MainMenu* menu = c.menu();
  c.rig.gs()->difficulty = "Hard";
  c.rig.gs()->enemy_scale = 1.5;
  // Nothing from anyone but the host, nothing but an invitation.
  c.receive(Dict{{"t", "invite"}, {"from", 2}, {"mission_id", "m05"}});
  c.receive(Dict{{"t", "invite"}, {"from", "1"}, {"mission_id", "m05"}});
  c.receive(Dict{{"t", "go"}, {"from", 1}});
  EXPECT_EQ(menu->invite_popup(), nullptr);
  EXPECT_FALSE(menu->stored_invite().has_value());

  // Without fields, and without "from" (the host's, on a client): the defaults.
  c.receive(Dict{{"t", "invite"}});
  CanvasLayer* popup = menu->invite_popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->layer(), 200);
  auto* veil = dynamic_cast<Modal*>(popup->find_child("Veil"));
  ASSERT_NE(veil, nullptr);
  EXPECT_FLOAT_EQ(veil->veil().a, 0.72f);
  ASSERT_TRUE(menu->stored_invite().has_value());
  EXPECT_EQ(menu->stored_invite()->mission_id, "m01");
  EXPECT_EQ(menu->stored_invite()->mission_name, "Mission");
  EXPECT_EQ(menu->stored_invite()->diff, "Hard");
  EXPECT_DOUBLE_EQ(menu->stored_invite()->scale, 1.5);
  EXPECT_EQ(menu->invite_line(), "The host is launching:  Mission");
  EXPECT_EQ(c.rig.focused(), menu->overlay_button("Enter Briefing"));

  // A second one while it is open replaces the stored one; the pop-up stays, focus too.
  c.rig.key(Key::DOWN);
  ASSERT_EQ(c.rig.focused(), menu->overlay_button("Not now"));
  c.receive(invite("m05", "Cut the Engines", "Easy", 0.5));
  EXPECT_EQ(menu->invite_popup(), popup);
  EXPECT_EQ(c.rig.focused(), menu->overlay_button("Not now"));
  EXPECT_EQ(menu->stored_invite()->mission_id, "m05");
  EXPECT_EQ(menu->invite_line(), "The host is launching:  Cut the Engines");

  // Not now: closed and forgotten; the console has the focus again.
  c.rig.key(Key::ENTER);
  c.rig.frames(2);
  EXPECT_EQ(menu->invite_popup(), nullptr);
  EXPECT_FALSE(menu->stored_invite().has_value());
  EXPECT_EQ(c.rig.focused(), menu->entries().front());
  EXPECT_EQ(c.rig.scene_path(), MAIN_SCENE);
  EXPECT_EQ(c.rig.gs()->difficulty, "Hard");
}

TEST(MainMenuCoop, EnterBriefingFollowsTheHostAsASideTrip) {
  CoopRig c(Role::CLIENT, {SAVE_AT_M04});
  ASSERT_TRUE(c.rig.gs()->load_game());  // the player's campaign is held: m04, Hard
  c.rig.gs()->unlock_ship("cap_corvette");
  MainMenu* menu = c.menu();
  // The menu's own lines: the briefing it opens logs lines of its own.
  auto menu_lines = [&c] {
    const auto& lines = c.rig.tree.svc<Diag>()->lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("MENU ->") != std::string::npos; });
  };
  const auto log_lines = menu_lines();
  c.receive(invite("m03", "Last Stand at Kelvo", "Easy", 0.5));
  c.receive(invite("m05", "Cut the Engines", "Normal", 1.0));  // the one that counts
  ASSERT_EQ(c.rig.focused(), menu->overlay_button("Enter Briefing"));
  c.rig.key(Key::ENTER);
  EXPECT_EQ(c.rig.scene_path(), MainMenu::BRIEFING);
  GameState* gs = c.rig.gs();
  EXPECT_EQ(gs->current_node, "m05");
  EXPECT_EQ(gs->difficulty, "Normal");
  EXPECT_DOUBLE_EQ(gs->enemy_scale, 1.0);
  // The starters plus what the campaign grants before m05; the held corvette and bomber gone.
  EXPECT_EQ(gs->unlocked_ships, (std::vector<std::string>{"fighter_interceptor",
                                                          "fighter_assault", "fighter_heavy"}));
  EXPECT_EQ(gs->loadout_primaries,
            (std::vector<std::string>{"heavy_blaster", "mass_driver", "pulse_cannon"}));
  EXPECT_EQ(gs->loadout_secondaries, (std::vector<std::string>{"torpedo", "missile_aspect"}));
  // No click, no log line.
  EXPECT_EQ(c.rig.sounds->count("ui_click"), 0);
  EXPECT_EQ(menu_lines(), log_lines);
  // The co-op mission's star is kept, the campaign in the file stays where the player left it.
  gs->record_mission_star("m05");
  std::ifstream f(c.rig.user_dir + "/" + GameState::SAVE_FILE);
  std::stringstream ss;
  ss << f.rdbuf();
  Dict save = Dict::parse(ss.str(), nullptr, false);
  EXPECT_EQ(save.value("current_node", ""), "m04");
  EXPECT_EQ(save.value("difficulty", ""), "Hard");
  EXPECT_EQ(dict_array(save, "unlocked_ships").size(), 4u);
  EXPECT_EQ(dict_int(dict_object(save, "mission_stars"), "m05"), 2);
}

TEST(MainMenuCoop, KeysAloneAndPadAloneStayInThePopUp) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keys");
    CoopRig c(Role::CLIENT, {SAVE_AT_M04});
    MainMenu* menu = c.menu();
    c.receive(invite("m05", "Cut the Engines", "Normal", 1.0));
    std::vector<Widget*> reached =
        pad ? c.rig.focus_walk(c.rig.pad_presses()) : c.rig.focus_walk();
    std::vector<std::string> names;
    for (Widget* w : reached) names.push_back(w->name());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Enter Briefing", "Not now"}));
    // The mouse cannot reach the console under the veil either.
    c.rig.click(menu->entry("Instant Action"));
    EXPECT_EQ(c.rig.scene_path(), MAIN_SCENE);
    c.rig.stage().set_focus(menu->overlay_button("Not now"));
    if (pad)
      c.rig.pad(PadButton::FACE_BOTTOM);
    else
      c.rig.key(Key::ENTER);
    c.rig.frames(2);
    EXPECT_EQ(menu->invite_popup(), nullptr);
    EXPECT_EQ(c.rig.focused(), menu->entry("Continue"));
    // And through the pad once more, into the briefing.
    c.receive(invite("m05", "Cut the Engines", "Normal", 1.0));
    if (pad)
      c.rig.pad(PadButton::FACE_BOTTOM);
    else
      c.rig.key(Key::ENTER);
    EXPECT_EQ(c.rig.scene_path(), MainMenu::BRIEFING);
  }
}

TEST(MainMenuCoop, NoRoomOrNoNetMeansNoPanelAndNoInvitation) {
  {
    SCOPED_TRACE("a host and an offline player ignore invitations");
    for (Role role : {Role::HOST, Role::OFFLINE}) {
      CoopRig c(role);
      c.receive(invite("m05", "Cut the Engines", "Hard", 1.5));
      EXPECT_EQ(c.menu()->invite_popup(), nullptr);
    }
  }
  {
    SCOPED_TRACE("no Net service at all");
    ScreenRig rig({}, {SAVE_AT_M04});
    rig.stand_in(MainMenu::BRIEFING);
    Net* net = rig.tree.svc<Net>();
    ASSERT_NE(net, nullptr);
    std::unique_ptr<Node> gone = net->parent()->remove_child(net);
    gone.reset();
    ASSERT_EQ(rig.tree.svc<Net>(), nullptr);
    rig.tree.go_to_scene(MAIN_SCENE);
    rig.frames(2);
    MainMenu* menu = rig.scene_as<MainMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->group_panel(), nullptr);
    menu->_on_net_invite(invite("m05", "X", "Hard", 1.5));
    rig.frames(1);
    EXPECT_EQ(menu->invite_popup(), nullptr);
    menu->entry("Continue")->pressed.emit();  // still launches
    rig.frames(1);
    EXPECT_EQ(rig.scene_path(), MainMenu::BRIEFING);
  }
}

TEST(MainMenuCoop, TheConnectionsEndWithTheMenu) {
  CoopRig c(Role::CLIENT);
  auto counts = [&] {
    return std::vector<size_t>{c.net->message.listener_count(),
                               c.net->peers_changed.listener_count(),
                               c.net->state_changed.listener_count()};
  };
  std::vector<size_t> with_menu = counts();
  // A scene that listens to nothing itself (the briefing listens to the room).
  c.rig.stand_in("scenes/test/elsewhere");
  c.rig.tree.go_to_scene("scenes/test/elsewhere");
  c.rig.frames(2);
  std::vector<size_t> without = counts();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(without[i] + 1, with_menu[i]) << i;
  // A message after the menu left reaches nothing of it.
  c.net->message.emit(invite("m05", "X", "Hard", 1.5));
  c.rig.frames(1);
  EXPECT_EQ(c.rig.scene_path(), "scenes/test/elsewhere");
}

TEST(MainMenuCoop, TheRussianTableHoldsTheCoopTexts) {
  const char* root = std::getenv("VOXMERION_DATA");
  ASSERT_NE(root, nullptr);
  std::ifstream f(std::string(root) + "/data/loc/ru.json");
  std::stringstream ss;
  ss << f.rdbuf();
  Dict table = Dict::parse(ss.str(), nullptr, false);
  ASSERT_TRUE(table.is_object());
  for (const char* t : {"SQUADRON", "%d / %d in group — start via Campaign or Custom Mission.",
                        "MISSION INVITE", "The host is launching:", "Enter Briefing", "Not now"}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(table.contains(t));
    // A template keeps its placeholders.
    std::string ru = table[t].get<std::string>();
    EXPECT_EQ(std::count(ru.begin(), ru.end(), '%'), std::count(t, t + std::strlen(t), '%'));
  }
  // The tags and "Host" are shown as written in every language.
  for (const char* t : {"HOST", "PILOT", "Host", "  (you)"}) EXPECT_FALSE(table.contains(t)) << t;
}

}  // namespace
}  // namespace vx
