// The capture step through the real GL back end, offscreen: a studio set-up with a lit box,
// taken by the scene's own queue and read back from the PNG it wrote. Skips without GL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/io/image.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/primitives.h"
#include "src/dev/dev_scene.h"
#include "src/dev/dev_setups.h"
#include "tests/support/game_world.h"
#include "tests/support/gl_test.h"

namespace vx {
namespace {

class BoxScene : public DevScene {
 public:
  explicit BoxScene(std::string path) : DevScene("BoxScene"), path_(std::move(path)) {}
  void build() override {
    dev::StudioSetup studio;
    studio.background = Color(0.0f, 0.0f, 0.3f, 1.0f);
    studio.ambient_energy = 0.2f;
    studio.lights = {{.energy = 2.0f, .turn_x = -40.0f, .turn_y = 30.0f}};
    dev::build_studio(this, studio);
    make_child<MeshNode>("Box", Mesh::from_arrays(make_box(Vec3(2.0f))));
    dev::add_camera(this, 50.0f, 100.0f, Vec3(2.0f, 2.0f, 5.0f), Vec3(0.0f));
    capture(4, path_, "BOX", "BOX WROTE " + path_);
    finish("BOX DONE");
  }

 private:
  std::string path_;
};

TEST(DevCaptureGl, TheCaptureStepWritesTheDrawnSubject) {
  MAKE_GL_OR_SKIP(gl, METHOD_FORWARD_PLUS, 320, 180);
  GameWorld w;
  w.use_os();
  w.tree.make_active();
  Renderer* r = w.tree.services().provide<Renderer>(w.tree, std::move(gl), "Renderer");
  w.tree.set_view_size(320, 180);
  // Left in the test folder, as the other pictures of the GL tests are, to be looked at.
  const std::string path = testing::TempDir() + "dev_capture.png";
  std::filesystem::remove(path);
  w.tree.change_scene(std::make_unique<BoxScene>(path));
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20 && !w.tree.quit_requested(); ++i) {
    w.tree.advance(1.0 / 60.0);
    r->draw(w.tree);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "BOX WROTE " + path + "\nBOX DONE\n");
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ImageResult img = decode_image(bytes);
  ASSERT_TRUE(img.ok) << img.error;
  ASSERT_EQ(img.image.width, 320);
  ASSERT_EQ(img.image.height, 180);
  // The lit box in the middle, the studio's blue at a corner.
  const uint8_t* mid = img.image.at(160, 90);
  const uint8_t* corner = img.image.at(4, 4);
  EXPECT_GT(mid[0] + mid[1] + mid[2], 150);
  EXPECT_LT(corner[0] + corner[1], 30);
  EXPECT_GT(corner[2], corner[0] + 20);
}

}  // namespace
}  // namespace vx
