// XRMode on a fake headset: the start-up table (wanted or not, up at start, polled, never
// polled), going live, the cockpit rig and its HUD panel and laser, the hands, the decoupled
// view and the cutscene poses, and a second mission's rig.
#include "src/core/xr_mode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_node.h"
#include "engine/render/view.h"
#include "engine/xr/head_camera.h"
#include "engine/xr/tracked_controller.h"
#include "engine/xr/tracking_origin.h"
#include "src/core/vr_input.h"
#include "src/hud/vr_hud.h"
#include "src/hud/vr_hud_anchor.h"
#include "src/hud/vr_markers.h"
#include "tests/src/core/vr_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// Each row builds its own world, sets it up, starts XRMode and then runs five seconds, so a row
// shows both the state right after start and whether polling happens later.
TEST(XRModeStart, WantedOrNotUpOrPolled) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    FakeXrScript script;
    bool display = true;
    const char* method = METHOD_FORWARD_PLUS;
    bool android = false;
    bool live_at_start;
    // Expected result: whether XRMode keeps asking the runtime to initialise after a start that
    // did not go live.
    bool polls;
  };
  // The three booleans that close a row are android, live_at_start and polls, in that order; the
  // boolean before the method is the display.
  const Case cases[] = {
      {"no vr: a runtime up at start is let go", {}, {.initialised = true}, true,
       METHOD_FORWARD_PLUS, false, false, false},
      {"no vr, runtime down: never polled", {}, {}, true, METHOD_FORWARD_PLUS, false, false,
       false},
      {"vr, up at start", {"vr"}, {.initialised = true}, true, METHOD_FORWARD_PLUS, false, true,
       false},
      {"android wants vr", {}, {.initialised = true}, true, METHOD_FORWARD_PLUS, true, true,
       false},
      {"vr under gl_compatibility, down", {"vr"}, {}, true, METHOD_COMPATIBILITY, false, false,
       false},
      {"vr under gl_compatibility, up", {"vr"}, {.initialised = true}, true,
       METHOD_COMPATIBILITY, false, true, false},
      {"vr without a display, down", {"vr"}, {}, false, METHOD_FORWARD_PLUS, false, false, false},
      {"vr, down: polled", {"vr"}, {.failures = 100}, true, METHOD_FORWARD_PLUS, false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VrWorld w(c.args, c.script);
    // These overrides have to sit between the constructor and start(): the constructor sets a
    // display and Forward+ itself, and XRMode reads its surroundings when start() adds it.
    w.os.set_display_override(c.display);
    w.os.set_running_method(c.method);
    if (c.android) w.os.set_feature("android", true);
    // Turning the output on first gives the unwanted rows something to undo, so their check for
    // false shows that start-up switched it off.
    w.renderer->set_headset_output(true);  // as if something had switched it on
    XRMode* xr = w.start();
    EXPECT_EQ(xr->active, c.live_at_start);
    EXPECT_EQ(count_of(w.out, LIVE_AT_START), c.live_at_start ? 1 : 0);
    // Any argument counts as wanting VR here because "vr" is the sole argument the table uses; a
    // row with another argument would need a stricter test.
    const bool wanted = !c.args.empty() || c.android;
    EXPECT_EQ(xr->is_wanted(), wanted);
    if (!wanted) {
      // A runtime that was up is shut down exactly once, while one that was already down gets no
      // shutdown call at all.
      EXPECT_EQ(w.fake->calls().shut_down, c.script.initialised ? 1 : 0);
      EXPECT_FALSE(w.fake->is_initialised());
      EXPECT_FALSE(w.renderer->headset_output());
    }
    // 300 frames of 1/60 s make five seconds, and at one poll a second that gives five initialise
    // calls. The polled row scripts 100 failures, so all five fail and it stays off. A count of
    // zero in the other rows also shows that start-up makes no initialise call of its own.
    w.frames(5 * 60);
    EXPECT_EQ(w.fake->calls().initialise, c.polls ? 5 : 0);
    EXPECT_EQ(xr->active, c.live_at_start) << "nothing else goes live";
    EXPECT_EQ(count_of(w.out, LIVE_LATER), 0);
  }
}

