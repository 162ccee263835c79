/*
 * Runs the drawing steps of one view's frame, working on whichever ViewTargets t points at.
 * Geometry passes walk frame.draws and share bind_and_draw, which pairs a surface's array object
 * with its instance rows; picture passes set up a program and its textures, then call fullscreen.
 * The passes talk through the images in t and through depth_copied, so order matters: velocity,
 * occlusion and decals read the copied opaque depth, compute passes need the resolved colour, and
 * TAA needs a velocity image. Post programs are built on first use, and a pass whose program did
 * not build returns early, with TAA handing its input on unchanged.
 */
#include "engine/render/gl_renderer_impl.h"

namespace vx {

// Points the five instance rows at buf, starting offset bytes in. The buffer must be bound first,
// because glVertexAttribPointer records the current GL_ARRAY_BUFFER in the bound vertex array. The
// caller therefore binds the surface's array object before calling this.
void GlRenderer::Impl::bind_instances(const DrawCall& d, GLuint buf, size_t offset) {
  glBindBuffer(GL_ARRAY_BUFFER, buf);
  for (GLuint k = 0; k < 5; ++k) {
    glVertexAttribPointer(A_INSTANCE_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
    // Enabled on every call and not just once, since draw_decals switches these arrays off on the
    // box's array object.
    glEnableVertexAttribArray(A_INSTANCE_ROW0 + k);
  }
  (void)d;
}

// Expects the surface's array object to be bound already: the null pointer means the indices start
// at byte 0 of the index buffer attached to it, and they are 32 bits wide.
void GlRenderer::Impl::draw_surface(const GlSurface& s, const DrawCall& d) {
  if (s.indexed)
    glDrawElementsInstanced(s.mode, s.count, GL_UNSIGNED_INT, nullptr, GLsizei(d.instance_count));
  else
    glDrawArraysInstanced(s.mode, 0, s.count, GLsizei(d.instance_count));
}

// Draws the calls in [begin, end) in the order given, so any sorting has to be done beforehand.
// Programs are switched only when they change; state and material uniforms are set again for each
// call.
void GlRenderer::Impl::draw_range(const FrameData& frame, size_t begin, size_t end) {
  Program* current = nullptr;
  for (size_t i = begin; i < end; ++i) {
    const DrawCall& d = frame.draws[i];
    Program* p = program_for(*d.material);
    // A material without a usable program drops its own draw and leaves the rest of the range
    // alone.
    if (!p) continue;
    // The copy waits until a transparent draw really reads depth, so views without one don't pay
    // for it. A copy is needed because a shader can't dependably sample the depth image that is
    // attached to the framebuffer it draws into.
    if (d.pass == DrawPass::TRANSPARENT && !depth_copied && p->uses_depth_texture) copy_depth();
    if (p != current) {
      glUseProgram(p->id);
      current = p;
    }
    apply_state(*d.material, d.overlay);
    if (d.material->kind() == Material::Kind::SURFACE) {
      apply_surface_uniforms(*p, static_cast<const SurfaceMaterial&>(*d.material));
    } else {
      apply_glsl_uniforms(*p, static_cast<const GlslMaterial&>(*d.material), d.instance_params,
                          frame.globals);
    }
    if (p->uses_depth_texture) {
      glActiveTexture(GL_TEXTURE0 + DEPTH_TEXTURE_UNIT);
      glBindTexture(GL_TEXTURE_2D, t->depth_copy_tex);
      // Sampler 0 unbinds any sampler object a material left on this unit, so the depth copy is
      // read with its own filter settings.
      glBindSampler(DEPTH_TEXTURE_UNIT, 0);
    }
    // A location of -1 means the linked program doesn't use that uniform, so the upload is
    // skipped.
    if (p->base_loc >= 0) glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &d.base[0][0]);
    if (p->light_mask_loc >= 0) glUniform1i(p->light_mask_loc, GLint(d.light_mask));
    bind_and_draw(frame, d);
  }
}

void GlRenderer::Impl::bind_and_draw(const FrameData& frame, const DrawCall& d) {
  GlSurface* s = surface_for(*d.mesh, d.surface);
  if (!s->count) return;
  glBindVertexArray(s->vao);
  GLuint buf = stream;
  // Plain mesh draws share one stream buffer, so a call with first_instance 3 starts three
  // InstanceData records in. An InstancedMesh has a buffer to itself and starts at 0.
  size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
  if (d.instanced) {
    // With motion vectors on, this also asks for the previous rows to be kept, which draw_velocity
    // reads later in the frame.
    buf = instance_buffer(*d.instanced, frame.motion_vectors);
    offset = 0;
  }
  bind_instances(d, buf, offset);
  draw_surface(*s, d);
}

// Returns null when the program could not be built, and callers take that as a reason to skip
// their pass.
Program* GlRenderer::Impl::post_program(PostShader which) {
  int i = int(which);
  if (!post_tried[i]) {
    // Set before the build, so a shader that fails is not compiled again every frame.
    post_tried[i] = true;
    post[i] = build_program(target, post_shader(which), "");
  }
  return post[i].ok ? &post[i] : nullptr;
}

namespace {

// Writes to the program in use, whatever prog says, so glUseProgram(prog) has to come first.
void set_unit(GLuint prog, const char* name, int unit) {
  GLint loc = glGetUniformLocation(prog, name);
  if (loc >= 0) glUniform1i(loc, unit);
}

// A sampler object overrides the texture's own filter, wrap and compare settings; passing 0 keeps
// the texture's own.
void bind_unit(int unit, GLuint tex, GLuint sampler) {
  glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  glBindTexture(GL_TEXTURE_2D, tex);
  glBindSampler(GLuint(unit), sampler);
}

// May give -1 for a name the linker dropped. GL ignores glUniform calls on -1, so results can be
// passed on unchecked.
GLint loc(GLuint prog, const char* name) { return glGetUniformLocation(prog, name); }

}  // namespace

// Covers the target with one triangle of three vertices. No vertex data is supplied, so the
// program's vertex shader has to make the positions itself, but a core profile still wants a
// vertex array bound. Program, textures, blending and depth state are the caller's job, and fbo,
// viewport and empty_vao stay bound afterwards.
void GlRenderer::Impl::fullscreen(GLuint fbo, IVec2 size) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, size.x, size.y);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Builds both velocity programs once, and the images once for each view. Both programs must be
// good, or neither half of the pass runs.
bool GlRenderer::Impl::ensure_velocity() {
  if (!velocity_tried) {
    velocity_tried = true;
    velocity_object = build_program(target, velocity_object_shader(), "");
    velocity_camera = build_program(target, velocity_camera_shader(), "");
  }
  if (!velocity_object.ok || !velocity_camera.ok) return false;
  if (!t->velocity_tex) {
    t->velocity_tex = make_tex(t->size, GL_RG16F, GL_RG, GL_FLOAT, false);
    // No depth attached here: the camera pass samples depth_copy_tex, and having it attached to
    // the same framebuffer would be a feedback loop.
    t->velocity_fbo = make_fbo(t->velocity_tex, 0, t->size);
    // The opaque depth: moved objects write only where they are the visible surface.
    t->velocity_depth_fbo = make_fbo(t->velocity_tex, t->depth_copy_tex, t->size);
  }
  return true;
}

