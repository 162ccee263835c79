/*
 * Photographs one turret model at two detail tiers, each under two light settings, and then ends
 * the run. build() sets up the studio and the first holder, picture() queues one shot and calls
 * its `next` once the save has been tried, and the chain of callbacks leads through medium_stage()
 * to the quit. The steps run later than the code that queues them, so they reach the camera, the
 * lights and the holders through weak members and test these again. paths_ has to be filled before
 * the first picture() call, because the shots take their file names from it by index.
 */
#include "src/dev/turret_compare.h"

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/io/files.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "src/core/screenshot.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/dev/lod_compare.h"
#include "src/dev/model_capture.h"
#include "src/ship/ship_lod.h"
#include "src/util/proc_mesh.h"

namespace vx {

void TurretCompare::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<TurretCompare>(); });
}

TurretCompare::Args TurretCompare::parse(const std::vector<std::string>& args) {
  Args out;
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    // The second search starts just after the first "=": "tlen=12" passes, "tlen" and "key=a=b"
    // are skipped. "key=" passes too, and its empty value replaces the default. When a key is
    // given twice, the later one wins.
    if (eq == std::string::npos || arg.find('=', eq + 1) != std::string::npos) continue;
    const std::string key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (key == "key")
      out.key = value;
    else if (key == "tlen")
      out.tlen = DevArgs::lenient_number(value);
    else if (key == "out_dir")
      out.out_dir = value;
  }
  return out;
}

std::vector<std::string> TurretCompare::pictures(const std::string& folder, const std::string& key) {
  std::vector<std::string> out;
  // Tier is the outer loop and light the inner one, so indexes 0 and 1 are SKEL and 2 and 3 are
  // MED. build() and medium_stage() use those numbers directly; a new order here would put
  // pictures under the wrong names.
  for (const char* tier : {"SKEL", "MED"})
    for (const char* light : {"bright", "dim"})
      out.push_back(folder + "/cmp_" + key + "_" + tier + "_" + light + ".png");
  return out;
}

std::string TurretCompare::wrote_line(const std::string& path, IVec2 size) {
  return "WROTE " + path + " (" + std::to_string(size.x) + "x" + std::to_string(size.y) + ")";
}

ShipLOD* TurretCompare::make_holder(const std::string& name, float tier) {
  std::unique_ptr<WorldNode> built = ProcMesh::build_turret_lod(args_.key, float(args_.tlen));
  // The cast also covers a failed build, since casting a null pointer gives null. On that early
  // return `built` still owns whatever was made and frees it.
  auto* lod = dynamic_cast<ShipLOD*>(built.get());
  if (!lod) return nullptr;
  // Ownership moves from one unique_ptr to the other only after the cast has succeeded. Without
  // the release both would delete the same node.
  built.release();
  std::unique_ptr<ShipLOD> holder(lod);
  holder->set_name(name);
  ProcMesh::fit_model(holder.get(), float(args_.tlen));
  holder->set_lod_distance(tier, tier);
  return add_child(std::move(holder));
}

