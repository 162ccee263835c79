// The logging hooks Diag installs in the hosting page (web build). Plain script text with no
// value of ours pasted in: lines, flags and the session id reach these functions later as
// JSON arguments through the page bridge.
//
// Page globals: __vx_init (installed), __vx_on (upload flag, set by set_enabled), __vx_sid
// (session id; __vx_setsid replaces it), __vxlog (synchronous POST), __vxlogA (beacon, else
// an asynchronous POST). Console log/warn/error are forwarded while __vx_on (the game's own
// "[DIAG]" prints excepted: those lines were posted already), page errors go out as "JSERR".
// Every failure inside the hooks is swallowed: logging must never break the page.
#include "src/core/diag.h"

namespace vx {

const char* Diag::page_hooks_script() {
  return R"JS((function () {
  if (window.__vx_init) return;
  window.__vx_init = true;
  window.__vx_on = false;
  window.__vx_sid = Math.random().toString(36).slice(2, 8);
  window.__vx_setsid = function (s) { window.__vx_sid = String(s); };
  function postAsync(body) {
    try {
      if (navigator.sendBeacon && navigator.sendBeacon("/log", body)) return;
      var x = new XMLHttpRequest();
      x.open("POST", "/log", true);
      x.send(body);
    } catch (e) {}
  }
  window.__vxlog = function (line) {
    if (!window.__vx_on) return;
    try {
      var x = new XMLHttpRequest();
      x.open("POST", "/log", false);
      x.setRequestHeader("Content-Type", "text/plain;charset=UTF-8");
      x.send(window.__vx_sid + "|" + line);
    } catch (e) {}
  };
  window.__vxlogA = function (line) {
    if (!window.__vx_on) return;
    postAsync(window.__vx_sid + "|" + line);
  };
  ["log", "warn", "error"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      try {
        if (window.__vx_on) {
          var parts = [];
          for (var i = 0; i < arguments.length; i++) {
            var a = arguments[i];
            if (a !== null && typeof a === "object") {
              try { parts.push(JSON.stringify(a)); } catch (e) { parts.push(String(a)); }
            } else {
              parts.push(String(a));
            }
          }
          var text = parts.join(" ");
          if (!(level === "log" && text.indexOf("[DIAG]") === 0))
            postAsync(window.__vx_sid + "|" + level.toUpperCase() + " " + text);
        }
      } catch (e) {}
      if (original) return original.apply(console, arguments);
    };
  });
  window.addEventListener("error", function (ev) {
    try {
      window.__vxlog("JSERR " + ((ev && ev.message) || "") + " @" +
                     ((ev && ev.filename) || "") + ":" + ((ev && ev.lineno) || 0));
    } catch (e) {}
  });
})();
)JS";
}

}  // namespace vx
