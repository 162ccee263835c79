// Scanning: the fill and its restart, the minimum scan time, who can be scanned, the reticle
// in absolute and relative aim and on touch, switching targets, and the completion's signals.
#include "src/ship/scan_system.h"

#include "engine/render/camera.h"
#include "src/core/settings.h"
#include "src/core/touch.h"
#include "src/ship/player_controller.h"
#include "src/ship/target_manager.h"
#include "tests/support/ship_world.h"

namespace vx {
namespace {

struct ScanWorld : ShipWorld {
  ScanWorld() {
    // Ships need mesh nodes here: the overlay is set on meshes, and the target-switching test
    // counts them.
    CombatShip::visual_maker = box_visual(Vec3(4.0f));
    // At 2 s, one 0.1 s frame is worth 0.05 of progress. Tests that need another duration change
    // the record before they spawn the cargo ship.
    fighter.scan_time = 2.0f;
    player = spawn_player();
    tm = player->make_child<TargetManager>();
    pc = player->make_child<PlayerController>();
    scan = player->make_child<ScanSystem>();
  }
  // The pilot name and cargo label come back in the radio line on completion, so the text expected
  // there must change along with them.
  CombatShip* cargo(Vec3 pos, bool scannable = true) {
    CombatShip* c = spawn(Faction::NEUTRAL, pos);
    c->scannable = scannable;
    c->pilot_name = "Freighter 3";
    c->cargo_label = "Medical supplies";
    return c;
  }
  // Calls the scanner directly and leaves the tree alone, so ships stay exactly where a test put
  // them and only the scan moves on.
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) scan->on_frame(dt);
  }
  CombatShip* player = nullptr;
  TargetManager* tm = nullptr;
  PlayerController* pc = nullptr;
  ScanSystem* scan = nullptr;
};

TEST(ScanSystem, FillsInTheNoseConeAndRestartsAfterOneFrameOut) {
  ScanWorld w;
  CombatShip* c = w.cargo(Vec3(0, 0, -100));
  w.tm->set_target(c);
  w.frames(5);
  EXPECT_NEAR(w.scan->progress, 0.25f, 1e-5f);
  EXPECT_EQ(w.scan->scanned_object(), c);
  c->set_position(Vec3(0, 0, -200));  // beyond RANGE for one frame
  w.frames(1);
  EXPECT_EQ(w.scan->progress, 0.0f);
  EXPECT_EQ(w.scan->scanned_object(), nullptr);
  // The cosine to the nose is 100 / 116.6, about 0.86, which is under 0.95. Progress was already
  // 0, so this shows that no new fill starts.
  c->set_position(Vec3(60, 0, -100));  // inside range, outside the 0.95 cone
  w.frames(1);
  EXPECT_EQ(w.scan->progress, 0.0f);
}

TEST(ScanSystem, WhoIsScannedAndHowLong) {
  struct Case {
    bool scannable, scanned;
    float scan_time;
    // Counted from 1; -1 means the scan has not finished within the 40 frames below, twice what
    // the longest case needs.
    int frames_to_finish;  // at 0.1 s
  } cases[] = {
      {true, false, 2.0f, 20}, {true, false, 0.2f, 5},  // never under 0.5 s
      {false, false, 2.0f, -1}, {true, true, 2.0f, -1},
  };
  for (const Case& k : cases) {
    ScanWorld w;
    w.fighter.scan_time = k.scan_time;
    CombatShip* c = w.cargo(Vec3(0, 0, -100), k.scannable);
    c->is_scanned = k.scanned;
    w.tm->set_target(c);
    int done_at = -1;
    // The handler can't see the frame number, so it only leaves 0 as a mark; the loop swaps that
    // for i and then stops.
    w.bus->scan_complete.connect([&](Weak<CombatShip>) { done_at = 0; });
    for (int i = 1; i <= 40 && done_at < 0; ++i) {
      w.frames(1);
      if (done_at == 0) done_at = i;
      if (!k.scannable || k.scanned) {
        EXPECT_EQ(w.scan->progress, 0.0f);
        EXPECT_EQ(w.scan->scanned_object(), nullptr);
      }
    }
    EXPECT_EQ(done_at, k.frames_to_finish) << k.scan_time;
  }
}

