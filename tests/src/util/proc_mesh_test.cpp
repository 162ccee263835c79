#include "src/util/proc_mesh.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ProcMeshMaterial, PlainLitFormIsCountedAndFresh) {
  const int before = ProcMesh::material_count();
  auto a = ProcMesh::material(rgb(1.0f, 0.5f, 0.25f), 2.0f);
  auto b = ProcMesh::material(rgb(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(ProcMesh::material_count(), before + 2);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->albedo_color, rgb(1.0f, 0.5f, 0.25f));
  EXPECT_EQ(a->emission_color, a->albedo_color);
  EXPECT_TRUE(a->emission_enabled);
  EXPECT_FLOAT_EQ(a->emission_energy, 2.0f);
  EXPECT_FLOAT_EQ(b->emission_energy, 0.5f);
  EXPECT_FLOAT_EQ(a->metallic, 0.3f);
  EXPECT_FLOAT_EQ(a->roughness, 0.5f);
}

}  // namespace
}  // namespace vx
