/*
 * Brings up the renderer and the window input that hangs on it, then serves the frame loop through
 * pump and draw. start has to run first: until then renderer_ is null, so pump has no view size to
 * follow and draw does nothing. Input, platform, UI and counters are looked up in the tree at each
 * use, and a missing one just drops its step.
 */
#include "engine/app/app_host.h"

#include <SDL.h>

#include <cstdlib>

#include "engine/canvas/font.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/input/sdl_input.h"
#include "engine/os/os.h"
#include "engine/platform/perf_counters.h"
#include "engine/platform/platform.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/renderer_window.h"
#include "engine/render/shader.h"
#include "engine/ui/ui_stage.h"

namespace vx {

AppHost::AppHost(SceneTree& tree, Os& os) : tree_(tree), os_(os) {}

AppHost::~AppHost() {
  if (auto* p = tree_.svc<Platform>()) p->set_window(nullptr);
}

void AppHost::start(const AppOptions& o) {
  // Every data read goes through the one data root: the shader library and the default font
  // look where Os does (--path included) rather than at a root they found for themselves.
  if (!os_.data_root().empty()) {
    ShaderLibrary::shared().set_data_root(os_.data_root());
    Font::set_search_root(os_.data_root());
  }
  RendererOptions ro;
  ro.method = o.method.empty() ? std::string(Os::default_method()) : o.method;
  ro.headless = o.headless;
  ro.width = o.width;
  ro.height = o.height;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The null test comes first because a string_view cannot be built from an unset variable. Only
  // the exact text "offscreen" counts; unset or anything else gives VISIBLE.
  ro.window = driver && std::string_view(driver) == "offscreen" ? WindowMode::OFFSCREEN
                                                                 : WindowMode::VISIBLE;
  RendererStart started = start_renderer(ro);
  renderer_ = tree_.services().provide(tree_, std::move(started.renderer), "Renderer");
  os_.set_running_method(started.method);
  // Asked of the renderer that came up, not copied from o.headless, so wants_frame goes by the
  // real outcome.
  headless_ = renderer_->is_headless();
  draw_headless_ = o.draw_headless;
  tree_.set_view_size(renderer_->viewport_size().x, renderer_->viewport_size().y);
  if (auto* p = tree_.svc<Platform>()) p->set_window(std::make_unique<RendererWindow>(*renderer_));

  // Without a GlRenderer there is no window id to tie input to; sdl_input_ then stays false and
  // pump always returns true.
  if (auto* gl = dynamic_cast<GlRenderer*>(renderer_)) {
    if (auto* input = tree_.svc<InputState>()) {
      start_sdl_input(*input);
      set_sdl_input_window(*input, gl->window_id());
      sdl_input_ = true;
    }
    if (SDL_GetNumTouchDevices() > 0) os_.set_feature("touchscreen", true);
  }
  if (auto* perf = tree_.svc<PerfCounters>()) {
    perf->render.adapter = renderer_->capabilities().adapter_name.empty()
                               ? "?" : renderer_->capabilities().adapter_name;
    perf->render.vendor = renderer_->capabilities().adapter_vendor.empty()
                              ? "?" : renderer_->capabilities().adapter_vendor;
  }
}

bool AppHost::pump() {
  auto* input = tree_.svc<InputState>();
  bool open = true;
  if (sdl_input_ && input) open = pump_sdl_events(*input);
  if (renderer_) {
    IVec2 v = renderer_->viewport_size();
    // Compared first so the tree hears only of changes: going from 1280x720 to 1600x720 makes one
    // call, and later frames make none.
    if (v.x != tree_.view_width() || v.y != tree_.view_height()) tree_.set_view_size(v.x, v.y);
  }
  return open;
}

bool AppHost::wants_frame() const {
  return renderer_ && (!headless_ || draw_headless_ || renderer_->frame_drawn.listener_count() > 0);
}

void AppHost::draw() {
  if (!wants_frame()) return;
  renderer_->draw(tree_);
  renderer_->present();
  if (auto* stage = tree_.svc<UiStage>()) renderer_->set_cursor(stage->cursor());
  if (auto* perf = tree_.svc<PerfCounters>()) {
    // A skipped frame never gets here, so the counters keep the figures of the last frame drawn.
    const FrameStats& s = renderer_->stats();
    perf->render.draw_calls = s.draw_calls;
    perf->render.primitives = s.primitives;
    perf->render.objects = s.objects;
    perf->render.video_memory = s.video_memory;
    perf->render.texture_memory = s.texture_memory;
    perf->render.buffer_memory = s.buffer_memory;
  }
}

LoopHooks AppHost::hooks() {
  LoopHooks h;
  // Both hooks capture this, so they must not be called once the host is gone.
  h.pump_events = [this] { return pump(); };
  h.draw = [this] { draw(); };
  return h;
}

}  // namespace vx
