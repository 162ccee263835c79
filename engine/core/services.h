#pragma once
// ServiceTable: the global services of one game, created in a declared order under the tree's
// root and torn down in reverse. Each is reached by type (svc<T>()) or by name, and is null
// when absent, so code that may run without one checks first.
//
// Order rules are declared beside each service ("after" names); create_all refuses a table in
// which a service is declared before one it must follow, naming both.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace vx {

class Node;
class SceneTree;

class ServiceTable {
 public:
  using Factory = std::function<std::unique_ptr<Node>()>;

  template <class T>
  void declare(std::string name, std::vector<std::string> after = {}, Factory factory = {}) {
    if (!factory) factory = [] { return std::unique_ptr<Node>(std::make_unique<T>()); };
    declare_entry(std::type_index(typeid(T)), std::move(name), std::move(after),
                  std::move(factory));
  }

  // Checks the declared order, then creates every declared service in it. On a broken rule
  // nothing is created and error (when given) says which.
  bool create_all(SceneTree& tree, std::string* error = nullptr);

  // Puts an already made service in place (tests fill the table this way).
  template <class T>
  T* provide(SceneTree& tree, std::unique_ptr<T> service, std::string name = {}) {
    T* raw = service.get();
    provide_entry(tree, std::type_index(typeid(T)), std::move(name),
                  std::unique_ptr<Node>(std::move(service)));
    return raw;
  }

  template <class T>
  T* get() const {
    auto it = by_type_.find(std::type_index(typeid(T)));
    if (it == by_type_.end()) return nullptr;
    return static_cast<T*>(resolve(it->second));
  }
  Node* get(std::string_view name) const;

  // Frees the services in reverse creation order.
  void destroy_all(SceneTree& tree);

  // Names in creation order (of those that exist now).
  std::vector<std::string> created_order() const;
  std::vector<std::string> declared_order() const;

 private:
  struct Entry {
    std::type_index type;
    std::string name;
    std::vector<std::string> after;
    Factory factory;
  };
  void declare_entry(std::type_index type, std::string name, std::vector<std::string> after,
                     Factory factory);
  void provide_entry(SceneTree& tree, std::type_index type, std::string name,
                     std::unique_ptr<Node> service);
  static Node* resolve(ObjectId id);

  std::vector<Entry> declared_;
  struct Live {
    std::string name;
    std::type_index type;
    ObjectId id;
  };
  std::vector<Live> live_;
  std::unordered_map<std::type_index, ObjectId> by_type_;
};

}  // namespace vx