// Fills the view's velocity image in two steps, camera motion for every pixel and then the moved
// objects on top. It must follow the opaque draws, whose depth and instance buffers it uses.
void GlRenderer::Impl::draw_velocity(const FrameData& frame) {
  if (!ensure_velocity()) return;
  if (!depth_copied) copy_depth();
  const FrameView& v = frame.view;
  Mat4 vp = v.projection * v.view;
  glBindFramebuffer(GL_FRAMEBUFFER, t->velocity_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_POLYGON_OFFSET_FILL);

  // Everything as if only the camera moved.
  glUseProgram(velocity_camera.id);
  // Takes a clip position of this frame back to the world and on into last frame's clip space. If
  // the two view-projections are equal this is the identity, which means no camera motion.
  Mat4 reproject = frame.prev_view_projection * glm::inverse(vp);
  glUniformMatrix4fv(loc(velocity_camera.id, "vx_reproject"), 1, GL_FALSE, &reproject[0][0]);
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // Then what moved on its own, over its own visible pixels.
  glBindFramebuffer(GL_FRAMEBUFFER, t->velocity_depth_fbo);
  GLuint prog = velocity_object.id;
  glUseProgram(prog);
  GLint base_loc = velocity_object.base_loc;
  GLint prev_base_loc = loc(prog, "vx_prev_base");
  glUniformMatrix4fv(loc(prog, "vx_prev_view_projection"), 1, GL_FALSE, &frame.prev_view_projection[0][0]);
  glUniformMatrix4fv(loc(prog, "vx_now_view_projection"), 1, GL_FALSE, &vp[0][0]);
  glEnable(GL_DEPTH_TEST);
  // Equality has to pass, because the object is drawn again at the depth it already left in the
  // copy. Depth writes are still off from above, so the copy stays intact for later readers.
  glDepthFunc(target.reversed_depth ? GL_GEQUAL : GL_LEQUAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pulls the redrawn surface slightly towards the camera, which is up in reversed depth and down
  // otherwise, so small rounding differences don't make it fail against its own depth.
  glPolygonOffset(target.reversed_depth ? 1.0f : -1.0f, target.reversed_depth ? 1.0f : -1.0f);
  for (const DrawCall& d : frame.draws) {
    if (d.pass != DrawPass::OPAQUE || !d.moved) continue;
    GlSurface* s = surface_for(*d.mesh, d.surface);
    if (!s->count) continue;
    glBindVertexArray(s->vao);
    GLuint buf = stream, prev = prev_stream;
    size_t offset = size_t(d.first_instance) * sizeof(InstanceData);
    if (d.instanced) {
      // Read straight from the map and not through instance_buffer, so it relies on bind_and_draw
      // having handled this node earlier in the frame. With no previous copy, both sets of rows
      // come from the current buffer and only the change from prev_base to base counts as motion.
      GlInstances& b = instanced[d.instanced->id().value];
      buf = b.buffer;
      prev = b.prev_holds ? b.prev_buffer : b.buffer;
      offset = 0;
    }
    if (base_loc >= 0) glUniformMatrix4fv(base_loc, 1, GL_FALSE, &d.base[0][0]);
    if (prev_base_loc >= 0) glUniformMatrix4fv(prev_base_loc, 1, GL_FALSE, &d.prev_base[0][0]);
    bind_instances(d, buf, offset);
    glBindBuffer(GL_ARRAY_BUFFER, prev);
    // Three rows are enough, as they hold the transform; colour and custom data don't affect
    // motion. The same offset serves both buffers, so prev_stream must keep its records in the
    // same order as stream.
    for (GLuint k = 0; k < 3; ++k) {
      glVertexAttribPointer(A_PREV_ROW0 + k, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<const void*>(offset + k * sizeof(Vec4)));
      // Advances one record per instance and not per vertex.
      glVertexAttribDivisor(A_PREV_ROW0 + k, 1);
      glEnableVertexAttribArray(A_PREV_ROW0 + k);
    }
    draw_surface(*s, d);
    // The surface's array object is shared with every other draw: leave it as they expect.
    for (GLuint k = 0; k < 3; ++k) glDisableVertexAttribArray(A_PREV_ROW0 + k);
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthFunc(target.reversed_depth ? GL_GREATER : GL_LESS);
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
}

// Runs the compositor's compute passes in list order on the view's single-sample colour. With
// multisampling, resolve_color has to run first, or the passes would work on an image the resolve
// then overwrites.
void GlRenderer::Impl::run_dispatches(const FrameData& frame) {
  if (!pass_ubo) {
    glGenBuffers(1, &pass_ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, pass_ubo);
    glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    // One texel of zero motion, bound in place of the velocity image when a pass doesn't ask for
    // it or the view has none.
    const float zero[2] = {0.0f, 0.0f};
    glGenTextures(1, &zero_tex);
    glBindTexture(GL_TEXTURE_2D, zero_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG16F, 1, 1, 0, GL_RG, GL_FLOAT, zero);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, PASS_BLOCK_BINDING, pass_ubo);
  for (const ComputeDispatch& d : frame.dispatches) {
    auto it = compute_programs.find(d.shader->resource_id());
    // Nothing is compiled here: a shader without a ready program is skipped and the remaining
    // passes still run.
    if (it == compute_programs.end() || !it->second.program) continue;
    glUseProgram(it->second.program);
    glBindImageTexture(0, t->scene_color, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    bool vel = d.image1 == PassImage::VIEW_VELOCITY && t->velocity_tex;
    bind_unit(1, vel ? t->velocity_tex : zero_tex, linear_clamp);
    glBindBuffer(GL_UNIFORM_BUFFER, pass_ubo);
    // Sends exactly 16 bytes, the size of the buffer, so the dispatch's constants must hold at
    // least that many.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 16, d.constants.data());
    glDispatchCompute(GLuint(d.groups.x), GLuint(d.groups.y), GLuint(d.groups.z));
    // Whatever reads the colour next (the next pass, the output pass) sees these writes.
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                    GL_FRAMEBUFFER_BARRIER_BIT);
  }
  glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
  // Puts the frame block back on its binding point, so later draws find it there even if the pass
  // block took the same one.
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, frame_ubo);
}

// Draws the shadow casters once per split into one shared depth atlas, then leaves the atlas bound
// for the scene's shaders. The atlas belongs to the renderer and not to a view, so it is drawn
// again for each view that needs it, before that view's geometry.
void GlRenderer::Impl::draw_shadows(const FrameData& frame) {
  Program* p = post_program(PostShader::SHADOW_CASTER);
  if (!p) return;
  if (!shadow_tex) {
    GLenum fmt = target.reversed_depth ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(fmt), SHADOW_ATLAS, SHADOW_ATLAS, 0, GL_DEPTH_COMPONENT,
                 target.reversed_depth ? GL_FLOAT : GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling returns the result of a depth comparison instead of the depth, and with linear
    // filtering the results of neighbouring texels are blended, which softens the edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    shadow_fbo = make_fbo(0, shadow_tex, IVec2(SHADOW_ATLAS));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
  glViewport(0, 0, SHADOW_ATLAS, SHADOW_ATLAS);
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys both the scissor and the depth mask, so they are reset first; otherwise part or
  // all of the old shadows could survive.
  glDepthMask(GL_TRUE);
  // The shadow map keeps plain depth (near 0, far 1) whatever the view does.
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);  // thin hulls and planes cast from both sides
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes casters away from the light, so lit surfaces don't shadow themselves through limited
  // depth precision.
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(p->id);
  GLint lvp = loc(p->id, "vx_light_view_projection");
  // Under 0..1 clip depth the -1..1 matrices are brought into its range.
  Mat4 fix(1.0f);
  if (target.reversed_depth) {
    // Gives z' = 0.5 z + 0.5 w, so with w = 1 a depth of -1 becomes 0 and 1 stays 1.
    fix[2][2] = 0.5f;
    fix[3][2] = 0.5f;
  }
  for (int i = 0; i < SHADOW_SPLITS; ++i) {
    // Lays the tiles out two to a row: split 1 goes to (SHADOW_TILE, 0) and split 2 to (0,
    // SHADOW_TILE).
    glViewport((i % 2) * SHADOW_TILE, (i / 2) * SHADOW_TILE, SHADOW_TILE, SHADOW_TILE);
    Mat4 m = fix * frame.shadow.light_view_projection[i];
    glUniformMatrix4fv(lvp, 1, GL_FALSE, &m[0][0]);
    for (const DrawCall& d : frame.draws) {
      if (d.pass != DrawPass::OPAQUE || !d.casts_shadow || d.overlay) continue;
      if (p->base_loc >= 0) glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &d.base[0][0]);
      bind_and_draw(frame, d);
    }
  }
  glBindVertexArray(0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Sampler 0 matters here, as a sampler object would replace the compare mode set on the texture.
  bind_unit(SHADOW_TEXTURE_UNIT, shadow_tex, 0);
}

void GlRenderer::Impl::draw_ssao(const FrameData& frame) {
  Program* ao = post_program(PostShader::SSAO);
  Program* apply = post_program(PostShader::SSAO_APPLY);
  // Both programs are checked before any work, since occlusion that can't be applied is of no use.
  if (!ao || !apply) return;
  if (!depth_copied) copy_depth();
  if (!t->ao_tex) {
    t->ao_tex = make_tex(t->size, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false);
    t->ao_fbo = make_fbo(t->ao_tex, 0, t->size);
  }
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(ao->id);
  Mat4 inv_proj = glm::inverse(frame.view.projection);
  glUniformMatrix4fv(loc(ao->id, "vx_inv_projection"), 1, GL_FALSE, &inv_proj[0][0]);
  glUniform4f(loc(ao->id, "ssao"), e.ssao_radius, e.ssao_intensity, e.ssao_power, 0.0f);
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  fullscreen(t->ao_fbo, t->size);
  // Multiply it into the scene, before the decals and transparent things land.
  glUseProgram(apply->id);
  set_unit(apply->id, "ao_texture", 0);
  glUniform1f(loc(apply->id, "detail"), e.ssao_detail);
  bind_unit(0, t->ao_tex, linear_clamp);
  glEnable(GL_BLEND);
  // The result is scene times source: a scene value of 0.8 under a factor of 0.5 becomes 0.4.
  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  fullscreen(t->draw_fbo, t->size);
  glDisable(GL_BLEND);
}

// Draws each decal as a box over the opaque scene, with the depth copy and the inverse
// view-projection letting the shader find the surface behind a pixel. unit_box must be set by
// then.
void GlRenderer::Impl::draw_decals(const FrameData& frame) {
  Program* p = post_program(PostShader::DECAL);
  if (!p) return;
  if (!depth_copied) copy_depth();
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, t->size.x, t->size.y);
  glUseProgram(p->id);
  set_unit(p->id, "decal_albedo", 0);
  set_unit(p->id, "decal_emission", 1);
  const FrameView& v = frame.view;
  Mat4 ivp = glm::inverse(v.projection * v.view);
  glUniformMatrix4fv(loc(p->id, "vx_inv_view_projection"), 1, GL_FALSE, &ivp[0][0]);
  if (p->base_loc >= 0) {
    Mat4 one(1.0f);
    glUniformMatrix4fv(p->base_loc, 1, GL_FALSE, &one[0][0]);
  }
  bind_unit(DEPTH_TEXTURE_UNIT, t->depth_copy_tex, 0);
  // The box's far faces, without a depth test: drawn whether the camera is outside or inside.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_BLEND);
  // Colour is premultiplied: 0.3 with alpha 0.4 over 0.5 gives 0.3 + 0.5 * 0.6 = 0.6. The scene's
  // own alpha is left as it was.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  GlSurface* s = surface_for(*unit_box, 0);
  glBindVertexArray(s->vao);
  InstanceData identity;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // With the arrays off, the shader reads the constant values set below, so a single box needs no
  // instance buffer. The switch is stored in the box's array object, while the constants belong to
  // the context.
  for (GLuint k = 0; k < 5; ++k) glDisableVertexAttribArray(A_INSTANCE_ROW0 + k);
  glVertexAttrib4fv(A_INSTANCE_ROW0, &identity.rows[0].x);
  glVertexAttrib4fv(A_INSTANCE_ROW0 + 1, &identity.rows[1].x);
  glVertexAttrib4fv(A_INSTANCE_ROW0 + 2, &identity.rows[2].x);
  glVertexAttrib4f(A_INSTANCE_ROW0 + 3, 1, 1, 1, 1);
  glVertexAttrib4f(A_INSTANCE_ROW0 + 4, 0, 0, 0, 0);
  for (const FrameDecal& d : frame.decals) {
    glUniformMatrix4fv(loc(p->id, "decal_world"), 1, GL_FALSE, &d.world[0][0]);
    glUniformMatrix4fv(loc(p->id, "decal_inverse"), 1, GL_FALSE, &d.inverse[0][0]);
    glUniform4f(loc(p->id, "decal_modulate"), d.modulate.r, d.modulate.g, d.modulate.b, d.modulate.a);
    // The last two values tell the shader whether the decal has an albedo and an emission texture.
    glUniform4f(loc(p->id, "decal_params"), d.emission_energy, d.albedo_mix, d.albedo ? 1.0f : 0.0f,
                d.emission ? 1.0f : 0.0f);
    bind_texture(0, d.albedo, TextureSampling::FROM_TEXTURE, GL_TEXTURE_2D);
    bind_texture(1, d.emission, TextureSampling::FROM_TEXTURE, GL_TEXTURE_2D);
    if (s->indexed) glDrawElements(s->mode, s->count, GL_UNSIGNED_INT, nullptr);
    else glDrawArrays(s->mode, 0, s->count);
  }
  glBindVertexArray(0);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
}

