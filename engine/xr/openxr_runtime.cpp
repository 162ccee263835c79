/*
 * Runs a headset through OpenXR on the OpenGL context the renderer uses. initialise() makes the
 * instance, session, actions and swapchains in that order; poll() then follows the session's
 * events and begins it when the runtime is ready. From there begin_eyes opens a frame and gives
 * the renderer two targets, and end_eyes copies them into the swapchains and submits the frame.
 * The display time learned in begin_eyes is also the time at which the next poll() locates head
 * and hands. A call tested with check() that fails takes everything down, after which initialise()
 * can start again.
 */
#include "engine/xr/openxr_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"

// Last: the GL and window-system headers OpenXR's platform header needs (through epoxy), whose
// X11 macros must not reach our own headers.
#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>
#include <openxr/openxr_reflection.h>

namespace vx {

// The last argument, 0, keeps a value already set in the environment. make_instance calls this
// before its first OpenXR call, so that the loader finds it when it starts.
void quiet_openxr_loader() {
  // The loader logs every failed start to stderr, and the game tries once a second.
  setenv("XR_LOADER_DEBUG", "none", 0);
}

// The cases are generated from the reflection header, so 0 gives XR_SUCCESS; a number that header
// does not list keeps its digits.
std::string openxr_result_name(int result) {
  switch (XrResult(result)) {
#define VX_XR_RESULT_CASE(name, value) \
  case name: return #name;
    XR_LIST_ENUM_XrResult(VX_XR_RESULT_CASE)
#undef VX_XR_RESULT_CASE
    default: break;
  }
  return "XR_RESULT_" + std::to_string(result);
}

namespace {

// An OpenXR structure, zeroed, with its type set.
template <class T>
T xr(XrStructureType type) {
  // Zeroing also leaves the next pointer null. OpenXR reads type to know what it was given, so a
  // structure made without this helper must set it itself.
  T v{};
  v.type = type;
  return v;
}

// glm's constructor takes w first while OpenXR stores it last. Callers check pose_valid first,
// since an invalid pose need not hold a usable rotation.
Transform to_transform(const XrPosef& p) {
  Quat q(p.orientation.w, p.orientation.x, p.orientation.y, p.orientation.z);
  return Transform(glm::mat3_cast(glm::normalize(q)), Vec3(p.position.x, p.position.y, p.position.z));
}

// Also used on view state flags, whose two valid bits have the same values as these.
bool pose_valid(XrSpaceLocationFlags f) {
  return (f & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) && (f & XR_SPACE_LOCATION_POSITION_VALID_BIT);
}

// Which action a binding drives.
enum ActionKey { FLOAT_0, VEC2_0 = XR_FLOAT_COUNT, BUTTON_0 = VEC2_0 + XR_VEC2_COUNT,
                 // The kinds share one row of numbers, floats first, then vec2s, buttons and the
                 // aim pose, so a key is also the index into Impl::action. With 2 floats and 1
                 // vec2 the buttons would start at 3.
                 AIM = BUTTON_0 + XR_BUTTON_COUNT, ACTION_COUNT };

// name must be one that button_index knows: a negative index would land among the vec2 keys.
int button_key(const char* name) { return BUTTON_0 + XrRuntime::button_index(name); }

struct Binding {
  // An ActionKey value, used as the index into Impl::action.
  int action;
  // Null leaves the input unbound for that hand, as for the right menu button of the Touch
  // profile.
  const char* left;   // path under /user/hand/left, or null
  const char* right;  // under /user/hand/right
};

struct Profile {
  const char* path;
  std::vector<Binding> bindings;
};

// The standard controllers, each giving what it has of the game's names. A profile the
// runtime refuses is skipped; the others still bind.
std::vector<Profile> profiles() {
  // Keys are looked up by name, so the tables stay right if the order of the input lists changes.
  const int trigger = FLOAT_0 + XrRuntime::float_index("trigger");
  const int grip = FLOAT_0 + XrRuntime::float_index("grip");
  const int primary = VEC2_0 + XrRuntime::vec2_index("primary");
  return {
      {"/interaction_profiles/khr/simple_controller",
       {{button_key("trigger_click"), "/input/select/click", "/input/select/click"},
        {button_key("menu_button"), "/input/menu/click", "/input/menu/click"},
        {AIM, "/input/aim/pose", "/input/aim/pose"}}},
      {"/interaction_profiles/oculus/touch_controller",
       {{trigger, "/input/trigger/value", "/input/trigger/value"},
        {grip, "/input/squeeze/value", "/input/squeeze/value"},
        {primary, "/input/thumbstick", "/input/thumbstick"},
        {button_key("primary_click"), "/input/thumbstick/click", "/input/thumbstick/click"},
        {button_key("ax_button"), "/input/x/click", "/input/a/click"},
        {button_key("by_button"), "/input/y/click", "/input/b/click"},
        {button_key("menu_button"), "/input/menu/click", nullptr},
        {AIM, "/input/aim/pose", "/input/aim/pose"}}},
      {"/interaction_profiles/valve/index_controller",
       {{trigger, "/input/trigger/value", "/input/trigger/value"},
        {button_key("trigger_click"), "/input/trigger/click", "/input/trigger/click"},
        {grip, "/input/squeeze/value", "/input/squeeze/value"},
        {primary, "/input/thumbstick", "/input/thumbstick"},
        {button_key("primary_click"), "/input/thumbstick/click", "/input/thumbstick/click"},
        {button_key("ax_button"), "/input/a/click", "/input/a/click"},
        {button_key("by_button"), "/input/b/click", "/input/b/click"},
        {AIM, "/input/aim/pose", "/input/aim/pose"}}},
      {"/interaction_profiles/htc/vive_controller",
       {{trigger, "/input/trigger/value", "/input/trigger/value"},
        {button_key("trigger_click"), "/input/trigger/click", "/input/trigger/click"},
        {button_key("grip_click"), "/input/squeeze/click", "/input/squeeze/click"},
        {primary, "/input/trackpad", "/input/trackpad"},
        {button_key("primary_click"), "/input/trackpad/click", "/input/trackpad/click"},
        {button_key("menu_button"), "/input/menu/click", "/input/menu/click"},
        {AIM, "/input/aim/pose", "/input/aim/pose"}}},
  };
}

}  // namespace

// A null handle means "not made", which lets destroy() run after any step of the setup.
struct OpenXrRuntime::Impl {
  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  XrSession session = XR_NULL_HANDLE;
  // Poses are reported in local; head is the viewer's own space, located in local to get the head
  // pose.
  XrSpace local = XR_NULL_HANDLE, head = XR_NULL_HANDLE;
  XrActionSet actions = XR_NULL_HANDLE;
  XrAction action[ACTION_COUNT] = {};
  XrPath hand_path[2] = {};
  XrSpace aim_space[2] = {};
  XrSwapchain swapchain[2] = {};
  std::vector<XrSwapchainImageOpenGLKHR> images[2];
  IVec2 eye_size[2];
  // The renderer draws into these; end_eyes copies them into whichever swapchain image the runtime
  // hands out.
  std::shared_ptr<Texture> targets[2];
  // Kept from begin_eyes to end_eyes, because the frame must be submitted with the poses and
  // angles it was drawn with.
  XrView views[2] = {xr<XrView>(XR_TYPE_VIEW), xr<XrView>(XR_TYPE_VIEW)};
  // Made on the first end_eyes: 0 is read from, 1 is drawn to.
  GLuint copy_fbo[2] = {};
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  bool up = false;       // everything made
  bool running = false;  // between xrBeginSession and xrEndSession
  // True from xrBeginFrame until the matching xrEndFrame; end_eyes does nothing without it.
  bool frame_open = false;
  // Zero until the first begin_eyes, and no valid time to locate anything at; poll() stops short
  // while it is zero.
  XrTime predicted = 0;
  // destroy() leaves this alone, so repeated attempts to start stay quiet after the first message.
  std::string first_failure;

