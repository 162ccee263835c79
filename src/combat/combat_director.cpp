#include "src/combat/combat_director.h"

#include "engine/core/clock.h"
#include "native/batch_laws.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/native_ext.h"
#include "src/core/registry.h"
#include "src/data/ship_data.h"
#include "src/ship/combat_ship.h"

namespace vx {

CombatDirector::CombatDirector() : Node("CombatDirector") { set_physics_priority(100); }

CombatDirector::~CombatDirector() = default;

void CombatDirector::set_native(std::unique_ptr<NativeMathApi> native) {
  native_ = std::move(native);
  CombatShip::switches.native_collision = true;
}

void CombatDirector::on_attach() {
  if (!native_) native_ = make_native_math();
  // With or without the library the contacts are resolved here, after every ship has moved,
  // so both paths push from the same positions in the same order.
  CombatShip::switches.native_collision = true;
}

void CombatDirector::on_physics_step(double step) {
  (void)step;
  if (AIPilot::all.brains_off) return;  // the ships' own push is off as well then
  Diag* diag = Diag::PROFILING ? svc<Diag>() : nullptr;
  const double t0 = diag ? steady_ms() : 0.0;
  Registry* reg = svc<Registry>();
  if (!reg) return;
  // Every living small ship not arriving.
  ships_.clear();
  pos_.clear();
  vel_.clear();
  rad_.clear();
  for (CombatShip* s : reg->ships()) {
    if (s->is_dead || s->is_capital() || s->warping_in) continue;
    const Vec3 p = s->world_position();
    ships_.push_back(s);
    pos_.insert(pos_.end(), {p.x, p.y, p.z});
    vel_.insert(vel_.end(), {s->velocity.x, s->velocity.y, s->velocity.z});
    rad_.push_back(s->data ? s->data->radius : 6.0f);
  }
  const int n = int(ships_.size());
  if (n >= 2) {
    if (native_)
      native_->resolve_collisions(pos_.data(), vel_.data(), rad_.data(), n, CELL, out_);
    else
      batch::resolve_collisions(pos_.data(), vel_.data(), rad_.data(), n, CELL, scratch_, out_);
    if (out_.size() >= size_t(9 * n)) {
      for (int i = 0; i < n; ++i) {
        CombatShip* s = ships_[size_t(i)];
        const float* o = out_.data();
        // Only a contact moves a ship: writing back an unchanged position would still mark
        // the ship's whole subtree's transforms dirty.
        const Vec3 p(o[3 * i], o[3 * i + 1], o[3 * i + 2]);
        if (p != Vec3(pos_[size_t(3 * i)], pos_[size_t(3 * i + 1)], pos_[size_t(3 * i + 2)]))
          s->set_world_position(p);
        s->velocity = Vec3(o[3 * (n + i)], o[3 * (n + i) + 1], o[3 * (n + i) + 2]);
      }
      // Ram damage, with the other ship as attacker when the index is one of ours.
      for (int i = 0; i < n; ++i) {
        const float closing = out_[size_t(3 * (2 * n + i))];
        const float other = out_[size_t(3 * (2 * n + i) + 1)];
        if (!(closing > RAM_THRESHOLD)) continue;
        CombatShip* s = ships_[size_t(i)];
        const int j = other >= 0.0f && other < float(n) ? int(other) : -1;
        CombatShip* attacker = j >= 0 && j != i ? ships_[size_t(j)] : nullptr;
        s->take_damage(0.0f, (closing - RAM_THRESHOLD) * RAM_FACTOR, s->world_position(), attacker);
      }
    }
  }
  if (diag) diag->prof("cdir", steady_ms() - t0);
}

}  // namespace vx