void GlRenderer::Impl::resolve_color() {
  if (t->msaa <= 1) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t->draw_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t->scene_fbo);
  IVec2 s = t->size;
  // Averages the samples of each pixel. A multisample blit can't scale, so both rectangles must be
  // the same size.
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, t->scene_fbo);
}

// Blends the current picture with the history and returns the texture later passes should read,
// which is hdr itself when TAA can't run. draw_velocity has to come first, as it makes the
// velocity image.
GLuint GlRenderer::Impl::draw_taa(const FrameData& frame, GLuint hdr) {
  Program* p = post_program(PostShader::TAA);
  if (!p || !t->velocity_tex) return hdr;
  for (int i = 0; i < 2; ++i) ensure_pair(t->taa_tex[i], t->taa_fbo[i], t->size, GL_RGBA16F, GL_RGBA);
  // The two history images swap roles each frame, 0 to 1 and back, because a texture can't be read
  // while it is being drawn into.
  int now = t->taa_current ^ 1;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  set_unit(p->id, "current", 0);
  set_unit(p->id, "history", 1);
  set_unit(p->id, "velocity", 2);
  // Without valid history the other image may hold undefined or stale contents, so it gets no
  // weight.
  glUniform1f(loc(p->id, "history_weight"), t->history_valid ? 0.9f : 0.0f);
  bind_unit(0, hdr, linear_clamp);
  bind_unit(1, t->taa_tex[t->taa_current], linear_clamp);
  bind_unit(2, t->velocity_tex, 0);
  fullscreen(t->taa_fbo[now], t->size);
  t->taa_current = now;
  t->history_valid = true;
  (void)frame;
  return t->taa_tex[now];
}

