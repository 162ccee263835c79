#include "src/mission/tunnel_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "src/core/touch.h"

namespace vx {

namespace {

double smoothstep(double a, double b, double x) {
  if (x <= a) return 0.0;
  if (x >= b) return 1.0;
  const double t = (x - a) / (b - a);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

TunnelRun::TunnelRun() : WorldNode("Tunnel") {
  _build_queue.reserve(WINDOW_AHEAD + WINDOW_BEHIND + 1);
  free_scratch_.reserve(WINDOW_AHEAD + WINDOW_BEHIND + 1);
}

TunnelRun::~TunnelRun() = default;

uint64_t TunnelRun::mix_hash(uint64_t n) {
  // The finaliser of a well-known 64-bit mixer: every input bit reaches every output bit.
  n ^= n >> 30;
  n *= 0xbf58476d1ce4e5b9ull;
  n ^= n >> 27;
  n *= 0x94d049bb133111ebull;
  n ^= n >> 31;
  return n;
}

// --- set-up ---

void TunnelRun::setup(const Dict& block, WorldNode* player) {
  if (set_up_) return;
  set_up_ = true;
  _cfg = block.is_object() ? block : Dict::object();
  _player = player;
  const Touch* touch = svc<Touch>();
  _low = touch && touch->active;

  _block = TunnelBlock::read(_cfg);
  _seg_len = _block.seg_len;
  _radius = _block.radius;
  _segs = _block.segments;
  _rng.seed_with(uint64_t(_block.seed));
  _vistas = _block.vistas;

  build_course();
  if (_block.has_reactor) {
    _reactor_seg = _block.reactor_seg;
    _reactor_hp = _block.reactor_hp;
    _reactor_off = (_reactor_seg + 0.5) * _seg_len;
    _barrier_off = std::min(_reactor_off + BARRIER_AHEAD, _total - BARRIER_END_GAP);
  }
  build_zones();
  build_plans();
  make_materials();
  for (int i = 0; i < std::min(WINDOW_AHEAD, _segs); ++i) _build_segment(i);
}

void TunnelRun::build_course() {
  _curve.clear();
  _curve.set_bake_interval(BAKE_INTERVAL);
  const float seg = float(_seg_len);
  const float handle = HANDLE * seg;
  Mat3 frame(1.0f);  // right +X, up +Y, backward +Z
  Vec3 pos(0.0f);
  _curve.add_point(pos, Vec3(0.0f), -frame[2] * handle);
  for (int i = 0; i < _segs; ++i) {
    // The draw order is binding: every machine must get the same course from one seed.
    double yaw = _rng.range(-0.42, 0.42);
    const double pitch = _rng.range(-0.3, 0.3);
    if (i % 5 == 3) yaw = _rng.range(-0.7, 0.7);  // every fifth bend is a sharper one
    // The pitch turns about the right axis the frame had before the yaw, not after it.
    const Vec3 up = frame[1], right = frame[0];
    frame = basis_from_axis_angle(up, float(yaw)) * frame;
    frame = basis_from_axis_angle(right, float(pitch)) * frame;
    frame = orthonormalized(frame);
    const Vec3 forward = -frame[2];
    pos += forward * seg;
    _curve.add_point(pos, -forward * handle, forward * handle);
  }
  _curve.bake();
  _total = _curve.length();
}

void TunnelRun::build_zones() {
  _zones.clear();
  for (const auto* list : {&_block.narrows, &_block.halls})
    for (const TunnelZoneRecord& z : *list) {
      const double s = z.at_seg * _seg_len;
      _zones.push_back({s, s + _seg_len * z.len, z.radius});
    }
}

void TunnelRun::build_plans() {
  // A gate or fan stands at the middle of its segment when "at_seg" is whole.
  _gates.clear();
  for (const TunnelGateRecord& g : _block.gates)
    _gates.push_back({g.at_seg * _seg_len + 0.5 * _seg_len, g.period, {}, {}});
  _fans.clear();
  for (const TunnelFanRecord& f : _block.fans)
    _fans.push_back({f.at_seg * _seg_len + 0.5 * _seg_len, f.speed, f.blades, {}, {}});
  _drone_packs.clear();
  for (const TunnelCountRecord& d : _block.drones) _drone_packs.push_back({d.at_seg, d.count, false});
  _foes.reserve(16);
}

// --- the course ---

Transform TunnelRun::frame_at(double offset) const {
  const float total = float(_total);
  const float o = std::clamp(float(offset), 0.0f, total);
  const Vec3 p = _curve.point_at(o);
  Vec3 forward = _curve.point_at(std::min(o + 2.0f, total)) - p;
  if (glm::length(forward) > 0.0005f) {
    forward = glm::normalize(forward);
  } else {
    // At the very end: the direction the course had over its last 2 m.
    forward = normalized(_curve.point_at(total) - _curve.point_at(std::max(total - 2.0f, 0.0f)));
    if (glm::length(forward) == 0.0f) forward = FORWARD;
  }
  const Vec3 up = _curve.up_at(o);
  Vec3 right = glm::cross(forward, up);
  if (glm::length(right) < 1e-6f) return Transform(facing(forward), p);
  right = glm::normalize(right);
  const Vec3 up2 = glm::normalize(glm::cross(right, forward));
  return Transform(Mat3(right, up2, -forward), p);
}

double TunnelRun::radius_at(double offset) const {
  double r = _radius;
  for (const Zone& z : _zones) {
    const double blend =
        smoothstep(z.s - ZONE_RAMP, z.s, offset) * (1.0 - smoothstep(z.e, z.e + ZONE_RAMP, offset));
    r += (z.r - r) * blend;
  }
  return r;
}

double TunnelRun::nearest_offset(const Vec3& local_point) const {
  return _curve.nearest_offset(local_point);
}

int TunnelRun::ring_steps(int segment) const {
  const double o0 = segment * _seg_len;
  const double o1 = std::min(o0 + _seg_len, _total);
  return std::max(1, int(std::ceil((o1 - o0) / RING_STEP)));
}

double TunnelRun::ring_offset(int segment, int k) const {
  const double o0 = segment * _seg_len;
  const double o1 = std::min(o0 + _seg_len, _total);
  return o0 + (o1 - o0) * k / ring_steps(segment);
}

bool TunnelRun::has_vista(int segment) const {
  return std::find(_vistas.begin(), _vistas.end(), segment) != _vistas.end();
}

int TunnelRun::vista_side(int segment) const {
  Rng rng(mix_hash(uint64_t(int64_t(segment) * 977)) ^ uint64_t(_block.seed));
  return int(rng.range_int(0, SIDES - 1));
}

bool TunnelRun::is_near_hazard(int segment) const {
  const double mid = segment * _seg_len + 0.5 * _seg_len;
  for (const GatePlan& g : _gates)
    if (std::fabs(g.off - mid) < _seg_len) return true;
  for (const FanPlan& f : _fans)
    if (std::fabs(f.off - mid) < _seg_len) return true;
  return false;
}

// --- streaming ---

void TunnelRun::on_physics_step(double dt) {
  WorldNode* player = _player.get();
  if (!set_up_ || !player) return;
  const double poff = nearest_offset(world_transform().apply_inverse(player->world_position()));
  const int cur = int(poff / _seg_len);

  const int first = std::max(cur - WINDOW_BEHIND, 0);
  const int last = std::min(cur + WINDOW_AHEAD, _segs - 1);
  for (int i = first; i <= last; ++i) {
    if (_active.count(i)) continue;
    if (std::find(_build_queue.begin(), _build_queue.end(), i) != _build_queue.end()) continue;
    _build_queue.push_back(i);
  }
  // One build per step spreads the cost; a segment that left the window while it waited is
  // still built now, and freed again just below.
  if (!_build_queue.empty()) {
    const int next = _build_queue.front();
    _build_queue.erase(_build_queue.begin());
    _build_segment(next);
  }
  free_scratch_.clear();
  for (const auto& [i, node] : _active)
    if (i < cur - WINDOW_BEHIND || i > cur + WINDOW_AHEAD) free_scratch_.push_back(i);
  for (int i : free_scratch_) _free_segment(i);

  _hazard_steps(dt, poff, cur);
}

void TunnelRun::_free_segment(int i) {
  auto it = _active.find(i);
  if (it == _active.end()) return;
  WorldNode* seg = it->second.get();
  _active.erase(it);
  if (seg) {
    // Renamed first: a rebuild before the end of the frame must get the plain name.
    char name[32];
    std::snprintf(name, sizeof name, "Seg%d freed", i);
    seg->set_name(name);
    seg->free_later();
  }
  _forget_segment_hazards(i);
}

}  // namespace vx
