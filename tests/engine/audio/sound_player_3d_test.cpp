// Positional players through a stereo loopback device.
#include "engine/audio/sound_player_3d.h"

#include <gtest/gtest.h>

#include "tests/engine/audio/audio_test_util.h"

namespace vx {
namespace {

using namespace audio_test;

struct Ears {
  float left, right;
};

Ears listen(LoopbackRig& rig) {
  Rendered r = rig.render(0.2);
  size_t skip = size_t(0.05 * r.rate);  // past any gain ramp
  return {peak(r.channel(0), skip), peak(r.channel(1), skip)};
}

TEST(SoundPlayer3D, FullWithinUnitSizeFadingBeyondSilentPastMaxDistance) {
  // The same tone unpanned, as the reference for "loud".
  float reference;
  {
    LoopbackRig rig;
    rig.player(tone_stream(440, 1.0, true))->play();
    Ears e = listen(rig);
    reference = e.left;
    ASSERT_GT(reference, 0.1f);
  }
  struct Case {
    float distance;
    float expected;  // of the reference
  } cases[] = {
      {0.0f, 1.0f},                                      // at the listener
      {8.0f, 1.0f},                                      // within the unit size
      {40.0f, 10.0f / 40.0f}, {200.0f, 10.0f / 200.0f},  // at the greatest distance still heard
      {201.0f, 0.0f},                                    // just past it
      {5000.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    LoopbackRig rig;
    auto* p = rig.player<SoundPlayer3D>(tone_stream(440, 1.0, true));
    p->set_near_distance(10.0f);
    p->set_far_distance(200.0f);
    // Straight ahead, so both ears hear it alike.
    p->set_position(FORWARD * c.distance);
    p->play();
    Ears e = listen(rig);
    if (c.expected == 0.0f) {
      EXPECT_LT(e.left + e.right, 1e-5f);
      EXPECT_TRUE(p->is_playing());  // silent by distance, still playing
    } else {
      EXPECT_NEAR(e.left / reference, c.expected, 0.03f * c.expected + 0.002f);
      EXPECT_NEAR(e.left, e.right, 0.02f * e.left);
    }
  }
}

TEST(SoundPlayer3D, FollowsItsNodeAndTheListener) {
  LoopbackRig rig;
  auto* ship = rig.tree.root()->make_child<WorldNode>("Ship");
  auto* hum = ship->make_child<SoundPlayer3D>();
  hum->set_stream(tone_stream(440, 1.0, true));
  hum->set_near_distance(30.0f);
  hum->set_far_distance(1500.0f);
  hum->play();

  ship->set_position(RIGHT * 20.0f);  // to the listener's right
  Ears e = listen(rig);
  EXPECT_GT(e.right, 0.1f);
  EXPECT_LT(e.left, 0.1f * e.right);

  ship->set_position(-RIGHT * 20.0f);  // the child moved with its ship
  e = listen(rig);
  EXPECT_GT(e.left, 0.1f);
  EXPECT_LT(e.right, 0.1f * e.left);

  // Turning the listener by 180 degrees swaps the ears, set directly...
  rig.device->set_listener_transform(Transform(basis_from_axis_angle(UP, PI), Vec3(0.0f)));
  e = listen(rig);
  EXPECT_GT(e.right, 0.1f);
  EXPECT_LT(e.left, 0.1f * e.right);

  // ...or through a camera node that the device follows.
  auto* camera = rig.tree.root()->make_child<WorldNode>("Camera");
  rig.device->set_listener_node(camera);
  e = listen(rig);
  EXPECT_GT(e.left, 0.1f);
  EXPECT_LT(e.right, 0.1f * e.left);
  camera->rotate_local(UP, PI);
  e = listen(rig);
  EXPECT_GT(e.right, 0.1f);
  EXPECT_LT(e.left, 0.1f * e.right);

  // The listener moving away past the greatest distance silences it.
  camera->set_position(Vec3(0.0f, 0.0f, 2000.0f));
  e = listen(rig);
  EXPECT_LT(e.left + e.right, 1e-5f);
}

}  // namespace
}  // namespace vx
