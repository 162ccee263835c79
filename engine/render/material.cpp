/*
 * Gives each material its own resource id, also when it is copied, and binds GLSL materials to
 * shaders from a ShaderLibrary, taking over the shader's render state.
 */
#include "engine/render/material.h"

#include "engine/render/mesh.h"

namespace vx {

Material::Material(Kind kind) : kind_(kind), rid_(next_resource_id()) {}

Material::Material(const Material& other)
    : state(other.state),
      render_priority(other.render_priority),
      kind_(other.kind_),
      rid_(next_resource_id()) {}

std::shared_ptr<SurfaceMaterial> SurfaceMaterial::duplicate() const {
  return std::make_shared<SurfaceMaterial>(*this);
}

std::shared_ptr<GlslMaterial> GlslMaterial::load(std::string_view path, bool mobile_twin,
                                                 ShaderLibrary& library) {
  auto m = std::make_shared<GlslMaterial>();
  m->set_shader(library.load(path, mobile_twin));
  return m;
}

bool GlslMaterial::exists(std::string_view path, ShaderLibrary& library) {
  return library.exists(path);
}

void GlslMaterial::set_shader(std::shared_ptr<const Shader> shader) {
  shader_ = std::move(shader);
  // Overwrites the whole state, so changes to it must come after this call; a null shader leaves
  // the previous state in place.
  if (shader_) state = shader_->render_state();
}

}  // namespace vx
