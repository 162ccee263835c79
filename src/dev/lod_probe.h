#pragma once
// LodProbe, "scenes/dev/lod_probe": the detail tier a ship shows at a distance. An ordinary
// factory ship "T" (with its AI pilot, so it may move) spawned `dist` metres straight ahead of
// a camera at the origin; for `frames` frames, on the first and then whenever the nominal
// clock (0.016 s a frame) has moved 0.5 s since the last report (every 32 frames), one line:
//   LODPROBE <ship> d=<metres> tier=<skeleton|medium|NONE> vis_tris=<n> skel=<..> med=<..>
// or, with no ship visual, "LODPROBE <ship> d=<metres>  vis=NULL"; then a picture and
// "LODPROBE WROTE <path>", and the run ends with 0.
//   ship=  ship id (bomber)        faction=  "friendly", else hostile (hostile)
//   dist=  metres (400)            frames=   frames to watch (200)
//   out=   picture file (lod_probe.png in the developer capture folder)
// d is the camera's distance to the ship as it stands (the set distance without a ship).
#include <string>

#include "engine/core/object.h"
#include "src/dev/dev_scene.h"

namespace vx {

class CombatShip;

class LodProbe : public DevScene {
 public:
  static constexpr const char* PATH = "scenes/dev/lod_probe";
  static constexpr const char* PICTURE = "lod_probe.png";
  static constexpr double FRAME_SECONDS = 0.016;
  static constexpr double REPORT_EVERY = 0.5;

  struct Args {
    std::string ship = "bomber";
    bool friendly = false;
    double dist = 400.0;
    int frames = 200;
    std::string out;  // empty: the default file
  };
  static Args parse(const DevArgs& args);
  // Whether the frame (1 for the first) reports, given the clock of the last report.
  static bool reports(int frame, double clock, double* last_report);

  // One report on a ship's visual (null: the vis=NULL line). Visible triangles count the
  // meshes shown together with every ancestor up to the visual.
  static std::string report(const std::string& ship, double distance, WorldNode* visual);

  LodProbe() : DevScene("LodProbe") {}
  static void register_scene();
  void build() override;

 private:
  void watch(int frame);

  Args args_;
  Weak<CombatShip> ship_;
  double clock_ = 0.0;
  double last_report_ = 0.0;
};

}  // namespace vx