  // Prints the first failure of this runtime only.
  void note(const std::string& line) {
    if (!first_failure.empty()) return;
    first_failure = line;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  // Returns false so that a caller can pass it straight on. By then destroy() has cleared every
  // handle, so the caller must leave without using them.
  bool fail(const char* call, XrResult r) {
    note(std::string("OpenXR: ") + call + " failed (" + openxr_result_name(r) + "); playing flat");
    destroy();
    return false;
  }
  // Only negative codes are failures. Positive ones such as XR_TIMEOUT_EXPIRED pass, so a caller
  // that cares about them must look for itself.
  bool check(XrResult r, const char* call) { return XR_SUCCEEDED(r) || fail(call, r); }
  XrPath path(const char* text) {
    XrPath p = XR_NULL_PATH;
    xrStringToPath(instance, text, &p);
    return p;
  }

  bool make_instance();
  bool make_session();
  bool make_actions();
  bool make_swapchains();
  void destroy();
  void end_session_frame();
};

// The failures before an instance exists use note() alone, as there is nothing to destroy yet; the
// last step goes through check(), which removes the instance again.
bool OpenXrRuntime::Impl::make_instance() {
  quiet_openxr_loader();
  uint32_t count = 0;
  XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
  // Every element needs its type set before the runtime fills the array, hence the prototype. With
  // a count of 0 the second call is skipped and the search below finds nothing.
  std::vector<XrExtensionProperties> exts(count, xr<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
  if (XR_SUCCEEDED(r) && count)
    r = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, exts.data());
  if (XR_FAILED(r)) {
    note("OpenXR: no runtime (" + openxr_result_name(r) + "); playing flat");
    return false;
  }
  auto offered = [&](const char* name) {
    for (const auto& e : exts)
      if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
  };
  if (!offered(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)) {
    note("OpenXR: the runtime offers no OpenGL; playing flat");
    return false;
  }
  std::vector<const char*> enabled = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME};
  // Optional, unlike the OpenGL extension: it is needed only when the context turns out to be an
  // EGL one in make_session.
  if (offered(XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) enabled.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  auto ci = xr<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
  std::snprintf(ci.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "Voxmerion");
  std::snprintf(ci.applicationInfo.engineName, XR_MAX_ENGINE_NAME_SIZE, "Voxmerion");
  ci.applicationInfo.applicationVersion = 1;
  ci.applicationInfo.apiVersion = XR_CURRENT_API_VERSION;
  ci.enabledExtensionCount = uint32_t(enabled.size());
  ci.enabledExtensionNames = enabled.data();
  r = xrCreateInstance(&ci, &instance);
  if (XR_FAILED(r)) {
    // destroy() takes a handle that is not null for a live one, so nothing may be left in it after
    // a failed call.
    instance = XR_NULL_HANDLE;
    note("OpenXR: no runtime (" + openxr_result_name(r) + "); playing flat");
    return false;
  }
  auto si = xr<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
  si.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  // This can fail while the loader and runtime are fine, for example when no headset is connected.
  return check(xrGetSystem(instance, &si, &system), "xrGetSystem");
}

bool OpenXrRuntime::Impl::make_session() {
  // An extension function, so it has to be looked up through the instance instead of being called
  // directly.
  PFN_xrGetOpenGLGraphicsRequirementsKHR requirements = nullptr;
  XrResult r = xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                                     reinterpret_cast<PFN_xrVoidFunction*>(&requirements));
  if (!check(r, "xrGetInstanceProcAddr")) return false;
  auto req = xr<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
  // OpenXR demands this call before xrCreateSession, which otherwise fails.
  if (!check(requirements(instance, system, &req), "xrGetOpenGLGraphicsRequirementsKHR")) return false;

