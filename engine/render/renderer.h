#pragma once
// Renderer: draws a SceneTree. One front end (this class) walks the tree, keeps the scene state,
// culls, sorts and batches; a back end only turns the resulting frame into pixels:
// - GlRenderer (gl_renderer.h): OpenGL through SDL2 + libepoxy, in a window or, with the SDL
//   "offscreen" video driver, without a display (Mesa llvmpipe in CI);
// - NullRenderer (null_renderer.h): no device; keeps every frame's submissions for tests and
//   for headless runs of the whole game.
//
// STEP BY STEP
//   auto start = start_renderer({.method = "forward_plus", .width = 1280, .height = 720});
//   // start.method says what came up; start.message why it is not what was asked
//   tree.services().provide<Renderer>(tree, std::move(start.renderer), "Renderer");  // optional
//   each frame:  tree.advance(dt);  renderer->draw(tree);  renderer->present();
//
// Attaching: a renderer is not bound to a tree; draw(tree) draws whatever tree it is given, from
// that tree's current camera (Camera::current_in). Put it in the tree's service table (as
// above: Renderer is a Node for that reason alone) and game code reaches it with
// svc<Renderer>() for screenshots, statistics, global uniforms and the rendering method.
//
// What draw() walks: every node below the root in tree order; a hidden WorldNode skips its whole
// subtree (WorldNode::is_shown). It takes MeshNode and InstancedMesh (geometry,
// ParticleEmitter among them), the current Camera and the first SceneEnvironment. World matrices
// and bounds are recomputed only for nodes whose transform_version() or bounds changed. Nodes
// outside the camera's view (bounds grown by the extra cull margin) are skipped.
//
// Order of a frame: opaque draws (sorted to batch: MeshNodes sharing mesh surface and material
// become one instanced draw), then transparent draws and overlays back to front within each
// render priority (lower first).
//
// Compositor: the SceneEnvironment's passes (compositor.h) are set up and called by this front
// end, which turns their dispatches into FrameData::dispatches; motion vectors are asked of
// the back end only in frames where a pass wants them.
//
// What draw() also takes: every visible SunLight (up to MAX_SUNS), PointLight and Decal, and
// each OffscreenView (view.h), whose subtree it does not walk as part of this view but draws
// first as a view of its own, with the 2D items below it as that view's canvas (a 2D view:
// those alone, over a transparent picture).
//
// Geometry drawn with a transform of its own per view (GeometryNode::transform_for_view:
// sprites and labels that face the camera or keep their size on screen) is placed, bounded
// and sorted with that transform. The environment's settings become FrameData::environment, the
// view's (render scale, anti-aliasing) FrameView's, with what the method does not draw
// switched off (supports()).
//
// What it does NOT do: threads (main thread only), 2D drawing (engine/canvas), the sky (a
// mesh with a sky shader is the game's), shadows from lights other than the first shadowed
// sun, shadows from objects outside the view (casters are the view's own opaque draws).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas/canvas_frame.h"
#include "engine/canvas/cursor.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/math/math.h"
#include "engine/render/compositor.h"
#include "engine/render/light.h"
#include "engine/render/mesh_node.h"
#include "engine/render/params.h"
#include "engine/render/view.h"

