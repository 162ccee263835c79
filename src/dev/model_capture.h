#pragma once
// What the model capture scenes (raw_skel, lod_compare, turret_compare, model_check,
// cap_orient_shot, probe_station) share: the model files, a key's low-detail model as
// imported, their default output folder, a picture saved without a tag line, and the waits
// that poll for something to happen.
#include <functional>
#include <memory>
#include <string>

#include "engine/math/math.h"

namespace vx {

class DevScene;
class Node;
class WorldNode;

namespace dev {

// Points ProcMesh at the packed data when nothing has yet (a ship's visual does it in a
// mission; these scenes build visuals before any ship exists).
void use_model_files(const Node& context);
// "models/<key>_skel.glb", and that file's full path in the packed data (for the lines that
// name a missing file).
std::string skel_file(const std::string& key);
std::string data_path(const Node& context, const std::string& file);
// The low-detail model of a key as imported (no fitting, no turn): a node tree in no scene,
// or null for a missing, empty or unreadable file.
std::unique_ptr<WorldNode> load_skel(const Node& context, const std::string& key);
// A file in the developer capture folder. The folder is not made: these scenes expect it.
std::string capture_path(const Node& context, const std::string& name);
// The main view's image written as PNG to path: 0, or the writer's error code; size gets the
// picture's size in pixels.
int save_view(const Node& context, const std::string& path, IVec2* size = nullptr);
// Queues the capture step on scene (settle frames, draw, a frame, draw, save) for a scene whose
// pictures have no tag line of their own: only a picture that was not written prints,
// "<tag> WRITE FAILED <path> err=<code>".
void capture_quiet(DevScene* scene, int settle_frames, const std::string& path, const std::string& tag);
// Queues on scene: frames until done() holds or limit_frames have passed, then next.
void wait_until(DevScene* scene, std::function<bool()> done, int limit_frames,
                std::function<void()> next);

}  // namespace dev
}  // namespace vx
