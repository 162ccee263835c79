// The VR world markers: the four images pixel by pixel, the wanted set (target, hostile
// objectives, escorts, each once), corner sizes and labels, the lock ring and its mend, the
// boresight, the lead ring, the off-view arrow, and markers kept and freed by ship.
#include "src/hud/vr_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/render/world_sprite.h"
#include "engine/render/world_text.h"
#include "src/core/event_bus.h"
#include "src/util/lead_calc.h"
#include "tests/support/combat_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// The player at the origin looking down -Z, the head camera on it looking the same way, and
// the markers set up with both.
struct MarkerWorld : CombatWorld {
  // The camera hangs under the scene, not under the player, so a test can turn either one without
  // moving the other. The closing frame lets the markers run once before any ship or target
  // exists.
  MarkerWorld() {
    player = spawn(Faction::FRIENDLY, Vec3(0.0f), {"pulse_cannon"}, {}, true);
    cam = scene->make_child<Camera>("Head");
    markers = scene->make_child<VRMarkers>();
    markers->setup(player, cam);
    frame();
  }
  // A target-less ship of a given radius.
  CombatShip* ship(Vec3 pos, Faction side, float radius, const char* name = "Ship") {
    // Each ship gets its own copy of the base record, so changing one radius leaves the others
    // alone. spawn is handed the address of that copy, and a deque keeps the addresses of its
    // elements when more are pushed at the back; a vector could move them.
    records.push_back(fighter);
    records.back().radius = radius;
    CombatShip* s = spawn(side, pos, {}, {}, false, &records.back());
    s->pilot_name = name;
    return s;
  }
  // A missing mark is recorded as a failure, then an empty one is returned so the caller has
  // something to read and the test runs on.
  const VRMarkers::Mark& mark(const CombatShip* s) {
    const VRMarkers::Mark* m = markers->mark_of(s);
    EXPECT_NE(m, nullptr);
    static const VRMarkers::Mark none;
    return m ? *m : none;
  }
  EventBus* bus() { return svc<EventBus>(); }
  void select(CombatShip* t) { targets(player)->set_target(t); }

  std::deque<ShipData> records;  // stable addresses for the ships' records
  CombatShip* player = nullptr;
  Camera* cam = nullptr;
  VRMarkers* markers = nullptr;
};

// Pixels are four bytes each, row by row: in a 40 wide image (23, 2) starts at byte (2 * 40 + 23)
// * 4 = 412. All four channels must agree, so a half-lit or tinted pixel fails here, and alpha
// alone can then answer the question.
bool lit(const std::vector<uint8_t>& px, int size, int x, int y) {
  const uint8_t* p = px.data() + (y * size + x) * 4;
  EXPECT_TRUE((p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) ||
              (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0))
      << "white or clear at " << x << "," << y;
  return p[3] == 255;
}

