#pragma once
// RecordTable<T>: records by string id, kept in insertion order (the tech room pages through
// the ships in the order they were built), each at a fixed address for the whole run so that
// ships and bolts can point at their record.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx {

template <class T>
class RecordTable {
 public:
  // Stores the record under its id; an id already present is replaced in place, keeping its
  // position (a dictionary's assignment). Returns the stored record.
  T* put(std::unique_ptr<T> record) {
    std::string key = record->id;
    auto it = index_.find(key);
    if (it != index_.end()) {
      *order_[it->second] = std::move(*record);
      return order_[it->second].get();
    }
    index_.emplace(std::move(key), order_.size());
    order_.push_back(std::move(record));
    return order_.back().get();
  }

  // The record, or null for an id that is not in the table (the empty id included).
  const T* get(std::string_view id) const {
    auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : order_[it->second].get();
  }
  T* get_mutable(std::string_view id) {
    auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : order_[it->second].get();
  }
  bool has(std::string_view id) const { return get(id) != nullptr; }

  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

  // Ids in insertion order.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(order_.size());
    for (const auto& r : order_) out.push_back(r->id);
    return out;
  }

  // Iteration in insertion order yields const T&.
  class Iterator {
   public:
    using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
    explicit Iterator(Inner it) : it_(it) {}
    const T& operator*() const { return **it_; }
    const T* operator->() const { return it_->get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }
    bool operator==(const Iterator& o) const { return it_ == o.it_; }

   private:
    Inner it_;
  };
  Iterator begin() const { return Iterator(order_.begin()); }
  Iterator end() const { return Iterator(order_.end()); }

 private:
  std::vector<std::unique_ptr<T>> order_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace vx