  // The session shares the context the renderer draws with, so it must be current here.
  if (!SDL_GL_GetCurrentContext()) {
    note("OpenXR: no OpenGL context for the headset; playing flat");
    destroy();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  bool x11 = driver && std::strcmp(driver, "x11") == 0;
  // Both bindings are declared outside the branches because ci.next points at one of them until
  // xrCreateSession has returned.
  auto glx = xr<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
  auto egl = xr<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
  auto ci = xr<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
  ci.systemId = system;
  // The X11 driver alone does not settle it: SDL can also make an EGL context there, and then GLX
  // has no current context and the other branch is taken.
  if (x11 && glXGetCurrentContext()) {
    glx.xDisplay = glXGetCurrentDisplay();
    glx.glxContext = glXGetCurrentContext();
    glx.glxDrawable = glXGetCurrentDrawable();
    int id = 0;
    // The binding wants the config the context was made with. Its id is asked of the context and
    // then used as the only search term, so the match is that very config.
    glXQueryContext(glx.xDisplay, glx.glxContext, GLX_FBCONFIG_ID, &id);
    int attrs[] = {GLX_FBCONFIG_ID, id, None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(glx.xDisplay, DefaultScreen(glx.xDisplay), attrs, &n);
    if (configs && n > 0) {
      glx.glxFBConfig = configs[0];
      if (XVisualInfo* vi = glXGetVisualFromFBConfig(glx.xDisplay, configs[0])) {
        glx.visualid = uint32_t(vi->visualid);
        XFree(vi);
      }
    }
    // Frees only the array; the config copied into the binding stays valid, as it belongs to the
    // display.
    if (configs) XFree(configs);
    ci.next = &glx;
  } else {
    // Works through the EGL extension that make_instance enables when offered, and finds the
    // config by its id as above.
    egl.getProcAddress = eglGetProcAddress;
    egl.display = eglGetCurrentDisplay();
    egl.context = eglGetCurrentContext();
    EGLint id = 0;
    eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &id);
    EGLint attrs[] = {EGL_CONFIG_ID, id, EGL_NONE};
    EGLint n = 0;
    eglChooseConfig(egl.display, attrs, &egl.config, 1, &n);
    ci.next = &egl;
  }
  if (!check(xrCreateSession(instance, &ci, &session), "xrCreateSession")) return false;
  auto rs = xr<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
  // Makes the rotation an identity; the zeroed quaternion is no rotation, and OpenXR refuses such
  // a pose.
  rs.poseInReferenceSpace.orientation.w = 1.0f;
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
  if (!check(xrCreateReferenceSpace(session, &rs, &local), "xrCreateReferenceSpace")) return false;
  rs.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
  return check(xrCreateReferenceSpace(session, &rs, &head), "xrCreateReferenceSpace");
}

// The order is fixed by OpenXR: actions and suggested bindings must be complete before the set is
// attached to the session, as neither can change afterwards. The aim spaces come last.
bool OpenXrRuntime::Impl::make_actions() {
  auto si = xr<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
  std::snprintf(si.actionSetName, XR_MAX_ACTION_SET_NAME_SIZE, "flight");
  std::snprintf(si.localizedActionSetName, XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE, "Flight");
  if (!check(xrCreateActionSet(instance, &si, &actions), "xrCreateActionSet")) return false;
  hand_path[0] = path("/user/hand/left");
  hand_path[1] = path("/user/hand/right");
  for (int a = 0; a < ACTION_COUNT; ++a) {
    auto ai = xr<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    // The ranges of ActionKey decide both the name and the type. The names are also used as OpenXR
    // action names, so new entries in the lists must keep to its lower-case letters, digits,
    // dashes, underscores and dots.
    const char* name = a < VEC2_0     ? XR_FLOAT_INPUTS[a - FLOAT_0]
                       : a < BUTTON_0 ? XR_VEC2_INPUTS[a - VEC2_0]
                       : a < AIM      ? XR_BUTTONS[a - BUTTON_0]
                                      : "aim";
    ai.actionType = a < VEC2_0     ? XR_ACTION_TYPE_FLOAT_INPUT
                    : a < BUTTON_0 ? XR_ACTION_TYPE_VECTOR2F_INPUT
                    : a < AIM      ? XR_ACTION_TYPE_BOOLEAN_INPUT
                                   : XR_ACTION_TYPE_POSE_INPUT;
    std::snprintf(ai.actionName, XR_MAX_ACTION_NAME_SIZE, "%s", name);
    std::snprintf(ai.localizedActionName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE, "%s", name);
    // One action serves both hands; poll() picks the hand by giving one of these paths.
    ai.countSubactionPaths = 2;
    ai.subactionPaths = hand_path;
    if (!check(xrCreateAction(actions, &ai, &action[a]), "xrCreateAction")) return false;
  }
  for (const Profile& p : profiles()) {
    std::vector<XrActionSuggestedBinding> list;
    // A null side adds no entry: the Touch profile's eight bindings give 15 suggestions, because
    // its menu button is on the left only.
    for (const Binding& b : p.bindings)
      for (int h = 0; h < 2; ++h)
        if (const char* suffix = h == 0 ? b.left : b.right)
          list.push_back({action[b.action],
                          path((std::string(h == 0 ? "/user/hand/left" : "/user/hand/right") + suffix).c_str())});
    auto sb = xr<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
    sb.interactionProfile = path(p.path);
    sb.countSuggestedBindings = uint32_t(list.size());
    sb.suggestedBindings = list.data();
    xrSuggestInteractionProfileBindings(instance, &sb);  // a refused profile just does not bind
  }
  auto at = xr<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
  at.countActionSets = 1;
  at.actionSets = &actions;
  if (!check(xrAttachSessionActionSets(session, &at), "xrAttachSessionActionSets")) return false;
  for (int h = 0; h < 2; ++h) {
    auto as = xr<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
    as.action = action[AIM];
    as.subactionPath = hand_path[h];
    // An identity rotation again, so the space is the aim pose itself with no offset.
    as.poseInActionSpace.orientation.w = 1.0f;
    if (!check(xrCreateActionSpace(session, &as, &aim_space[h]), "xrCreateActionSpace")) return false;
  }
  return true;
}

// Needs the session. Index 0 is the left eye and 1 the right, here as in the stereo views and the
// targets.
bool OpenXrRuntime::Impl::make_swapchains() {
  uint32_t n = 0;
  XrViewConfigurationView cv[2] = {xr<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW),
                                   xr<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW)};
  XrResult r = xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
                                                 2, &n, cv);
  if (!check(r, "xrEnumerateViewConfigurationViews")) return false;
  uint32_t fc = 0;
  if (!check(xrEnumerateSwapchainFormats(session, 0, &fc, nullptr), "xrEnumerateSwapchainFormats"))
    return false;
  std::vector<int64_t> formats(fc);
  if (!check(xrEnumerateSwapchainFormats(session, fc, &fc, formats.data()), "xrEnumerateSwapchainFormats"))
    return false;
  // The eye pictures hold sRGB-encoded bytes: an sRGB swapchain shows them as they are.
  int64_t format = formats.empty() ? GL_SRGB8_ALPHA8 : formats[0];
  // Without an sRGB format in the list the first entry stands, which is the one the runtime
  // prefers.
  for (int64_t f : formats)
    if (f == GL_SRGB8_ALPHA8) format = f;
  for (int i = 0; i < 2; ++i) {
    // A recommended size of 0 is raised to 1, so that neither the swapchain nor the target is made
    // empty.
    eye_size[i] = IVec2(int(std::max(cv[i].recommendedImageRectWidth, 1u)),
                        int(std::max(cv[i].recommendedImageRectHeight, 1u)));
    auto sc = xr<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
    // end_eyes attaches the images to a framebuffer as colour and copies into them.
    sc.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT;
    sc.format = format;
    sc.sampleCount = 1;
    sc.width = uint32_t(eye_size[i].x);
    sc.height = uint32_t(eye_size[i].y);
    sc.faceCount = 1;
    sc.arraySize = 1;
    sc.mipCount = 1;
    if (!check(xrCreateSwapchain(session, &sc, &swapchain[i]), "xrCreateSwapchain")) return false;
    uint32_t ic = 0;
    if (!check(xrEnumerateSwapchainImages(swapchain[i], 0, &ic, nullptr), "xrEnumerateSwapchainImages"))
      return false;
    // The runtime decides how many images there are, and end_eyes checks its index against this
    // size. Each element's type tells the runtime which structure lies behind the base header it
    // is passed.
    images[i].assign(ic, xr<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
    r = xrEnumerateSwapchainImages(swapchain[i], ic, &ic,
                                   reinterpret_cast<XrSwapchainImageBaseHeader*>(images[i].data()));
    if (!check(r, "xrEnumerateSwapchainImages")) return false;
    targets[i] = Texture::render_target(eye_size[i].x, eye_size[i].y);
  }
  return true;
}