// Every pixel against the rule, then the spots on either side of each bound.
void expect_image(const std::vector<uint8_t>& px, int size,
                  const std::function<bool(int, int)>& rule) {
  // The size is asserted before any read, since lit indexes the buffer without a bounds check. A
  // fatal failure leaves only this helper; the calling test goes on.
  ASSERT_EQ(px.size(), size_t(size * size * 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) ASSERT_EQ(lit(px, size, x, y), rule(x, y)) << x << "," << y;
}

TEST(VRMarkersImages, PixelByPixel) {
  const auto corner = VRMarkers::corner_image();
  // An L in the top left of the square: two arms 24 pixels long and 3 thick that share the 3 by 3
  // block at the corner. The spots below sit on the last lit and first clear pixel of each arm.
  expect_image(corner, 40, [](int x, int y) { return (x < 24 && y < 3) || (x < 3 && y < 24); });
  EXPECT_TRUE(lit(corner, 40, 23, 2));
  EXPECT_FALSE(lit(corner, 40, 24, 0));
  EXPECT_FALSE(lit(corner, 40, 3, 3));
  EXPECT_TRUE(lit(corner, 40, 2, 23));
  EXPECT_FALSE(lit(corner, 40, 0, 24));

  // The ring: 10 to 14 pixels from (16, 16), both included.
  const auto circle = VRMarkers::circle_image();
  struct Spot {
    int x, y;
    bool on;
  };
  // Along row 16 the distance is x - 16: x = 25 is 9 away and clear, 26 is 10 and lit, 30 is 14
  // and lit, 31 is 15 and clear. Column 16 repeats the check upwards, with y = 2 at 14 and y = 1
  // at 15.
  for (const Spot& s : {Spot{16, 16, false}, Spot{25, 16, false}, Spot{26, 16, true},
                        Spot{28, 16, true}, Spot{30, 16, true}, Spot{31, 16, false},
                        Spot{16, 2, true}, Spot{16, 1, false}, Spot{16, 6, true}}) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
    EXPECT_EQ(lit(circle, 32, s.x, s.y), s.on);
  }
  int ring = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ring += lit(circle, 32, x, y);
  // The exact area between the radii is pi * (14 * 14 - 10 * 10), about 302. The limits leave room
  // for how whole pixels fall on the two edges, yet catch a filled disc or a thin outline.
  EXPECT_GT(ring, 250);
  EXPECT_LT(ring, 350);

  // The cross: arms 5..13 off the centre on rows / columns 15 and 16, and three centre pixels.
  const auto cross = VRMarkers::cross_image();
  // Arm distances count from 16: 16 - 13 = 3 to 16 - 5 = 11 on the near side, 21 to 29 on the far
  // side. Of the four middle pixels (15, 15) stays clear, which is why three are lit and not four.
  for (const Spot& s :
       {Spot{3, 15, true}, Spot{11, 16, true}, Spot{2, 15, false}, Spot{12, 16, false},
        Spot{21, 15, true}, Spot{29, 16, true}, Spot{20, 16, false}, Spot{30, 15, false},
        Spot{15, 3, true}, Spot{16, 29, true}, Spot{15, 12, false}, Spot{16, 30, false},
        Spot{16, 16, true}, Spot{15, 16, true}, Spot{16, 15, true}, Spot{15, 15, false},
        Spot{14, 15, false}, Spot{17, 16, false}, Spot{3, 14, false}}) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
    EXPECT_EQ(lit(cross, 32, s.x, s.y), s.on);
  }
  int arms = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) arms += lit(cross, 32, x, y);
  // Four arms, each 2 wide and 9 long, and the three centre pixels make 75. The total catches
  // stray lit pixels that the spots above don't visit.
  EXPECT_EQ(arms, 4 * 2 * 9 + 3);

  // The arrow: row y spans 24 - y/2 .. 24 + y/2 - 1.
  const auto arrow = VRMarkers::arrow_image();
  // y / 2 is a whole-number division. Rows 0 and 1 give the empty span 24 to 23, row 2 lights 23
  // and 24, and row 47 lights 1 to 46, so the tip is at the top and the columns at either edge
  // stay clear.
  expect_image(arrow, 48, [](int x, int y) { return x >= 24 - y / 2 && x <= 24 + y / 2 - 1; });
  for (int x = 0; x < 48; ++x) {
    EXPECT_FALSE(lit(arrow, 48, x, 0));
    EXPECT_FALSE(lit(arrow, 48, x, 1));
    EXPECT_EQ(lit(arrow, 48, x, 47), x >= 1 && x <= 46) << x;
  }
}

