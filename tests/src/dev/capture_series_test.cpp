// The explosion and missile captures, each run through the game's services headless as the
// executable runs it (null renderer, no native library): what they build, what they start and
// when, and the lines they print in their order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/render/mesh_node.h"
#include "engine/render/null_renderer.h"
#include "src/ai/ai_pilot.h"
#include "src/combat/projectile.h"
#include "src/combat/projectile_pool.h"
#include "src/core/event_bus.h"
#include "src/core/touch.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dogfight_test.h"
#include "src/dev/exhaust_shot.h"
#include "src/dev/explo_shot.h"
#include "src/dev/fx_shot.h"
#include "src/dev/missile_compare.h"
#include "src/dev/smoke_shot.h"
#include "src/effects/effects.h"
#include "src/effects/exhaust_field.h"
#include "src/effects/fx/ship_explosion.h"
#include "src/ship/combat_ship.h"
#include "tests/support/game_world.h"
#include "tests/support/math_expect.h"

namespace vx {
namespace {

// Compares the channels one by one, so a failure names the channel that differs, and within a few
// float steps, so that a rounding difference does not count.
void expect_color(const Color& got, const Color& want) {
  EXPECT_FLOAT_EQ(got.r, want.r);
  EXPECT_FLOAT_EQ(got.g, want.g);
  EXPECT_FLOAT_EQ(got.b, want.b);
  EXPECT_FLOAT_EQ(got.a, want.a);
}

// The whole game in a user folder of its own, with these user arguments ("{dir}" stands for
// that folder) and a null renderer that draws after every frame.
struct SeriesWorld : GameWorld {
  // The process id and a running number give every world in the run its own folder, so test
  // processes running side by side cannot overwrite each other's pictures.
  explicit SeriesWorld(std::vector<std::string> user_args = {}) {
    static int count = 0;
    folder = testing::TempDir() + "capture_series_" + std::to_string(getpid()) + "_" +
             std::to_string(++count);
    // A folder left by an earlier process that had the same id is cleared first, or its pictures
    // would mix with this run's.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    os.set_user_dir(folder);
    // The test cannot know the folder before the world is built, so it writes "{dir}" and the path
    // is filled in here, before start_game takes the arguments. Only the first "{dir}" in an
    // argument is replaced; 5 is the length of that marker.
    for (std::string& a : user_args)
      if (size_t at = a.find("{dir}"); at != std::string::npos) a.replace(at, 5, folder);
    start_game(std::move(user_args));
    renderer = provide<Renderer>(std::make_unique<NullRenderer>(), "Renderer");
  }
  ~SeriesWorld() {
    // Scenes such as DogfightTest set class-wide switches that would outlive this world and change
    // the next test. The body of this destructor runs before the members of GameWorld are
    // destroyed, so the tree can still be asked for Touch.
    reset_class_switches();
    if (Touch* t = tree.svc<Touch>()) t->active = false;
    std::filesystem::remove_all(folder);
  }
  template <class T>
  T* enter(std::unique_ptr<T> scene) {
    // The tree takes ownership on the next line, so the typed pointer is taken first. It is good
    // only while the tree keeps this scene.
    T* raw = scene.get();
    tree.change_scene(std::move(scene));
    tree.advance(0.0);  // the scene change lands at the end of the frame
    return raw;
  }
  // Frames of 1/60 s until the scene ends the run (at most max_frames); what was printed.
  std::string run(int max_frames = 2000, const std::function<void()>& each = {}) {
    testing::internal::CaptureStdout();
    // At 60 frames a second the default of 2000 frames is about 33 s of game time. A scene that
    // never asks to quit still returns here, and its missing closing line then fails the
    // comparison.
    for (int i = 0; i < max_frames && !tree.quit_requested(); ++i) {
      tree.advance(1.0 / 60.0);
      renderer->draw(tree);
      // Called after the draw, also on the frame that asked to quit, because the request is looked
      // at only when the next round begins.
      if (each) each();
    }
    return testing::internal::GetCapturedStdout();
  }
  // The printed lines, less the slow-explosion warning: that one is timed on the wall clock
  // (Effects::SLOW_EXPLOSION_MS) and comes and goes with the machine's load.
  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> all;
    std::istringstream in(out);
    // getline drops the line ends and gives no empty last entry after a final newline, so the
    // result compares directly with series().
    for (std::string l; std::getline(in, l);)
      if (l.rfind("[DIAG] EXPLO ", 0) != 0) all.push_back(l);
    return all;
  }
  // The series lines tag + " WROTE " + prefix + "_t" + ending for each ending, then closing.
  static std::vector<std::string> series(const std::string& tag, const std::string& prefix,
                                         const std::vector<std::string>& endings,
                                         const std::string& closing) {
    // For example tag "SMOKE", prefix "/x/smoke" and ending "12" give "SMOKE WROTE
    // /x/smoke_t12.png". The order of the endings is part of what is checked.
    std::vector<std::string> want;
    for (const std::string& e : endings) want.push_back(tag + " WROTE " + prefix + "_t" + e + ".png");
    want.push_back(closing);
    return want;
  }
  std::string folder;
  Renderer* renderer = nullptr;
};

// --- exhaust_shot ---

TEST(ExhaustShot, PuffsAtTheBoundsOfTheirRandomSource) {
  const Vec3 at(1.0f, 2.0f, 3.0f);
  for (const bool high : {false, true}) {
    SCOPED_TRACE(high);
    // The lambda stands in for the random source and returns one end of the range asked for, so
    // two passes pin both limits of every random value without a seed.
    const auto puffs = ExhaustShot::puffs(at, [high](double lo, double hi) { return high ? hi : lo; });
    ASSERT_EQ(puffs.size(), 5u);  // two jet puffs, then three trail puffs
    for (int i = 0; i < 5; ++i) {
      const ExhaustShot::Puff& p = puffs[size_t(i)];
      expect_vec(p.pos, at);
      if (i < 2) {
        // The backward speed is 42 times a factor from 0.7 to 1, so the low pass gives -29.4 and
        // the high pass -42. The sideways parts run from -2.1 to 2.1.
        expect_vec(p.vel, high ? Vec3(-42.0f, 2.1f, 2.1f) : Vec3(-42.0f * 0.7f, -2.1f, -2.1f));
        EXPECT_FLOAT_EQ(p.life, 0.16f);
        EXPECT_FLOAT_EQ(p.size, 1.596f);
        EXPECT_FLOAT_EQ(p.growth, 0.05f);
        expect_color(p.color, Color(1.0f, 0.95f, 0.82f, 0.8f));
      } else {
        // Here the higher draw gives the faster backward speed, 2.4 against 0.8, so x is lower in
        // the high pass while y and z are higher.
        expect_vec(p.vel, high ? Vec3(-2.4f, 0.5f, 0.5f) : Vec3(-0.8f, -0.5f, -0.5f));
        EXPECT_FLOAT_EQ(p.life, 2.0f);
        EXPECT_FLOAT_EQ(p.size, 4.94f);
        EXPECT_FLOAT_EQ(p.growth, 1.9f);
        expect_color(p.color, Color(0.55f, 0.78f, 1.0f, 0.22f));
      }
    }
  }
  // The emitter covers 14 units in its first second, from x = -18 to x = -4.
  expect_vec(ExhaustShot::emitter_at(0.0), Vec3(-18.0f, 0.0f, 0.0f));
  expect_vec(ExhaustShot::emitter_at(1.0), Vec3(-4.0f, 0.0f, 0.0f));
}

TEST(ExhaustShot, FeedsItsFieldFivePuffsAFrameAndLeavesTheEndToTheShotTool) {
  SeriesWorld w;
  auto* scene = w.enter(std::make_unique<ExhaustShot>());
  ASSERT_NE(scene->field(), nullptr);
  // Taken after entering, so the difference counts the puffs of the 60 frames that follow and
  // nothing fed while the scene was set up.
  const int before = scene->field()->cursor();
  w.run(60);
  EXPECT_EQ(scene->field()->cursor() - before, 5 * 60);
  // Sixty steps of 1/60 do not add up to exactly 1 in floating point, hence the tolerance.
  EXPECT_NEAR(scene->emitter_clock(), 1.0, 1e-9);
  EXPECT_FALSE(w.tree.quit_requested());
}

// --- explo_shot ---

// The frame being built now: a physics step belongs to the frame whose number the frame step
// will show (as the scenes' queue counts it).
uint64_t frame_now(const SceneTree& t) { return t.frames() + (t.in_physics_step() ? 1 : 0); }

// Records the marks the scene leaves on its hull instead of making them.
class RecordingExplo : public ExploShot {
 public:
  struct Scorch {
    Node* hull;
    Vec3 pos, normal;
    float factor;
  };
  std::vector<Scorch> scorches;
  std::vector<std::pair<Vec3, Vec3>> sparks;
  // Zero in first_mark_frame means no mark yet, so only the first scorch sets it.
  uint64_t built_frame = 0, first_mark_frame = 0;

