#pragma once
// Signal<Args...>: a synchronous, in-order list of listeners.
//
// - Listeners run in the order they connected.
// - ONE_SHOT drops a connection after its first call.
// - DEFERRED queues the call (with copies of the arguments) to the end of the current frame
//   on the owner's tree, or on the active tree when the owner is not a node in one.
// - A connection bound to an owner object never fires after the owner died and is dropped
//   on the next emit.
// - Connecting or disconnecting during an emit is safe: a listener added during an emit first
//   runs on the next one; one removed during an emit does not run if it had not run yet.
// What it does not do: thread safety. Signals belong to the main thread.
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace vx {

enum ConnectFlags : uint32_t {
  CONNECT_DEFAULT = 0,
  CONNECT_ONE_SHOT = 1u << 0,
  CONNECT_DEFERRED = 1u << 1,
};

using ConnectionId = uint64_t;

namespace signal_detail {
// Queues fn on the owner's tree (or the active tree); runs it now when there is no tree.
void defer(const Object* owner, std::function<void()> fn);
ConnectionId next_connection_id();
}  // namespace signal_detail

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  ConnectionId connect(Fn fn, uint32_t flags = CONNECT_DEFAULT) {
    return add(nullptr, std::move(fn), flags);
  }
  // Bound to owner: never fires once the owner is gone.
  ConnectionId connect(const Object* owner, Fn fn, uint32_t flags = CONNECT_DEFAULT) {
    return add(owner, std::move(fn), flags);
  }

  bool disconnect(ConnectionId id) {
    for (Slot& s : slots_) {
      if (s.id == id && s.live) {
        s.live = false;
        ++dead_;
        compact();
        return true;
      }
    }
    for (Slot& s : pending_) {
      if (s.id == id && s.live) {
        s.live = false;
        return true;
      }
    }
    return false;
  }

  // Drops every connection bound to owner.
  void disconnect_owner(const Object* owner) {
    if (!owner) return;
    for (Slot& s : slots_) {
      if (s.live && s.has_owner && s.owner == owner->id()) {
        s.live = false;
        ++dead_;
      }
    }
    for (Slot& s : pending_)
      if (s.has_owner && s.owner == owner->id()) s.live = false;
    compact();
  }

  void disconnect_all() {
    for (Slot& s : slots_) {
      if (s.live) {
        s.live = false;
        ++dead_;
      }
    }
    for (Slot& s : pending_) s.live = false;
    compact();
  }

  bool is_connected(ConnectionId id) const {
    for (const auto* list : {&slots_, &pending_})
      for (const Slot& s : *list)
        if (s.id == id && s.live && owner_alive(s)) return true;
    return false;
  }

  // Live listeners (owner-bound ones whose owner died are not counted).
  size_t listener_count() const {
    size_t n = 0;
    for (const auto* list : {&slots_, &pending_})
      for (const Slot& s : *list)
        if (s.live && owner_alive(s)) ++n;
    return n;
  }

  void emit(Args... args) {
    ++emitting_;
    // Listeners added during this emit go to pending_ and first run on the next one, so slots_
    // never moves while a listener runs.
    const size_t count = slots_.size();
    for (size_t i = 0; i < count; ++i) {
      Slot& s = slots_[i];
      if (!s.live) continue;
      if (!owner_alive(s)) {
        s.live = false;
        ++dead_;
        continue;
      }
      if (s.flags & CONNECT_ONE_SHOT) {
        s.live = false;
        ++dead_;
      }
      if (s.flags & CONNECT_DEFERRED) {
        Fn fn = s.fn;
        Object* owner = s.has_owner ? ObjectTable::instance().resolve(s.owner) : nullptr;
        ObjectId owner_id = s.owner;
        bool bound = s.has_owner;
        signal_detail::defer(owner, [fn = std::move(fn), owner_id, bound,
                                     tup = std::make_tuple(args...)]() mutable {
          if (bound && !ObjectTable::instance().resolve(owner_id)) return;
          std::apply(fn, tup);
        });
      } else if (s.flags & CONNECT_ONE_SHOT) {
        Fn fn = std::move(s.fn);
        fn(args...);
      } else {
        // Disconnecting only clears the live flag while emitting, so the callable stays put.
        s.fn(args...);
      }
    }
    --emitting_;
    compact();
  }

 private:
  struct Slot {
    ConnectionId id;
    Fn fn;
    ObjectId owner;
    bool has_owner;
    bool live;
    uint32_t flags;
  };

  ConnectionId add(const Object* owner, Fn fn, uint32_t flags) {
    ConnectionId id = signal_detail::next_connection_id();
    Slot slot{id, std::move(fn), owner ? owner->id() : ObjectId{}, owner != nullptr, true, flags};
    (emitting_ > 0 ? pending_ : slots_).push_back(std::move(slot));
    return id;
  }

  static bool owner_alive(const Slot& s) {
    return !s.has_owner || ObjectTable::instance().resolve(s.owner) != nullptr;
  }

  void compact() {
    if (emitting_ > 0) return;
    if (dead_ > 0) {
      std::erase_if(slots_, [](const Slot& s) { return !s.live; });
      dead_ = 0;
    }
    if (!pending_.empty()) {
      for (Slot& s : pending_)
        if (s.live) slots_.push_back(std::move(s));
      pending_.clear();
    }
  }

  std::vector<Slot> slots_;
  std::vector<Slot> pending_;
  int emitting_ = 0;
  size_t dead_ = 0;
};

}  // namespace vx