namespace vx {

class Camera;
class Decal;
class Headset;
struct HeadsetEye;
class Material;
class SceneTree;
class Shader;
class SurfaceMaterial;
struct Image;

// Rendering methods by their settings names.
inline constexpr const char* METHOD_FORWARD_PLUS = "forward_plus";      // GL 4.3 core, compute
inline constexpr const char* METHOD_COMPATIBILITY = "gl_compatibility";  // GL 3.3 core
inline constexpr const char* METHOD_MOBILE = "mobile";  // the forward_plus path on desktop
inline constexpr const char* METHOD_HEADLESS = "headless";  // NullRenderer
bool is_known_method(std::string_view method);

// What a method draws. Settings of a feature a method does not draw are kept on their nodes and
// simply not drawn; nothing is reported.
enum class RenderFeature {
  SHADOWS,          // sun shadows (forward_plus, mobile)
  SSAO,             // screen-space ambient occlusion (forward_plus, mobile)
  TAA,              // temporal anti-aliasing (forward_plus, mobile)
  SCREEN_SPACE_AA,  // (forward_plus, mobile)
  DEBANDING,        // (forward_plus, mobile)
  DECALS,           // (forward_plus, mobile)
  MSAA,             // every method
  GLOW,
  FOG,
  TONE_MAPPING,
  COLOR_ADJUSTMENT,
  POINT_LIGHTS,
  PARTICLES,
  RENDER_SCALE,
  OFFSCREEN_VIEWS,
};

// Side of one shadow split's map in texels (the four sit in one square image twice as wide).
inline constexpr int SHADOW_TILE = 1024;

// Filled by the back end when it starts.
struct Capabilities {
  std::string method;  // the method that runs
  int gl_major = 0, gl_minor = 0;
  bool compute = false;  // compute shaders (forward_plus only)
  bool anisotropic_filtering = false;
  float max_anisotropy = 1.0f;
  int max_texture_size = 0;
  // Depth stored reversed (1 near, 0 far) in a float buffer: precision far out, which a
  // 20 km far plane needs. Only where the device can clip depth to 0..1.
  bool reversed_depth = false;
  std::string adapter_name;    // e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string adapter_vendor;  // e.g. "Mesa/X.org"
  std::string api_version;     // the driver's version text
};

// The last frame's figures.
struct FrameStats {
  uint64_t frame = 0;     // frames drawn so far, this one included
  int draw_calls = 0;      // 3D and 2D together
  int canvas_draw_calls = 0;  // of which 2D batches
  int64_t primitives = 0;  // triangles (lines, points) over all instances
  int objects = 0;        // geometry nodes drawn
  int64_t video_memory = 0;    // texture + buffer bytes (and the view's own images)
  int64_t texture_memory = 0;
  int64_t buffer_memory = 0;
};

enum class DrawPass { OPAQUE, TRANSPARENT };

// One draw call of a frame, as the front end hands it to the back end. Pointers stay valid
// until the end of the draw() that made them (nothing is freed while a frame is drawn).
struct DrawCall {
  DrawPass pass = DrawPass::OPAQUE;
  const Mesh* mesh = nullptr;
  int surface = 0;
  const Material* material = nullptr;  // never null: the renderer's plain material stands in
  const ParamTable* instance_params = nullptr;  // the node's own values, or null
  bool overlay = false;  // a second draw over a surface (depth equal, never writes depth)
  // Instances: `instance_count` from `first_instance` of FrameData::instances, or, when
  // `instanced` is set, the first `instance_count` of that node's own data.
  uint32_t first_instance = 0;
  uint32_t instance_count = 0;
  const InstancedMesh* instanced = nullptr;
  Mat4 base{1.0f};  // applied before the instances' transforms (an InstancedMesh's world)
  // The nodes this call draws: node_count ids from first_node of FrameData::draw_nodes.
  uint32_t first_node = 0;
  uint32_t node_count = 0;
  float depth = 0.0f;  // camera distance used for ordering (sorting offset applied)
  int priority = 0;
  // Motion vectors (only in frames that make them): the base as it was last frame, and
  // whether anything this call draws moved since then (its nodes, instances or base).
  Mat4 prev_base{1.0f};
  bool moved = false;
  // Point lights of FrameLights::points this call is lit by (bit i: light i; at most
  // MAX_LIGHTS_PER_DRAW bits), and whether it casts sun shadows.
  uint32_t light_mask = 0;
  bool casts_shadow = true;
};

struct FrameView {
  bool has_camera = false;
  Mat4 view{1.0f};
  Mat4 projection{1.0f};  // OpenGL clip space, depth -1..1 (back ends adapt it)
  Vec3 camera_position{0.0f};
  Vec3 camera_forward{0.0f, 0.0f, -1.0f};
  float near_plane = 0.05f;
  float far_plane = 20000.0f;
  float fov = 75.0f;
  IVec2 size{1, 1};  // the 3D scene's image: the internal render size, each side at least 1
  IVec2 output_size{1, 1};  // the view's own size, which the scene is stretched to
  // The size the 3D scene is rendered at inside the view (render scale applied); a side may
  // be 0 (a minimised window), when no compositor pass runs.
  IVec2 render_size{1, 1};
  double time = 0.0;  // the tree's seconds since start
  // TAA: this frame's sub-pixel shift of the projection, in clip units (0 without TAA).
  // `projection` is unshifted; velocity is measured without it.
  Vec2 jitter{0.0f};
  // What the view does with the picture (features the method lacks already switched off).
  int msaa = 1;
  bool taa = false;
  bool screen_space_aa = false;
  bool debanding = false;
};

struct FrameSun {
  Vec3 direction{0.0f, -1.0f, 0.0f};  // along which the light travels
  Color color{1.0f};
  float energy = 1.0f;
};

struct FramePointLight {
  Vec3 position{0.0f};
  float range = 1.0f;
  Color color{1.0f};
  float energy = 1.0f;
};

struct FrameLights {
  // The first sun (also in suns[0]), for shaders that read one.
  bool has_sun = false;
  Vec3 sun_direction{0.0f, -1.0f, 0.0f};  // along which the light travels
  Color sun_color{1.0f};
  float sun_energy = 0.0f;
  std::vector<FrameSun> suns;              // at most MAX_SUNS
  std::vector<FramePointLight> points;     // at most MAX_POINT_LIGHTS, nearest first
  Color background{0.0f, 0.0f, 0.0f, 1.0f};  // fog over it already applied
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  float ambient_energy = 0.0f;
};

// Sun shadows of the frame: the shadowed sun's four splits.
struct FrameShadow {
  bool enabled = false;
  int sun = 0;  // index in FrameLights::suns
  Mat4 light_view_projection[SHADOW_SPLITS];  // world to the split's clip space (-1..1)
  float split_far[SHADOW_SPLITS] = {};        // metres along the view where each split ends
  float texel_metres[SHADOW_SPLITS] = {};     // world size of one shadow texel per split
  float bias = 0.0f;                          // texels
  float normal_bias = 0.0f;                   // texels
};

// The environment as this frame draws it: validated, features the method lacks switched off.
struct FrameEnvironment {
  ToneMapper tonemapper = ToneMapper::LINEAR;
  float exposure = 1.0f;
  float white = 1.0f;
  bool adjustment = false;
  float brightness = 1.0f, contrast = 1.0f, saturation = 1.0f;
  bool glow = false;
  float glow_intensity = 0.0f, glow_strength = 1.0f, glow_bloom = 0.0f, glow_threshold = 1.0f;
  GlowBlend glow_blend = GlowBlend::SCREEN;
  bool fog = false;
  Color fog_color{0.0f};  // light colour x energy
  float fog_density = 0.0f;
  float fog_sky_affect = 0.0f;
  bool ssao = false;
  float ssao_radius = 1.0f, ssao_intensity = 1.0f, ssao_power = 1.0f, ssao_detail = 0.5f;
};

struct FrameDecal {
  Mat4 world{1.0f};    // the unit box (-0.5..0.5) to world: the node's transform x extent
  Mat4 inverse{1.0f};  // world to the unit box
  const Texture* albedo = nullptr;
  const Texture* emission = nullptr;
  float emission_energy = 1.0f;
  float albedo_mix = 1.0f;
  Color modulate{1.0f};
};

struct FrameData {
  uint64_t number = 0;
  // The 2D layers, drawn over the finished 3D view (engine/canvas).
  CanvasFrame canvas;
  FrameView view;
  FrameLights lights;
  std::vector<DrawCall> draws;  // in drawing order
  std::vector<InstanceData> instances;
  std::vector<ObjectId> draw_nodes;
  const ParamTable* globals = nullptr;
  // Motion vectors: made this frame when set; then prev_instances runs beside instances (the
  // same nodes' transforms last frame) and prev_view_projection is last frame's camera.
  bool motion_vectors = false;
  Mat4 prev_view_projection{1.0f};
  std::vector<InstanceData> prev_instances;
  // Compositor work after the transparent draws, in order (compositor.h).
  std::vector<ComputeDispatch> dispatches;
  FrameEnvironment environment;
  FrameShadow shadow;
  std::vector<FrameDecal> decals;
  // Where the frame goes: null for the window's view, else an OffscreenView's texture.
  const Texture* target = nullptr;
  // A 2D view's frame: nothing 3D, a transparent picture with `canvas` drawn on it.
  bool canvas_only = false;
  // An OffscreenView's picture is stored with its top row first, so a material samples it like
  // any texture (v = 0 at the top); the window and a headset's eyes keep the device's order.
  bool rows_from_top = false;
};

// Linear depth of a drawn frame: metres along the camera's forward axis, rows from the top;
// pixels with no geometry hold +infinity.
struct DepthImage {
  int width = 0;
  int height = 0;
  std::vector<float> metres;
  float at(int x, int y) const { return metres[size_t(y) * width + x]; }
};

class Renderer : public Node {
 public:
  ~Renderer() override;