  void build() override {
    // Read before the base class builds, as the scene's waits are counted from this frame.
    built_frame = tree()->frames();
    ExploShot::build();
  }

 protected:
  Node* scorch(Node* hull, const Vec3& pos, const Vec3& normal, float factor) override {
    scorches.push_back({hull, pos, normal, factor});
    if (!first_mark_frame) first_mark_frame = frame_now(*tree());
    // The scene gets no mark node back, so nothing is added to the hull and its bounds stay those
    // of the bare box measured below.
    return nullptr;
  }
  void spark(const Vec3& pos, const Vec3& dir) override { sparks.emplace_back(pos, dir); }
};

TEST(ExploShot, TheHullItsThreeScorchSizesAndSparksAndTheSeries) {
  SeriesWorld w({"out={dir}/explo"});
  auto* scene = w.enter(std::make_unique<RecordingExplo>());
  const std::string out = w.run();
  EXPECT_EQ(SeriesWorld::lines(out),
            SeriesWorld::series("EXPLO_SHOT", w.folder + "/explo",
                                {"010", "030", "060", "100", "160", "240"}, "EXPLO_SHOT DONE"));
  EXPECT_EQ(w.tree.exit_code(), 0);
  EXPECT_EQ(scene->first_mark_frame, scene->built_frame + 8);  // after the 8-frame wait

  auto* hull = scene->find<MeshNode>("Hull");
  ASSERT_NE(hull, nullptr);
  expect_vec(hull->position(), Vec3(13.0f, 0.0f, 0.0f));
  expect_vec(dev::local_bounds(hull).size, Vec3(10.0f, 6.0f, 2.0f));
  EXPECT_NE(hull->material_override(), nullptr);

  ASSERT_EQ(scene->scorches.size(), 3u);
  ASSERT_EQ(scene->sparks.size(), 3u);
  const float factors[] = {0.6f, 2.0f, 5.0f};
  // The hull is 10 x 6 x 2 about (13, 0, 0), so its front face lies at z = 0 + 2 / 2 = 1 and spans
  // x from 8 to 18 and y from -3 to 3. All three points lie on that face, 3 units apart in x.
  const Vec3 at[] = {{10.0f, -1.5f, 1.0f}, {13.0f, 0.5f, 1.0f}, {16.0f, 1.2f, 1.0f}};
  for (int k = 0; k < 3; ++k) {
    const auto& s = scene->scorches[size_t(k)];
    EXPECT_EQ(s.hull, hull);
    EXPECT_FLOAT_EQ(s.factor, factors[k]);
    expect_vec(s.pos, at[k]);
    expect_vec(s.normal, Vec3(0.0f, 0.0f, 1.0f));
    expect_vec(scene->sparks[size_t(k)].first, at[k]);
    // The spark runs against the surface normal, into the hull.
    expect_vec(scene->sparks[size_t(k)].second, Vec3(0.0f, 0.0f, -1.0f));
  }
}

TEST(ExploShot, BelowTheLayerScaleTheExplosionHasNoCloudEmbersOrPlasma) {
  struct Case {
    std::string arg;
    bool layered;
  } cases[] = {{"scale=1.2", true}, {"scale=0.5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    SeriesWorld w({c.arg});
    auto* scene = w.enter(std::make_unique<ExploShot>());
    ShipExplosion* blast = nullptr;
    // The explosion starts only after the scene's wait, so it is looked for on every frame and the
    // first one found is kept. The run is short, a third of a second, because the pointer is read
    // after it and the explosion must still exist then.
    w.run(20, [&] {
      if (!blast) blast = scene->find<ShipExplosion>("ShipExplosion");
    });
    ASSERT_NE(blast, nullptr);
    // The intensity is 1.2 in both cases: "scale=0.5" leaves it alone and only takes the layers
    // away.
    EXPECT_FLOAT_EQ(blast->intensity, 1.2f);
    expect_vec(blast->world_position(), Vec3(-10.0f, 0.0f, 0.0f));
    const ShipExplosion::Plan& plan = blast->plan();
    // Cloud, embers and plasma come or go together, so each is compared with the same flag.
    EXPECT_EQ(plan.cloud != ShipExplosion::Plan::Cloud::NONE, c.layered);
    EXPECT_EQ(plan.embers > 0, c.layered);
    EXPECT_EQ(plan.plasma > 0, c.layered);
  }
}

// --- fx_shot ---

class FramedFxShot : public FxShot {
 public:
  uint64_t built_frame = 0;
  void build() override {
    built_frame = tree()->frames();
    FxShot::build();
  }
};

TEST(FxShot, OneExplosionRequestAfterTheWaitAndPopsOnlyFromScaleFour) {
  struct Case {
    std::vector<std::string> args;
    float scale;
    bool pops;
  } cases[] = {{{}, 12.0f, true}, {{"scale=3", "mobile=1"}, 3.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SeriesWorld w(c.args);
    struct Request {
      Vec3 pos, dir, vel;
      float scale;
      uint64_t frame;
    };
    std::vector<Request> requests;
    EventBus* bus = w.tree.svc<EventBus>();
    ASSERT_NE(bus, nullptr);
    // Connected before the scene is entered, so that a request sent too early would be recorded
    // too and fail the count or the frame check below.
    bus->explosion.connect([&](Vec3 pos, float scale, Vec3 dir, Vec3 vel) {
      requests.push_back({pos, dir, vel, scale, frame_now(w.tree)});
    });
    auto* scene = w.enter(std::make_unique<FramedFxShot>());
    Effects* fx = w.tree.svc<Effects>();
    ASSERT_NE(fx, nullptr);
    bool popped = false;
    // Pending pops come and go while the scene runs, so looking once at the end could miss them.
    // The flag is sampled every frame and stays set once it has been true.
    const std::string out = w.run(2000, [&] { popped = popped || !fx->pending_pops().empty(); });
    ASSERT_EQ(requests.size(), 1u);
    expect_vec(requests[0].pos, Vec3(0.0f));
    EXPECT_FLOAT_EQ(requests[0].scale, c.scale);
    expect_vec(requests[0].dir, Vec3(0.4f, 0.1f, 0.0f));
    expect_vec(requests[0].vel, Vec3(0.0f));
    EXPECT_EQ(requests[0].frame, scene->built_frame + 8);
    EXPECT_EQ(popped, c.pops);
    // Two arguments mark the case with "mobile=1", the one that must have switched Touch on.
    EXPECT_EQ(w.tree.svc<Touch>()->active, c.args.size() == 2);
    // No "out=": the prefix lies in the developer capture folder.
    EXPECT_EQ(SeriesWorld::lines(out),
              SeriesWorld::series("FX_SHOT", w.folder + "/captures/fx",
                                  {"006", "020", "045", "080", "130", "200"}, "FX_SHOT DONE"));
  }
}

// --- smoke_shot and missile_compare ---

TEST(SmokeShot, OneHeatMissilePooledOrInTheFieldAndTheSeriesInTenths) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field);
    std::vector<std::string> args = {"out={dir}/smoke"};
    if (field) args.push_back("field=1");
    SeriesWorld w(args);
    Bullets* bullets = w.tree.svc<Bullets>();
    ASSERT_NE(bullets, nullptr);
    auto* scene = w.enter(std::make_unique<SmokeShot>());
    // The scene sets the switch while it is entered, from "field=1" or its absence, before
    // anything is launched.
    EXPECT_EQ(bullets->use_missile_field, field);
    ASSERT_NE(scene->shooter(), nullptr);
    ASSERT_NE(scene->target(), nullptr);
    EXPECT_FALSE(scene->shooter()->is_visible());
    EXPECT_EQ(scene->target()->faction, Faction::HOSTILE);
    expect_vec(scene->shooter()->world_position(), Vec3(-90.0f, 0.0f, 0.0f));
    expect_vec(scene->target()->world_position(), Vec3(500.0f, 0.0f, 0.0f));
    // One frame short of the wait. The text this call returns is dropped, which loses no picture
    // line because the first picture comes at 1.2 s, about 72 frames in.
    w.run(7);
    EXPECT_TRUE(bullets->active_missiles().empty());  // nothing before the 8-frame wait
    EXPECT_TRUE(bullets->missile_pos_snapshot().empty());
    const std::string out = w.run();
    // A missile lives either in the pool or in the field. Checking that the other side is empty
    // shows that it was not launched twice.
    if (field) {
      EXPECT_TRUE(bullets->active_missiles().empty());
      // The launch point is 32 units ahead of the shooter: -90 + 32 = -58.
      ASSERT_EQ(bullets->missile_pos_snapshot().size(), 1u);
      // Without the native library the field moves nothing: it stays at its launch point.
      expect_vec(bullets->missile_pos_snapshot()[0], Vec3(-58.0f, 0.0f, 0.0f));
    } else {
      ASSERT_EQ(bullets->active_missiles().size(), 1u);
      EXPECT_EQ(bullets->active_missiles()[0]->homing_target.get(), scene->target());
      EXPECT_TRUE(bullets->missile_pos_snapshot().empty());
    }
    // The endings are tenths of a second, so "12" is the picture at 1.2 s.
    EXPECT_EQ(SeriesWorld::lines(out), SeriesWorld::series("SMOKE", w.folder + "/smoke",
                                                           {"12", "15", "18", "21", "24"}, "SMOKE DONE"));
  }
}

