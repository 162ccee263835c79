/*
 * Turns a tree of marked nodes into JSON text and builds such a tree again from the text. The
 * marks live in each node's meta: make_model, mark_group and add_marker set them, and pack walks
 * the tree and writes only what they describe. instance sets the same marks on what it builds, so
 * a tree that was read can be packed again. Saving is separate from packing: save takes finished
 * text and expects its folder to exist, which ensure_folder sees to beforehand.
 */
#include "src/dev/rig_scene.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "engine/io/json.h"
#include "src/core/faction.h"
#include "src/dev/dev_measures.h"
#include "src/util/proc_mesh.h"

namespace vx::rig {

namespace {

// These three keys are used only in node meta; the file's own records use "type", "yaw" and
// "build" instead.
constexpr const char* TYPE_KEY = "scene_type";
constexpr const char* YAW_KEY = "scene_yaw";
constexpr const char* BUILD_KEY = "scene_build";

// Six decimals, and never "-0": the same tree always gives the same text.
double fixed(double x) {
  // For example 0.12345678 becomes 123456.78, rounds to 123457 and comes back as 0.123457.
  const double r = std::round(x * 1e6) / 1e6;
  // The addition looks idle but is needed: -0.0000002 rounds to negative zero, and adding positive
  // zero to that gives plain zero.
  return r + 0.0;
}

Dict triple(const Vec3& v) { return Dict::array({fixed(v.x), fixed(v.y), fixed(v.z)}); }

const char* side_name(int faction) {
  switch (faction) {
    case int(Faction::FRIENDLY): return "friendly";
    case int(Faction::HOSTILE): return "hostile";
    case int(Faction::NEUTRAL): return "neutral";
    default: return "none";
  }
}

// Inverse of side_name. A missing or unknown side, "none" included, becomes NO_FACTION instead of
// an error, and the match is case-sensitive.
int side_of(std::string_view name) {
  if (name == "friendly") return int(Faction::FRIENDLY);
  if (name == "hostile") return int(Faction::HOSTILE);
  if (name == "neutral") return int(Faction::NEUTRAL);
  return ProcMesh::NO_FACTION;
}

Mat3 yaw_turn(float degrees) { return basis_from_euler(Vec3(0.0f, glm::radians(degrees), 0.0f)); }

// False means the key is there but malformed, and out is then untouched. Elements after the third
// are ignored.
bool read_triple(const Dict& rec, std::string_view key, Vec3& out) {
  const Dict* v = dict_find(rec, key);
  if (!v) return true;  // absent: the default stands
  if (!v->is_array() || v->size() < 3) return false;
  for (int i = 0; i < 3; ++i)
    if (!(*v)[size_t(i)].is_number()) return false;
  out = Vec3((*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>());
  return true;
}

// Names are joined with "/" into parent paths, so a node called "a/b" would share its path with a
// node "b" under "a", and "." already stands for the root.
bool writable_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != ".";
}

// Depth first, in child order, below node whose path from the root is `path`.
bool pack_below(const Node& node, const std::string& path, Dict& out, std::string& err) {
  for (const auto& c : node.children()) {
    auto* w = dynamic_cast<const WorldNode*>(c.get());
    if (!w) continue;
    const std::string type = dict_string(w->meta(), TYPE_KEY);
    if (type.empty()) continue;  // not part of the scene (its subtree neither)
    if (!writable_name(w->name())) {
      err = "a node under '" + path + "' has the name '" + w->name() + "'";
      return false;
    }
    Dict rec = Dict::object();
    rec["name"] = w->name();
    rec["type"] = type;
    rec["parent"] = path;
    rec["position"] = triple(w->position());
    // The yaw comes from the meta, not from the node's basis: a turn made through set_basis alone
    // leaves no trace in the text.
    if (dict_has(w->meta(), YAW_KEY)) rec["yaw"] = fixed(dict_number(w->meta(), YAW_KEY));
    // The root's path "." is never a prefix: "gun" under the root is "gun", and "tip" below that
    // is "gun/tip".
    const std::string own = path == "." ? w->name() : path + "/" + w->name();
    if (type == MODEL) {
      const Dict& b = dict_object(w->meta(), BUILD_KEY);
      if (dict_string(b, "kind").empty()) {
        err = "model '" + own + "' has no kind";
        return false;
      }
      rec["build"] = b;
      out.push_back(std::move(rec));
      continue;  // its meshes are built again from the call, not stored
    }
    // The node's record goes in before those of its children, because instance resolves a parent
    // only among records it has already read.
    out.push_back(std::move(rec));
    if (!pack_below(*w, own, out, err)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<WorldNode> make_model(const ModelBuild& build) {
  std::unique_ptr<WorldNode> vis =
      ProcMesh::build_ship_visual(build.kind, build.color, build.scale, build.faction);
  // A build without a visual still yields a node carrying its marks, so callers never get null and
  // the call can still be packed.
  if (!vis) vis = std::make_unique<WorldNode>();
  vis->set_name("Model");
  vis->meta()[TYPE_KEY] = MODEL;
  Dict b = Dict::object();
  b["kind"] = build.kind;
  b["color"] = Dict::array({fixed(build.color.r), fixed(build.color.g), fixed(build.color.b)});
  b["side"] = side_name(build.faction);
  b["scale"] = fixed(build.scale);
  b["fit"] = fixed(build.fit);
  vis->meta()[BUILD_KEY] = std::move(b);
  return vis;
}

void fit(WorldNode* model) {
  if (!model) return;
  ProcMesh::fit_model(model, float(dict_number(dict_object(model->meta(), BUILD_KEY), "fit")));
}

void mark_group(WorldNode* node) {
  if (node) node->meta()[TYPE_KEY] = GROUP;
}

WorldNode* add_marker(WorldNode* parent, const std::string& name, const Vec3& pos,
                      std::optional<float> yaw) {
  auto* m = parent->make_child<WorldNode>(name);
  m->set_position(pos);
  if (yaw) {
    m->set_basis(yaw_turn(*yaw));
    // Kept in degrees beside the basis, since this value is what pack writes.
    m->meta()[YAW_KEY] = *yaw;
  }
  m->meta()[TYPE_KEY] = MARKER;
  return m;
}

IoResult<std::string> pack(const WorldNode& root, std::string_view root_name) {
  const std::string name = root_name.empty() ? root.name() : std::string(root_name);
  // The name is checked here because pack_below only checks the nodes under the root.
  if (!writable_name(name))
    return IoResult<std::string>::failure("the root has the name '" + name + "'");
  Dict nodes = Dict::array();
  Dict top = Dict::object();
  top["name"] = name;
  top["type"] = GROUP;
  top["position"] = triple(root.position());
  nodes.push_back(std::move(top));
  std::string err;
  if (!pack_below(root, ".", nodes, err)) return IoResult<std::string>::failure(err);
  Dict doc = Dict::object();
  doc["nodes"] = std::move(nodes);
  return IoResult<std::string>::success(dump_json(doc) + "\n");
}

// Only existence is tested here; whether the path really is a directory is left to save, which
// answers SAVE_NO_FOLDER if it is not.
IoStatus ensure_folder(const std::string& data_root, const std::string& folder) {
  const std::string full = join_path(data_root, folder);
  if (path_exists(full)) return IoStatus::success();
  return make_dirs(full);
}

int save(const std::string& data_root, const std::string& path, std::string_view text,
         std::string* why) {
  // A path refused by check_relative_path shares the code SAVE_WRITE with a failed write, so only
  // the text in why tells the two apart.
  if (IoStatus bad = check_relative_path(path); !bad) {
    if (why) *why = bad.error;
    return SAVE_WRITE;
  }
  const std::string full = join_path(data_root, path);
  const size_t slash = full.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : full.substr(0, slash);
  // A folder that is a plain file (or gone) would only fail later, less clearly.
  std::error_code ec;
  // With the error code argument a missing folder or a failed query gives false instead of
  // throwing.
  if (!std::filesystem::is_directory(folder, ec)) {
    if (why) *why = folder + " is not a folder";
    return SAVE_NO_FOLDER;
  }
  IoStatus st = write_file_atomic(full, text);
  if (!st) {
    if (why) *why = st.error;
    return SAVE_WRITE;
  }
  return SAVE_OK;
}

// One pass over the records, in file order. The unique_ptr root owns all that has been placed so
// far, so a failure at any record discards the partial tree and the caller gets a tree only when
// every record was good.
IoResult<std::unique_ptr<WorldNode>> instance(std::string_view text, std::string_view source) {
  using R = IoResult<std::unique_ptr<WorldNode>>;
  const std::string src(source);
  IoResult<Dict> doc = parse_json(text, source);
  if (!doc) return R::failure(doc.error);
  const Dict* nodes = dict_find(doc.value, "nodes");
  if (!nodes || !nodes->is_array() || nodes->empty() || !(*nodes)[0].is_object())
    return R::failure(src + ": no root node");
  const Dict& top = (*nodes)[0];
  if (dict_has(top, "parent") || !writable_name(dict_string(top, "name")))
    return R::failure(src + ": the first node is not a root");
  auto root = std::make_unique<WorldNode>(dict_string(top, "name"));
  Vec3 p(0.0f);
  if (!read_triple(top, "position", p)) return R::failure(src + ": the root's position");
  root->set_position(p);
  mark_group(root.get());

  // Maps a path to its placed node, without owning it. If siblings share a name, the later one
  // takes over the path; pack lists a node's descendants before its next sibling, so children
  // still find the right parent.
  std::map<std::string, WorldNode*> by_path{{".", root.get()}};
  for (size_t i = 1; i < nodes->size(); ++i) {
    const Dict& rec = (*nodes)[i];
    const std::string name = dict_string(rec, "name");
    const std::string parent = dict_string(rec, "parent");
    const std::string type = dict_string(rec, "type");
    const std::string at = src + ": node " + std::to_string(i) + " '" + name + "'";
    if (!writable_name(name)) return R::failure(at + ": no usable name");
    auto up = by_path.find(parent);
    if (up == by_path.end()) return R::failure(at + ": no parent '" + parent + "' before it");
    Vec3 pos(0.0f);
    if (!read_triple(rec, "position", pos)) return R::failure(at + ": position");
    std::unique_ptr<WorldNode> node;
    if (type == MODEL) {
      const Dict& b = dict_object(rec, "build");
      ModelBuild build;
      build.kind = dict_string(b, "kind");
      if (build.kind.empty()) return R::failure(at + ": a model without a kind");
      // White is the default when the build has no colour; a missing scale or fit likewise falls
      // back to the defaults of ModelBuild.
      Vec3 c(1.0f);
      if (!read_triple(b, "color", c)) return R::failure(at + ": colour");
      build.color = Color(c.x, c.y, c.z, 1.0f);
      build.faction = side_of(dict_string(b, "side"));
      build.scale = float(dict_number(b, "scale", 1.0));
      build.fit = float(dict_number(b, "fit", 2.0));
      node = make_model(build);
      // make_model names its node "Model", so the record's name has to be set afterwards.
      node->set_name(name);
      fit(node.get());
    } else if (type == GROUP || type == MARKER) {
      node = std::make_unique<WorldNode>(name);
      node->meta()[TYPE_KEY] = type;
    } else {
      return R::failure(at + ": unknown type '" + type + "'");
    }
    // Set after the fit, so that the position in the record is the one that stands.
    node->set_position(pos);
    if (const Dict* yaw = dict_find(rec, "yaw"); yaw && yaw->is_number()) {
      // Multiplying from the left turns the node about its parent's Y axis and keeps whatever
      // basis building and fitting gave it. A yaw that is not a number is ignored, unlike a bad
      // position, which is an error.
      node->set_basis(yaw_turn(yaw->get<float>()) * node->basis());
      node->meta()[YAW_KEY] = yaw->get<double>();
    }
    WorldNode* placed = up->second->add_child(std::move(node));
    // Models get no path, so a record that names one as its parent fails with "no parent", which
    // matches pack never descending into a model.
    if (type != MODEL) by_path[parent == "." ? name : parent + "/" + name] = placed;
  }
  return R::success(std::move(root));
}

IoResult<std::unique_ptr<WorldNode>> instance_file(const PackedFiles& files, std::string_view path) {
  IoResult<std::string> text = files.read_text(path);
  if (!text) return IoResult<std::unique_ptr<WorldNode>>::failure(text.error);
  return instance(text.value, path);
}

Bounds world_box(WorldNode* node, bool* found) { return dev::world_bounds(node, false, found); }

}  // namespace vx::rig
