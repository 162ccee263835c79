#pragma once
// Object identity for everything that can be freed while others still talk about it.
//
// Every Object gets an ObjectId when it is made: a slot index plus a generation. Freeing the
// object bumps the slot's generation, so an old id resolves to nothing, even after the slot is
// reused. Zero is the null id. Weak<T> is the one way to keep a reference to something that can
// die: it stores the id and resolves it to T* or null each time it is used.
//
// The table is process-wide and main-thread only: objects are made and freed on the main
// thread (worker threads hand results back through SceneTree::post_to_main).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

struct ObjectId {
  // 32 bits of slot index, 32 bits of generation; generation 0 is never handed out.
  static constexpr int INDEX_BITS = 32;
  static constexpr uint64_t INDEX_MASK = (uint64_t(1) << INDEX_BITS) - 1;
  static_assert(INDEX_BITS > 0 && INDEX_BITS < 64, "index and generation both need room");

  uint64_t value = 0;

  constexpr uint32_t index() const { return uint32_t(value & INDEX_MASK); }
  constexpr uint32_t generation() const { return uint32_t(value >> INDEX_BITS); }
  constexpr bool is_null() const { return value == 0; }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(ObjectId a, ObjectId b) { return a.value == b.value; }
  friend constexpr bool operator!=(ObjectId a, ObjectId b) { return a.value != b.value; }
  friend constexpr bool operator<(ObjectId a, ObjectId b) { return a.value < b.value; }
  static constexpr ObjectId make(uint32_t index, uint32_t generation) {
    return ObjectId{(uint64_t(generation) << INDEX_BITS) | index};
  }
};

class Object;

// Resolves ids to live objects. Slots are reused through a free list.
class ObjectTable {
 public:
  static ObjectTable& instance();

  ObjectId add(Object* object);
  void remove(ObjectId id);
  Object* resolve(ObjectId id) const {
    uint32_t i = id.index();
    if (i >= slots_.size()) return nullptr;
    const Slot& s = slots_[i];
    return s.generation == id.generation() ? s.object : nullptr;
  }
  size_t live_count() const { return live_; }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

class Object {
 public:
  Object() : id_(ObjectTable::instance().add(this)) {}
  virtual ~Object() { ObjectTable::instance().remove(id_); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }

 private:
  ObjectId id_;
};

// A non-owning handle: resolves to T* while the object lives, to null after.
// Store the Weak, never the T*; a raw pointer lives only on the stack.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(const T* object) : id_(object ? object->id() : ObjectId{}) {}

  T* get() const { return static_cast<T*>(ObjectTable::instance().resolve(id_)); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool is_alive() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }

  friend bool operator==(const Weak& a, const Weak& b) { return a.id_ == b.id_; }
  friend bool operator==(const Weak& a, const T* b) { return a.get() == b; }

 private:
  ObjectId id_;
};

}  // namespace vx
