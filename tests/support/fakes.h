#pragma once
// The fakes the unit tests put in the game's service slots: each records what the game asked
// of it, in order, and does nothing else. One per slot kind: sounds ("Audio"), the ship's hit
// effects ("Effects", three flavours for the ship, weapon and rock suites), co-op missile
// launches (NetGame) and log uploads (LogPoster).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/render/decal.h"
#include "src/core/log_poster.h"
#include "src/core/net_game.h"
#include "src/ship/combat_ship.h"
#include "src/ship/ship_effects.h"
#include "engine/audio/sound_sink.h"

namespace vx {

// Whatever the ship plays, in order.
class RecordingAudio : public Node, public SoundSink {
 public:
  struct Played {
    std::string key;
    double pitch, db;
  };
  RecordingAudio() : Node("Audio") {}
  void play(const std::string& key, double pitch, double volume_db) override {
    played.push_back({key, pitch, volume_db});
  }
  // Adds one for each entry whose whole key matches; a key that was never played gives 0.
  int count(const std::string& key) const {
    int n = 0;
    for (const Played& p : played) n += p.key == key;
    return n;
  }
  std::vector<Played> played;
};

class RecordingEffects : public Node, public ShipEffects {
 public:
  // Where a call has a number and no direction to keep, dir carries the number in all three
  // components: a damage trail of severity 0.5 is stored as (0.5, 0.5, 0.5). Debris and beam
  // scorches store zero there.
  struct Call {
    Vec3 pos, dir;
  };
  RecordingEffects() : Node("Effects") {}
  void hull_spark(const Vec3& pos, const Vec3& dir) override { sparks.push_back({pos, dir}); }
  void hull_spark_source(CombatShip*, const Vec3& pos, const Vec3& normal) override {
    sources.push_back({pos, normal});
  }
  void magma_plume(const Vec3& pos, const Vec3& up) override { plumes.push_back({pos, up}); }
  bool use_cinematic_fx() const override { return cinematic; }
  // A decal under the ship for each scorch, as the hit effects make them.
  Node* laser_hit(CombatShip* ship, const Vec3& pos, const Vec3&, float scale) override;
  void damage_trail(const Vec3& pos, const Vec3&, float severity) override {
    smoke.push_back({pos, Vec3(severity)});
  }
  // Capital parts and deaths.
  void _on_explosion(const Vec3& pos, float scale, const Vec3& dir, const Vec3&) override {
    explosions.push_back({pos, Vec3(scale)});
  }
  void ship_chunks(const Vec3& pos, float scale, const Vec3&) override {
    chunks.push_back({pos, Vec3(scale)});
  }
  // The call is recorded whichever answer debris_ok gives, so a test can check that debris was
  // asked for and also steer what the caller does next.
  bool ship_debris(WorldNode*, const Vec3& pos, const Vec3&, float, float, bool) override {
    debris.push_back({pos, Vec3(0.0f)});
    return debris_ok;
  }
  void hull_fire(Node*, float) override { ++fires; }
  void prepare_ship_debris(WorldNode* vis) override { prepared.push_back(vis); }
  void shield_impact(const Vec3& pos, const Vec3& n, const Color&) override {
    shield_impacts.push_back({pos, n});
  }
  // Hands back a real node, owned by parent, so the caller can go on using it; parent must not be
  // null. Only the duration is recorded.
  WorldNode* beam_charge(Node* parent, const Color&, float dur) override {
    charges.push_back(dur);
    return parent->make_child<WorldNode>("Charge");
  }
  void beam_scorch(const Vec3& pos, const Color&, float) override { scorches.push_back({pos, Vec3(0)}); }
  std::vector<Call> explosions, chunks, debris, shield_impacts, scorches;
  std::vector<float> charges;
  int fires = 0;
  // Borrowed pointers: they are good for comparing, and may be followed only while the visual is
  // still alive.
  std::vector<WorldNode*> prepared;  // visuals whose wreck was made ready at build
  bool debris_ok = false;
  std::vector<Call> sparks, sources, plumes, smoke;
  // Filled by laser_hit, whereas scorches is filled by beam_scorch, so the two lists do not pair
  // up by index.
  std::vector<float> scorch_scales;
  bool cinematic = false;
};

// The scale goes into the list, while the position can be read from the decal itself. The ship
// must not be null, as it becomes the decal's owner.
inline Node* RecordingEffects::laser_hit(CombatShip* ship, const Vec3& pos, const Vec3&,
                                         float scale) {
  scorch_scales.push_back(scale);
  auto* d = ship->make_child<Decal>();
  // Set after the decal has joined the ship, because a world position has to be worked out against
  // the parent.
  d->set_world_position(pos);
  return d;
}

// Keeps muzzle flashes and beam hits with their colours; sparks and plumes are dropped.
class MuzzleEffects : public Node, public ShipEffects {
 public:
  struct Flash {
    Vec3 pos;
    Color color;
  };
  MuzzleEffects() : Node("Effects") {}
  void hull_spark(const Vec3&, const Vec3&) override {}
  void hull_spark_source(CombatShip*, const Vec3&, const Vec3&) override {}
  void magma_plume(const Vec3&, const Vec3&) override {}
  void muzzle(const Vec3& pos, const Color& color, float) override {
    flashes.push_back({pos, color});
  }
  void beam_impact_burst(const Vec3& pos, const Color& color) override {
    bursts.push_back({pos, color});
  }
  void beam_scorch(const Vec3& pos, const Color& color, float size) override {
    scorches.push_back({pos, color});
    scorch_sizes.push_back(size);
  }
  std::vector<Flash> flashes;
  std::vector<Flash> bursts, scorches;  // beam spikes
  // Pushed in the same call as scorches, so entry i here is the size of scorches[i].
  std::vector<float> scorch_sizes;
};

class RecordingNetGame : public NetGame {
 public:
  // Weak handles, since a ship may be gone by the time the test reads the launch.
  struct Launch {
    Weak<CombatShip> ship, target;
  };
  void on_missile_fired(CombatShip* ship, CombatShip* target) override {
    launches.push_back({ship, target});
  }
  std::vector<Launch> launches;
};

class RockEffects : public Node, public ShipEffects {
 public:
  struct Spark {
    Vec3 pos, dir;
  };
  struct Debris {
    Vec3 pos;
    Color color;
    int count;
    float chunk;
    Vec3 vel;
  };
  RockEffects() : Node("Effects") {}
  void hull_spark(const Vec3& pos, const Vec3& dir) override { sparks.push_back({pos, dir}); }
  void hull_spark_source(CombatShip*, const Vec3&, const Vec3&) override {}
  void magma_plume(const Vec3&, const Vec3&) override {}
  // One call makes one entry whatever its count: a burst of 12 chunks is a single Debris with
  // count 12.
  void rock_debris(const Vec3& pos, const Color& color, int count, float chunk,
                   const Vec3& vel) override {
    debris.push_back({pos, color, count, chunk, vel});
  }
  std::vector<Spark> sparks;
  std::vector<Debris> debris;
};

// Keeps every post; the test ends them (or never does: a server that never answers).
class FakePoster final : public LogPoster {
 public:
  struct Pending {
    LogPost post;
    std::function<void()> done;
  };
  // A refused post is neither stored nor given its done call; the false return is all the caller
  // gets.
  bool post(const LogPost& p, std::function<void()> done) override {
    if (refuse) return false;
    posts.push_back({p, std::move(done)});
    return true;
  }
  // The callback is moved out of its slot before it runs. A second finish of the same post
  // therefore does nothing, and a callback that posts again may grow the vector without moving the
  // function being run. The entry itself stays, so later indices do not shift. i must be below
  // posts.size().
  void finish(size_t i) {
    if (posts[i].done) std::exchange(posts[i].done, nullptr)();
  }
  // Copies of the bodies in posting order, finished posts included and refused ones absent.
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const Pending& p : posts) out.push_back(p.post.body);
    return out;
  }
  bool refuse = false;
  std::vector<Pending> posts;
};

}  // namespace vx
