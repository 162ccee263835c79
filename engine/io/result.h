#pragma once
// IoStatus and IoResult<T>: how everything in engine/io answers. Nothing here throws; a call
// that fails says so with a message that names the file and, where there is one, the place.
// A failed IoResult holds a default value, never a half-read one.
#include <string>
#include <utility>

namespace vx {

struct IoStatus {
  bool ok = true;
  std::string error;  // empty when ok

  static IoStatus success() { return {}; }
  static IoStatus failure(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

template <class T>
struct IoResult {
  T value{};
  bool ok = false;
  std::string error;

  static IoResult success(T v) { return {std::move(v), true, {}}; }
  static IoResult failure(std::string why) { return {T{}, false, std::move(why)}; }
  explicit operator bool() const { return ok; }
  IoStatus status() const { return {ok, error}; }
};

}  // namespace vx
