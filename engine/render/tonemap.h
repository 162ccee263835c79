#pragma once
// The tone curves of SceneEnvironment on the processor, the same arithmetic as the renderer's
// tone-mapping pass (gl_post.cpp), for tests and for tools that want to know what a scene value
// will look like. Input: linear HDR colour; output: linear display colour in 0..1 (before the
// sRGB encoding of the picture).
#include "engine/math/math.h"
#include "engine/render/light.h"

namespace vx {

// AgX: the published base transform (inset matrix, log2 encoding over 16.5 stops, polynomial
// sigmoid, outset matrix), the top of its range at `white` and scaled so grey at `white`
// gives white; `exposure` multiplies the input first.
Vec3 agx_tonemap(const Vec3& color, float exposure, float white);
// What the environment's tone mapper makes of a scene colour.
Vec3 tonemap(const SceneEnvironment& env, const Vec3& color);

}  // namespace vx