TEST(ScanSystem, CompletionMarksTheTargetAndSaysSo) {
  ScanWorld w;
  w.fighter.scan_time = 0.5f;
  CombatShip* c = w.cargo(Vec3(0, 0, -50));
  w.tm->set_target(c);
  std::vector<std::string> radio;
  CombatShip* completed = nullptr;
  w.bus->scan_complete.connect([&](Weak<CombatShip> s) { completed = s.get(); });
  w.bus->radio_message.connect([&](const std::string& who, const std::string& text, Color col) {
    radio.push_back(who + "|" + text);
    EXPECT_EQ(col, rgb(0.4f, 0.85f, 1.0f));
  });
  // Each frame adds 0.1 / 0.5 = 0.2, so the fifth completes the scan and the checks below see the
  // state right after it.
  w.frames(5);
  EXPECT_EQ(completed, c);
  EXPECT_TRUE(c->is_scanned);
  EXPECT_EQ(w.scan->progress, 0.0f);
  EXPECT_EQ(radio, (std::vector<std::string>{"Scan|Freighter 3 — Medical supplies"}));
  EXPECT_EQ(w.audio->count("lock_done"), 1);
  // Reading the last sound played also proves that no tick follows the completion sound.
  EXPECT_EQ(w.audio->played.back().pitch, 1.4);
  EXPECT_EQ(w.audio->played.back().db, -9.0);
  // Ticks every 0.12 s on the way (frames of 0.1 s: every second frame), rising in pitch.
  EXPECT_EQ(w.audio->count("lock_tick"), 2);
  // The target is still selected and in the cone, so only its scanned mark keeps a second scan
  // from running.
  w.frames(3);
  EXPECT_EQ(w.audio->count("lock_done"), 1);  // scanned once
}

TEST(ScanSystem, AbsoluteAimFollowsTheCursorTouchAndRelativeAimTheNose) {
  ScanWorld w;
  Settings* settings = w.tree.services().provide(w.tree, std::make_unique<Settings>());
  Touch* touch = w.tree.services().provide(w.tree, std::make_unique<Touch>());
  auto* cam = w.scene->make_child<Camera>();  // at the origin, along -Z, 1280 x 720
  CombatShip* c = w.cargo(Vec3(0, 0, -100));
  w.tm->set_target(c);
  // With the ship dead ahead this is the middle of the view. The cases bracket the reticle's
  // reach: 70 pixels off still counts, 300 does not.
  const Vec2 centre = cam->to_screen(c->world_position());
  struct Case {
    bool absolute, touch;
    Vec2 cursor;
    bool fills;
  } cases[] = {
      {true, false, centre + Vec2(300, 0), false},  // nose on it, cursor far away
      {true, false, centre + Vec2(70, 0), true},
      {false, false, centre + Vec2(300, 0), true},  // relative aim: the nose
      {true, true, centre + Vec2(300, 0), true},    // touch: the nose
  };
  for (const Case& k : cases) {
    settings->absolute_aim = k.absolute;
    touch->active = k.touch;
    w.pc->aim_pos = k.cursor;
    // The cases share one world, so progress left by the case before would pass for a fill in this
    // one.
    w.scan->progress = 0.0f;
    w.frames(1);
    EXPECT_EQ(w.scan->progress > 0.0f, k.fills) << k.absolute << k.touch << k.cursor.x;
  }
  // Absolute aim off the nose: the cursor on the target is enough.
  settings->absolute_aim = true;
  touch->active = false;
  // The cosine to the nose is now 100 / 128, about 0.78, so the nose cone alone would refuse this
  // target.
  c->set_position(Vec3(80, 0, -100));
  w.pc->aim_pos = cam->to_screen(c->world_position());
  w.scan->progress = 0.0f;
  w.frames(1);
  EXPECT_GT(w.scan->progress, 0.0f);
}

TEST(ScanSystem, SwitchingTargetsKeepsTheProgressAndMovesTheOverlay) {
  ScanWorld w;
  CombatShip* a = w.cargo(Vec3(0, 0, -100));
  CombatShip* b = w.cargo(Vec3(2, 0, -90));
  w.tm->set_target(a);
  w.frames(4);
  EXPECT_EQ(w.scan->scanned_object(), a);
  w.tm->set_target(b);
  w.frames(1);
  // Four frames on the first ship and one on the second: 0.2 + 0.05. A restart on switching would
  // leave 0.05.
  EXPECT_NEAR(w.scan->progress, 0.25f, 1e-5f);
  EXPECT_EQ(w.scan->scanned_object(), b);
  // The overlay is checked only when the scanner has a material to put on the meshes.
  if (w.scan->scan_material()) {
    // Walks the whole subtree with its own stack and counts the meshes that carry an overlay,
    // however deep they sit under the ship.
    auto overlay_on = [&](Node* ship) {
      int n = 0;
      std::vector<Node*> stack{ship};
      while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        if (auto* m = dynamic_cast<MeshNode*>(x)) n += m->material_overlay() != nullptr;
        for (const auto& ch : x->children()) stack.push_back(ch.get());
      }
      return n;
    };
    EXPECT_EQ(overlay_on(a), 0);
    EXPECT_GT(overlay_on(b), 0);
  }
}

}  // namespace
}  // namespace vx
