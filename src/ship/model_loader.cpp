/*
 * Gets the binary glTF bytes of a model key, builds meshes and materials from them once, and gives
 * each requester its own node tree around those shared meshes. request_medium answers from the
 * cache, joins a load already under way or starts one; a native read goes straight on to parse, a
 * web fetch gets there through fetch_done. Every load that ends, well or badly, passes through
 * deliver, which fills the cache and empties the key's waiting list. on_frame ends the web fetches
 * that take too long.
 */
#include "src/ship/model_loader.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/io/gltf.h"
#include "engine/net/http_client.h"
#include "engine/os/os.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"
#include "engine/render/texture.h"
#include "src/ai/ai_pilot.h"
#include "src/core/diag.h"
#include "src/core/packed_sound.h"

namespace vx {

// A template with its meshes and materials built once, so that every instance shares them.
struct ModelLoader::Packed {
  // Kept beside the meshes because instance_of walks this template's nodes for every new instance.
  std::shared_ptr<const ModelTemplate> model;
  std::vector<std::shared_ptr<Mesh>> meshes;  // per ModelTemplate::meshes
};

namespace {

std::shared_ptr<SurfaceMaterial> surface_material_of(
    const ModelMaterial& m, const std::vector<std::shared_ptr<Texture>>& textures) {
  // An index outside the list, such as -1, means the material has no such texture.
  auto tex = [&](int i) {
    return i >= 0 && i < int(textures.size()) ? textures[size_t(i)] : nullptr;
  };
  auto s = SurfaceMaterial::make();
  s->albedo_color = m.base_color;
  s->albedo_texture = tex(m.base_color_texture);
  s->metallic = m.metallic;
  s->roughness = m.roughness;
  s->normal_texture = tex(m.normal_texture);
  s->normal_strength = m.normal_scale;
  if (m.emissive != Vec3(0.0f) || m.emissive_texture >= 0) {
    s->emission_enabled = true;
    s->emission_color = Color(m.emissive, 1.0f);
    s->emission_texture = tex(m.emissive_texture);
  }
  if (m.base_color.a < 1.0f) s->state.blend = BlendMode::ALPHA;
  return s;
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

std::shared_ptr<const ModelLoader::Packed> ModelLoader::pack(
    std::shared_ptr<const ModelTemplate> model) {
  if (!model) return nullptr;
  auto packed = std::make_shared<Packed>();
  std::vector<std::shared_ptr<Texture>> textures;
  // An empty image still adds a null entry: materials refer to textures by index, and skipping one
  // would shift all that follow.
  for (const auto& img : model->textures)
    textures.push_back(img && !img->is_empty() ? Texture::from_image(*img) : nullptr);
  std::vector<std::shared_ptr<SurfaceMaterial>> materials;
  for (const ModelMaterial& m : model->materials)
    materials.push_back(surface_material_of(m, textures));
  for (const ModelMesh& mm : model->meshes) {
    auto mesh = Mesh::make();
    for (const ModelSurface& s : mm.surfaces) {
      if (!s.arrays) continue;
      std::shared_ptr<Material> mat;
      // A surface whose material index is out of range is still added, with a null material.
      if (s.material >= 0 && s.material < int(materials.size())) mat = materials[size_t(s.material)];
      mesh->add_surface(*s.arrays, mat);
    }
    // Added even when no surface had arrays, so that positions here keep matching the mesh indices
    // in the template's nodes.
    packed->meshes.push_back(mesh);
  }
  packed->model = std::move(model);
  return packed;
}

// Only the nodes are new. The Mesh objects and their materials are shared, so a change made to one
// of them shows in every instance of the key.
std::unique_ptr<WorldNode> ModelLoader::instance_of(const Packed& packed) {
  const auto& meshes = packed.meshes;
  return packed.model->instantiate(
      [&meshes](const ModelTemplate& t, int index) -> std::unique_ptr<WorldNode> {
        const int mesh = t.nodes[size_t(index)].mesh;
        if (mesh < 0 || mesh >= int(meshes.size())) return nullptr;
        return std::make_unique<MeshNode>(t.nodes[size_t(index)].name, meshes[size_t(mesh)]);
      });
}

void ModelLoader::set_web(bool on, std::string origin) {
  web_ = on;
  // Makes on_attach return early, so a choice made before the loader enters the tree is not
  // overwritten by the platform check.
  web_forced_ = true;
  origin_ = std::move(origin);
}

void ModelLoader::on_attach() {
  if (web_forced_) return;
  web_ = tree()->os() && tree()->os()->has_feature("web");
  // The page origin is read once: the page does not move during a run.
  if (web_)
    if (auto* platform = svc<Platform>()) origin_ = platform->page().origin();
}

void ModelLoader::log(const std::string& line) {
  if (Diag* diag = svc<Diag>()) diag->event("ML " + line);
}

// The version is part of the address, so raising ASSET_VER gives every model a new one and a copy
// cached under the old address is not reused. With an empty origin and key "k" the result is
// "/models/k_med.glbdata?v=3".
std::string ModelLoader::web_url(const std::string& key) const {
  char url[512];
  std::snprintf(url, sizeof url, "%s/models/%s_med.glbdata?v=%s", origin_.c_str(), key.c_str(),
                ASSET_VER);
  return url;
}

// The callback can run before this returns: for an empty or cached key, for a native load, and for
// a web fetch that cannot be started. Callers must be ready for that.
void ModelLoader::request_medium(const std::string& key, Callback cb) {
  if (key.empty()) {
    if (cb) cb(nullptr);
    return;
  }
  // Tests for the entry, not its value: a null entry is a load that failed before and is answered
  // with null, not tried again.
  if (auto it = cache_.find(key); it != cache_.end()) {
    if (cb) cb(it->second ? instance_of(*it->second) : nullptr);
    return;
  }
  if (auto it = waiting_.find(key); it != waiting_.end()) {
    it->second.push_back(std::move(cb));
    return;
  }
  // The callback must be listed before the load starts, because deliver takes its callbacks from
  // this list and a native load delivers within this call.
  waiting_[key].push_back(std::move(cb));
  if (web_) {
    start_fetch(key);
    return;
  }
  std::vector<uint8_t> bytes;
  // If there are no packed files or the read fails, bytes stays empty and parse turns that into a
  // cached failure.
  if (has_packed_files(*this)) {
    IoResult<std::vector<uint8_t>> read =
        packed_files_of(*this).read_bytes("models/" + key + "_med.glbdata");
    if (read) bytes = std::move(read.value);
  }
  parse(key, bytes);
}

void ModelLoader::start_fetch(const std::string& key) {
  const std::string url = web_url(key);
  log("GET " + url);
  ++fetches_;
  // The completion may outlive the loader, so it holds a weak reference and does nothing once the
  // loader is gone.
  const Weak<ModelLoader> self(this);
  FetchDone done = [self, key](int result, int status, std::vector<uint8_t> body) {
    if (ModelLoader* l = self.get()) l->fetch_done(key, result, status, std::move(body));
  };
  std::unique_ptr<Node> request;
  if (fetcher_) {
    request = fetcher_(url, std::move(done));
  } else {
    auto client = std::make_unique<HttpClient>("ModelFetch");
    HttpRequest req;
    req.url = url;
    req.timeout = FETCH_TIMEOUT;
    if (client->request(req) == HttpError::NONE) {
      client->completed.connect(client.get(), [done](const HttpResponse& r) {
        done(int(r.error), r.status, r.body);
      });
      request = std::move(client);
    }
  }
  // Null when the fetcher returned nothing or HttpClient refused the request; waiting callbacks
  // get null now, as no completion will come.
  if (!request) {
    log("request() FAILED for " + url);
    deliver(key, nullptr);
    return;
  }
  Node* held = add_child(std::move(request));
  // fetch_done ignores keys that are not listed here. This is why a fetcher must not call done
  // before it returns: the result would be dropped.
  fetching_[key] = Fetch{Weak<Node>(held), 0.0};
}

void ModelLoader::fetch_done(const std::string& key, int result, int status,
                             std::vector<uint8_t> body) {
  auto it = fetching_.find(key);
  if (it == fetching_.end()) return;  // timed out already: that ended it
  // Freed later, not at once, since this runs inside the request's own completion call.
  if (Node* req = it->second.request.get()) req->free_later();
  fetching_.erase(it);
  char line[256];
  std::snprintf(line, sizeof line, "fetch %s -> result=%d code=%d bytes=%d", key.c_str(), result,
                status, int(body.size()));
  log(line);
  // Both must hold: an answered request with status 404 has result 0 but is still cached as a
  // failure.
  if (result == 0 && status == 200) parse(key, body);
  else deliver(key, nullptr);
}

void ModelLoader::on_frame(double dt) {
  // Expired keys are collected first, because the second loop erases entries and its callbacks may
  // start new fetches, both of which change the map being walked.
  std::vector<std::string> expired;
  for (auto& [key, f] : fetching_) {
    f.age += dt;
    if (f.age >= FETCH_TIMEOUT) expired.push_back(key);
  }
  for (const std::string& key : expired) {
    auto it = fetching_.find(key);
    // Freeing the request node stops its transfer: nothing arrives for it afterwards.
    if (Node* req = it->second.request.get()) req->free_later();
    fetching_.erase(it);
    char line[256];
    std::snprintf(line, sizeof line, "fetch %s -> TIMED OUT after %.0fs", key.c_str(),
                  FETCH_TIMEOUT);
    log(line);
    deliver(key, nullptr);
  }
}

void ModelLoader::parse(const std::string& key, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    log("parse " + key + ": EMPTY bytes");
    deliver(key, nullptr);
    return;
  }
  GltfResult r = load_glb(bytes);
  // A failed parse leaves packed null, which deliver stores as the key's lasting result.
  std::shared_ptr<const Packed> packed = r.ok() ? pack(r.model) : nullptr;
  char line[320];
  std::snprintf(line, sizeof line,
                "parse %s: append=%dms gen=%dms pack=%dms total=%dms live=%s err=%d scene=%s",
                key.c_str(), int(r.parse_ms), int(r.tree_ms), int(r.pack_ms), int(r.total_ms()),
                yes_no(AIPilot::all.combat_active), r.error_code(), yes_no(r.ok()));
  log(line);
  deliver(key, packed);
}

void ModelLoader::deliver(const std::string& key, std::shared_ptr<const Packed> packed) {
  // Stored before any callback runs, so a callback that asks for the same key again is served from
  // the cache.
  cache_[key] = packed;
  std::vector<Callback> cbs;
  if (auto it = waiting_.find(key); it != waiting_.end()) {
    // The list is moved out and its entry erased first, so callbacks that make further requests
    // cannot disturb the loop below, and is_loading is already false for them.
    cbs = std::move(it->second);
    waiting_.erase(it);
  }
  for (Callback& cb : cbs)
    if (cb) cb(packed ? instance_of(*packed) : nullptr);
}

}  // namespace vx