// Three ships are wanted for different reasons and two are decoys: a hostile that is neither
// target nor objective, and a friendly objective. Nothing is targeted at first, so the first count
// rests on the objective flag and the escort list alone.
TEST(VRMarkers, CornersLabelsAndTheWantedSetEachShipOnce) {
  MarkerWorld w;
  CombatShip* small = w.ship(Vec3(0, 0, -1000), Faction::HOSTILE, 3.0f);
  small->is_objective_target = true;
  CombatShip* big = w.ship(Vec3(0, 50, -500), Faction::HOSTILE, 40.0f);
  big->is_objective_target = true;
  CombatShip* escort = w.ship(Vec3(1000, 0, 0), Faction::FRIENDLY, 6.0f, "Blue Two");
  CombatShip* stranger = w.ship(Vec3(0, 0, -300), Faction::HOSTILE, 6.0f);  // not wanted
  CombatShip* friendly_objective = w.ship(Vec3(0, 0, 300), Faction::FRIENDLY, 6.0f);
  friendly_objective->is_objective_target = true;  // only hostile objectives are marked
  // The escort is listed twice on purpose; it must still give one mark.
  w.bus()->escort_set.emit({EventBus::Ship(escort), EventBus::Ship(escort)});
  w.frame();
  EXPECT_EQ(w.markers->mark_count(), 3u);
  EXPECT_EQ(w.markers->mark_of(stranger), nullptr);
  EXPECT_EQ(w.markers->mark_of(friendly_objective), nullptr);

  struct Case {
    const char* name;
    CombatShip* ship;
    float r, m, alpha;
    Color col;
    const char* label;
    float label_px;
  };
  // This ship already has a mark as an objective. Becoming the target must restyle that mark, with
  // full alpha and a larger size, and not add a second one.
  w.select(big);
  w.frame();
  // The corner sizes fit 0.6 times the radius held between 2 and 8 m: radius 3 gives 1.8, raised
  // to 2; radius 6 gives 3.6; radius 40 gives 24, cut to 8 and then enlarged to 9.2 for the
  // target. Label size grows with distance, 0.00035 per metre, so 1000 m gives 0.35.
  const Case cases[] = {
      {"radius 3: the 2 m floor", small, 3.0f, 2.0f, 0.8f, VRMarkers::C_HOSTILE, "1000m", 0.35f},
      {"radius 40, the target: 8 m x 1.15", big, 40.0f, 9.2f, 1.0f, VRMarkers::C_HOSTILE,
       "502m", 0.00035f * 502.4938f},
      {"escort: call sign and distance", escort, 6.0f, 3.6f, 0.8f, VRMarkers::C_FRIEND,
       "Blue Two   1000m", 0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VRMarkers::Mark& m = w.mark(c.ship);
    WorldNode* node = m.node.get();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), w.markers);
    expect_vec(node->world_position(), c.ship->world_position());
    for (int i = 0; i < 4; ++i) {
      WorldSprite* k = m.corners[size_t(i)].get();
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->name(), "C" + std::to_string(i));
      EXPECT_EQ(k->texture(), w.markers->corner_texture()) << "one image for all";
      // The corners sit one ship radius out from the node along both axes, in its local plane, so
      // turning the node turns the whole frame.
      expect_vec(k->position(), Vec3(VRMarkers::SIGN[size_t(i)].x * c.r,
                                      VRMarkers::SIGN[size_t(i)].y * c.r, 0.0f));
      // The image is 40 pixels wide, so a corner m metres across needs m / 40 metres per pixel.
      EXPECT_NEAR(k->pixel_size(), c.m / 40.0f, 1e-5f);
      EXPECT_NEAR(k->world_size().x, c.m, 1e-4f);
      // One image serves all four corners by mirroring: 1 and 3 are flipped sideways, 2 and 3
      // upside down, and 0 is drawn as it is.
      EXPECT_EQ(k->flip_h(), i == 1 || i == 3);
      EXPECT_EQ(k->flip_v(), i == 2 || i == 3);
      EXPECT_NEAR(k->tint().a, c.alpha, 1e-5f);
      EXPECT_NEAR(k->tint().r, c.col.r, 1e-5f);
    }
    WorldText* label = m.label.get();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.label);
    EXPECT_EQ(label->font_size(), 48);
    EXPECT_EQ(label->outline(), 8);
    // The label hangs below the frame by the radius plus one corner size, 40 + 9.2 = 49.2 m for
    // the large ship, which keeps it clear of the lower corners.
    expect_vec(label->position(), Vec3(0.0f, -(c.r + c.m), 0.0f));
    EXPECT_NEAR(label->pixel_size(), c.label_px, 1e-4f);
    EXPECT_FALSE(m.lock.get()->is_visible()) << "no lock yet";
  }
  EXPECT_EQ(w.markers->mark_count(), 3u) << "the target that is an objective is marked once";

  // Label sizes meet their bounds near and far.
  CombatShip* near_one = w.ship(Vec3(0, 0, -10), Faction::HOSTILE, 6.0f);
  CombatShip* far_one = w.ship(Vec3(0, 0, -5000), Faction::HOSTILE, 6.0f);
  // At 10 m the distance rule would give 0.0035, raised to 0.02; at 5000 m it would give 1.75,
  // held at 1.
  near_one->is_objective_target = far_one->is_objective_target = true;
  w.frame();
  EXPECT_FLOAT_EQ(w.mark(near_one).label.get()->pixel_size(), 0.02f);
  EXPECT_FLOAT_EQ(w.mark(far_one).label.get()->pixel_size(), 1.0f);
}

