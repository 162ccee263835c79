/*
 * Measures the same box in a small and a big view and judges whether the detail switch follows
 * both of its thresholds. Each call of measure queues three stages: set up a view, wait two
 * frames, then read the metrics and discard the view. Both calls share view_, so the second may
 * only begin once the first has read its result, which the queue's order ensures. The results go
 * to members because the steps run after build has returned.
 */
#include "src/dev/lod_px_test.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"

namespace vx {

void LodPxTest::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<LodPxTest>(); });
}

bool LodPxTest::trips(const ShipLOD::Metrics& m) {
  // Either threshold is enough by itself, and a value exactly on one does not trip it.
  return m.fraction > ShipLOD::NEAR || m.pixels > ShipLOD::PX_NEAR;
}

LodPxTest::Verdict LodPxTest::judge(const ShipLOD::Metrics& small, const ShipLOD::Metrics& big) {
  Verdict v;
  v.frac_match = std::abs(small.fraction - big.fraction) < 0.006f;
  // Both sides of the big view are 6 times those of the small one (7680 / 1280 and 4320 / 720), so
  // a factor of 3 leaves ample room while still failing if the pixels do not grow with the view.
  v.px_scaled = big.pixels > 3.0f * small.pixels;
  v.small_skeleton = !trips(small);
  v.big_detailed = trips(big);
  return v;
}

std::string LodPxTest::view_line(const char* label, const ShipLOD::Metrics& m) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "LOD_PX  %s  frac=%.3f px=%.0f  -> %s", label, double(m.fraction),
                double(m.pixels), trips(m) ? "DETAILED" : "skeleton");
  return buf;
}

std::string LodPxTest::verdict_line(const Verdict& v) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "LOD_PX_TEST frac_match=%s px_scaled=%s small_skeleton=%s big_detailed=%s "
                "NEAR=%.2f PX_NEAR=%.0f => %s",
                fmt_bool(v.frac_match).c_str(), fmt_bool(v.px_scaled).c_str(),
                fmt_bool(v.small_skeleton).c_str(), fmt_bool(v.big_detailed).c_str(),
                double(ShipLOD::NEAR), double(ShipLOD::PX_NEAR), v.pass() ? "PASS" : "FAIL");
  return buf;
}

void LodPxTest::measure(IVec2 size, ShipLOD::Metrics* out) {
  // A view of its own: a camera at the origin looking along -Z whose projection is that of a
  // view of the given size, and the holder in front of it.
  then([this, size] {
    auto* v = make_child<WorldNode>("LodPxView");
    auto* c = v->make_child<Camera>("LodPxCamera");
    c->set_fov(FOV);
    c->set_far(20000.0f);
    c->set_viewport_size(Vec2(float(size.x), float(size.y)));
    auto holder = std::make_unique<ShipLOD>("Visual");
    auto skel = std::make_unique<WorldNode>("Skeleton");
    skel->make_child<MeshNode>("Box", Mesh::from_arrays(make_box(Vec3(BOX))));
    holder->setup(std::move(skel), "", 0.0f);
    holder->set_position(Vec3(0.0f, 0.0f, -distance));
    v->add_child(std::move(holder));
    view_ = Weak<WorldNode>(v);
  });
  wait_frames(2);
  then([this, size, out] {
    WorldNode* v = view_.get();
    // Looked up by name from the view, so that no raw pointer has to last through the frames
    // between the two steps.
    Camera* c = v ? v->find<Camera>("LodPxCamera") : nullptr;
    ShipLOD* l = v ? v->find<ShipLOD>("Visual") : nullptr;
    // A drawn frame sizes every camera to the window: the view's size is set again here.
    if (c) c->set_viewport_size(Vec2(float(size.x), float(size.y)));
    *out = c && l ? l->_screen_metrics(*c) : ShipLOD::Metrics{};
    // The view goes as soon as it is read; the metrics have already been copied to out.
    if (v) v->free_later();
  });
}

void LodPxTest::build() {
  measure(SMALL, &small_);
  measure(BIG, &big_);
  // The lines are made in a queued step because small_ and big_ still hold their defaults while
  // build runs.
  then([this] {
    say(view_line("small(1280x720)", small_));
    say(view_line("big(7680x4320) ", big_));
    finish(verdict_line(judge(small_, big_)));
  });
}

}  // namespace vx
