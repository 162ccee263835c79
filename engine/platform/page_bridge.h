#pragma once
// PageBridge: what the game asks of the web page it runs in. On desktop there is no page:
// DesktopPageBridge answers "not available" to everything and does nothing. FakePageBridge
// records every call in order and gives the answers a test sets, so the web paths can be
// tested here.
//
// Arguments to page functions and values of page globals are JSON values; they reach the page
// as JSON text (js_literal.h for strings), never pasted into code.
//
// Page code calls back into the game through a PageCallback: make_callback binds a C++
// function to an owner, set_global puts it on the page under a name, and page code calling
// that global reaches the function with its arguments as a JSON array. Page code runs on the
// main thread, and so does every call a back end delivers. Once the owner is freed, a call
// from the page does nothing: the back handler that made the callback may be gone while the
// page keeps the global.
//
// What it does not do: read page globals back (nothing in the game needs a value from the
// page that a function call does not already return), or keep browser history (that is page
// code, run through evaluate).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/object.h"

namespace vx {

// A handle to a function page code can call; the null handle calls nothing.
struct PageCallback {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(PageCallback a, PageCallback b) { return a.id == b.id; }
};

class PageBridge {
 public:
  using CallbackFn = std::function<void(const Dict& args)>;

  virtual ~PageBridge() = default;
  virtual bool available() const = 0;
  // Evaluates code in the page; returns its result as text ("" when unavailable).
  virtual std::string evaluate(const std::string& code) = 0;
  virtual bool has_function(const std::string& name) = 0;
  // Calls a page function with JSON arguments; returns its result as text.
  virtual std::string call(const std::string& name, const Dict& args) = 0;
  virtual void set_global(const std::string& name, const Dict& value) = 0;
  // Puts a callback on the page as a function named `name`, replacing what the global held.
  virtual void set_global(const std::string& name, PageCallback callback) = 0;
  // Reloads the page: the game starts again from the beginning.
  virtual void reload() = 0;
  virtual std::string origin() = 0;
  virtual std::string user_agent() = 0;
  virtual int max_touch_points() = 0;
  virtual bool coarse_pointer() = 0;

  // Binds fn to owner (required: a null owner, or no page, gives the null handle). The
  // function never runs once the owner is gone.
  PageCallback make_callback(const Object* owner, CallbackFn fn);

 protected:
  // For back ends, when page code calls a callback: runs its function with args (a JSON
  // array) unless the handle is null or stale or its owner is gone. True when it ran.
  bool deliver(PageCallback callback, const Dict& args);

 private:
  struct Bound {
    uint64_t id;
    ObjectId owner;
    CallbackFn fn;
  };
  std::vector<Bound> callbacks_;
  uint64_t next_callback_ = 1;
};

class DesktopPageBridge final : public PageBridge {
 public:
  bool available() const override { return false; }
  std::string evaluate(const std::string&) override { return {}; }
  bool has_function(const std::string&) override { return false; }
  std::string call(const std::string&, const Dict&) override { return {}; }
  void set_global(const std::string&, const Dict&) override {}
  void set_global(const std::string&, PageCallback) override {}
  void reload() override {}
  std::string origin() override { return {}; }
  std::string user_agent() override { return {}; }
  int max_touch_points() override { return 0; }
  bool coarse_pointer() override { return false; }
};

class FakePageBridge final : public PageBridge {
 public:
  struct Call {
    // "evaluate", "call", "set_global", "set_callback", "has_function", "reload"
    std::string kind;
    std::string name;  // function or global name; the code for evaluate
    Dict value;        // arguments or value; the handle's id for set_callback
  };

  bool available() const override { return true; }
  std::string evaluate(const std::string& code) override;
  bool has_function(const std::string& name) override;
  std::string call(const std::string& name, const Dict& args) override;
  void set_global(const std::string& name, const Dict& value) override;
  void set_global(const std::string& name, PageCallback callback) override;
  void reload() override;
  std::string origin() override { return page_origin; }
  std::string user_agent() override { return agent; }
  int max_touch_points() override { return touch_points; }
  bool coarse_pointer() override { return coarse; }

  // Page code calling the function in global `name`: true when a callback's function ran
  // (false for a name holding no callback, a plain value, or a callback whose owner is gone).
  bool invoke(const std::string& name, const Dict& args = Dict::array());

  // Set by tests.
  std::string page_origin = "https://play.example.test";
  std::string agent = "Mozilla/5.0 (X11; Linux x86_64)";
  int touch_points = 0;
  bool coarse = false;
  std::vector<std::string> functions;  // names has_function answers yes to
  std::string eval_answer;
  Dict globals = Dict::object();  // plain values only; callbacks are kept apart

  std::vector<Call> calls;

 private:
  struct Named {
    std::string name;
    PageCallback callback;
  };
  std::vector<Named> callback_globals_;
};

}  // namespace vx
