#include "src/dev/splash_shot.h"

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/controls.h"
#include "src/dev/dev_measures.h"
#include "src/dev/dev_setups.h"
#include "src/ui/ui_kit.h"
#include "src/util/proc_mesh.h"

namespace vx {

void SplashShot::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<SplashShot>(); });
}

void SplashShot::build() {
  dev::build_space(this, dev::SpaceSetup{});  // the default planet and sun
  dev::add_camera(this, 55.0f, 20000.0f, Vec3(0.0f, 2.2f, 13.0f), Vec3(1.5f, 0.0f, 0.0f));

  std::unique_ptr<WorldNode> hero = dev::load_med(*this, HERO_KEY);
  hero_is_model_ = hero != nullptr;
  if (!hero)
    hero = ProcMesh::build_ship_visual("assault", Color(0.5f, 0.85f, 1.0f, 1.0f), 1.0f,
                                       ProcMesh::NO_FACTION);
  if (hero) {
    hero->set_name("Hero");
    WorldNode* h = add_child(std::move(hero));
    h->set_position(Vec3(2.6f, -1.4f, 0.0f));
    h->set_basis(basis_from_euler(glm::radians(Vec3(6.0f, -28.0f, 4.0f))));
    dev::fit_to_length(h, HERO_LENGTH, 0.0001f, false);
  }

  auto* layer = make_child<CanvasLayer>("SplashText", 5);
  auto* screen = layer->make_child<Widget>("Screen");
  screen->fill_parent();
  screen->set_pointer_mode(PointerMode::IGNORE);
  // The kit's title face and outline, in the splash's own green; the line under it in the
  // kit's cyan. Both are the game's name, so neither goes through the translation table.
  Label* title = screen->add_child(UIKit::title("VOXMERION", 110));
  title->set_color(Color(0.6f, 1.0f, 0.7f, 1.0f));
  // The label keeps its outline inside its box: raise the box by the outline so that the
  // letters themselves start 90 px below the top.
  const float title_top = 90.0f - float(int(110.0f * 0.22f));
  title->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  title->set_offsets(0.0f, title_top, 0.0f, title_top);
  Label* strap = screen->add_child(UIKit::label("A SPACE COMBAT SIMULATOR", 24, UIKit::CYAN));
  strap->set_align(HAlign::CENTER);
  strap->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  strap->set_offsets(0.0f, 210.0f, 0.0f, 210.0f);
}

void SplashShot::each_frame(double dt) { rotate_local(Vec3(0.0f, 1.0f, 0.0f), TURN_RATE * float(dt)); }

}  // namespace vx