// May be called at any stage and more than once, since each handle is tested before it is
// destroyed and set to null after. The framebuffers are deleted only while a context is current,
// because GL calls need one.
void OpenXrRuntime::Impl::destroy() {
  // In reverse of making; the instance takes whatever of its children is left.
  if (copy_fbo[0] && SDL_GL_GetCurrentContext()) glDeleteFramebuffers(2, copy_fbo);
  copy_fbo[0] = copy_fbo[1] = 0;
  for (int i = 1; i >= 0; --i) {
    targets[i].reset();
    images[i].clear();
    if (swapchain[i]) xrDestroySwapchain(swapchain[i]);
    swapchain[i] = XR_NULL_HANDLE;
  }
  for (int h = 1; h >= 0; --h) {
    if (aim_space[h]) xrDestroySpace(aim_space[h]);
    aim_space[h] = XR_NULL_HANDLE;
  }
  for (int a = ACTION_COUNT - 1; a >= 0; --a) {
    if (action[a]) xrDestroyAction(action[a]);
    action[a] = XR_NULL_HANDLE;
  }
  if (actions) xrDestroyActionSet(actions);
  actions = XR_NULL_HANDLE;
  if (head) xrDestroySpace(head);
  if (local) xrDestroySpace(local);
  head = local = XR_NULL_HANDLE;
  if (session) xrDestroySession(session);
  session = XR_NULL_HANDLE;
  if (instance) xrDestroyInstance(instance);
  instance = XR_NULL_HANDLE;
  system = XR_NULL_SYSTEM_ID;
  // With these cleared, is_initialised() and is_presenting() turn false at once, also when the
  // teardown came from a failed call in mid-frame.
  up = running = frame_open = false;
  state = XR_SESSION_STATE_UNKNOWN;
  predicted = 0;
}

