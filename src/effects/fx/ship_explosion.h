#pragma once
// ShipExplosion: the layered cinematic explosion of a destroyed ship. Light flashes, a glare
// and god rays, a heat shimmer, a sequence of shader fireballs, a shock ring, smoke or fire
// clouds, sprays of molten droplets, sparks, embers and ash, plasma balls and molten jets, all
// scaled by the ship's size (`blast_scale`, S) and violence (`intensity`, I), tinted by a
// palette, thinned with distance (`detail`) and stretched in time with size.
//
// Set the fields, add it to the scene, then place it: everything is decided when it enters the
// tree (the delayed fireballs and plasma balls only wait for their moment). It drifts with the
// wreck and ends after 11 x D seconds; its elements hide when their animation ends, particles
// end with the node.
//
// Every fade and growth is a plain record stepped by the explosion's own frame, and every
// element it shows is a child kept for its next use: an explosion made with a `keeper` is
// offered to it at its end instead of freeing itself, and once reset() and entered again
// (start()) it shows new elements on the children it already has, so a warm pool builds
// nothing per death. Its first entry already makes, hidden, every element, layer and jet the
// largest plan can show at once, so a kept explosion never grows for a bigger blast later.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/easing.h"
#include "engine/core/world_node.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "src/effects/fx/fx.h"

namespace vx {

class MeshNode;
class ParticleEmitter;
class PointLight;

class ShipExplosion : public WorldNode {
 public:
  // What the entry decided, for the effects' callers and tests: element counts and the particle
  // amounts asked of Fx::burst (before its own touch and low-end factor).
  struct Plan {
    bool heat_wave = false;
    int fireballs = 0;  // the first at once, the rest delayed
    int plasma = 0;     // delayed
    enum class Cloud { NONE, SMOKE, FIRE } cloud = Cloud::NONE;
    int smoke_puffs = 0;
    int jets = 0;
    int droplets = 0, sparks = 0, fire_elements = 0, embers = 0, ash = 0;
  };

  ShipExplosion() : WorldNode("ShipExplosion") {}

  Vec3 base_velocity{0.0f};         // of the dying ship; the explosion drifts at 0.4 of it
  std::optional<FxPalette> palette;  // none: pick_palette() at entry
  float intensity = 1.0f;           // violence: counts, speeds and jets grow with it
  Vec3 ring_normal{0.0f};           // of the shock ring's plane; zero: a random orientation
  float blast_scale = 1.0f;         // size: every length and the duration grow with it
  float detail = 1.0f;              // share of particles and pieces, 0 to 1

  // Orange (62 %), blue (25 %) or green (13 %), from one uniform draw.
  static FxPalette pick_palette();
  static FxPalette palette_for(double r);
  // The shared fireball sphere (radius 1, 48 x 32), also used by blasts and the plasma core.
  static std::shared_ptr<Mesh> fireball_mesh();

  // Derived at entry: P = 1 / sqrt(clamp(detail, 0.05, 1)) (fewer particles drawn larger), D =
  // clamp(S^1.7, 0.16, 2.2), and a layer's count C(x) = max(1, x x detail rounded).
  float size_factor() const { return P_; }
  float duration_factor() const { return D_; }
  int count(double x) const;
  const Plan& plan() const { return plan_; }

  // Offered the ended explosion (FxKeeper::take_back); none, or a refusal: it frees itself.
  Weak<Node> keeper;
  // A kept explosion back to the state of a new one that holds its old children: the fields
  // at their defaults (the keeper stays), identity transform, shown, every element hidden with
  // no particle, no light and nothing pending. start() enters it again.
  void reset();
  // The entry (what on_attach does); once per reset. Needs the tree.
  void start();
  // Ended and handed to its keeper: it does nothing until reset().
  bool is_retired() const { return retired_; }
  // Seconds since its entry.
  double age() const { return age_; }

  void on_attach() override;
  void on_frame(double dt) override;

 private:
  enum class Kind { GLARE, RAYS, WAVE, FIREBALL, RING, SMOKE };
  // One shown mesh element: from its start it grows from `from` to `to` (scale) over
  // `seconds` on trans (ease out), its material's progress going 0 to 1 alongside (shader
  // elements) or its albedo fading out (the glare); hidden at the end.
  struct Element {
    Kind kind = Kind::FIREBALL;
    Weak<MeshNode> node;
    std::shared_ptr<Material> material;  // its own
    double start = 0.0, seconds = 1.0;
    float from = 1.0f, to = 1.0f;
    Trans trans = Trans::LINEAR;
    bool grows = false, live = false;
    bool touch = false;  // its shader is the touch twin
  };
  // A light fading from `from` to dark over `seconds`, ease out.
  struct Fade {
    Weak<PointLight> light;
    float from = 0.0f;
    double seconds = 1.0;
    Trans trans = Trans::LINEAR;
  };
  // A fireball waiting for its moment: the plasma balls draw their place and size then.
  struct Pending {
    double at = 0.0;
    bool plasma = false;
    Vec3 offset{0.0f};
    float size = 1.0f;
  };
  struct Jet {
    Weak<WorldNode> holder;
    Weak<PointLight> light;
    float light_from = 0.0f;
    bool live = false;
  };

  // What the largest plan shows at once: the first fireball, 15 delayed and 4 plasma balls
  // may all burn together; up to 4 smoke puffs and 3 jets.
  static constexpr int MAX_FIREBALLS = 16 + 4;
  static constexpr int MAX_SMOKE_PUFFS = 4;
  static constexpr int MAX_JETS = 3;
  static constexpr int FIRE_ELEMENTS_MAX = 22;
  // Room made for the particles of a blast up to the most violent fighter's (a bomber's
  // intensity, and a jet's power at that intensity and a large fighter's size); a bigger
  // blast (a capital ship's) grows its layers once.
  static constexpr float BUDGET_INTENSITY = 1.7f;
  static constexpr float BUDGET_JET_POWER = 4.5f;
  // Every child the largest plan needs, made hidden and idle (once, at the first entry). The
  // materials are given every parameter the plans set, so no later use adds one.
  void provision();
  Element& make_element(Kind kind, const char* name, const std::shared_ptr<Mesh>& mesh);
  Jet& make_jet();
  Element& element(Kind kind, const char* name, const std::shared_ptr<Mesh>& mesh);
  void fireball(const Vec3& offset, float size, float energy, float life);
  void smoke_cloud(float k, float f);
  void grow(Element& e, float from, float to, double seconds, Trans trans);
  PointLight* light(Weak<PointLight>& slot, const char* name);
  ParticleEmitter* layer(Weak<ParticleEmitter>& slot, const char* name, int amount,
                         double lifetime, float vmin, float vmax, const BurstOptions& o);
  void start_jet(const Vec3& dir, float power);
  void step_records();
  void end();

  float P_ = 1.0f, D_ = 1.0f;
  Plan plan_;
  bool entered_ = false, retired_ = false, provisioned_ = false;
  double age_ = 0.0;
  Weak<PointLight> flash_, glow_;
  Fade fades_[2];
  std::vector<Element> elements_;
  std::vector<Pending> pending_;
  std::vector<Jet> jets_;
  Weak<ParticleEmitter> droplets_, sparks_, fire_, embers_, ash_;
};

}  // namespace vx
