// Docking, escort warnings and the wingman test on a small mission: a transport group (one
// or two ships) docking at a drum station, an escort to hit, wingmen to sort.
#include "src/mission/mission_docking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/particles.h"
#include "src/ai/ai_pilot.h"
#include "src/core/event_bus.h"
#include "src/mission/mission_events.h"
#include "src/mission/mission_runner.h"
#include "src/ship/combat_ship.h"
#include "tests/support/fakes.h"
#include "tests/support/math_expect.h"
#include "tests/support/mission_world.h"

namespace vx {
namespace {

Dict pos(float x, float y, float z) { return Dict::array({x, y, z}); }

Dict def(const char* gid, const char* ship, const char* faction, Dict at, Dict extra = Dict::object()) {
  Dict d{{"group", gid}, {"ship", ship}, {"faction", faction}, {"passive", true}, {"pos", std::move(at)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
  return d;
}

struct DockWorld {
  explicit DockWorld(int transports = 1, Dict extra_spawns = Dict::array()) {
    audio = w.provide(std::make_unique<RecordingAudio>(), "RecordingAudio");
    Dict spawns = Dict::array({def("t", "transport", "friendly", pos(0, 0, -100),
                                   Dict{{"count", transports}, {"name", "Mule"}}),
                               def("st", "station_drum", "neutral", pos(300, 0, -600))});
    for (const Dict& d : extra_spawns) spawns.push_back(d);
    r = w.open_record(Dict{{"id", "dock_test"}, {"spawns", std::move(spawns)}, {"objectives", Dict::array()}});
    EventBus* bus = w.tree.svc<EventBus>();
    Node* rec = w.tree.root()->make_child<Node>("DockRecorder");
    recorder = rec;
    bus->subscribe(rec, bus->dock_timer, [this](float rem, float total) { timers.push_back({rem, total}); });
    r->_begin_running();
  }
  ~DockWorld() {
    if (Node* n = recorder.get()) n->free_later();
  }
  std::vector<CombatShip*> ships(const char* gid) const { return w.ships(gid); }
  CombatShip* first(const char* gid) const { return w.first(gid); }
  // Runs frames until the glide has handed over to the hold (or n frames).
  void glide(int n = 200) {
    for (int i = 0; i < n && r->_dock_glide; ++i) w.run(1);
  }
  // The steam jets now under the scene at point: one emitter per jet source, its direction.
  std::vector<Vec3> steam_at(const Vec3& point) const {
    std::vector<Vec3> out;
    for (const auto& c : w.tree.current_scene()->children())
      if (auto* e = dynamic_cast<ParticleEmitter*>(c.get()); e && glm::length(e->world_position() - point) < 0.01f)
        out.push_back(e->direction);
    return out;
  }
  int steam_near(const Vec3& point, float within) const {
    int n = 0;
    for (const auto& c : w.tree.current_scene()->children())
      if (auto* e = dynamic_cast<ParticleEmitter*>(c.get()); e && glm::length(e->world_position() - point) < within)
        ++n;
    return n;
  }
  // Before the world, so the recorder that fills it never outlives it.
  std::vector<std::pair<float, float>> timers;
  MissionWorld w;
  RecordingAudio* audio = nullptr;
  MissionRunner* r = nullptr;
  Weak<Node> recorder;
};

TEST(Docking, GlideTakesThePilotAndTheFlightStepAndEasesIntoThePose) {
  DockWorld d;
  CombatShip* t = d.first("t");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->find<AIPilot>("AIPilot"));
  t->velocity = Vec3(0, 0, -40);
  t->angular = Vec3(0.3f, 0, 0);
  t->in_turn = Vec3(1, 0, 0);
  t->in_throttle = 1.0f;
  t->in_afterburner = true;
  const Vec3 start = t->world_position();
  const Vec3 dest(0, 0, -300);
  d.r->_dock_group("t", dest, 90.0, 5.0);
  EXPECT_TRUE(d.w.has_diag_line("dock glide t -> (0.0, 0.0, -300.0) hold 5s"));
  EXPECT_EQ(t->velocity, Vec3(0.0f));
  EXPECT_EQ(t->angular, Vec3(0.0f));
  EXPECT_EQ(t->in_turn, Vec3(0.0f));
  EXPECT_EQ(t->in_throttle, 0.0f);
  EXPECT_FALSE(t->in_afterburner);
  EXPECT_FALSE(t->is_physics_enabled());
  d.w.run(1);
  EXPECT_FALSE(t->find<AIPilot>("AIPilot"));

  // Smoothstep over 1.6 s: at half time the ship is half way; it lands exactly at 1.6 s.
  d.w.run(47);  // 48 frames = 0.8 s
  EXPECT_NEAR(glm::length(t->world_position() - glm::mix(start, dest, 0.5f)), 0.0f, 0.05f);
  EXPECT_TRUE(d.r->_dock_glide);
  d.w.run(48);  // 1.6 s, give or take the sum's rounding
  if (d.r->_dock_glide) d.w.run(1);
  EXPECT_FALSE(d.r->_dock_glide);
  expect_vec(t->world_position(), dest, 1e-3f);
  // Level, nose toward world -X.
  expect_vec(glm::normalize(t->world_transform().forward()), Vec3(-1, 0, 0), 1e-4f);
  expect_vec(glm::normalize(t->world_transform().up()), UP, 1e-4f);
  ASSERT_FALSE(d.timers.empty());
  EXPECT_EQ(d.timers.back(), std::make_pair(5.0f, 5.0f));
  // No host: free-standing, no steam anywhere near.
  EXPECT_EQ(dynamic_cast<CombatShip*>(t->parent()), nullptr);
  d.w.run(100);
  EXPECT_EQ(d.steam_near(t->world_position(), 40.0f), 0);
}

TEST(Docking, WithoutYawTheShipKeepsItsAttitude) {
  DockWorld d;
  CombatShip* t = d.first("t");
  ASSERT_TRUE(t);
  const Transform before = t->world_transform();
  d.r->_dock_group("t", Vec3(50, 20, -200), DOCK_YAW_DEFAULT, 1.0);
  d.glide();
  expect_vec(t->world_transform().forward(), before.forward(), 1e-4f);
  expect_vec(t->world_transform().up(), before.up(), 1e-4f);
}

TEST(Docking, HoldOfZeroIsATenthOfASecondThenDocked) {
  DockWorld d;
  d.r->_dock_group("t", Vec3(0, 0, -300), DOCK_YAW_DEFAULT, 0.0);
  d.glide();
  ASSERT_FALSE(d.timers.empty());
  EXPECT_NEAR(d.timers.back().second, 0.1f, 1e-6f);
  EXPECT_FALSE(d.r->_docked);
  // 0.1 s at 60 Hz: six frames bring it to 0 (within rounding), the seventh surely past.
  int frames = 0;
  while (!d.r->_docked && frames < 20) {
    d.w.run(1);
    ++frames;
  }
  EXPECT_TRUE(frames == 6 || frames == 7) << frames;
  EXPECT_EQ(d.timers.back(), std::make_pair(0.0f, 0.0f));
  EXPECT_TRUE(d.r->_eval_trigger(Dict{{"type", "docked"}}));
  EXPECT_LT(d.r->_dock_t, 0.0);
}

TEST(Docking, AttachedToTheHostWithSteamAtOnceThenEveryInterval) {
  DockWorld d;
  CombatShip* t = d.first("t");
  CombatShip* st = d.first("st");
  ASSERT_TRUE(t && st);
  d.r->_dock_group("t", Vec3(300, 0, -470), DOCK_YAW_DEFAULT, 5.0, "st");
  d.glide();
  EXPECT_EQ(t->parent(), st);
  // The first hold frame: the countdown and a jet from the seam.
  const Vec3 a = glm::normalize(st->world_position() - t->world_position());
  const Vec3 seam = t->world_position() + a * (t->data->radius * t->size_mul);
  EXPECT_EQ(d.timers.back(), std::make_pair(5.0f, 5.0f));
  d.w.run(1);
  std::vector<Vec3> jets = d.steam_at(seam);
  ASSERT_EQ(jets.size(), 1u);
  // Outward from the seam, slightly away from the host: its share along a is -0.35 of the
  // side's before normalising.
  const Vec3 dir = jets[0];
  EXPECT_NEAR(glm::length(dir), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(dir, a), -DOCK_STEAM_BACK / std::sqrt(1.0f + DOCK_STEAM_BACK * DOCK_STEAM_BACK), 1e-3f);
  // The next jet (a new random side) 1.4 s later, not before.
  const Vec3 first_dir = dir;
  auto fresh_jets = [&] {
    int n = 0;
    for (const Vec3& j : d.steam_at(seam)) n += glm::length(j - first_dir) > 1e-3f;
    return n;
  };
  d.w.run(83);
  EXPECT_EQ(fresh_jets(), 0);
  d.w.run(2);
  EXPECT_EQ(fresh_jets(), 1);

  // The station drifts: the docked ship goes with it.
  const Vec3 offset = t->world_position() - st->world_position();
  st->set_world_position(st->world_position() + Vec3(40, -10, 5));
  d.w.run(1);
  expect_vec(t->world_position() - st->world_position(), offset, 1e-3f);
}

TEST(Docking, DyingInTheGlideEndsItWithoutACountdown) {
  DockWorld d;
  CombatShip* t = d.first("t");
  d.r->_dock_group("t", Vec3(0, 0, -300), DOCK_YAW_DEFAULT, 5.0);
  d.w.run(10);
  t->is_dead = true;
  d.w.run(200);
  EXPECT_FALSE(d.r->_dock_glide);
  EXPECT_TRUE(d.timers.empty());
  EXPECT_FALSE(d.r->_docked);
}

TEST(Docking, TheHoldCountsTheGroupNotTheShip) {
  for (bool both : {false, true}) {
    SCOPED_TRACE(both ? "both die" : "the other lives");
    DockWorld d(2);
    std::vector<CombatShip*> ts = d.ships("t");
    ASSERT_EQ(ts.size(), 2u);
    d.r->_dock_group("t", Vec3(0, 0, -300), DOCK_YAW_DEFAULT, 1.0);
    d.glide();
    d.w.run(10);
    ts[0]->is_dead = true;
    if (both) ts[1]->is_dead = true;
    d.w.run(120);
    EXPECT_EQ(d.r->_docked, !both);
    EXPECT_EQ(d.timers.back(), std::make_pair(0.0f, 0.0f));
    EXPECT_LT(d.r->_dock_t, 0.0);
  }
}

TEST(Docking, ANewDockingAbandonsTheHoldAndClearsTheCountdownFirst) {
  DockWorld d(1, Dict::array({def("u", "transport", "friendly", pos(80, 0, -100))}));
  CombatShip* t = d.first("t");
  d.r->_dock_group("t", Vec3(0, 0, -300), DOCK_YAW_DEFAULT, 10.0);
  d.glide();
  d.w.run(30);
  const Transform left = t->world_transform();
  ASSERT_GT(d.timers.back().first, 0.0f);
  d.r->_dock_group("u", Vec3(100, 0, -300), DOCK_YAW_DEFAULT, 1.0);
  EXPECT_EQ(d.timers.back(), std::make_pair(0.0f, 0.0f));
  const size_t cleared = d.timers.size();
  d.w.run(30);  // the new glide: no countdown from the old hold
  EXPECT_EQ(d.timers.size(), cleared);
  d.glide();
  d.w.run(120);
  EXPECT_TRUE(d.r->_docked);
  // The abandoned ship stayed where it was, inert.
  EXPECT_EQ(t->world_transform(), left);
  EXPECT_FALSE(t->is_physics_enabled());
}

TEST(Docking, NothingForAnUnknownOrDeadGroup) {
  DockWorld d;
  d.r->_dock_group("nope", Vec3(0.0f), DOCK_YAW_DEFAULT, 1.0);
  for (CombatShip* s : d.ships("t")) s->is_dead = true;
  d.r->_dock_group("t", Vec3(0.0f), DOCK_YAW_DEFAULT, 1.0);
  EXPECT_FALSE(d.r->_dock_glide);
  EXPECT_FALSE(d.w.has_diag_line("dock glide"));
}

// --- escorts ---

struct EscortWorld : DockWorld {
  EscortWorld() : DockWorld(1, Dict::array({def("e", "transport", "friendly", pos(-80, 0, -100),
                                                Dict{{"escort", true}, {"name", "CSV Mule"}})})) {
    escort = first("e");
  }
  void hit_at(float fraction) {
    escort->hull = fraction * escort->hull_max;
    w.tree.svc<EventBus>()->damage_dealt.emit(Weak<CombatShip>(escort), 10.0f, 0);
  }
  int lines(const std::string& text) const {
    int n = 0;
    for (const std::string& s : w.signals) n += s == "radio_message Command: " + text;
    return n;
  }
  int warns(double db) const {
    int n = 0;
    for (const auto& p : audio->played) n += p.key == "warn" && p.db == db && p.pitch == 1.0;
    return n;
  }
  CombatShip* escort = nullptr;
};

const std::string FIRE = "CSV Mule is taking fire — protect it, Alpha!";
const std::string CRIT = "CSV Mule is critical — we're losing it! All ships, defend it NOW!";

TEST(Escorts, TakingFireAtMostEveryTenSecondsCriticalAtOnceAndOnce) {
  EscortWorld e;
  ASSERT_TRUE(e.escort);
  // At full hull (shields only) nothing is said.
  e.hit_at(1.0f);
  EXPECT_EQ(e.lines(FIRE), 0);
  e.r->_time = 1.0;
  e.hit_at(0.3f);
  e.r->_time = 4.0;
  e.hit_at(0.3f);
  e.r->_time = 10.9;
  e.hit_at(0.3f);
  EXPECT_EQ(e.lines(FIRE), 1);
  EXPECT_EQ(e.warns(ESCORT_FIRE_DB), 1);
  // Critical at once, whatever the wait; once.
  e.r->_time = 11.0;
  e.hit_at(0.2f);
  EXPECT_EQ(e.lines(CRIT), 1);
  EXPECT_EQ(e.warns(ESCORT_CRITICAL_DB), 1);
  e.r->_time = 12.0;
  e.hit_at(0.1f);
  EXPECT_EQ(e.lines(CRIT), 1);
  // The next "taking fire" no sooner than 8 s after the critical call.
  e.r->_time = 18.9;
  e.hit_at(0.1f);
  EXPECT_EQ(e.lines(FIRE), 1);
  e.r->_time = 19.0;
  e.hit_at(0.1f);
  EXPECT_EQ(e.lines(FIRE), 2);
  // A ship that is no escort, and any hit after the end, say nothing.
  e.w.tree.svc<EventBus>()->damage_dealt.emit(Weak<CombatShip>(e.first("t")), 10.0f, 0);
  e.r->_ended = true;
  e.r->_time = 40.0;
  e.hit_at(0.05f);
  EXPECT_EQ(e.lines(FIRE), 2);
  EXPECT_EQ(e.lines("Mule is taking fire — protect it, Alpha!"), 0);
}

TEST(Escorts, ColoursOfTheTwoCalls) {
  EscortWorld e;
  std::vector<Color> colours;
  EventBus* bus = e.w.tree.svc<EventBus>();
  Node* rec = e.w.tree.root()->make_child<Node>("ColourRecorder");
  bus->subscribe(rec, bus->radio_message, [&](const std::string&, const std::string&, Color c) { colours.push_back(c); });
  e.hit_at(0.5f);
  e.hit_at(0.2f);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0], ESCORT_FIRE_COLOR);
  EXPECT_EQ(colours[1], ESCORT_CRITICAL_COLOR);
  rec->free_later();
}

// --- wingmen ---

TEST(Wingmen, OnlyAFriendlyFlyingAsWingman) {
  DockWorld d(1, Dict::array({def("w", "fighter_assault", "friendly", pos(-20, 0, 10), Dict{{"wingman", true}}),
                              def("m", "fighter_assault", "friendly", pos(-40, 0, 10), Dict{{"wingman", true}}),
                              def("h", "fighter_interceptor", "hostile", pos(0, 0, -900), Dict{{"wingman", true}}),
                              def("f", "fighter_assault", "friendly", pos(40, 0, 10), Dict{{"wingman", true}})}));
  CombatShip* wing = d.first("w");
  ASSERT_TRUE(wing && d.first("m") && d.first("h") && d.first("f"));
  EXPECT_TRUE(d.r->_is_wingman(wing));
  EXPECT_TRUE(d.r->_is_wingman(d.first("m")));
  EXPECT_FALSE(d.r->_is_wingman(d.r->player.get()));
  EXPECT_FALSE(d.r->_is_wingman(d.first("h")));
  EXPECT_FALSE(d.r->_is_wingman(d.first("t")));  // a transport flying on its own
  EXPECT_FALSE(d.r->_is_wingman(nullptr));
  // Sent away by "move": no longer a wingman.
  d.r->_move_group("m", Vec3(0, 0, -2000));
  EXPECT_FALSE(d.r->_is_wingman(d.first("m")));
  // Freed of its pilot (docking): not one either.
  d.r->_dock_group("f", Vec3(0, 0, -300), DOCK_YAW_DEFAULT, 1.0);
  EXPECT_FALSE(d.r->_is_wingman(d.first("f")));
  d.w.run(1);
  EXPECT_FALSE(d.r->_is_wingman(d.first("f")));
}

}  // namespace
}  // namespace vx
