/*
 * Maps a linear HDR colour to display range on the processor. tonemap picks the curve from the
 * environment: AgX, or plain exposure and clipping for the other modes.
 */
#include "engine/render/tonemap.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

float sigmoid(float x) {
  float x2 = x * x, x4 = x2 * x2;
  return 15.5f * x4 * x2 - 40.14f * x4 * x + 31.96f * x4 - 6.868f * x2 * x + 0.4298f * x2 +
         0.1191f * x - 0.00232f;
}

}  // namespace

Vec3 agx_tonemap(const Vec3& color, float exposure, float white) {
  // Column-major, as the shader writes them.
  static const Mat3 inset(0.842479062253094f, 0.0423282422610123f, 0.0423756549057051f,
                          0.0784335999999992f, 0.878468636469772f, 0.0784336f,
                          0.0792237451477643f, 0.0791661274605434f, 0.879142973793104f);
  static const Mat3 outset(1.19687900512017f, -0.0528968517574562f, -0.0529716355144438f,
                           -0.0980208811401368f, 1.15190312990417f, -0.0980434501171241f,
                           -0.0990297440797205f, -0.0989611768448433f, 1.15107367264116f);
  // The floor on white keeps the logarithm finite. With white = 1 the range runs from -16.5 to 0,
  // so an input of 2^-8.25 lands at e = 0.5.
  float max_ev = std::log2(std::max(white, 1e-3f));
  float min_ev = max_ev - 16.5f;
  Vec3 x = inset * glm::max(color * std::max(exposure, 0.0f), Vec3(0.0f));
  Vec3 y;
  float top = sigmoid(1.0f);
  for (int i = 0; i < 3; ++i) {
    float e = (std::log2(std::max(x[i], 1e-10f)) - min_ev) / (max_ev - min_ev);
    y[i] = sigmoid(std::clamp<float>(e, 0.0f, 1.0f)) / top;
  }
  y = outset * y;
  // Clamping must come before the power: sigmoid(0) is -0.00232 and outset has negative terms, and
  // a negative base would give NaN.
  for (int i = 0; i < 3; ++i) y[i] = std::pow(std::clamp<float>(y[i], 0.0f, 1.0f), 2.2f);
  return y;
}

Vec3 tonemap(const SceneEnvironment& env, const Vec3& color) {
  if (env.tonemapper == ToneMapper::AGX) return agx_tonemap(color, env.exposure, env.white);
  // white plays no part here: 0.5 at exposure 4 becomes 2 and clips to 1.
  return glm::clamp(color * std::max(env.exposure, 0.0f), Vec3(0.0f), Vec3(1.0f));
}

}  // namespace vx
