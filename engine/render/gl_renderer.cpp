/*
 * Opens an SDL window with an OpenGL context and turns submitted frames into pictures. Each view
 * has images of its own: g.main for the window, one entry per target texture for offscreen views.
 * submit points g.t at the view, and the Impl helpers then work on that; the finished picture
 * stays in out_fbo until present copies it to the window or a read call fetches it. Offscreen
 * views are submitted before the window's, whose turn advances the frame counter that also paces
 * the clean-up. Methods that draw or read back make the context current first.
 */
#include "engine/render/gl_renderer_impl.h"

namespace vx {

// --- GlRenderer ---

GlRenderer::GlRenderer(Capabilities caps, std::unique_ptr<Impl> impl)
    : Renderer(std::move(caps)), impl_(std::move(impl)) {}

// Defaulted here rather than in a header because deleting the unique_ptr needs the complete Impl
// type.
GlRenderer::~GlRenderer() = default;

WindowMode GlRenderer::window_mode() const { return impl_->mode; }

// Goes from video start-up to window, context, version check, capabilities and built-in shaders,
// each step needing the one before. A failure returns null and, when error is given, writes the
// reason there.
std::unique_ptr<GlRenderer> GlRenderer::create(const RendererOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<GlRenderer>();
  };
  // Any method but the compatibility one asks for OpenGL 4.3; compatibility asks for 3.3. An
  // unknown method name therefore takes the 4.3 path, which agrees with its fallback to forward
  // plus below.
  bool high_end = o.method != METHOD_COMPATIBILITY;
  int major = high_end ? 4 : 3, minor = 3;
  if (o.window == WindowMode::OFFSCREEN)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
  // The hint is process-wide, so it is put back right after the start-up, whether that worked or
  // not.
  if (o.window == WindowMode::OFFSCREEN) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (rc != 0) return fail(std::string("no video: ") + SDL_GetError());

  auto impl = std::make_unique<Impl>();  // from here on its destructor undoes the init
  impl->mode = o.window;
  // SDL keeps these attributes between windows and reads them when a window and its context are
  // created, so they are reset and set before both.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene draws into images of its own; the window needs colour only.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE |
                 (o.window == WindowMode::VISIBLE ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  int w = std::max(o.width, 1), h = std::max(o.height, 1);
  impl->window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  w, h, flags);
  if (!impl->window) return fail(std::string("no window: ") + SDL_GetError());
  impl->context = SDL_GL_CreateContext(impl->window);
  char buf[200];
  if (!impl->context) {
    std::snprintf(buf, sizeof buf, "no OpenGL %d.%d core context: %s", major, minor, SDL_GetError());
    return fail(buf);
  }
  SDL_GL_MakeCurrent(impl->window, impl->context);
  // epoxy can answer this once a context is current. It encodes the version as major * 10 + minor,
  // so 4.6 is 46 and the 4.3 requirement is 43.
  int version = epoxy_gl_version();
  if (version < major * 10 + minor) {
    std::snprintf(buf, sizeof buf, "OpenGL %d.%d is below the %d.%d needed", version / 10,
                  version % 10, major, minor);
    return fail(buf);
  }
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);

  Capabilities caps;
  // Headless is no method for a device that draws, so it is replaced like an unknown name.
  caps.method = is_known_method(o.method) && o.method != METHOD_HEADLESS ? o.method : METHOD_FORWARD_PLUS;
  caps.gl_major = version / 10;
  caps.gl_minor = version % 10;
  // A driver may hand back 4.6 when 3.3 was asked for; compute still stays off for the
  // compatibility method.
  caps.compute = high_end && version >= 43;
  caps.anisotropic_filtering = version >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                               epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  // Asking for this limit without the extension would raise a GL error, so it is queried after the
  // check.
  if (caps.anisotropic_filtering) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &caps.max_anisotropy);
  GLint max_tex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  caps.max_texture_size = max_tex;
  // Reversed depth needs glClipControl, which is core from 4.5, to get a clip range of 0..1.
  caps.reversed_depth = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  caps.adapter_name = str(GL_RENDERER);
  caps.adapter_vendor = str(GL_VENDOR);
  caps.api_version = str(GL_VERSION);

  // The target is filled in before init_gl because the built-in programs are written for it.
  impl->target.high_end = high_end;
  impl->target.reversed_depth = caps.reversed_depth;
  impl->has_anisotropy = caps.anisotropic_filtering;
  impl->max_anisotropy = std::max(caps.max_anisotropy, 1.0f);
  if (!impl->init_gl()) return fail("the renderer's own shaders did not build");
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(caps), std::move(impl)));
}