TEST(XRModeStart, AHeadsetFailingThreeTimesGoesLiveAtTheFourthPoll) {
  // Polls one to three use up the scripted failures, at about 60, 120 and 180 frames, and the
  // fourth, at 240, succeeds.
  VrWorld w({"vr"}, {.failures = 3});
  XRMode* xr = w.start();
  EXPECT_TRUE(xr->is_polling());
  w.frames(59);
  EXPECT_EQ(w.fake->calls().initialise, 0) << "the first poll comes after a second";
  // 59 frames have already run, so these 121 bring the total to 180, the time of the third poll.
  w.frames(3 * 60 - 59);
  EXPECT_EQ(w.fake->calls().initialise, 3);
  EXPECT_FALSE(xr->active);
  w.frames(60);
  EXPECT_EQ(w.fake->calls().initialise, 4);
  EXPECT_TRUE(xr->active);
  EXPECT_FALSE(xr->is_polling());
  w.frames(3 * 60);
  EXPECT_EQ(w.fake->calls().initialise, 4) << "live: no more polls";
  EXPECT_EQ(count_of(w.out, LIVE_LATER), 1);
  EXPECT_EQ(count_of(w.out, LIVE_AT_START), 0);
  EXPECT_EQ(xr->origin(), nullptr) << "no ship in flight: no rig";
}

// The ship is already flying when the headset comes up, and the test makes no attach() call, so
// going live must find the ship and build the rig and panel by itself. With one scripted failure
// the second poll succeeds, within the two seconds run here.
TEST(XRModeLive, AShipInFlightGetsItsRigAndPanelOnce) {
  VrWorld w({"vr"}, {.failures = 1});
  CombatShip* p = w.spawn_player();
  auto* chase = w.scene->make_child<Camera>("Chase");
  chase->make_current();
  XRMode* xr = w.start();
  w.frames(2 * 60);
  ASSERT_TRUE(xr->active);
  ASSERT_NE(xr->origin(), nullptr);
  EXPECT_EQ(xr->origin()->parent(), p);
  EXPECT_NE(xr->hud_anchor(), nullptr);
  EXPECT_TRUE(xr->camera()->is_current()) << "the head replaces the chase camera";
  EXPECT_TRUE(w.renderer->headset_output());
  // Going live again changes nothing: no second line, rig or panel.
  TrackingOrigin* first = xr->origin();
  // Both values of the argument are tried, since either path must stop early once VR is live.
  xr->go_live(false);
  xr->go_live(true);
  EXPECT_EQ(xr->origin(), first);
  EXPECT_EQ(count_of(w.out, LIVE_LATER), 1);
  int origins = 0;
  // Counting by type rather than by name also catches a second origin that was given a different
  // name.
  for (const auto& c : p->children()) origins += dynamic_cast<TrackingOrigin*>(c.get()) != nullptr;
  EXPECT_EQ(origins, 1);
}

