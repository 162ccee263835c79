/*
 * Picks the renderer at startup and always returns one. The asked method is tried on GlRenderer
 * first, then METHOD_COMPATIBILITY, and NullRenderer takes over when neither can be created. Notes
 * gathered along the way become the message, which goes to stderr when it is not empty.
 */
#include <cstdio>

#include "engine/render/gl_renderer.h"
#include "engine/render/null_renderer.h"
#include "engine/render/renderer.h"

namespace vx {

RendererStart start_renderer(const RendererOptions& options) {
  RendererStart out;
  std::string asked = options.method;
  std::string note;
  if (!is_known_method(asked)) {
    note = "unknown rendering method \"" + asked + "\", using forward_plus; ";
    asked = METHOD_FORWARD_PLUS;
  }
  if (options.headless || asked == METHOD_HEADLESS) {
    out.renderer = std::make_unique<NullRenderer>(IVec2(options.width, options.height));
    out.method = METHOD_HEADLESS;
    out.message = note.empty() ? "" : note + "headless";
  } else {
    RendererOptions o = options;
    o.method = asked;
    std::string why;
    std::unique_ptr<Renderer> r = GlRenderer::create(o, &why);
    std::string why_compat;
    // A failed compatibility request is not tried twice; why_compat then stays empty and only the
    // first reason is reported.
    if (!r && asked != METHOD_COMPATIBILITY) {
      o.method = METHOD_COMPATIBILITY;
      r = GlRenderer::create(o, &why_compat);
      if (r)
        note += asked + " unavailable (" + why + "), running gl_compatibility";
    }
    if (!r) {
      std::string reasons = why_compat.empty() ? why : why + "; " + why_compat;
      note += asked + " unavailable (" + reasons + "), running headless";
      r = std::make_unique<NullRenderer>(IVec2(options.width, options.height));
    }
    // Read the method before the move below, which leaves r null.
    out.method = r->method();
    out.renderer = std::move(r);
    out.message = note;
  }
  out.renderer->set_vsync(options.vsync);
  if (!out.message.empty()) std::fprintf(stderr, "render: %s\n", out.message.c_str());
  return out;
}

}  // namespace vx