TEST(VRMarkers, MarkersLieSquareToTheView) {
  MarkerWorld w;
  CombatShip* t = w.ship(Vec3(0, 0, -200), Faction::HOSTILE, 6.0f);
  w.select(t);
  // The camera is turned and pitched while the target stays put, so a marker that merely kept the
  // world's axes would fail.
  w.cam->set_basis(basis_from_axis_angle(UP, glm::radians(30.0f)) *
                   basis_from_axis_angle(RIGHT, glm::radians(10.0f)));
  w.frame();
  const Transform got = w.mark(t).node.get()->world_transform();
  // Comparing whole basis columns checks scale as well as direction: a stretched node would spoil
  // the corner and label sizes, which are set in metres.
  for (int i = 0; i < 3; ++i) expect_vec(got.basis[i], w.cam->world_transform().basis[i]);
}

TEST(VRMarkers, KeptByShipAndFreedTheFrameItIsNoLongerWanted) {
  MarkerWorld w;
  CombatShip* a = w.ship(Vec3(0, 0, -200), Faction::HOSTILE, 6.0f);
  CombatShip* b = w.ship(Vec3(50, 0, -200), Faction::HOSTILE, 6.0f);
  b->is_objective_target = true;
  w.select(a);
  w.frame();
  // Weak handles show a freed node as null, so they can be asked after the markers have dropped
  // it.
  Weak<WorldNode> node_a = w.mark(a).node;
  Weak<WorldNode> node_b = w.mark(b).node;
  const size_t children = w.markers->children().size();
  w.frame(30);
  EXPECT_EQ(w.mark(a).node.get(), node_a.get()) << "reused, not remade";
  EXPECT_EQ(w.markers->children().size(), children) << "no nodes made while the set stands";

  // The first ship was wanted only as the target, so it goes; the second is an objective and must
  // keep its node.
  w.select(nullptr);
  w.frame();
  EXPECT_EQ(w.markers->mark_of(a), nullptr);
  EXPECT_EQ(node_a.get(), nullptr) << "freed on that frame";
  EXPECT_NE(node_b.get(), nullptr);
  // The ship object itself still exists here, so the marker must go because of the flag, not
  // because its ship has vanished.
  b->is_dead = true;
  w.frame();
  EXPECT_EQ(node_b.get(), nullptr) << "a dead ship loses its marker at once";
  EXPECT_EQ(w.markers->mark_count(), 0u);

  // Without a player or camera the frame does nothing: markers stay as they were.
  b->is_dead = false;
  w.frame();
  ASSERT_NE(w.markers->mark_of(b), nullptr);
  Weak<WorldNode> kept = w.mark(b).node;
  w.cam->free_later();
  // The ship is no longer wanted, which would normally free its marker on the next frame as
  // happened above. The marker surviving two frames shows that the clean-up is skipped too once
  // the camera has gone.
  b->is_objective_target = false;
  w.frame(2);
  EXPECT_NE(kept.get(), nullptr);
}