  const Capabilities& capabilities() const { return caps_; }
  const std::string& method() const { return caps_.method; }
  bool is_headless() const { return caps_.method == METHOD_HEADLESS || caps_.gl_major == 0; }
  // "forward_plus" and "mobile": the high-end path.
  bool is_high_end() const;
  // Whether compositor passes can run: true on "forward_plus" and "mobile" with GL 4.3,
  // false on "gl_compatibility" and without a device (NullRenderer: as a test sets it).
  bool compute_available() const { return caps_.compute; }
  // Whether this method draws a feature (the high-end methods draw all of them).
  bool supports(RenderFeature feature) const;

  // The window's view: anti-aliasing, debanding, render scale.
  ViewSettings& view() { return view_; }
  const ViewSettings& view() const { return view_; }
  // The size the window's 3D scene is rendered at now (render scale applied).
  IVec2 internal_render_size() const { return view_.internal_size(viewport_size()); }
  // The last frame of an OffscreenView this renderer drew (null when it drew none).
  const FrameData* offscreen_frame(const OffscreenView& view) const;

  // Draws the tree from its current camera (background only without one). False when the back
  // end could not draw (the frame is then still walked and its statistics kept).
  bool draw(SceneTree& tree);
  // Shows the drawn frame in the window (offscreen: swaps the hidden buffers).
  virtual void present() {}
  // Blocks until the device has finished every frame handed to it (timings, captures).
  virtual void wait_idle() {}