OpenXrRuntime::OpenXrRuntime() : XrRuntime("OpenXR"), impl_(std::make_unique<Impl>()) {}

OpenXrRuntime::~OpenXrRuntime() { shut_down(); }

const std::string& OpenXrRuntime::first_failure() const { return impl_->first_failure; }

bool OpenXrRuntime::initialise() {
  Impl& x = *impl_;
  if (x.up) return true;
  // Each step uses what the one before made, and each cleans up after its own failure. up is set
  // only at the end, so a half-made runtime does not count as initialised.
  if (!x.make_instance() || !x.make_session() || !x.make_actions() || !x.make_swapchains())
    return false;
  x.up = true;
  clear_tracking();
  return true;
}

bool OpenXrRuntime::is_initialised() const { return impl_->up; }

void OpenXrRuntime::shut_down() {
  Impl& x = *impl_;
  // The result is not looked at, because the session is destroyed right after.
  if (x.running && x.session) xrEndSession(x.session);
  x.destroy();
  clear_tracking();
}

bool OpenXrRuntime::is_presenting() const {
  const Impl& x = *impl_;
  // up alone is not enough: a session can exist long before the runtime asks for frames, and again
  // after it has stopped them.
  return x.up && x.running;
}

// Handles the waiting events first, since they can begin or end the session, and reads head and
// hands only if it still runs.
void OpenXrRuntime::poll() {
  Impl& x = *impl_;
  if (!x.up) return;
  auto ev = xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  // Compared with XR_SUCCESS on purpose: an empty queue answers XR_EVENT_UNAVAILABLE, a positive
  // code that XR_SUCCEEDED would accept, and the loop would not end.
  while (x.instance && xrPollEvent(x.instance, &ev) == XR_SUCCESS) {
    if (ev.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
      x.state = reinterpret_cast<const XrEventDataSessionStateChanged&>(ev).state;
      // A session may be begun only once it has reached this state.
      if (x.state == XR_SESSION_STATE_READY) {
        auto bi = xr<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
        bi.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        XrResult r = xrBeginSession(x.session, &bi);
        if (!x.check(r, "xrBeginSession")) return clear_tracking();
        x.running = true;
      } else if (x.state == XR_SESSION_STATE_STOPPING) {
        // The session itself is kept, so a later READY can begin it again without a new setup.
        xrEndSession(x.session);
        x.running = false;
      } else if (x.state == XR_SESSION_STATE_EXITING || x.state == XR_SESSION_STATE_LOSS_PENDING) {
        std::printf("OpenXR: session ended; playing flat\n");
        return shut_down();
      }
    } else if (ev.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
      std::printf("OpenXR: runtime going away; playing flat\n");
      return shut_down();
    }
    // xrPollEvent wrote the event's own type into the buffer, so it is made anew before the next
    // call.
    ev = xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  }
  // No frame has been waited for yet, so there is no time to ask poses for; tracking starts with
  // the poll after the first begin_eyes.
  if (!x.running || !x.predicted) return;

  XrActiveActionSet active{x.actions, XR_NULL_PATH};
  auto sync = xr<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  bool synced = XR_SUCCEEDED(xrSyncActions(x.session, &sync));
  // When the head cannot be located, head_ keeps its last pose.
  auto loc = xr<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
  if (XR_SUCCEEDED(xrLocateSpace(x.head, x.local, x.predicted, &loc)) && pose_valid(loc.locationFlags))
    head_ = to_transform(loc.pose);
  for (int h = 0; h < 2; ++h) {
    HandState& hs = hands_[h];
    // Cleared for each hand, so that flags from the call before cannot make a hand look tracked.
    loc = xr<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
    hs.tracked = synced && XR_SUCCEEDED(xrLocateSpace(x.aim_space[h], x.local, x.predicted, &loc)) &&
                 pose_valid(loc.locationFlags);
    // The aim and the inputs keep what they held before, so tracked has to be looked at first.
    if (!hs.tracked) continue;
    hs.aim = to_transform(loc.pose);
    auto gi = xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    gi.subactionPath = x.hand_path[h];
    for (int i = 0; i < XR_FLOAT_COUNT; ++i) {
      auto s = xr<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
      gi.action = x.action[FLOAT_0 + i];
      // An input that the current controller does not offer is inactive and reads as 0: the simple
      // controller, for one, has no binding for trigger here.
      hs.floats[i] = XR_SUCCEEDED(xrGetActionStateFloat(x.session, &gi, &s)) && s.isActive ? s.currentState : 0.0f;
    }
    for (int i = 0; i < XR_VEC2_COUNT; ++i) {
      auto s = xr<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
      gi.action = x.action[VEC2_0 + i];
      bool ok = XR_SUCCEEDED(xrGetActionStateVector2f(x.session, &gi, &s)) && s.isActive;
      hs.vec2s[i] = ok ? Vec2(s.currentState.x, s.currentState.y) : Vec2(0.0f);
    }
    for (int i = 0; i < XR_BUTTON_COUNT; ++i) {
      auto s = xr<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
      gi.action = x.action[BUTTON_0 + i];
      hs.buttons[i] = XR_SUCCEEDED(xrGetActionStateBoolean(x.session, &gi, &s)) && s.isActive && s.currentState;
    }
  }
}