TEST(VRMarkers, LockRingClosesInTurnsRedAndTheFlareMend) {
  MarkerWorld w;
  CombatShip* t = w.ship(Vec3(0, 0, -400), Faction::HOSTILE, 10.0f);
  w.select(t);
  w.frame();
  const VRMarkers::Mark& m = w.mark(t);
  WorldSprite* ring = m.lock.get();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->name(), "Lock");
  EXPECT_FALSE(ring->is_visible());

  struct Case {
    float t;
    float span;
  };
  // For this 10 m ship the span is 70 - 42 * t: 70 at the start, 49 halfway and 32.2 at 0.9. At t
  // = 1 it reaches 28, the locked size, so the ring doesn't jump on lock.
  for (const Case& c : {Case{0.0f, 70.0f}, Case{0.5f, 49.0f}, Case{0.9f, 32.2f}}) {
    SCOPED_TRACE(c.t);
    w.bus()->lock_progress.emit(EventBus::Ship(t), c.t);
    w.frame();
    EXPECT_TRUE(ring->is_visible());
    EXPECT_NEAR(ring->world_size().x, c.span, 1e-3f);
    EXPECT_NEAR(ring->pixel_size(), c.span / 32.0f, 1e-5f);
    expect_vec(Vec3(ring->tint().r, ring->tint().g, ring->tint().b), Vec3(1.0f, 0.8f, 0.3f));
    EXPECT_EQ(m.label.get()->text(), "400m");
  }
  w.bus()->lock_acquired.emit(EventBus::Ship(t));
  w.frame();
  EXPECT_NEAR(ring->world_size().x, 28.0f, 1e-3f);
  expect_vec(Vec3(ring->tint().r, ring->tint().g, ring->tint().b), Vec3(1.0f, 0.35f, 0.3f));
  EXPECT_EQ(m.label.get()->text(), "◎ LOCK   400m");

  // A flare decoying a hostile missile sends lock_lost while the player's lock holds: the
  // next full report brings the red ring back.
  w.bus()->lock_lost.emit();
  w.frame();
  EXPECT_FALSE(ring->is_visible());
  EXPECT_EQ(m.label.get()->text(), "400m");
  // No second lock_acquired is sent. A progress report of 1 must restore the locked state by
  // itself, or the ring would stay hidden while the lock holds.
  w.bus()->lock_progress.emit(EventBus::Ship(t), 1.0f);
  w.frame();
  EXPECT_TRUE(w.markers->_lock_done);
  EXPECT_TRUE(ring->is_visible());
  EXPECT_NEAR(ring->world_size().x, 28.0f, 1e-3f);
  EXPECT_EQ(m.label.get()->text(), "◎ LOCK   400m");

  // Only the ship being locked shows a ring.
  CombatShip* other = w.ship(Vec3(30, 0, -400), Faction::HOSTILE, 10.0f);
  other->is_objective_target = true;
  w.frame();
  EXPECT_FALSE(w.mark(other).lock.get()->is_visible());
}

TEST(VRMarkers, BoresightAlongTheGunAimAndTheLeadRing) {
  MarkerWorld w;
  WorldSprite* bore = w.markers->boresight();
  WorldSprite* lead = w.markers->lead_ring();
  ASSERT_NE(bore, nullptr);
  ASSERT_NE(lead, nullptr);
  EXPECT_NEAR(bore->world_size().x, 6.4f, 1e-4f);
  EXPECT_EQ(bore->facing(), Facing::CAMERA);
  EXPECT_NEAR(lead->world_size().x, 5.12f, 1e-4f);

  // The ship turned 90 degrees left, the guns aimed up and ahead.
  w.player->set_basis(basis_from_axis_angle(UP, glm::radians(90.0f)));
  // The local aim has length 5 and becomes (0, 0.6, -0.8). Turning 90 degrees left carries -Z to
  // -X, so the direction is (-0.8, 0.6, 0), and 280 m along it is (-224, 168, 0).
  w.player->gun_aim_local = Vec3(0.0f, 3.0f, -4.0f);
  w.frame();
  expect_vec(bore->world_position(), Vec3(-224.0f, 168.0f, 0.0f), 1e-2f);
  EXPECT_FALSE(lead->is_visible()) << "no target";

  CombatShip* pal = w.ship(Vec3(0, 0, -300), Faction::FRIENDLY, 6.0f);
  w.select(pal);
  w.frame();
  EXPECT_FALSE(lead->is_visible()) << "not hostile";

  CombatShip* foe = w.ship(Vec3(0, 0, -300), Faction::HOSTILE, 6.0f);
  // Both ships move so that the lead point differs from the foe's own position. The player's nose
  // still points along -X, away from the foe, which shows that the ring doesn't depend on facing
  // the target.
  foe->velocity = Vec3(40, 0, 0);
  w.player->velocity = Vec3(0, 0, -10);
  w.select(foe);
  w.frame();
  EXPECT_TRUE(lead->is_visible());
  expect_vec(lead->world_position(),
              LeadCalc::intercept_point(w.player->world_position(), foe->world_position(),
                                        foe->velocity, 320.0f, w.player->velocity),
              1e-3f);

  // No gun with a speed: no ring.
  MarkerWorld bare;
  // The guns are taken away but a hostile target is still selected, so the missing weapon is the
  // only reason left for hiding the ring.
  CombatWorld::weapons(bare.player)->setup({}, {});
  CombatShip* f2 = bare.ship(Vec3(0, 0, -300), Faction::HOSTILE, 6.0f);
  bare.select(f2);
  bare.frame();
  EXPECT_FALSE(bare.markers->lead_ring()->is_visible());
}

