/*
 * Loads low-detail models and saves pictures of the view for the capture scenes. Model data is
 * read from the packed files of the context node, and pixels come from its Renderer service.
 * capture_quiet() and wait_until() do no work when called: they queue steps on the scene, which
 * run in order later.
 */
#include "src/dev/model_capture.h"

#include "engine/core/world_node.h"
#include "engine/io/files.h"
#include "engine/io/gltf.h"
#include "engine/io/image.h"
#include "engine/render/renderer.h"
#include "src/core/packed_sound.h"
#include "src/core/screenshot.h"
#include "src/dev/dev_scene.h"
#include "src/ship/model_loader.h"
#include "src/util/proc_mesh.h"

namespace vx::dev {

void use_model_files(const Node& context) {
  // A file source that is already set is kept, so repeated calls change nothing.
  if (!ProcMesh::has_files() && has_packed_files(context)) ProcMesh::set_files(packed_files_of(context));
}

std::string skel_file(const std::string& key) { return "models/" + key + "_skel.glb"; }

std::string data_path(const Node& context, const std::string& file) {
  const PackedFiles files = packed_files_of(context);
  // When the path is refused, the plain join is returned instead, so a message still has a file to
  // name. The result does not show that the file exists.
  IoResult<std::string> full = files.full_path(file);
  return full ? full.value : join_path(files.root(), file);
}

std::unique_ptr<WorldNode> load_skel(const Node& context, const std::string& key) {
  if (key.empty()) return nullptr;
  // A refused path (a key that climbs out of the data) reads as a missing file.
  auto read = packed_files_of(context).read_bytes(skel_file(key));
  if (!read || read.value.empty()) return nullptr;
  GltfResult parsed = load_glb(read.value);
  if (!parsed.ok()) return nullptr;
  auto packed = ModelLoader::pack(parsed.model);
  return packed ? ModelLoader::instance_of(*packed) : nullptr;
}

std::string capture_path(const Node& context, const std::string& name) {
  const Screenshot* shot = context.svc<Screenshot>();
  return join_path(shot ? shot->capture_folder() : std::string("captures"), name);
}

int save_view(const Node& context, const std::string& path, IVec2* size) {
  Image image;
  if (Renderer* r = context.svc<Renderer>()) r->read_color(image);
  // Set before the save, so the caller gets the size even when writing fails.
  if (size) *size = IVec2(image.width, image.height);
  return save_png(image, path);
}

void capture_quiet(DevScene* scene, int settle_frames, const std::string& path, const std::string& tag) {
  if (!scene) return;
  scene->wait_frames(settle_frames);
  scene->force_draw();
  scene->wait_frames(1);
  scene->force_draw();
  // The strings are captured by value because the step runs after the caller's own may be gone.
  scene->then([scene, path, tag] {
    if (int code = save_view(*scene, path); code != 0)
      DevScene::say(tag + " WRITE FAILED " + path + " err=" + std::to_string(code));
  });
}

void wait_until(DevScene* scene, std::function<bool()> done, int limit_frames,
                std::function<void()> next) {
  if (!scene) return;
  scene->then([scene, done = std::move(done), limit_frames, next = std::move(next)]() mutable {
    // done() is tested before the limit, so a limit of 0 still tests once and a limit of 2 tests
    // up to three times, a frame apart. next runs in either case and is not told which, so it must
    // check for itself if that matters.
    if (done() || limit_frames <= 0) {
      next();
      return;
    }
    // Queued from inside the step, so they run straight after it: nothing else is queued
    // behind a poll.
    scene->wait_frames(1);
    wait_until(scene, std::move(done), limit_frames - 1, std::move(next));
  });
}

}  // namespace vx::dev
