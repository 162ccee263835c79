#include "engine/core/object.h"

namespace vx {

ObjectTable& ObjectTable::instance() {
  static ObjectTable table;
  return table;
}

ObjectId ObjectTable::add(Object* object) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.push_back({});
  }
  slots_[index].object = object;
  ++live_;
  return ObjectId::make(index, slots_[index].generation);
}

void ObjectTable::remove(ObjectId id) {
  uint32_t i = id.index();
  if (i >= slots_.size() || slots_[i].generation != id.generation()) return;
  Slot& s = slots_[i];
  s.object = nullptr;
  // Skip generation 0 on wrap-around so no live id is ever the null id.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(i);
  --live_;
}

}  // namespace vx