TEST(VRMarkers, OffViewArrowPointsAtTheTarget) {
  MarkerWorld w;
  WorldSprite* arrow = w.markers->arrow();
  WorldText* label = w.markers->arrow_label();
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(arrow->parent(), w.cam);
  EXPECT_EQ(label->parent(), w.cam);
  // The arrow is turned by its own basis to point a way, so it must not be a sprite that swings
  // itself round to face the camera.
  EXPECT_EQ(arrow->facing(), Facing::FIXED);
  EXPECT_NEAR(arrow->world_size().x, 0.0384f, 1e-5f);
  EXPECT_EQ(label->font_size(), 64);
  EXPECT_FLOAT_EQ(label->pixel_size(), 0.0007f);
  w.frame();
  EXPECT_FALSE(arrow->is_visible()) << "no target";

  struct Case {
    const char* name;
    float deg;  // off the view's centre, to the right (180: straight behind)
    bool shown;
    Vec2 dir;
  };
  // Directions are in the camera's own plane. A target straight behind has no useful sideways
  // part, so the arrow points down for it.
  const Case cases[] = {
      {"45 degrees: in view", 45.0f, false, {}},
      {"60 degrees right", 60.0f, true, {1.0f, 0.0f}},
      {"60 degrees left", -60.0f, true, {-1.0f, 0.0f}},
      {"straight behind", 180.0f, true, {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float a = glm::radians(c.deg);
    // Zero degrees is -Z and positive angles go right. The distance of 500.4 m checks that the
    // label shows whole metres. At 180 degrees float rounding leaves a sideways offset far below a
    // millimetre, which must not swing the arrow left or right.
    CombatShip* t = w.ship(500.4f * Vec3(std::sin(a), 0.0f, -std::cos(a)), Faction::FRIENDLY, 6.0f);
    w.select(t);
    w.frame();
    EXPECT_EQ(arrow->is_visible(), c.shown);
    EXPECT_EQ(label->is_visible(), c.shown);
    if (!c.shown) continue;
    // Positions are local to the camera: 0.6 m ahead, the arrow 0.22 m from the centre and the
    // label 0.3 m out along the same direction, so the text lies beyond the tip.
    expect_vec(arrow->position(), Vec3(0.22f * c.dir.x, 0.22f * c.dir.y, -0.6f), 1e-4f);
    expect_vec(label->position(), Vec3(0.3f * c.dir.x, 0.3f * c.dir.y, -0.6f), 1e-4f);
    // The image's tip (+Y) turned to point along dir.
    const Vec3 tip = arrow->basis() * Vec3(0.0f, 1.0f, 0.0f);
    expect_vec(tip, Vec3(c.dir.x, c.dir.y, 0.0f), 1e-4f);
    EXPECT_EQ(label->text(), "500m");
    EXPECT_NEAR(arrow->tint().r, VRMarkers::C_FRIEND.r, 1e-5f);
  }
  // Hiding the markers takes the arrow along, though it hangs under the camera.
  w.markers->hide();
  // Checked before any frame runs, so hiding must act at once. The frame after it must not switch
  // the arrow on again, although the last target is still behind the view.
  EXPECT_FALSE(arrow->is_visible());
  w.frame();
  EXPECT_FALSE(arrow->is_visible());
  EXPECT_FALSE(label->is_visible());
  w.markers->show();
  w.frame();
  EXPECT_TRUE(arrow->is_visible());
}

}  // namespace
}  // namespace vx