  // Pixels of the view; the window's drawable size for GlRenderer.
  virtual IVec2 viewport_size() const = 0;
  // The window's size (GlRenderer) or the pretended view size (NullRenderer).
  virtual void set_viewport_size(IVec2 size) = 0;

  // Window mode and pointer shape. NullRenderer keeps and reports them; GlRenderer also
  // carries them out on its window.
  void set_fullscreen(bool on);
  bool is_fullscreen() const { return fullscreen_; }
  void set_cursor(CursorShape shape);
  CursorShape cursor() const { return cursor_; }
  // Whether presenting waits for the display's refresh: the start option, changeable while
  // running (a benchmark switches it off). NullRenderer keeps and reports it.
  void set_vsync(bool on);
  bool vsync() const { return vsync_; }

  // Read-back of the last drawn frame. The colour is what the window shows (sRGB, RGBA8,
  // rows from the top); both wait for the GPU to finish. False before the first draw.
  virtual bool read_color(Image& out) = 0;
  virtual bool read_depth(DepthImage& out) = 0;
  // Forces a draw of the tree and reads it back; an empty image on failure.
  Image screenshot(SceneTree& tree);
  // Forces a draw and writes a PNG (the folder must exist); save_png's code, 0 on success, 3
  // when nothing could be drawn.
  int save_screenshot(SceneTree& tree, const std::string& path);

  // Headset output, off by default. While on and the current camera offers a presenting
  // headset (Camera::headset()), draw() walks the tree once and draws both eyes into the
  // headset's targets; the window mirrors the left eye, and last_frame() is the left eye's.
  // Without such a camera, or once the headset stops presenting, frames are flat at once.
  void set_headset_output(bool on) { headset_output_ = on; }
  bool headset_output() const { return headset_output_; }
  // Views the last draw() drew for the window: 2 for a headset frame, else 1.
  int views_drawn() const { return views_drawn_; }
  // The last headset frame's eye (0 left, 1 right), as handed to the back end.
  const FrameData& eye_frame(int eye) const { return eye == 0 ? frame_ : right_eye_; }
  // The last frame's two eye pictures side by side, left first (sRGB RGBA8, rows from the
  // top); false when the last frame was flat.
  bool read_headset(Image& out);
  // The device's handle of a picture this renderer drew into (an eye's or an OffscreenView's
  // target): the GL texture name; 0 when it has none.
  virtual uint32_t device_texture(const Texture& target) const { return 0; }

  // After every draw() that drew.
  Signal<> frame_drawn;
  uint64_t frames_drawn() const { return stats_.frame; }

  // Global uniforms shared by every GLSL material (params.h gives the order of values).
  ParamTable& globals() { return globals_; }
  template <class V>
  void set_global(std::string_view name, V&& value) {
    globals_.set(name, std::forward<V>(value));
  }

  const FrameStats& stats() const { return stats_; }
  // The last frame as handed to the back end (its pointers are stale after the draw).
  const FrameData& last_frame() const { return frame_; }

  // What surfaces without any material are drawn with: lit plain white.
  const std::shared_ptr<SurfaceMaterial>& default_material() const { return default_material_; }