void TurretCompare::build() {
  args_ = parse(args().args());
  std::string folder = args_.out_dir;
  // out_dir wins, then the screenshot service's folder, then the plain "captures" when that
  // service is absent.
  if (folder.empty()) {
    const Screenshot* shot = svc<Screenshot>();
    folder = shot ? shot->capture_folder() : std::string("captures");
  }
  paths_ = pictures(folder, args_.key);

  dev::StudioSetup studio;
  studio.background = Color(0.06f, 0.07f, 0.1f, 1.0f);
  studio.ambient_color = Color(0.5f, 0.5f, 0.55f, 1.0f);
  studio.ambient_energy = BRIGHT.ambient;
  studio.lights = {dev::StudioLight{BRIGHT.key, -40.0f, 35.0f}};
  env_ = Weak<SceneEnvironment>(dev::build_studio(this, studio));
  // Looked up by name because build_studio() hands back just the environment. picture() changes
  // this light's energy for every shot, so the BRIGHT values above are only a starting state.
  light_ = Weak<SunLight>(find<SunLight>("StudioLight1"));
  camera_ = Weak<Camera>(dev::add_camera(this, 38.0f, Camera::DEFAULT_FAR, Vec3(0.0f, 0.0f, 40.0f),
                                         Vec3(0.0f)));

  dev::use_model_files(*this);
  // Low tier: its distance tiers at zero, so it never asks for its medium model.
  ShipLOD* skel = make_holder("SkelTurret", 0.0f);
  // Stops before any picture is queued, so a missing model ends the run with code 1 and no
  // picture.
  if (!skel) {
    say("ERR null lod for " + args_.key);
    tree()->quit(1);
    return;
  }
  skel_holder_ = Weak<WorldNode>(skel);
  wait_frames(25);
  // The second shot is queued from the first one's callback, so the light and framing for DIM
  // cannot be applied before the BRIGHT picture is saved. The first holder is hidden, not removed,
  // before the medium one joins the scene.
  picture(skel_holder_, paths_[0], BRIGHT, [this] {
    picture(skel_holder_, paths_[1], DIM, [this] {
      if (WorldNode* s = skel_holder_.get()) s->hide();
      medium_stage();
    });
  });
}

void TurretCompare::medium_stage() {
  // Tiers far beyond any distance: it wants its medium model at once.
  ShipLOD* med = make_holder("MedTurret", 1.0e9f);
  med_holder_ = Weak<WorldNode>(med);
  // Goes through the weak holder on each call, so a holder that is null or gone reads as "not
  // shown". It is copied into the callback below, which runs after this function has returned.
  auto medium_shown = [this] {
    auto* lod = dynamic_cast<ShipLOD*>(med_holder_.get());
    return lod && lod->medium() && lod->medium()->is_shown();
  };
  dev::wait_until(this, medium_shown, LodCompare::wait_frame_limit(), [this, medium_shown] {
    // Tested once more after the wait, because the frame limit can end it too. The line then says
    // false, and the two pictures are taken all the same.
    say("medium loaded=" + fmt_bool(medium_shown()));
    picture(med_holder_, paths_[2], BRIGHT, [this] {
      picture(med_holder_, paths_[3], DIM, [this] { tree()->quit(0); });
    });
  });
}

void TurretCompare::picture(Weak<WorldNode> holder, const std::string& path, Lighting light,
                            std::function<void()> next) {
  // Holder, light, path and callback are captured by value: these steps run after picture() has
  // returned, when its reference parameters may no longer be valid.
  then([this, holder, light] {
    if (SceneEnvironment* env = env_.get()) env->ambient_energy = light.ambient;
    if (SunLight* sun = light_.get()) sun->energy = light.key;
    if (Camera* cam = camera_.get())
      dev::frame_by_bounds(cam, dev::world_bounds(holder.get(), true), Vec3(0.3f, 0.35f, 1.0f), 2.4f);
    // Cleared before the new timer starts; otherwise the true left by the previous picture would
    // end the wait below at once. One flag is enough because the shots run one after another.
    settled_ = false;
    timer_ = tree()->create_timer(SETTLE_SECONDS);
    timer_->timeout.connect(this, [this] { settled_ = true; }, CONNECT_ONE_SHOT);
  });
  // The timer is the settle wait; then the capture step's two draws.
  dev::wait_until(this, [this] { return settled_; }, 1 << 30, [this, path, next] {
    force_draw();
    wait_frames(1);
    force_draw();
    then([this, path, next] {
      IVec2 size(0);
      const int code = dev::save_view(*this, path, &size);
      // A failed save is printed with its code and the chain goes on through next(), so one bad
      // path does not stop the remaining pictures.
      say(code == 0 ? wrote_line(path, size) : "WRITE FAILED " + path + " err=" + std::to_string(code));
      next();
    });
  });
}

}  // namespace vx
