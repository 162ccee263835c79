#pragma once
// The environment's sky, as the renderer front end draws it (SceneEnvironment::sky_material).
//
// The draw: one full-screen triangle (clip-space corners in vx_position.xy, z 0) with the sky
// material, put after every opaque draw of the frame, before the transparent ones. Its vertex
// stage places the triangle on the far plane (vx_far_clip) and gives each pixel its view ray,
// so it fills exactly the pixels the opaque world left empty; it casts no shadow and nothing
// batches with it. A sky shader fogs itself with vx_sky_fog (the fog's sky share).
//
//   #pragma render no_depth_write cull_none
//   #vertex
//   void main() {
//     vec4 p = inverse(vx_projection) * vec4(vx_position.xy, 0.0, 1.0);
//     vx_v_world_position = vx_camera_position + mat3(vx_inv_view) * (p.xyz / p.w);
//     gl_Position = vx_far_clip(vec4(vx_position.xy, 0.0, 1.0));
//   }
//
// The ambient (ambient_from_sky): the sky is drawn into six 16 x 16 views, one per cube face,
// without tone mapping, and its mean colour becomes the frame's ambient x ambient_energy. The
// capture runs again only when the material, its shader or its parameters change (their
// resource ids and ParamTable::version), never every frame. Back ends without pictures
// (Renderer::captures_sky false) keep ambient_color.
//
// What it does NOT do: sky reflections, a cube map for materials, or any sky of its own: the
// look is the material's.
#include <memory>

#include "engine/math/math.h"

namespace vx {

class Mesh;

namespace scene_sky {

// Side of a face of the ambient capture, in pixels.
inline constexpr int CAPTURE_SIZE = 16;

// The full-screen triangle the sky is drawn on (shared).
const std::shared_ptr<Mesh>& triangle();

// The mean of an sRGB RGBA8 picture's colour, in linear light.
Vec3 mean_linear(const uint8_t* rgba, size_t pixels);

}  // namespace scene_sky
}  // namespace vx