// Makes three blurred levels of the bright parts of hdr, which draw_tonemap adds to the picture.
void GlRenderer::Impl::draw_glow(const FrameData& frame, GLuint hdr) {
  Program* prep = post_program(PostShader::GLOW_PREPARE);
  Program* blur = post_program(PostShader::GLOW_BLUR);
  if (!prep || !blur) return;
  IVec2 s = t->size;
  for (int i = 0; i < 3; ++i) {
    // A 1920x1080 view gives 960x540, 480x270 and 240x135. The floor of 1 keeps tiny views from
    // asking for an empty texture.
    s = IVec2(std::max(s.x / 2, 1), std::max(s.y / 2, 1));
    t->glow_size[i] = s;
    ensure_pair(t->glow_tex[i], t->glow_fbo[i], s, GL_RGBA16F, GL_RGBA);
    ensure_pair(t->glow_tmp[i], t->glow_tmp_fbo[i], s, GL_RGBA16F, GL_RGBA);
  }
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(prep->id);
  set_unit(prep->id, "source", 0);
  glUniform2f(loc(prep->id, "glow_cut"), e.glow_threshold, e.glow_bloom);
  bind_unit(0, hdr, linear_clamp);
  fullscreen(t->glow_fbo[0], t->glow_size[0]);
  glUseProgram(blur->id);
  set_unit(blur->id, "source", 0);
  GLint step = loc(blur->id, "step_uv");
  // Each level: across (level 0 from its bright pass, the others from the level above,
  // halving as they sample), then down.
  for (int i = 0; i < 3; ++i) {
    IVec2 ls = t->glow_size[i];
    glUniform2f(step, 1.0f / float(ls.x), 0.0f);
    // Reading from one image and writing to the other avoids a feedback loop, even at level 0,
    // where the blur ends in the texture it began from. Levels must run in order, as each one
    // reads the finished level above it.
    bind_unit(0, t->glow_tex[i == 0 ? 0 : i - 1], linear_clamp);
    fullscreen(t->glow_tmp_fbo[i], ls);
    glUniform2f(step, 0.0f, 1.0f / float(ls.y));
    bind_unit(0, t->glow_tmp[i], linear_clamp);
    fullscreen(t->glow_fbo[i], ls);
  }
}