// Size in pixels of the window's drawable, at least 1 x 1 so that a window without area cannot
// cause empty images or a division by zero.
IVec2 GlRenderer::viewport_size() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return IVec2(std::max(w, 1), std::max(h, 1));
}

uint32_t GlRenderer::window_id() const { return impl_->window ? SDL_GetWindowID(impl_->window) : 0; }

void GlRenderer::apply_fullscreen(bool on) {
  // Desktop fullscreen: the window covers the screen at its own resolution, no mode change.
  if (impl_->window) SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void GlRenderer::apply_vsync(bool on) {
  // The context is current on the main thread for the renderer's whole life.
  if (impl_->context) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// Cursors are made on first use and then shared by every later call. The mask keeps the index
// within the four entries, and their order has to match CursorShape. A cursor that could not be
// made stays null, leaves the current one showing and is tried again next time.
void GlRenderer::apply_cursor(CursorShape shape) {
  static SDL_Cursor* cursors[4] = {};
  int i = int(shape) & 3;
  if (!cursors[i]) {
    const SDL_SystemCursor kinds[4] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                       SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_SIZEALL};
    cursors[i] = SDL_CreateSystemCursor(kinds[i]);
  }
  if (cursors[i]) SDL_SetCursor(cursors[i]);
}

void GlRenderer::set_viewport_size(IVec2 size) {
  SDL_SetWindowSize(impl_->window, std::max(size.x, 1), std::max(size.y, 1));
}

// Builds the compute program before it is needed and keeps it under the shader's resource id. The
// weak owner does not keep the shader alive. A failed build is stored as 0, so another call tries
// again.
bool GlRenderer::prepare_compute(const Shader& shader) {
  Impl& g = *impl_;
  if (!caps_.compute || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  GlCompute& c = g.compute_programs[shader.resource_id()];
  if (!c.program) {
    c.owner = shader.weak_from_this();
    c.program = build_compute_program(shader);
    // Empties the error queue, so that a failed build is not reported by finish_frame as an error
    // of the next frame.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  return c.program != 0;
}

// Draws one view from shadows to 2D overlay and leaves the result in its out_fbo; nothing reaches
// the window until present. Returns false when the context cannot be made current.
bool GlRenderer::submit(const FrameData& frame, FrameStats& stats) {
  Impl& g = *impl_;
  if (SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  if (!frame.target) ++g.frame_no;  // one frame: offscreen views come before the window's
  const FrameView& v = frame.view;
  ViewTargets* t = &g.main;
  if (frame.target) {
    t = &g.offscreen[frame.target->resource_id()];
    t->owner = frame.target->weak_from_this();
  }
  g.t = t;
  g.ensure_targets(*t, v.size, v.output_size, v.msaa, frame.target != nullptr);
  t->last_view = v;
  t->used_frame = g.frame_no;
  // With TAA off this drops the history, so an old picture is not blended in when TAA comes back.
  // With TAA on the flag keeps its value.
  if (!frame.motion_vectors || !v.taa) t->history_valid = t->history_valid && v.taa;
  t->rows_from_top = frame.rows_from_top;
  if (frame.canvas_only) return g.submit_canvas_only(frame, stats);

  // The projection the geometry draws with: shifted by the TAA jitter, and depth flipped
  // into reversed 0..1 where the device keeps it so.
  Mat4 proj = v.projection;
  if (v.taa) {
    Mat4 shift(1.0f);
    // In the last column the offset is multiplied by w, so after the perspective divide it is a
    // constant shift in -1..1 units. On an image 1920 pixels wide, half a pixel is 1 / 1920.
    shift[3][0] = v.jitter.x;
    shift[3][1] = v.jitter.y;
    proj = shift * proj;
  }
  if (g.target.reversed_depth) {
    // Clip depth from -1..1 (near..far) to 1..0: z' = 0.5 w - 0.5 z.
    Mat4 flip(1.0f);
    flip[2][2] = -0.5f;
    flip[3][2] = 0.5f;
    proj = flip * proj;
  }
  const FrameLights& l = frame.lights;
  const FrameShadow& sh = frame.shadow;
  // Zero-filled, so light slots beyond the counts and the shadow fields of an unshadowed frame
  // hold zeros.
  FrameBlock fb{};
  fb.view = v.view;
  fb.projection = proj;
  fb.view_projection = proj * v.view;
  fb.inv_view = glm::inverse(v.view);
  fb.camera_position = Vec4(v.camera_position, float(v.time));
  fb.sun_direction = Vec4(l.sun_direction, l.has_sun ? 1.0f : 0.0f);
  fb.sun_color = Vec4(Vec3(l.sun_color) * (l.has_sun ? l.sun_energy : 0.0f), 1.0f);
  fb.ambient = Vec4(Vec3(l.ambient) * l.ambient_energy, 1.0f);
  // Divides by the view size, so both sides must be at least 1.
  fb.viewport = Vec4(float(v.size.x), float(v.size.y), 1.0f / float(v.size.x), 1.0f / float(v.size.y));
  fb.depth_params = Vec4(v.near_plane, v.far_plane, g.target.reversed_depth ? 1.0f : 0.0f,
                         float(g.frame_no % 64));  // w: a frame counter for noise that moves
  // Lights beyond the fixed array sizes are dropped from the end; without the limit the loops
  // below would write past the block.
  int suns = std::min(int(l.suns.size()), MAX_SUNS);
  int points = std::min(int(l.points.size()), MAX_POINT_LIGHTS);
  bool shadows = sh.enabled && g.target.high_end;
  // A sun index of -1 tells the shaders that there is no shadow, which is also the case for the
  // compatibility method whatever the frame asks.
  fb.counts = Vec4(float(suns), shadows ? float(sh.sun) : -1.0f, float(points), 0.0f);
  for (int i = 0; i < suns; ++i) {
    fb.suns_direction[i] = Vec4(l.suns[size_t(i)].direction, 0.0f);
    fb.suns_color[i] = Vec4(Vec3(l.suns[size_t(i)].color) * l.suns[size_t(i)].energy, 1.0f);
  }
  for (int i = 0; i < points; ++i) {
    const FramePointLight& p = l.points[size_t(i)];
    fb.points_position_range[i] = Vec4(p.position, p.range);
    fb.points_color[i] = Vec4(Vec3(p.color) * p.energy, 1.0f);
  }
  if (shadows) {
    for (int i = 0; i < SHADOW_SPLITS; ++i) {
      fb.shadow_matrix[i] = sh.light_view_projection[i];
      fb.shadow_split_far[i] = sh.split_far[i];
      // The offset grows with the split's texel size, as far splits have coarser texels: a bias of
      // 2 with texels of 0.05 m moves the lookup by 0.1 m.
      fb.shadow_normal_offset[i] = sh.normal_bias * sh.texel_metres[i];
      // The split's depth range is its ortho box; a texel of bias is that texel's share of it.
      float range = std::max(2.0f / std::fabs(sh.light_view_projection[i][2][2]), 1e-3f);
      fb.shadow_depth_bias[i] = (sh.bias * sh.texel_metres[i]) / range + 0.5f / float(SHADOW_TILE * 64);
    }
    fb.shadow_params = Vec4(1.0f / float(SHADOW_ATLAS), 0.0f, 0.0f, 0.0f);
  }
  const FrameEnvironment& e = frame.environment;
  fb.fog_color = Vec4(Vec3(e.fog_color), e.fog ? 1.0f : 0.0f);
  fb.fog_params = Vec4(e.fog_density, e.fog_sky_affect, 0.0f, 0.0f);
  fb.camera_forward = Vec4(v.camera_forward, 0.0f);
  glBindBuffer(GL_UNIFORM_BUFFER, g.frame_ubo);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof fb, &fb);
  glBindBufferBase(GL_UNIFORM_BUFFER, FRAME_BLOCK_BINDING, g.frame_ubo);

  size_t stream_bytes = frame.instances.size() * sizeof(InstanceData);
  glBindBuffer(GL_ARRAY_BUFFER, g.stream);
  // The capacity grows and is not reduced here, so a smaller view reuses the larger size.
  if (stream_bytes > g.stream_cap) g.stream_cap = grow(stream_bytes);
  // Orphan last view's data rather than wait for the GPU to finish reading it.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.stream_cap), nullptr, GL_STREAM_DRAW);
  if (stream_bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(stream_bytes), frame.instances.data());
  if (frame.motion_vectors) {
    size_t prev_bytes = frame.prev_instances.size() * sizeof(InstanceData);
    glBindBuffer(GL_ARRAY_BUFFER, g.prev_stream);
    if (prev_bytes > g.prev_stream_cap) g.prev_stream_cap = grow(prev_bytes);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.prev_stream_cap), nullptr, GL_STREAM_DRAW);
    if (prev_bytes)
      glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(prev_bytes), frame.prev_instances.data());
  }

  // Runs after the frame block is uploaded and before the view's framebuffer and viewport are set,
  // since the shadow pass draws into another image.
  if (shadows) g.draw_shadows(frame);

  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  glDisable(GL_SCISSOR_TEST);
  // glClear obeys the depth mask and the scissor box. A mask left off by an earlier draw would
  // keep the old depth.
  glDepthMask(GL_TRUE);
  glClearColor(l.background.r, l.background.g, l.background.b, 1.0f);
  // The clear value is the far end of the range, which is 0 when depth is reversed.
  glClearDepth(g.target.reversed_depth ? 0.0 : 1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The opaque world, then what works on it (occlusion, decals, velocity), then the
  // transparent things over it.
  g.depth_copied = false;
  // Relies on the draws being sorted with the opaque ones first. An opaque draw after the first
  // other one would land in the second range, after occlusion and decals.
  size_t split = 0;
  while (split < frame.draws.size() && frame.draws[split].pass == DrawPass::OPAQUE) ++split;
  g.draw_range(frame, 0, split);
  if (e.ssao && g.target.high_end) g.draw_ssao(frame);
  if (!frame.decals.empty() && g.target.high_end) g.draw_decals(frame);
  if (frame.motion_vectors) g.draw_velocity(frame);
  // The passes in between may have bound other framebuffers, so the view's own is set again before
  // the transparent range.
  glBindFramebuffer(GL_FRAMEBUFFER, t->draw_fbo);
  glViewport(0, 0, v.size.x, v.size.y);
  g.draw_range(frame, split, frame.draws.size());
  glBindVertexArray(0);
  g.resolve_color();

  // On the linear scene colour: compositor passes, TAA, glow; then the tone curve.
  if (!frame.dispatches.empty()) g.run_dispatches(frame);
  // hdr names the image the next step reads: the resolved scene, or the TAA result in its place,
  // so glow and the tone curve both see the smoothed picture.
  GLuint hdr = t->scene_color;
  if (v.taa) hdr = g.draw_taa(frame, hdr);
  if (e.glow) g.draw_glow(frame, hdr);
  g.draw_tonemap(frame, hdr);
  g.draw_output(frame);
  // The 3D frame is resolved here: out_fbo holds what the view shows. Whatever is drawn over
  // the window's 3D view (the 2D overlay) goes into g.main.out_fbo from this point on.
  // An offscreen view's own 2D items go over its picture the same way. (An eye's frame carries
  // the window's 2D layers, which show_in_window draws over the window's mirror instead.)
  if (!frame.target || frame.rows_from_top) {
    g.canvas.draw(frame.canvas, t->out_size, t->out_fbo, t->out_color,
                  [&g](const Texture* tex) { return g.texture_for(tex, true, GL_TEXTURE_2D); },
                  frame.globals, frame.rows_from_top);
  }
  g.finish_frame(frame, stats);
  return true;
}

bool GlRenderer::Impl::submit_canvas_only(const FrameData& frame, FrameStats& stats) {
  // A 2D view: no 3D pass at all. The picture starts see-through and the 2D items are drawn
  // straight into it, so a panel's texture has alpha wherever nothing was drawn.
  glBindFramebuffer(GL_FRAMEBUFFER, t->out_fbo);
  glViewport(0, 0, t->out_size.x, t->out_size.y);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  canvas.draw(frame.canvas, t->out_size, t->out_fbo, t->out_color,
              [this](const Texture* tex) { return texture_for(tex, true, GL_TEXTURE_2D); },
              frame.globals, frame.rows_from_top);
  finish_frame(frame, stats);
  return true;
}

// Common end of the full and the 2D path. Setting drawn is what lets present and the read calls
// use this view. Garbage is collected on every 120th window frame, not on an offscreen view's
// turn.
void GlRenderer::Impl::finish_frame(const FrameData& frame, FrameStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  t->drawn = true;

  GLenum err = glGetError();
  if (err != GL_NO_ERROR && !error_reported) {
    error_reported = true;
    std::fprintf(stderr, "render: OpenGL error 0x%x in a frame (reported once)\n", err);
  }
  if (!frame.target && frame_no % 120 == 0) collect_garbage();

  stats.texture_memory = texture_bytes();
  stats.buffer_memory = buffer_bytes();
  int64_t view_bytes = main.bytes;
  for (const auto& [k, o] : offscreen) view_bytes += o.bytes;
  // The shadow atlas is counted at 4 bytes per texel, in 64 bits before multiplying so that a
  // large atlas cannot overflow.
  if (shadow_tex) view_bytes += int64_t(SHADOW_ATLAS) * SHADOW_ATLAS * 4;
  stats.video_memory = stats.texture_memory + stats.buffer_memory + view_bytes;
}

void GlRenderer::present() {
  Impl& g = *impl_;
  if (!g.main.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return;
  IVec2 win = viewport_size();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.main.out_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  IVec2 s = g.main.out_size;
  // The sizes differ when the window was resized after the frame was drawn; the old picture is
  // then stretched to fit.
  glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(g.window);
}

void GlRenderer::wait_idle() {
  if (SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0) glFinish();
}

bool GlRenderer::read_color(Image& out) { return impl_->read_view(impl_->main, out); }

bool GlRenderer::read_target(const Texture& target, Image& out) {
  auto it = impl_->offscreen.find(target.resource_id());
  return it != impl_->offscreen.end() && impl_->read_view(it->second, out);
}

// Returns the GL name of the view's picture, or 0 when the target has not been drawn. The renderer
// keeps the texture, so the caller must not delete it.
uint32_t GlRenderer::device_texture(const Texture& target) const {
  auto it = impl_->offscreen.find(target.resource_id());
  return it != impl_->offscreen.end() && it->second.drawn ? it->second.out_color : 0;
}

// Mirrors an eye that submit has already drawn into g.main, from where present shows it. Returns
// false when the frame has no target or its view is not drawn yet.
bool GlRenderer::show_in_window(const FrameData& eye) {
  Impl& g = *impl_;
  auto it = eye.target ? g.offscreen.find(eye.target->resource_id()) : g.offscreen.end();
  if (it == g.offscreen.end() || !it->second.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0)
    return false;
  ++g.frame_no;  // the window's turn of this frame, as a flat frame's own submit counts it
  IVec2 win = viewport_size();
  g.ensure_targets(g.main, win, win, 1, false);
  g.main.used_frame = g.frame_no;
  // The eye keeps its own shape: fitted into the window, the bars beside it black.
  IVec2 e = it->second.out_size;
  // The smaller ratio makes the whole eye fit. An eye of 1000 x 1000 in a 1280 x 720 window gets
  // scale 0.72, so it becomes 720 x 720 at (280, 0).
  float scale = std::min(float(win.x) / float(e.x), float(win.y) / float(e.y));
  IVec2 fit(std::max(int(float(e.x) * scale), 1), std::max(int(float(e.y) * scale), 1));
  IVec2 at((win.x - fit.x) / 2, (win.y - fit.y) / 2);
  glBindFramebuffer(GL_FRAMEBUFFER, g.main.out_fbo);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Changes the read side alone; the window's image stays bound for drawing from the clear above.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.out_fbo);
  glBlitFramebuffer(0, 0, e.x, e.y, at.x, at.y, at.x + fit.x, at.y + fit.y, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  g.canvas.draw(eye.canvas, g.main.out_size, g.main.out_fbo, g.main.out_color,
                [&g](const Texture* tex) { return g.texture_for(tex, true, GL_TEXTURE_2D); },
                eye.globals);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g.main.drawn = true;
  // finish_frame does not run on this path, so the periodic clean-up is repeated here.
  if (g.frame_no % 120 == 0) g.collect_garbage();
  return true;
}

bool GlRenderer::Impl::read_view(const ViewTargets& view, Image& out) {
  Impl& g = *this;
  if (!view.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  IVec2 s = view.out_size;
  out.resize(s.x, s.y);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, view.out_fbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.x, s.y, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL rows run from the bottom; ours from the top (an offscreen view's are stored so).
  if (view.rows_from_top) return true;
  size_t row = size_t(s.x) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from both ends towards the middle. With 5 rows it swaps 0 with 4 and 1 with 3, and
  // the middle one stays.
  for (int y = 0; y < s.y / 2; ++y) {
    uint8_t* a = out.pixels.data() + size_t(y) * row;
    uint8_t* b = out.pixels.data() + size_t(s.y - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return true;
}

// Gives the main view's depth in metres, top row first, at the size the scene was rendered at,
// which can differ from the output size.
bool GlRenderer::read_depth(DepthImage& out) {
  Impl& g = *impl_;
  if (!g.main.drawn || SDL_GL_MakeCurrent(g.window, g.context) != 0) return false;
  int w = g.main.size.x, h = g.main.size.y;
  std::vector<float> raw(size_t(w) * h);
  // The opaque depth as the frame's depth copy holds it (resolved when multisampled).
  g.t = &g.main;
  // Works on g.t, which is why that is pointed at the main view first; the last submitted view may
  // have been an offscreen one.
  g.copy_depth();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.main.copy_fbo);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  out.width = w;
  out.height = h;
  out.metres.resize(raw.size());
  float n = g.main.last_view.near_plane, f = g.main.last_view.far_plane;
  bool rev = g.target.reversed_depth;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float d = raw[size_t(h - 1 - y) * w + x];
      float& m = out.metres[size_t(y) * w + x];
      // A pixel still at the clear value had nothing drawn on it, so its distance is infinite.
      if (rev ? d <= 0.0f : d >= 1.0f) {
        m = std::numeric_limits<float>::infinity();
        continue;
      }
      float z = rev ? 1.0f - 2.0f * d : 2.0f * d - 1.0f;
      // Inverts the perspective depth with the planes of the last submitted view. For near 1 and
      // far 100, z = -1 gives 200 / 200 = 1 m, z = 0 gives 200 / 101, about 1.98 m, and z = 1
      // gives 200 / 2 = 100 m.
      m = 2.0f * n * f / (f + n - z * (f - n));
    }
  return true;
}

}  // namespace vx