TEST(MissileCompare, UpperPooledOnTTLowerInTheFieldOnTBAndTheFieldStaysOn) {
  SeriesWorld w({"out={dir}/mcmp"});
  Bullets* bullets = w.tree.svc<Bullets>();
  ASSERT_NE(bullets, nullptr);
  bullets->use_missile_field = true;  // the scene itself switches it off for the upper launch
  auto* scene = w.enter(std::make_unique<MissileCompare>());
  ASSERT_NE(scene->upper_target(), nullptr);
  ASSERT_NE(scene->lower_target(), nullptr);
  expect_vec(scene->upper_target()->world_position(), Vec3(400.0f, 7.0f, 0.0f));
  expect_vec(scene->lower_target()->world_position(), Vec3(400.0f, -7.0f, 0.0f));
  const std::string out = w.run();
  ASSERT_NE(scene->pooled(), nullptr);
  EXPECT_EQ(scene->pooled()->homing_target.get(), scene->upper_target());
  // Both missiles start at x = -26. The pooled one has to be past that, while the field one is
  // still exactly there.
  EXPECT_GT(scene->pooled()->world_position().x, -26.0f);  // the pooled missile flies
  EXPECT_TRUE(scene->lower_in_field());
  // A single entry shows that the upper launch did not also go into the field, although the switch
  // was on before the scene was entered.
  ASSERT_EQ(bullets->missile_pos_snapshot().size(), 1u);
  expect_vec(bullets->missile_pos_snapshot()[0], Vec3(-26.0f, -7.0f, 0.0f));
  EXPECT_TRUE(bullets->use_missile_field);
  EXPECT_EQ(SeriesWorld::lines(out), SeriesWorld::series("MCMP", w.folder + "/mcmp",
                                                         {"080", "110", "140", "170"}, "MCMP DONE"));
}