bool OpenXrRuntime::begin_eyes(HeadsetEye eyes[2]) {
  Impl& x = *impl_;
  if (!x.up || !x.running) return false;
  auto wi = xr<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
  auto fs = xr<XrFrameState>(XR_TYPE_FRAME_STATE);
  // xrWaitFrame blocks until the runtime wants the next frame, which sets the pace of the caller's
  // loop. After a failure check() has already destroyed everything, so only the tracking is left
  // to clear.
  if (!x.check(xrWaitFrame(x.session, &wi, &fs), "xrWaitFrame")) return clear_tracking(), false;
  auto bi = xr<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
  if (!x.check(xrBeginFrame(x.session, &bi), "xrBeginFrame")) return clear_tracking(), false;
  x.predicted = fs.predictedDisplayTime;
  // From here exactly one xrEndFrame is owed, with pictures from end_eyes or without from
  // end_eyes_empty.
  x.frame_open = true;
  auto li = xr<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
  li.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  li.displayTime = x.predicted;
  li.space = x.local;
  auto vs = xr<XrViewState>(XR_TYPE_VIEW_STATE);
  uint32_t n = 0;
  x.views[0] = x.views[1] = xr<XrView>(XR_TYPE_VIEW);
  bool located = XR_SUCCEEDED(xrLocateViews(x.session, &li, &vs, 2, &n, x.views)) && n == 2 &&
                 pose_valid(vs.viewStateFlags);
  if (!fs.shouldRender || !located) {
    // Nothing to show this time: close the frame empty; the window draws flat meanwhile.
    end_eyes_empty();
    return false;
  }
  auto loc = xr<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
  // poll() located the head for the time of the frame before; this repeats it for the new time, so
  // that the head agrees with the eyes set below.
  if (XR_SUCCEEDED(xrLocateSpace(x.head, x.local, x.predicted, &loc)) && pose_valid(loc.locationFlags))
    head_ = to_transform(loc.pose);
  for (int i = 0; i < 2; ++i) {
    eyes_[i] = to_transform(x.views[i].pose);
    fov_[i] = {x.views[i].fov.angleLeft, x.views[i].fov.angleRight, x.views[i].fov.angleUp,
               x.views[i].fov.angleDown};
  }
  fill_eyes(eyes, x.targets);
  return true;
}

