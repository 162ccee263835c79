#pragma once
// The random unit directions the domain warp blends, one per hashed lattice slot. They are the
// reference library's own (measured by tools/noise_reference/make_table.mjs, which writes
// warp_table.cpp), since a warp can only move points the same way with the same directions.

namespace vx::noise_detail {

extern const double WARP_DIRS_2D[256][2];
extern const double WARP_DIRS_3D[256][3];

}  // namespace vx::noise_detail