void GlRenderer::Impl::draw_tonemap(const FrameData& frame, GLuint hdr) {
  Program* p = post_program(PostShader::TONEMAP);
  if (!p) return;
  const FrameEnvironment& e = frame.environment;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p->id);
  set_unit(p->id, "scene", 0);
  set_unit(p->id, "glow1", 1);
  set_unit(p->id, "glow2", 2);
  set_unit(p->id, "glow3", 3);
  glUniform4f(loc(p->id, "tone"), e.tonemapper == ToneMapper::AGX ? 1.0f : 0.0f, e.exposure, e.white, 0.0f);
  glUniform4f(loc(p->id, "adjust"), e.adjustment ? 1.0f : 0.0f, e.brightness, e.contrast, e.saturation);
  float blend = e.glow_blend == GlowBlend::ADD ? 0.0f : e.glow_blend == GlowBlend::SCREEN ? 1.0f : 2.0f;
  // Glow counts as on only if its last level exists, so a view where draw_glow could not run is
  // tone-mapped without it.
  glUniform4f(loc(p->id, "glow"), e.glow && t->glow_tex[2] ? 1.0f : 0.0f,
              e.glow_intensity * e.glow_strength, blend, 0.0f);
  bind_unit(0, hdr, linear_clamp);
  // Black fills in for missing levels, so the three samplers have a texture to read either way.
  for (int i = 0; i < 3; ++i) bind_unit(1 + i, t->glow_tex[i] ? t->glow_tex[i] : black2d, linear_clamp);
  fullscreen(t->ldr_fbo, t->size);
}

void GlRenderer::Impl::draw_output(const FrameData& frame) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glUseProgram(output.id);
  set_unit(output.id, "picture", 0);
  glUniform4f(loc(output.id, "output_params"), frame.view.screen_space_aa ? 1.0f : 0.0f,
              frame.view.debanding ? 1.0f : 0.0f, frame.rows_from_top ? 1.0f : 0.0f, 0.0f);
  // Bilinear: the render scale's upscale.
  bind_unit(0, t->ldr_tex, linear_clamp);
  // The one step sized by out_size and not by size: a 1280x720 picture for a 1920x1080 view is
  // stretched here.
  fullscreen(t->out_fbo, t->out_size);
  glBindVertexArray(0);
}

}  // namespace vx