// The refusals come first, while no rig exists; once attach() has succeeded, the null checks on
// origin() could no longer tell a refusal from the earlier rig.
TEST(XRModeRig, NamesSeatCameraHandsInputAndMarkers) {
  VrWorld w;
  XRMode* xr = w.start();
  CombatShip* p = w.spawn_player();
  // Not live, or no ship: nothing.
  xr->active = false;
  xr->attach(p);
  EXPECT_EQ(xr->origin(), nullptr);
  xr->active = true;
  xr->attach(nullptr);
  EXPECT_EQ(xr->origin(), nullptr);
  EXPECT_FALSE(xr->ensure_vr_hud()) << "no rig, no panel";

  xr->attach(p);
  TrackingOrigin* o = p->find<TrackingOrigin>("XROrigin");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(xr->origin(), o);
  // The seat is an offset in the ship's own space: 0.6 m up and 0.5 m ahead, as forward is -Z.
  EXPECT_EQ(o->transform(), Transform::at(Vec3(0.0f, 0.6f, -0.5f)));
  auto* cam = o->find<HeadCamera>("XRCamera");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(xr->camera(), cam);
  EXPECT_FLOAT_EQ(cam->far_plane(), 20000.0f);
  EXPECT_TRUE(cam->is_current());
  EXPECT_TRUE(w.renderer->headset_output());
  auto* left = o->find<TrackedController>("LeftHand");
  auto* right = o->find<TrackedController>("RightHand");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->tracker, "left_hand");
  EXPECT_EQ(right->tracker, "right_hand");
  EXPECT_NE(o->find<VRInput>("VRInput"), nullptr);
  // The markers hang under the scene, not under the rig, so they are looked up there and need
  // their own links to the player and the camera.
  auto* markers = w.scene->find<VRMarkers>("VRMarkers");
  ASSERT_NE(markers, nullptr);
  EXPECT_EQ(xr->markers(), markers);
  EXPECT_EQ(markers->player(), p);
  EXPECT_EQ(markers->camera(), cam);
  // Both the origin and the right hand are searched, so a laser made too early is noticed under
  // either parent.
  EXPECT_EQ(o->find_child("VRGunLaser"), nullptr);
  EXPECT_EQ(right->find_child("VRGunLaser"), nullptr) << "the laser waits for the first aim";
}

TEST(XRModeRig, HudPanelAroundTheHudAndItsVisibility) {
  VrWorld w;
  XRMode* xr = w.start();
  CombatShip* p = w.spawn_player();
  xr->attach(p);
  ASSERT_TRUE(xr->ensure_vr_hud());
  auto* anchor = xr->origin()->find<VRHudAnchor>("VRHudAnchor");
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(xr->hud_anchor(), anchor);
  EXPECT_EQ(anchor->cam.get(), xr->camera());
  auto* view = anchor->find<OffscreenView>("HUDViewport");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), IVec2(1024, 520));
  EXPECT_TRUE(view->canvas_only);
  EXPECT_NE(view->find<VRHud>("VRHud"), nullptr);
  auto* quad = anchor->find<MeshNode>("HUDPanel");
  ASSERT_NE(quad, nullptr);
  const Bounds b = quad->local_bounds();
  // 0.86 by 0.437 m has nearly the same shape as 1024 by 520 pixels (about 1.97 to 1 for both), so
  // the HUD is not visibly stretched. Change one size and the other has to follow.
  EXPECT_NEAR(b.size.x, 0.86f, 1e-4f);
  EXPECT_NEAR(b.size.y, 0.437f, 1e-4f);
  auto m = std::dynamic_pointer_cast<SurfaceMaterial>(quad->active_material(0));
  ASSERT_NE(m, nullptr);
  // The quad shows the offscreen view's own texture. Unshaded keeps the scene's lights off the
  // HUD, alpha blending lets the world show through its clear parts, and no culling keeps it
  // visible from both sides.
  EXPECT_EQ(m->albedo_texture, view->texture());
  EXPECT_TRUE(m->unshaded);
  EXPECT_EQ(m->state.blend, BlendMode::ALPHA);
  EXPECT_EQ(m->state.cull, CullMode::NONE);
  // One panel per rig.
  EXPECT_TRUE(xr->ensure_vr_hud());
  EXPECT_EQ(xr->origin()->find_child("VRHudAnchor2"), nullptr);

  // The panel hangs under the rig and the markers under the scene, so hiding one does not hide the
  // other through the tree; set_hud_visible() has to reach both.
  xr->set_hud_visible(false);
  EXPECT_FALSE(anchor->is_visible());
  EXPECT_FALSE(xr->markers()->is_visible());
  xr->set_hud_visible(true);
  EXPECT_TRUE(anchor->is_visible());
  EXPECT_TRUE(xr->markers()->is_visible());
}

