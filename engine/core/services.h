#pragma once
// ServiceTable: the global services of one game, created in a declared order under the tree's
// root and torn down in reverse. Each is reached by type (svc<T>()) or by name, and is null
// when absent, so code that may run without one checks first.
//
// Order rules are declared beside each service ("after" names); create_all refuses a table in
// which a service is declared before one it must follow, naming both.
//
// A service may also answer for interfaces it implements: a class that names them in a member
// `using serves_as = std::tuple<SoundSink>;` is found by svc<SoundSink>() as well, so a caller
// that only needs the interface reaches it by type without knowing the concrete class or its
// name. An interface can name itself there, and then every class implementing it inherits the
// entry (a class implementing two such interfaces names both in its own serves_as).
//
// Lookup by type is an index: every type ever asked for or registered gets a slot number of its
// own the first time (one counter for the whole program), and each table keeps a short array
// by slot, so svc<T>() costs a bounds check and a load, not a hash of the type.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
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
    declare_entry(slot_of<T>(), std::move(name), std::move(after), std::move(factory),
                  views<T>());
  }

  // Checks the declared order, then creates every declared service in it. On a broken rule
  // nothing is created and error (when given) says which.
  bool create_all(SceneTree& tree, std::string* error = nullptr);

  // Puts an already made service in place (tests fill the table this way).
  template <class T>
  T* provide(SceneTree& tree, std::unique_ptr<T> service, std::string name = {}) {
    T* raw = service.get();
    provide_entry(tree, slot_of<T>(), std::move(name), std::unique_ptr<Node>(std::move(service)),
                  views<T>());
    return raw;
  }

  template <class T>
  T* get() const {
    const size_t slot = slot_of<T>();
    if (slot >= by_type_.size() || !by_type_[slot].id) return nullptr;
    Node* n = resolve(by_type_[slot].id);
    return n ? static_cast<T*>(by_type_[slot].view(n)) : nullptr;
  }
  Node* get(std::string_view name) const;

  // Frees the services in reverse creation order.
  void destroy_all(SceneTree& tree);

  // Names in creation order (of those that exist now).
  std::vector<std::string> created_order() const;
  std::vector<std::string> declared_order() const;

 private:
  // The type's slot: handed out once, on first use, and the same in every table.
  static size_t next_slot() {
    static std::atomic<size_t> count{0};
    return count.fetch_add(1, std::memory_order_relaxed);
  }
  template <class T>
  static size_t slot_of() {
    static const size_t slot = next_slot();
    return slot;
  }

  // How one type a service answers for is reached from its node: the concrete class or one of
  // its interfaces (a second base sits at an offset, so this is a cast, not a reinterpretation).
  struct View {
    size_t type;
    void* (*cast)(Node*);
  };
  template <class T, class = void>
  struct ServesAs {
    using type = std::tuple<>;
  };
  template <class T>
  struct ServesAs<T, std::void_t<typename T::serves_as>> {
    using type = typename T::serves_as;
  };
  template <class T, class... Also>
  static std::vector<View> views_of(std::tuple<Also...>*) {
    return {View{slot_of<T>(), [](Node* n) -> void* { return static_cast<T*>(n); }},
            View{slot_of<Also>(), [](Node* n) -> void* {
                   return static_cast<Also*>(static_cast<T*>(n));
                 }}...};
  }
  template <class T>
  static std::vector<View> views() {
    return views_of<T>(static_cast<typename ServesAs<T>::type*>(nullptr));
  }
  struct Entry {
    size_t type;
    std::string name;
    std::vector<std::string> after;
    Factory factory;
    std::vector<View> views;
  };
  struct Found {
    ObjectId id;  // null: nothing answers for this slot
    void* (*view)(Node*) = nullptr;
  };
  void declare_entry(size_t type, std::string name, std::vector<std::string> after,
                     Factory factory, std::vector<View> views);
  void provide_entry(SceneTree& tree, size_t type, std::string name,
                     std::unique_ptr<Node> service, const std::vector<View>& views);
  static Node* resolve(ObjectId id);

  std::vector<Entry> declared_;
  struct Live {
    std::string name;
    size_t type;
    ObjectId id;
    std::vector<size_t> also;
  };
  bool has(size_t type) const { return type < by_type_.size() && by_type_[type].id; }
  std::vector<Live> live_;
  std::vector<Found> by_type_;  // by type slot
};

}  // namespace vx