 protected:
  explicit Renderer(Capabilities caps, std::string name = "Renderer");
  // Draws the frame; fills the memory figures of stats (the front end counts the rest).
  virtual bool submit(const FrameData& frame, FrameStats& stats) = 0;
  // Reads back a target drawn this frame (as read_color does the window); false without one.
  virtual bool read_target(const Texture& target, Image& out) { return false; }
  // The window shows a drawn eye's picture (frame.target), with the 2D layers over it, in
  // place of a 3D view of its own.
  virtual bool show_in_window(const FrameData& eye) { return true; }
  virtual void apply_fullscreen(bool on) {}
  virtual void apply_cursor(CursorShape shape) {}
  virtual void apply_vsync(bool on) {}
  // Whether the back end draws pictures that the sky's ambient capture can read back.
  virtual bool captures_sky() const { return false; }
  // Builds a compositor pass's compute shader once; false leaves the pass inert. Must print
  // nothing. Without a device there is nothing to build: a parsed compute file counts.
  virtual bool prepare_compute(const Shader& shader);

  Capabilities caps_;

 private:
  struct Item;
  struct PassSlot;
  struct Walk;
  struct ViewState;
  struct OffscreenSlot;
  // One view: walk its world, draw the offscreen views inside it first, then build and submit.
  // An eye draws the window's world from the eye of the current camera into its target; the
  // second eye reuses the first one's walk (`walked`).
  bool draw_view(SceneTree* tree, Node* world, OffscreenView* offscreen, FrameData& frame,
                 ViewState& state, int depth, FrameStats& total,
                 const HeadsetEye* eye = nullptr, bool walked = false);
  bool draw_eyes(SceneTree& tree, Headset& headset, FrameStats& total);
  void walk(Node* node, Walk& w);
  void fill_lights(Walk& w, FrameData& frame);
  void fill_environment(const SceneEnvironment* env, FrameData& frame);
  void fill_shadow(Walk& w, FrameData& frame);
  bool pass_ready(const std::shared_ptr<CompositorPass>& pass);
  void run_passes(FrameData& frame);
  void add_geometry(GeometryNode& node, FrameData& frame);
  void build_draws(FrameData& frame);
  Walk& walk_at(int depth);
  // The environment's sky (scene_sky.cpp): its draw after the opaque ones, and the ambient
  // taken from it.
  struct SkyState;
  void add_sky(const SceneEnvironment* env, FrameData& frame);
  std::shared_ptr<SkyState> sky_;

  FrameData frame_;
  FrameStats stats_;
  bool fullscreen_ = false;
  bool vsync_ = false;
  CursorShape cursor_ = CursorShape::ARROW;
  ViewSettings view_;
  ParamTable globals_;
  std::shared_ptr<SurfaceMaterial> default_material_;
  // Scratch reused every frame (one walk per nesting depth of offscreen views).
  std::vector<std::unique_ptr<Walk>> walks_;
  std::vector<Item> items_;
  std::vector<uint32_t> order_;
  std::vector<std::pair<float, int>> light_order_;
  int stats_objects_ = 0;
  Vec4 frustum_[6];
  // Compositor passes met so far (set up or found inert), and the ones to run this frame.
  std::vector<PassSlot> pass_slots_;
  std::vector<std::pair<CompositorPass*, const Shader*>> frame_passes_;
  std::unique_ptr<ViewState> main_state_;
  bool headset_output_ = false;
  int views_drawn_ = 1;
  FrameData right_eye_;
  std::unique_ptr<ViewState> right_state_;
  std::vector<std::unique_ptr<OffscreenSlot>> offscreen_;
};

enum class WindowMode {
  VISIBLE,
  HIDDEN,     // a real window that is never shown (tests on a desktop)
  OFFSCREEN,  // SDL's offscreen video driver: no display needed
};

struct RendererOptions {
  std::string method = METHOD_FORWARD_PLUS;
  bool headless = false;  // no window, no device: NullRenderer
  int width = 1280;
  int height = 720;
  WindowMode window = WindowMode::VISIBLE;
  std::string title = "Voxmerion";
  bool vsync = false;
};

struct RendererStart {
  std::unique_ptr<Renderer> renderer;  // never null
  std::string method;   // the method that came up
  std::string message;  // one line when it is not the one asked for ("" otherwise)
};

// The renderer for a named method: the method, else "gl_compatibility", else NullRenderer.
// An unknown name counts as "forward_plus" (and says so). Prints the message when it is not
// empty.
RendererStart start_renderer(const RendererOptions& options);

}  // namespace vx