TEST(XRModeHands, StickAimAndTheGunLaser) {
  VrWorld w;
  XRMode* xr = w.start();
  CombatShip* p = w.spawn_player();
  xr->attach(p);
  w.fake->set_hand_tracked(LEFT_HAND, true);
  w.fake->set_input_vec2(LEFT_HAND, "primary", Vec2(0.3f, 0.8f));
  w.frames(1);
  // The sign of y is flipped and x passes through: (0.3, 0.8) from the controller becomes (0.3,
  // -0.8).
  EXPECT_EQ(xr->stick_left(), Vec2(0.3f, -0.8f)) << "pushed forward reads negative y";

  // A right hand the headset has lost points nowhere and shows no laser.
  w.fake->set_hand_tracked(RIGHT_HAND, false);
  w.frames(1);
  // The zero vector stands for "no direction", so a caller has to check for it before using the
  // result as a unit vector.
  EXPECT_EQ(xr->vr_gun_pointer(), Vec3(0.0f));
  EXPECT_EQ(xr->right_aim_dir(), Vec3(0.0f));
  EXPECT_EQ(xr->gun_laser(), nullptr);

  // Ship turned to face +X; the hand points along the ship's up, which stays world up.
  p->set_basis(facing(RIGHT));
  w.fake->set_hand_tracked(RIGHT_HAND, true);
  w.fake->set_aim_pose(RIGHT_HAND, Transform(facing(UP, FORWARD), Vec3(0.2f, -0.3f, -0.3f)));
  w.frames(1);
  // The order of these checks matters: right_aim_dir() is read before vr_gun_pointer(), because
  // the latter creates the laser and the null check between them would then fail.
  expect_vec(xr->right_aim_dir(), UP, 1e-5f);
  EXPECT_EQ(xr->gun_laser(), nullptr) << "the lock-on's reading touches no laser";
  expect_vec(xr->vr_gun_pointer(), UP, 1e-5f);
  MeshNode* laser = xr->gun_laser();
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->parent(), xr->xr_right());
  EXPECT_EQ(laser->name(), "VRGunLaser");
  EXPECT_TRUE(laser->is_visible());
  EXPECT_FALSE(laser->casts_shadow());
  // A unit cylinder of radius 0.004 m, laid from the hand along its -Z for 250 m.
  const Bounds b = laser->mesh()->bounds();
  EXPECT_NEAR(b.size.x, 0.008f, 1e-5f);
  EXPECT_NEAR(b.size.y, 1.0f, 1e-5f);
  // The mesh is one unit long and centred on its own Y axis. The transform stretches it to 250 m,
  // turns +Y onto the hand's -Z and moves its middle to -125, so the end at y = -0.5 lands on the
  // hand and the end at +0.5 lands at -250.
  expect_vec(laser->transform().xform(Vec3(0.0f, -0.5f, 0.0f)), Vec3(0.0f), 1e-3f);
  expect_vec(laser->transform().xform(Vec3(0.0f, 0.5f, 0.0f)), Vec3(0.0f, 0.0f, -250.0f),
                   1e-3f);
  expect_vec(laser->transform().origin, Vec3(0.0f, 0.0f, -125.0f), 1e-4f);
  auto m = std::dynamic_pointer_cast<SurfaceMaterial>(laser->active_material(0));
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->unshaded);
  EXPECT_EQ(m->albedo_color, Color(1.0f, 0.5f, 0.25f, 0.12f));
  EXPECT_EQ(m->state.blend, BlendMode::ALPHA);
  EXPECT_EQ(m->state.cull, CullMode::NONE);
  EXPECT_TRUE(m->emission_enabled);
  EXPECT_EQ(m->emission_color, Color(1.0f, 0.5f, 0.25f, 1.0f));
  EXPECT_FLOAT_EQ(m->emission_energy, 1.0f);
  // Made once.
  xr->vr_gun_pointer();
  EXPECT_EQ(xr->xr_right()->find_child("VRGunLaser2"), nullptr);
  EXPECT_EQ(xr->gun_laser(), laser);

  // Without a left hand the stick reads zero.
  xr->xr_left()->free_later();
  w.frames(1);
  EXPECT_EQ(xr->xr_left(), nullptr);
  EXPECT_EQ(xr->stick_left(), Vec2(0.0f));
}

