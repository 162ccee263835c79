#pragma once
// The scene census of the SCENE report line: what a scene's tree holds that costs drawing or
// physics time. Each node counts in the first class that fits: a MeshNode or InstancedMesh
// with a mesh (its surfaces, the mesh, and the materials its surfaces are drawn with), a light
// (SunLight), a particle emitter, a physics object (StaticBody, DynamicBody or TriggerVolume:
// one body, and one shape when it has one). Cameras and plain nodes count nowhere. The
// children of every node are walked whatever it was.
#include <cstdint>
#include <set>

namespace vx {

class Node;

struct SceneCensus {
  int mesh_instances = 0;
  int surfaces = 0;
  std::set<const void*> meshes;            // distinct meshes
  std::set<const void*> materials;         // distinct materials in use
  std::set<const void*> shader_materials;  // the GLSL ones among them
  int lights = 0;
  int particle_systems = 0;
  int bodies = 0;
  int shapes = 0;
};

// Walks root's whole tree depth first.
SceneCensus take_scene_census(Node* root);

}  // namespace vx
