#include "engine/core/services.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/node.h"

namespace vx {

void ServiceTable::declare_entry(size_t type, std::string name,
                                 std::vector<std::string> after, Factory factory,
                                 std::vector<View> views) {
  declared_.push_back(
      {type, std::move(name), std::move(after), std::move(factory), std::move(views)});
}

bool ServiceTable::create_all(SceneTree& tree, std::string* error) {
  // Check every rule before making anything, so a broken table leaves no half-built game.
  for (size_t i = 0; i < declared_.size(); ++i) {
    for (const std::string& dep : declared_[i].after) {
      auto it = std::find_if(declared_.begin(), declared_.end(),
                             [&](const Entry& e) { return e.name == dep; });
      if (it == declared_.end()) continue;  // an optional service that this game leaves out
      if (size_t(it - declared_.begin()) > i) {
        std::string msg = "services: '" + declared_[i].name + "' must be created after '" + dep +
                          "', but is declared before it";
        if (error) *error = msg;
        std::fprintf(stderr, "%s\n", msg.c_str());
        return false;
      }
    }
  }
  for (Entry& e : declared_) {
    if (has(e.type)) continue;  // provided already (tests)
    std::unique_ptr<Node> node = e.factory();
    if (!node) continue;
    provide_entry(tree, e.type, e.name, std::move(node), e.views);
  }
  return true;
}

void ServiceTable::provide_entry(SceneTree& tree, size_t type, std::string name,
                                 std::unique_ptr<Node> service, const std::vector<View>& views) {
  if (!service) return;
  if (name.empty()) name = service->name();
  service->set_name(name);
  // Registered before it enters the tree, so its own on_attach/on_start can already find it
  // and the services made before it.
  ObjectId id = service->id();
  Live live{name, type, id, {}};
  for (const View& v : views) {
    if (v.type >= by_type_.size()) by_type_.resize(v.type + 1);
    by_type_[v.type] = Found{id, v.cast};
    if (v.type != type) live.also.push_back(v.type);
  }
  live_.push_back(std::move(live));
  tree.root()->add_child(std::move(service));
}

Node* ServiceTable::resolve(ObjectId id) {
  return static_cast<Node*>(ObjectTable::instance().resolve(id));
}

Node* ServiceTable::get(std::string_view name) const {
  for (const Live& l : live_)
    if (l.name == name) return resolve(l.id);
  return nullptr;
}

void ServiceTable::destroy_all(SceneTree& tree) {
  for (size_t i = live_.size(); i-- > 0;) {
    Node* n = resolve(live_[i].id);
    if (n && n->parent()) {
      std::unique_ptr<Node> owned = n->parent()->remove_child(n);
      owned.reset();
    }
    // Only the entries still pointing here: a later service may have taken an interface over.
    auto drop = [&](size_t t) {
      if (t < by_type_.size() && by_type_[t].id == live_[i].id) by_type_[t] = Found{};
    };
    drop(live_[i].type);
    for (size_t t : live_[i].also) drop(t);
    live_.pop_back();
  }
}

std::vector<std::string> ServiceTable::created_order() const {
  std::vector<std::string> out;
  for (const Live& l : live_)
    if (resolve(l.id)) out.push_back(l.name);
  return out;
}

std::vector<std::string> ServiceTable::declared_order() const {
  std::vector<std::string> out;
  for (const Entry& e : declared_) out.push_back(e.name);
  return out;
}

}  // namespace vx
