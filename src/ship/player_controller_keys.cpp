// PlayerController, second half: the weapon, targeting and wing-command keys, read in the
// same frame right after the flight inputs, and the subtarget that follows the nose.
#include <array>

#include "engine/audio/sound_sink.h"
#include "engine/input/input_state.h"
#include "engine/render/camera.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/lock_system.h"
#include "src/combat/weapon_system.h"
#include "src/core/event_bus.h"
#include "src/core/registry.h"
#include "src/data/weapon_data.h"
#include "src/ship/combat_ship.h"
#include "src/ship/guided_missile_pilot.h"
#include "src/ship/player_controller.h"
#include "src/ship/support_manager.h"
#include "src/ship/target_manager.h"

namespace vx {

namespace {

// One row per order key: the input action, the order given, whether the current target goes with
// it, and the radio line sent once at least one wingman has been ordered.
struct WingCommand {
  const char* action;
  AIPilot::Order order;
  bool with_target;
  const char* ack;
};

// Tried in this order; the first pressed wins, so one frame gives at most one order.
constexpr std::array<WingCommand, 4> WING_COMMANDS{{
    {"cmd_attack_target", AIPilot::Order::ATTACK_TARGET, true, "Engaging your target!"},
    {"cmd_cover_me", AIPilot::Order::COVER_ME, false, "Covering you, lead."},
    {"cmd_form_up", AIPilot::Order::FORM_UP, false, "Forming up."},
    {"cmd_disarm", AIPilot::Order::ATTACK_SUBSYSTEM, true, "Targeting subsystems."},
}};

// Fixed speaker of the acknowledgement, whichever wingmen took the order.
constexpr const char* WING_SPEAKER = "Alpha 2";
const Color WING_COLOR(0.4f, 0.8f, 1.0f, 1.0f);

}  // namespace

// Held weakly, so the pilot node belongs to the tree and this reads null once that node is gone.
GuidedMissilePilot* PlayerController::guided_pilot() const { return pilot_.get(); }

void PlayerController::weapon_keys(InputState& in) {
  CombatShip* s = ship.get();
  auto* ws = s->find<WeaponSystem>("WeaponSystem");
  if (!ws) return;  // countermeasure and support belong to an armed ship too

  // Copied as a level each frame, unlike the secondary below, so primary fire lasts exactly as
  // long as the key is held.
  ws->firing_primary = in.is_held("fire_primary");

  // One secondary shot per press: holding the trigger does not empty the rack.
  const bool secondary = in.is_held("fire_secondary");
  // Fires on the change from released to held: held over frames 1 to 30 it launches on frame 1
  // only, and needs a frame with the key up before the next shot.
  if (secondary && !secondary_was_held_) {
    const WeaponData* selected = ws->active_secondary();
    if (selected && selected->player_guided) {
      guided_launch(selected);
    } else {
      const auto* lock = s->find<LockSystem>("LockSystem");
      // Without a lock system or a locked target the shot goes out with a null target.
      ws->fire_secondary(lock ? lock->locked_target.get() : nullptr);
    }
  }
  // Must come after the test above; stored earlier, it would always equal the current state and no
  // shot would ever start.
  secondary_was_held_ = secondary;

  if (in.was_pressed("cycle_primary")) ws->cycle_primary();
  if (in.was_pressed("cycle_secondary")) ws->cycle_secondary();
  if (in.was_pressed("countermeasure")) s->launch_countermeasure();
  if (in.was_pressed("call_support")) {
    if (auto* support = s->find<SupportManager>("SupportManager")) support->request();
  }
}

// Hands the view and the controls to a guided missile until its pilot calls back. The weapon flown
// is the one consume_active_secondary returns, so the argument is not read.
void PlayerController::guided_launch(const WeaponData*) {
  CombatShip* s = ship.get();
  // Both early returns come before the weapon is consumed: a press during a flight, or with no
  // current camera, costs no missile.
  if (GuidedMissilePilot* p = pilot_.get(); p && p->is_active()) return;
  Camera* cam = Camera::current_in(tree());
  if (!cam) return;
  auto* ws = s->find<WeaponSystem>("WeaponSystem");
  const WeaponData* weapon = ws ? ws->consume_active_secondary() : nullptr;
  if (!weapon) {
    play_sound(this, "warn", 1.0, -10.0);
    return;
  }
  // The pilot node is made once and used again for later launches.
  GuidedMissilePilot* pilot = pilot_.get();
  if (!pilot) {
    pilot = make_child<GuidedMissilePilot>();
    pilot_ = pilot;
  }
  const auto* tm = s->find<TargetManager>("TargetManager");
  CombatShip* target = tm ? tm->target.get() : nullptr;

  set_active(false);
  s->in_turn = Vec3(0.0f);
  // The callback outlives this call, so it holds the controller weakly; if the controller is freed
  // during the flight, the hand-back does nothing.
  Weak<PlayerController> self(this);
  auto hand_back = [self] {
    if (PlayerController* c = self.get()) c->set_active(true);
  };
  // The missile stays spent when the flight cannot start.
  if (!pilot->begin(s, cam, tree()->current_scene(), weapon, s->forward_dir(), target,
                    hand_back)) {
    set_active(true);
  }
}

void PlayerController::target_keys(InputState& in) {
  auto* tm = ship.get()->find<TargetManager>("TargetManager");
  if (!tm) return;
  // Runs before the keys so that the comparison with tm->target below works on the validated
  // target.
  tm->validate();
  const Camera* cam = Camera::current_in(tree());
  if (in.was_pressed("target_nearest_enemy")) tm->target_nearest_enemy();
  if (in.was_pressed("target_next_enemy")) {
    // The ship on the line of sight first; pressed again on it, the next hostile by distance.
    CombatShip* sighted = tm->reticle_target(cam);
    // An empty line of sight takes the cycling branch as well.
    if (sighted && sighted != tm->target.get()) {
      tm->set_target(sighted);
    } else {
      tm->cycle_enemy(1);
    }
  }
  if (in.was_pressed("target_next")) tm->cycle(1);
  if (in.was_pressed("target_prev")) tm->cycle(-1);
  if (in.was_pressed("target_in_reticle")) tm->target_in_reticle(cam);
  if (in.was_pressed("target_attacker")) tm->target_attacker();
  if (in.was_pressed("target_friendly")) tm->target_friendly();
  if (in.was_pressed("target_subsystem")) tm->cycle_subsystem();
  // Each key has its own test, in this order, so a clear pressed together with a selection key has
  // the last word.
  if (in.was_pressed("target_clear")) tm->clear();
}

// Picks the living subsystem of a targeted capital ship that appears nearest to the nose on
// screen, and makes it the subtarget.
void PlayerController::subsystem_aim() {
  CombatShip* s = ship.get();
  auto* tm = s->find<TargetManager>("TargetManager");
  if (!tm) return;
  const CombatShip* t = tm->target.get();
  const Camera* cam = Camera::current_in(tree());
  if (!t || !t->is_capital() || !cam) return;
  // The nose is projected from a point far ahead of the ship instead of taking the screen centre,
  // since the camera need not sit on the ship's axis.
  const Vec3 bore = s->world_position() + s->forward_dir() * SUBSYSTEM_BORE;
  if (cam->is_behind(bore)) return;
  const Vec2 bore_px = cam->to_screen(bore);

  ShipPart* best = nullptr;
  // Starting at the limit makes it the pick radius too: parts at 60 and 40 px give the one at 40,
  // while a part at exactly 90 px is not taken.
  float best_px = SUBSYSTEM_PICK_PX;
  for (ShipPart* part : t->get_subsystems()) {
    if (!part || !part->alive) continue;
    const Vec3 at = part->world_position();
    if (cam->is_behind(at)) continue;
    const float px = glm::length(cam->to_screen(at) - bore_px);
    if (px < best_px) {
      best_px = px;
      best = part;
    }
  }
  // With no part in range the earlier subtarget stays, so it does not drop when the nose drifts
  // off.
  if (best && best != tm->subtarget.get()) tm->subtarget = best;
}

void PlayerController::wing_orders(InputState& in) {
  const WingCommand* chosen = nullptr;
  for (const WingCommand& c : WING_COMMANDS) {
    if (in.was_pressed(c.action)) {
      chosen = &c;
      break;
    }
  }
  if (!chosen) return;
  CombatShip* s = ship.get();
  auto* registry = svc<Registry>();
  if (!registry) return;
  // Stays null for orders that take no target, and also when nothing is targeted; set_order is
  // given it either way.
  CombatShip* target = nullptr;
  if (chosen->with_target) {
    if (const auto* tm = s->find<TargetManager>("TargetManager")) target = tm->target.get();
  }
  int ordered = 0;
  for (CombatShip* mate : registry->get_by_faction(s->faction)) {
    if (mate == s) continue;
    auto* pilot = mate->find<AIPilot>("AIPilot");
    // Other ships of the faction that have a pilot but are not wingmen keep their own orders.
    if (!pilot || !pilot->is_wingman) continue;
    pilot->set_order(chosen->order, target);
    ++ordered;
  }
  if (ordered == 0) return;  // nobody to answer
  // Sent after the loop, so three wingmen ordered still give one radio line.
  if (auto* bus = svc<EventBus>()) bus->radio_message.emit(WING_SPEAKER, chosen->ack, WING_COLOR);
  play_sound(this, "ui_click", 1.0, -12.0);
}

}  // namespace vx
