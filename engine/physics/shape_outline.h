#pragma once
// Debug outlines of physics shapes: a LINES mesh (pairs of indices) tracing each shape in its
// own frame, for the developer view of hit volumes. The caller places it where the shape sits
// (under the object, at its shape_transform) and gives it its own material; the debug view
// draws it unshaded, alpha-blended, double-sided and without depth test.
//
// Box: its 12 edges. Sphere: three great circles. Capsule: the rings where the caps meet the
// side, four side lines and the two caps' half circles in the XY and ZY planes. Convex hull:
// its edges. Triangle mesh: every triangle edge, each shared edge once. None: empty arrays.
#include "engine/physics/shape.h"
#include "engine/math/mesh_arrays.h"

namespace vx {

// segments: points per full circle for the round shapes (at least 8).
MeshArrays outline_mesh(const Shape& shape, int segments = 32);

}  // namespace vx
