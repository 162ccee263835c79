#pragma once
// Views over the registry's lists that yield only live objects: a freed entry is skipped, so
// no caller ever sees one.
//
// LiveList<T> walks a list of Weak<T> handles; LiveIds<T> walks a spatial hash's scratch list
// of ObjectId values (only T objects are ever put in that hash). Both walk by index and check
// the size at each step, so an entry added or removed while a caller iterates never makes
// the walk read out of bounds. They are views: valid as long as the list they look at, which
// for LiveIds is until the next query of the same grid.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

namespace vx {

namespace live_detail {
template <class T>
inline T* resolve_id(uint64_t id) {
  return static_cast<T*>(ObjectTable::instance().resolve(ObjectId{id}));
}

// One iterator shape for both views: Get::at(list, i) resolves entry i or gives null. Get is a
// class, not a function pointer, so naming a view of an incomplete T (a header that only
// forward-declares the ship) compiles nothing that needs T until someone walks it.
template <class T, class List, class Get>
class LiveView {
 public:
  struct End {};
  class Iterator {
   public:
    Iterator(const List* list, size_t i) : list_(list), i_(i) { settle(); }
    T* operator*() const { return current_; }
    Iterator& operator++() {
      ++i_;
      settle();
      return *this;
    }
    bool operator!=(End) const { return i_ < list_->size(); }
    bool operator==(End) const { return i_ >= list_->size(); }

   private:
    void settle() {
      current_ = nullptr;
      while (i_ < list_->size() && !(current_ = Get::at(*list_, i_))) ++i_;
    }
    const List* list_;
    size_t i_;
    T* current_ = nullptr;
  };

  explicit LiveView(const List* list) : list_(list) {}
  Iterator begin() const { return Iterator(list_, 0); }
  End end() const { return {}; }
  bool empty() const { return !(begin() != end()); }
  // Live entries (an entry listed twice counts twice).
  size_t count() const {
    size_t n = 0;
    for (Iterator it = begin(); it != end(); ++it) ++n;
    return n;
  }
  // The underlying list, stale entries included (tests compare its identity).
  const List& raw() const { return *list_; }

 private:
  const List* list_;
};

template <class T>
struct FromWeak {
  static T* at(const std::vector<Weak<T>>& l, size_t i) { return l[i].get(); }
};
template <class T>
struct FromId {
  static T* at(const std::vector<uint64_t>& l, size_t i) { return resolve_id<T>(l[i]); }
};
}  // namespace live_detail

template <class T>
using LiveList = live_detail::LiveView<T, std::vector<Weak<T>>, live_detail::FromWeak<T>>;
template <class T>
using LiveIds = live_detail::LiveView<T, std::vector<uint64_t>, live_detail::FromId<T>>;

}  // namespace vx