TEST(XRModeViews, DecoupledViewFollowsThePlaceNotTheTurns) {
  VrWorld w({"vr", "decouple"});
  CombatShip* p = w.spawn_player(Vec3(100.0f, 20.0f, -50.0f));
  p->set_basis(facing(RIGHT));  // heading +X at the recentre
  XRMode* xr = w.start();       // live at start: the ship in flight gets its rig
  ASSERT_TRUE(xr->view_decoupled());
  ASSERT_NE(xr->origin(), nullptr);
  // One frame lets the decoupled view place the origin, which is then checked in world space
  // rather than in the ship's.
  w.frames(1);
  const Transform& o = xr->origin()->world_transform();
  // The offset is laid out along the reference heading: facing +X, the view sits 0.4 m behind and
  // 0.3 m above the ship, here at (99.6, 20.3, -50).
  expect_vec(o.origin, p->world_position() + Vec3(-0.4f, 0.3f, 0.0f), 1e-4f);
  expect_vec(o.forward(), RIGHT, 1e-5f);
  expect_vec(o.up(), UP, 1e-5f);
  // Pitched and moved, the ship carries the view's place along but not its turn.
  p->set_basis(basis_from_axis_angle(RIGHT, 0.7f) * facing(RIGHT));
  p->set_position(Vec3(0.0f, 0.0f, 0.0f));
  w.frames(3);
  // Had the offset turned with the ship, 0.7 rad about X would have made it roughly (-0.4, 0.229,
  // 0.193), far outside the tolerance.
  expect_vec(xr->origin()->world_transform().origin, Vec3(-0.4f, 0.3f, 0.0f), 1e-4f);
  expect_vec(xr->origin()->world_transform().forward(), RIGHT, 1e-5f);
  // Four frames have run by now, yet the line is logged once.
  EXPECT_EQ(w.diag_count("XR decouple first-frame ok"), 1);

  // Pointing straight up, a recentre keeps the heading it had.
  p->set_basis(facing(UP, FORWARD));
  // A ship pointing straight up has no horizontal part to its forward direction, so no yaw can be
  // taken from it and the earlier one has to stand.
  const float yaw = xr->reference_yaw();
  xr->recenter_view();
  EXPECT_FLOAT_EQ(xr->reference_yaw(), yaw);
}

// The counterpart of a recentre that keeps its heading: here there is no earlier yaw to keep, so a
// vertical ship yields a reference of 0 instead of none.
TEST(XRModeViews, ARecentreOnAVerticalShipTakesAReferenceAnyway) {
  VrWorld w;
  XRMode* xr = w.start();
  xr->recenter_view();
  EXPECT_FALSE(xr->has_reference()) << "no player ship: nothing";
  CombatShip* p = w.spawn_player();
  p->set_basis(facing(-UP, FORWARD));
  xr->recenter_view();
  EXPECT_TRUE(xr->has_reference());
  EXPECT_FLOAT_EQ(xr->reference_yaw(), 0.0f);
}

