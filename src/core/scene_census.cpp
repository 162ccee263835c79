#include "src/core/scene_census.h"

#include <vector>

#include "engine/core/node.h"
#include "engine/physics/physics_object.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_node.h"

namespace vx {

namespace {

// One drawn mesh: its surfaces, the mesh itself and the material each surface is drawn with.
// `material_of(i)` is what the node draws surface i with (null: the renderer's plain one).
template <class MaterialOf>
void count_mesh(const Mesh& mesh, MaterialOf material_of, SceneCensus& c) {
  ++c.mesh_instances;
  c.surfaces += mesh.surface_count();
  c.meshes.insert(&mesh);
  for (int i = 0; i < mesh.surface_count(); ++i) {
    const std::shared_ptr<Material> material = material_of(i);
    if (!material) continue;
    c.materials.insert(material.get());
    if (material->kind() == Material::Kind::GLSL) c.shader_materials.insert(material.get());
  }
}

// The first class that fits, in the report's order: drawn meshes, lights, particle emitters,
// physics objects. A node of none of them (a camera, a plain WorldNode, a mesh node without a
// mesh) counts nowhere; its children are walked all the same.
void classify(Node* n, SceneCensus& c) {
  if (auto* m = dynamic_cast<MeshNode*>(n)) {
    if (m->mesh()) {
      count_mesh(*m->mesh(), [m](int i) { return m->active_material(i); }, c);
      return;
    }
  } else if (auto* im = dynamic_cast<InstancedMesh*>(n)) {
    // A mesh drawn many times in one call is one instance of one mesh here: the census
    // counts what the scene asks the renderer to set up, not the copies it draws.
    if (const std::shared_ptr<Mesh>& mesh = im->mesh()) {
      count_mesh(
          *mesh,
          [im, &mesh](int i) {
            return im->material_override() ? im->material_override() : mesh->surface_material(i);
          },
          c);
      return;
    }
  }
  // Lights: the sun is the only one so far; point lights join here as they come.
  if (dynamic_cast<SunLight*>(n)) {
    ++c.lights;
    return;
  }
  // Particle emitters join here (++c.particle_systems) as the render folder gets them.

  // Bodies and trigger volumes. Our objects carry their shape themselves rather than in a
  // child node, so an object with a shape is one body and one shape.
  if (auto* object = dynamic_cast<PhysicsObject*>(n)) {
    ++c.bodies;
    if (!object->shape().is_none()) ++c.shapes;
  }
}

}  // namespace

SceneCensus take_scene_census(Node* root) {
  SceneCensus census;
  if (!root) return census;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    classify(n, census);
    // Reversed, so the walk meets the children in tree order.
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
  return census;
}

}  // namespace vx