// A frame with no layers shows nothing but still answers the xrBeginFrame, as OpenXR expects
// before another frame is begun.
void OpenXrRuntime::end_eyes_empty() {
  Impl& x = *impl_;
  auto ei = xr<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  ei.displayTime = x.predicted;
  ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  x.frame_open = false;
  if (!x.check(xrEndFrame(x.session, &ei), "xrEndFrame")) clear_tracking();
}

void OpenXrRuntime::end_eyes(Renderer& renderer) {
  Impl& x = *impl_;
  // Also covers a session that was torn down between the two calls, as destroy() clears both
  // flags.
  if (!x.up || !x.frame_open) return;
  if (!x.copy_fbo[0]) glGenFramebuffers(2, x.copy_fbo);
  XrCompositionLayerProjectionView pv[2] = {
      xr<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW),
      xr<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW)};
  for (int i = 0; i < 2; ++i) {
    uint32_t index = 0;
    // Each image goes through acquire, wait and release in that order; it may be written only
    // after the wait, since the compositor can still be reading it.
    auto ai = xr<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
    if (!x.check(xrAcquireSwapchainImage(x.swapchain[i], &ai, &index), "xrAcquireSwapchainImage"))
      return clear_tracking();
    auto wi = xr<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    // Without a limit the wait cannot return XR_TIMEOUT_EXPIRED, which check() would take for
    // success.
    wi.timeout = XR_INFINITE_DURATION;
    if (!x.check(xrWaitSwapchainImage(x.swapchain[i], &wi), "xrWaitSwapchainImage"))
      return clear_tracking();
    GLuint picture = renderer.device_texture(*x.targets[i]);
    // With no device texture the copy is skipped, but the image is still released so that acquire
    // and release stay paired.
    if (picture && index < x.images[i].size()) {
      IVec2 s = x.eye_size[i];
      glBindFramebuffer(GL_READ_FRAMEBUFFER, x.copy_fbo[0]);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture, 0);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, x.copy_fbo[1]);
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             x.images[i][index].image, 0);
      // Both rectangles have the same size, so this copies pixel for pixel and the filter does not
      // matter.
      glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // Leaves the default framebuffer bound, not whichever was bound before the copy.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    auto ri = xr<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
    // The release has to come before xrEndFrame, which shows the image released last.
    if (!x.check(xrReleaseSwapchainImage(x.swapchain[i], &ri), "xrReleaseSwapchainImage"))
      return clear_tracking();
    // The pose the picture was drawn from, not a newer one: the compositor uses it to correct for
    // head movement since.
    pv[i].pose = x.views[i].pose;
    pv[i].fov = x.views[i].fov;
    pv[i].subImage.swapchain = x.swapchain[i];
    pv[i].subImage.imageRect = {{0, 0}, {x.eye_size[i].x, x.eye_size[i].y}};
  }
  auto layer = xr<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
  // Must be the space in which begin_eyes located the views, as the poses in pv are relative to
  // it.
  layer.space = x.local;
  layer.viewCount = 2;
  layer.views = pv;
  const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
  auto ei = xr<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  // The time xrWaitFrame gave for this very frame; xrEndFrame expects it back.
  ei.displayTime = x.predicted;
  ei.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  ei.layerCount = 1;
  ei.layers = layers;
  // Cleared before the call, so that the frame counts as closed whatever the result.
  x.frame_open = false;
  if (!x.check(xrEndFrame(x.session, &ei), "xrEndFrame")) clear_tracking();
}

}  // namespace vx
