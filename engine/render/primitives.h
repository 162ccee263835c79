#pragma once
// Primitive meshes as MeshArrays: indexed triangle lists with normals and UVs, faces wound
// counter-clockwise seen from outside, centred on the origin. Round shapes stand along +Y; the
// quad lies in the XY plane facing +Z. UV v = 0 is the top edge (image rows start at the top).
//
// Segment counts below their minimum are raised to it (3 radial segments, 1 ring), so a caller's
// zero never makes an empty or broken mesh. Mesh::from_arrays(make_box({1, 1, 1})) gives a mesh.
#include "engine/math/mesh_arrays.h"

namespace vx {

// A box of the given edge lengths: four vertices per face so each face has its own normal.
MeshArrays make_box(const Vec3& size);

// A sphere (an ellipsoid when height != 2 * radius): rings latitude bands from the top pole
// down, radial_segments around.
MeshArrays make_sphere(float radius, float height, int radial_segments, int rings);

// A capsule of total height `height` along Y: two half spheres joined by a cylinder (none when
// height <= 2 * radius). rings latitude bands per half sphere.
MeshArrays make_capsule(float radius, float height, int radial_segments, int rings);

// A cylinder or, with one radius 0, a cone (the tip then points to +Y for top_radius 0). rings
// bands up the side; the ends are capped or left open.
struct CylinderShape {
  float top_radius = 0.5f;
  float bottom_radius = 0.5f;
  float height = 1.0f;
  int radial_segments = 16;
  int rings = 1;
  bool cap_top = true;
  bool cap_bottom = true;
};
MeshArrays make_cylinder(const CylinderShape& shape);

// A ring about the Y axis: the tube runs between inner_radius and outer_radius from the axis.
// rings segments around the axis, ring_segments around the tube.
MeshArrays make_torus(float inner_radius, float outer_radius, int rings, int ring_segments);

// A flat rectangle in the XY plane facing +Z.
MeshArrays make_quad(const Vec2& size);

}  // namespace vx