TEST(XRModeViews, CutscenePosesHoldTheOriginUntilTheEnd) {
  // Decoupling is on because that mode moves the origin every frame, and would overwrite the
  // cutscene's pose if the hold were ignored.
  VrWorld w({"vr", "decouple"});
  CombatShip* p = w.spawn_player();
  XRMode* xr = w.start();
  ASSERT_NE(xr->origin(), nullptr);
  struct Case {
    const char* name;
    Vec3 pos, look;
    Vec3 forward, up;
  };
  // The last three rows are the degenerate ones. Looking at one's own position gives a zero-length
  // direction, which falls back to FORWARD. Looking straight up or down runs parallel to UP, so
  // FORWARD serves as the up vector instead.
  const Case cases[] = {
      {"level", Vec3(5, 1, 0), Vec3(5, 1, -10), FORWARD, UP},
      {"look at the same point", Vec3(5, 1, 0), Vec3(5, 1, 0), FORWARD, UP},
      {"straight up", Vec3(0, 0, 0), Vec3(0, 50, 0), UP, FORWARD},
      {"straight down", Vec3(0, 0, 0), Vec3(0, -50, 0), -UP, FORWARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Poses follow one another without a cutscene_end() between them; a new pose simply replaces
    // the held one.
    xr->cutscene_pose(c.pos, c.look);
    w.frames(2);  // the decoupled view leaves a held origin alone
    const Transform& o = xr->origin()->world_transform();
    expect_vec(o.origin, c.pos, 1e-4f);
    expect_vec(o.forward(), c.forward, 1e-4f);
    expect_vec(o.up(), c.up, 1e-4f);
  }
  EXPECT_TRUE(xr->is_cutscene_held());
  xr->cutscene_end();
  EXPECT_FALSE(xr->is_cutscene_held());
  // The seat is restored by cutscene_end() itself, as no frame runs before this check.
  EXPECT_EQ(xr->origin()->transform(), Transform::at(Vec3(0.0f, 0.6f, -0.5f)));
  EXPECT_EQ(xr->origin()->parent(), p);

  // Without a rig the hold is still taken.
  XRMode bare;
  bare.cutscene_pose(Vec3(1.0f), Vec3(2.0f));
  EXPECT_TRUE(bare.is_cutscene_held());
}

TEST(XRModeRig, TwoMissionsGetTwoRigs) {
  VrWorld w;
  XRMode* xr = w.start();
  w.fake->set_hand_tracked(RIGHT_HAND, true);
  // Weak handles read null once their node is freed, which lets the second pass ask about the
  // first mission's nodes without touching dead memory.
  Weak<TrackingOrigin> first_rig;
  Weak<VRMarkers> first_markers;
  Weak<VRHudAnchor> first_panel;
  Weak<MeshNode> first_laser;
  for (int mission = 0; mission < 2; ++mission) {
    SCOPED_TRACE(mission);
    // The first pass uses the scene the world starts with; the second opens a new one, and
    // attach() must then build afresh although the same XRMode has had a rig before.
    if (mission) w.open_mission("Second");
    CombatShip* p = w.spawn_player();
    xr->attach(p);
    ASSERT_TRUE(xr->ensure_vr_hud());
    w.frames(1);
    ASSERT_NE(xr->vr_gun_pointer(), Vec3(0.0f));
    ASSERT_NE(xr->gun_laser(), nullptr);
    EXPECT_EQ(xr->markers()->parent(), w.scene);
    // The first pass records the handles and the second checks them, after its own rig, panel and
    // laser exist.
    if (mission == 0) {
      first_rig = xr->origin();
      first_markers = xr->markers();
      first_panel = xr->hud_anchor();
      first_laser = xr->gun_laser();
    } else {
      EXPECT_EQ(first_rig.get(), nullptr) << "the old rig went with its mission";
      EXPECT_EQ(first_markers.get(), nullptr);
      EXPECT_EQ(first_panel.get(), nullptr);
      EXPECT_EQ(first_laser.get(), nullptr);
      EXPECT_NE(xr->origin(), nullptr);
    }
  }
  EXPECT_TRUE(xr->active) << "live survives the change of scene";
}

}  // namespace
}  // namespace vx
