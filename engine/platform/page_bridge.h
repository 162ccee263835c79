#pragma once
// PageBridge: what the game asks of the web page it runs in. On desktop there is no page:
// DesktopPageBridge answers "not available" to everything and does nothing. FakePageBridge
// records every call in order and gives the answers a test sets, so the web paths can be
// tested here.
//
// Arguments to page functions and values of page globals are JSON values; they reach the page
// as JSON text (js_literal.h for strings), never pasted into code.
#include <string>
#include <vector>

#include "engine/core/dict.h"

namespace vx {

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  virtual bool available() const = 0;
  // Evaluates code in the page; returns its result as text ("" when unavailable).
  virtual std::string evaluate(const std::string& code) = 0;
  virtual bool has_function(const std::string& name) = 0;
  // Calls a page function with JSON arguments; returns its result as text.
  virtual std::string call(const std::string& name, const Dict& args) = 0;
  virtual void set_global(const std::string& name, const Dict& value) = 0;
  virtual std::string origin() = 0;
  virtual std::string user_agent() = 0;
  virtual int max_touch_points() = 0;
  virtual bool coarse_pointer() = 0;
};

class DesktopPageBridge final : public PageBridge {
 public:
  bool available() const override { return false; }
  std::string evaluate(const std::string&) override { return {}; }
  bool has_function(const std::string&) override { return false; }
  std::string call(const std::string&, const Dict&) override { return {}; }
  void set_global(const std::string&, const Dict&) override {}
  std::string origin() override { return {}; }
  std::string user_agent() override { return {}; }
  int max_touch_points() override { return 0; }
  bool coarse_pointer() override { return false; }
};

class FakePageBridge final : public PageBridge {
 public:
  struct Call {
    std::string kind;  // "evaluate", "call", "set_global", "has_function"
    std::string name;  // function or global name; the code for evaluate
    Dict value;        // arguments or value
  };

  bool available() const override { return true; }
  std::string evaluate(const std::string& code) override;
  bool has_function(const std::string& name) override;
  std::string call(const std::string& name, const Dict& args) override;
  void set_global(const std::string& name, const Dict& value) override;
  std::string origin() override { return page_origin; }
  std::string user_agent() override { return agent; }
  int max_touch_points() override { return touch_points; }
  bool coarse_pointer() override { return coarse; }

  // Set by tests.
  std::string page_origin = "https://play.example.test";
  std::string agent = "Mozilla/5.0 (X11; Linux x86_64)";
  int touch_points = 0;
  bool coarse = false;
  std::vector<std::string> functions;  // names has_function answers yes to
  std::string eval_answer;
  Dict globals = Dict::object();

  std::vector<Call> calls;
};

}  // namespace vx
