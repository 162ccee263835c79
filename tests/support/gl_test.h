#pragma once
// For tests that draw through the real GL back end, offscreen (SDL's offscreen driver, EGL on
// Mesa llvmpipe): a renderer of the asked method and size, or a skip that names the reason
// when no GL context can be made here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/gl_renderer.h"
#include "tests/support/keep_gl_driver.h"

namespace vx::test_support {

inline std::unique_ptr<GlRenderer> make_gl(const char* method, int w, int h, std::string* why) {
  RendererOptions o;
  o.method = method;
  o.width = w;
  o.height = h;
  o.window = WindowMode::OFFSCREEN;
  return GlRenderer::create(o, why);
}

}  // namespace vx::test_support

#define MAKE_GL_OR_SKIP(var, method, w, h)                               \
  std::string why_##var;                                                 \
  auto var = ::vx::test_support::make_gl(method, w, h, &why_##var);      \
  if (!var) GTEST_SKIP() << "no GL context here: " << why_##var;