// --- dogfight_test ---

TEST(DogfightTest, FiveAgainstFiveEngagingAndEachCountLineBeforeItsPicture) {
  SeriesWorld w({"out={dir}/df"});
  auto* scene = w.enter(std::make_unique<DogfightTest>());
  // Both switches belong to the class, not to a ship, so they reach all ten ships at once. The
  // world's destructor puts them back.
  EXPECT_TRUE(CombatShip::switches.all_invincible);
  EXPECT_TRUE(AIPilot::all.combat_active);
  // No native library: the field stays off.
  EXPECT_FALSE(w.tree.svc<Bullets>()->use_missile_field);
  ASSERT_EQ(scene->ships().size(), 10u);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    CombatShip* s = scene->ships()[size_t(k)].get();
    ASSERT_NE(s, nullptr);
    const bool blue = k < 5;
    const int i = k % 5;
    EXPECT_EQ(s->faction, blue ? Faction::FRIENDLY : Faction::HOSTILE);
    EXPECT_EQ(s->pilot_name, blue ? "Blue" : "Red");
    // Entering advances the tree by zero seconds, so these are still the starting places.
    const Vec3 p = s->world_position();
    // The x and y places are random, so only their limits can be checked; z follows from the
    // index. Ship 2 stands at 25 + 4 * 2 = 33, and ship 7, also third in its team, at -33.
    EXPECT_LE(std::abs(p.x), 25.0f);
    EXPECT_LE(std::abs(p.y), 10.0f);
    EXPECT_FLOAT_EQ(p.z, blue ? 25.0f + 4.0f * float(i) : -25.0f - 4.0f * float(i));
    EXPECT_NE(s->find<Node>("WeaponSystem"), nullptr);
    EXPECT_NE(s->find<Node>("TargetManager"), nullptr);
    auto* pilot = s->find<AIPilot>("AIPilot");
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(pilot->order, AIPilot::Order::ENGAGE);
    // The pilots are told to engage without a named opponent.
    EXPECT_EQ(pilot->order_target.get(), nullptr);
    // The jitter is at most 0.1 either way, so skill lies between 0.7 and 0.9. The extra 0.0001
    // takes up float rounding at the ends.
    EXPECT_NEAR(pilot->skill, 0.8f, 0.1001f);  // jittered on entering
  }
  const std::string out = w.run();
  std::vector<std::string> want;
  for (int t = 2; t <= 6; ++t) {
    // The count is 0 at every mark because the field is off. For t = 2 the pair is "DF t=2
    // field_missiles=0", then the line for df_t02.png.
    want.push_back(DogfightTest::count_line(t, 0));
    want.push_back("DF WROTE " + w.folder + "/df_t0" + std::to_string(t) + ".png");
  }
  want.push_back("DF DONE");
  EXPECT_EQ(SeriesWorld::lines(out), want);
  EXPECT_EQ(DogfightTest::count_line(2.0, 0), "DF t=2 field_missiles=0");
  EXPECT_EQ(DogfightTest::count_line(6.0, 17), "DF t=6 field_missiles=17");
}

}  // namespace
}  // namespace vx
