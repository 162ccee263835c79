/*
 * Turns shot records into camera poses and plays them in time. setup() parses the records once
 * into shots_, and play() builds the overlay and then either an own camera or the VR caption. From
 * there on_frame() advances the normalised time t_, moves to the next shot when it reaches 1, and
 * has the eased time turned into a pose for the camera or, in VR, for XRMode. A net slave with its
 * own camera follows the last transform it received instead. Running out of shots and skipping
 * both end in finish(), which hands the view back and emits the signal.
 */
#include "src/cutscene/cutscene_director.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/render/camera.h"
#include "engine/render/world_text.h"
#include "engine/ui/controls.h"
#include "src/core/loc.h"
#include "src/core/voice.h"
#include "src/core/xr_mode.h"
#include "src/cutscene/cutscene_host.h"

namespace vx {

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;
const Vec3 OTHER_OFFSET{0.0f, 15.0f, 60.0f};  // where a shot of unknown type stands from its look
const Vec3 DOWN_UP{0.0f, 0.0f, -1.0f};         // up for a view along the vertical

// A position from a record: an array whose first three entries are numbers, else the origin.
Vec3 vec_of(const Dict* v) {
  if (!v || !v->is_array() || v->size() < 3) return Vec3(0.0f);
  for (int i = 0; i < 3; ++i)
    if (!(*v)[i].is_number()) return Vec3(0.0f);
  return Vec3((*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>());
}

// A key given a value (null counts as not given).
const Dict* given(const Dict& d, std::string_view key) {
  // An explicit null acts like a missing key, so a null "target_pos" falls through to "pos".
  const Dict* v = dict_find(d, key);
  return v && !v->is_null() ? v : nullptr;
}

std::string group_id(const Dict* v) { return v && v->is_string() ? v->get<std::string>() : ""; }

Label* make_label(CanvasLayer* layer, const char* name, int size, Color color, HAlign align) {
  auto* l = layer->make_child<Label>("", name);
  l->set_font_size(size);
  l->set_color(color);
  l->set_align(align, VAlign::TOP);
  l->set_pointer_mode(PointerMode::IGNORE);
  return l;
}

// The camera the VR view draws from: XRMode makes its rig's head camera the current one.
Camera* vr_camera(const SceneTree* tree) { return tree ? Camera::current_in(tree) : nullptr; }

}  // namespace

// Frames stay off until play() turns them on; finish() turns them off again.
CutsceneDirector::CutsceneDirector() : WorldNode("Cutscene") { set_frame_enabled(false); }
CutsceneDirector::~CutsceneDirector() = default;

Camera* CutsceneDirector::camera() const { return camera_.get(); }
CanvasLayer* CutsceneDirector::overlay() const { return overlay_.get(); }
Label* CutsceneDirector::speaker_label() const { return speaker_.get(); }
Label* CutsceneDirector::caption_label() const { return caption_.get(); }
Label* CutsceneDirector::hint_label() const { return hint_.get(); }
WorldText* CutsceneDirector::vr_caption() const { return vr_caption_.get(); }

void CutsceneDirector::setup(Node* host, const Dict& config) {
  host_ = host;
  // Cleared first, so a second setup() replaces the list instead of adding to it.
  shots_.clear();
  const Dict& shots = dict_array(config, "shots");
  for (size_t i = 0; i < shots.size(); ++i) {
    if (!shots[i].is_object()) {
      std::fprintf(stderr, "CutsceneDirector: shots[%zu]: expected a shot record (object); dropped\n", i);
      continue;
    }
    shots_.push_back(read_shot(shots[i]));
  }
}

CutsceneDirector::Shot CutsceneDirector::read_shot(const Dict& d) {
  Shot s;
  const std::string type = dict_string(d, "type", "orbit");
  s.kind = type == "orbit" ? Kind::ORBIT : type == "track" ? Kind::TRACK : type == "hold" ? Kind::HOLD : Kind::OTHER;
  // The lower bound also keeps on_frame() from dividing by zero: a duration of 0 becomes 0.1 s.
  s.duration = std::max(MIN_DURATION, dict_number(d, "duration", DEFAULT_DURATION));
  if (const Dict* fov = given(d, "fov"); fov && fov->is_number()) {
    s.has_fov = true;
    s.fov = fov->get<float>();
  }
  s.caption = dict_string(d, "caption");
  s.speaker = dict_string(d, "speaker");
  // The orbit centre: "target_pos", else "pos", else the centre of "group".
  if (const Dict* v = given(d, "target_pos")) {
    s.centre.pos = vec_of(v);
  } else if (const Dict* p = given(d, "pos")) {
    s.centre.pos = vec_of(p);
  } else {
    s.centre.is_group = true;
    s.centre.group = group_id(given(d, "group"));
  }
  // Kept apart from the centre, so an orbit around a fixed "target_pos" still keeps its distance
  // from the group's radius.
  s.clear_group = group_id(given(d, "group"));
  s.from_angle = float(dict_number(d, "from_angle", 0.0));
  s.to_angle = float(dict_number(d, "to_angle", 90.0));
  s.radius = float(dict_number(d, "radius", 60.0));
  s.height = float(dict_number(d, "height", 15.0));
  s.from = vec_of(given(d, "from"));
  s.to = vec_of(given(d, "to"));
  s.hold = vec_of(given(d, "pos"));
  // The look point: "look_pos", else the centre of "look_group", else the orbit centre.
  if (const Dict* v = given(d, "look_pos")) {
    s.look.pos = vec_of(v);
  } else if (const Dict* g = given(d, "look_group")) {
    s.look.is_group = true;
    s.look.group = group_id(g);
  } else {
    // Copies the whole spot, group included, so the look follows a moving group. A hold with only
    // "pos" therefore looks at the very point it stands on, which place_camera() handles.
    s.look = s.centre;
  }
  const Dict* to_pos = given(d, "look_to_pos");
  const Dict* to_group = given(d, "look_to_group");
  // Only the "look_to_*" keys start a moving look; "look_from_*" without one of them is ignored.
  s.moving_look = to_pos || to_group;
  if (s.moving_look) {
    // A position wins over a group. Each starts from a fresh Spot, so nothing of the look point's
    // own position or group is left in it; with neither given, the look point itself is used.
    auto spot = [&](const Dict* pos, const Dict* group) {
      Spot sp = s.look;
      if (pos) {
        sp = Spot{};
        sp.pos = vec_of(pos);
      } else if (group) {
        sp = Spot{};
        sp.is_group = true;
        sp.group = group_id(group);
      }
      return sp;
    };
    s.look_from = spot(given(d, "look_from_pos"), given(d, "look_from_group"));
    s.look_to = spot(to_pos, to_group);
  }
  return s;
}

// --- the shot maths ---

double CutsceneDirector::ease(double t) {
  // Slow at both ends and symmetric: t = 0.25 gives 0.0625 x 2.5 = 0.15625, and t = 0.5 gives 0.5.
  const double c = std::clamp(t, 0.0, 1.0);
  return c * c * (3.0 - 2.0 * c);
}

Vec3 CutsceneDirector::group_center(const std::string& id) const {
  if (id.empty()) return Vec3(0.0f);
  auto* host = dynamic_cast<CutsceneHost*>(host_.get());
  return host ? host->group_center(id) : Vec3(0.0f);
}

float CutsceneDirector::group_radius(const std::string& id) const {
  if (id.empty()) return 0.0f;
  auto* host = dynamic_cast<CutsceneHost*>(host_.get());
  return host ? host->group_radius(id) : 0.0f;
}

Vec3 CutsceneDirector::where(const Spot& spot) const {
  return spot.is_group ? group_center(spot.group) : spot.pos;
}

CutsceneDirector::Pose CutsceneDirector::pose_for(const Dict& shot, float e) const {
  // Anything but an object is read as an empty record, which is the default orbit of the origin:
  // (60, 15, 0) at e = 0 and (0, 15, 60) at e = 1.
  return pose(read_shot(shot.is_object() ? shot : Dict::object()), e);
}

CutsceneDirector::Pose CutsceneDirector::pose(const Shot& s, float e) const {
  Pose p;
  // Both ends are resolved on each call, so a look between two moving groups stays on the line
  // joining them.
  p.look = s.moving_look ? glm::mix(where(s.look_from), where(s.look_to), e) : where(s.look);
  switch (s.kind) {
    case Kind::ORBIT: {
      const Vec3 c = where(s.centre);
      const float a = lerpf(s.from_angle, s.to_angle, e) * DEG;
      // With the default radius of 60, a group of radius 30 pushes the orbit out to 84, while one
      // of radius 20 asks for only 56 and leaves it at 60. An empty group id gives 0, so the
      // shot's own radius stands.
      const float r = std::max(s.radius, ORBIT_CLEAR * group_radius(s.clear_group));
      p.pos = c + Vec3(std::cos(a) * r, s.height, std::sin(a) * r);
      break;
    }
    case Kind::TRACK:
      p.pos = glm::mix(s.from, s.to, e);
      break;
    case Kind::HOLD:
      p.pos = s.hold;
      break;
    case Kind::OTHER:
      p.pos = p.look + OTHER_OFFSET;
      break;
  }
  return p;
}

// --- start ---

void CutsceneDirector::play() {
  if (played_) return;
  played_ = true;
  if (shots_.empty()) {
    finish();
    return;
  }
  // Built before next_shot(), which writes the first shot's texts into these labels.
  build_overlay();
  const XRMode* xr = svc<XRMode>();
  // Read once: the whole cutscene keeps this choice, even if a headset goes live halfway through.
  vr_ = xr && xr->active;
  if (vr_) {
    build_vr_caption();
  } else {
    auto* cam = make_child<Camera>("CineCam");
    cam->set_far(CAMERA_FAR);
    // net_set_cam() may come before there is a camera; what it stored is applied here.
    if (net_received_) {
      cam->set_world_transform(net_transform_);
      cam->set_fov(net_fov_);
    }
    cam->make_current();
    camera_ = cam;
  }
  running_ = true;
  set_frame_enabled(true);
  next_shot();
  // The first shot's first pose now, so no frame is drawn from where the camera was made.
  if (running_ && !(net_slave && net_received_ && camera_)) apply_pose();
}

void CutsceneDirector::build_overlay() {
  auto* layer = make_child<CanvasLayer>("CutsceneOverlay", LAYER);
  overlay_ = layer;
  const Color black = rgb(0.0f, 0.0f, 0.0f);
  auto* top = layer->make_child<ColorBox>(black, "TopBar");
  top->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  top->set_offsets(0.0f, 0.0f, 0.0f, TOP_BAR);
  top->set_pointer_mode(PointerMode::IGNORE);
  auto* bottom = layer->make_child<ColorBox>(black, "BottomBar");
  // Anchored to the bottom edge, so offsets above it are negative.
  bottom->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  bottom->set_offsets(0.0f, -BOTTOM_BAR, 0.0f, 0.0f);
  bottom->set_pointer_mode(PointerMode::IGNORE);

  Label* speaker = make_label(layer, "Speaker", SPEAKER_SIZE, SPEAKER_COLOR, HAlign::CENTER);
  speaker->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  // The speaker's strip runs from 108 to 82 px above the bottom edge and ends where the caption
  // begins; both lie inside the 120 px bar.
  speaker->set_offsets(0.0f, -SPEAKER_FROM_BOTTOM, 0.0f, -CAPTION_FROM_BOTTOM);
  speaker_ = speaker;

  Label* caption = make_label(layer, "Caption", CAPTION_SIZE, CAPTION_COLOR, HAlign::CENTER);
  caption->set_outline(CAPTION_OUTLINE, CAPTION_OUTLINE_COLOR);
  caption->set_autowrap(true);
  caption->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  caption->set_offsets(CAPTION_MARGIN, -CAPTION_FROM_BOTTOM, -CAPTION_MARGIN, 0.0f);
  caption_ = caption;

  Label* hint = make_label(layer, "SkipHint", HINT_SIZE, HINT_COLOR, HAlign::RIGHT);
  hint->set_text("ENTER  —  " + Loc::t("Skip"));
  hint->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  // 24 px down and 16 x 1.5 = 24 px tall, the hint ends at 48 px, within the 78 px top bar.
  hint->set_offsets(0.0f, HINT_TOP, -HINT_RIGHT, HINT_TOP + float(HINT_SIZE) * 1.5f);
  hint_ = hint;
}

void CutsceneDirector::build_vr_caption() {
  Camera* cam = vr_camera(tree());
  // Without a current camera there is no VR caption; later uses check the pointer for null.
  if (!cam) return;
  auto* text = cam->make_child<WorldText>("CutsceneCaption");
  text->set_position(VR_CAPTION_AT);
  text->set_facing(Facing::FIXED);
  text->set_pixel_size(VR_CAPTION_PIXEL);
  text->set_font_size(VR_CAPTION_SIZE);
  text->set_outline(VR_CAPTION_OUTLINE);
  text->set_wrap_width(VR_CAPTION_WRAP);
  text->set_tint(CAPTION_COLOR);
  vr_caption_ = text;
}

// --- shots ---

void CutsceneDirector::next_shot() {
  ++index_;
  if (index_ >= int(shots_.size())) {
    finish();
    return;
  }
  const Shot& s = shots_[size_t(index_)];
  duration_ = s.duration;
  t_ = 0.0;
  // A shot without "fov" keeps the one already set, so a zoom carries over to the following shots.
  if (Camera* cam = camera_.get(); cam && s.has_fov) cam->set_fov(s.fov);
  const std::string caption = s.caption.empty() ? std::string() : Loc::t(s.caption);
  if (Label* l = speaker_.get()) l->set_text(s.speaker);
  if (Label* l = caption_.get()) l->set_text(caption);
  if (WorldText* w = vr_caption_.get()) w->set_text(s.speaker.empty() ? caption : s.speaker + "\n" + caption);
  // The voice is given the caption as written in the record, not the translated text on the
  // labels.
  if (!s.caption.empty())
    if (Voice* voice = svc<Voice>()) voice->play_text(s.caption);
}

void CutsceneDirector::on_frame(double frame_dt) {
  if (!running_) return;
  // A frame of 0.2 s counts as 0.05 s, which moves a 5 s shot on by 0.01 of its length.
  const double dt = std::clamp(frame_dt, 0.0, MAX_DELTA);
  elapsed_ += dt;
  if (elapsed_ > SKIP_GRACE) {
    if (const InputState* input = svc<InputState>()) {
      for (const char* action : SKIP_ACTIONS) {
        if (input->actions().has_action(action) && input->was_pressed(action)) {
          finish();
          return;
        }
      }
    }
  }
  t_ += dt / duration_;
  if (t_ >= 1.0) {
    next_shot();
    // After the last shot index_ equals the size of shots_, so apply_pose() must not run.
    if (ended_) return;
  }
  if (Camera* cam = camera_.get(); cam && net_slave && net_received_) {
    // At 60 frames a second the weight is about 0.27; the longest step, 0.05 s, gives 0.8.
    const float w = std::clamp(float(dt) * NET_FOLLOW_RATE, 0.0f, 1.0f);
    cam->set_world_transform(cam->world_transform().interpolate_with(net_transform_, w));
    // Set every frame, so it overrides a field of view that next_shot() took from the shot.
    cam->set_fov(net_fov_);
    return;
  }
  apply_pose();
}

void CutsceneDirector::apply_pose() {
  const Pose p = pose(shots_[size_t(index_)], float(ease(t_)));
  if (vr_) {
    // The pose also sets XRMode's hold, which stops its decoupled view from moving the origin
    // until cutscene_end().
    if (XRMode* xr = svc<XRMode>()) xr->cutscene_pose(p.pos, p.look);
    return;
  }
  place_camera(p);
}

void CutsceneDirector::place_camera(const Pose& p) {
  Camera* cam = camera_.get();
  if (!cam) return;
  const Vec3 dir = p.look - p.pos;
  const float len = glm::length(dir);
  // Looking at the point it stands on: no direction to take, so the camera keeps its turn.
  if (!(len > 1e-4f)) {
    cam->set_world_position(p.pos);
    return;
  }
  // 0.985 is about 10 degrees from the vertical. Closer than that, +Y is nearly parallel to the
  // view and no longer fixes the camera's roll.
  const bool vertical = std::fabs(dir.y / len) > VERTICAL_COS;
  cam->set_world_transform(Transform(facing(dir, vertical ? DOWN_UP : UP), p.pos));
}

// --- co-op ---

std::optional<CutsceneDirector::CamState> CutsceneDirector::net_cam_state() const {
  const Camera* cam = camera_.get();
  if (!cam) return std::nullopt;
  return CamState{cam->world_transform(), cam->fov()};
}

void CutsceneDirector::net_set_cam(const Transform& transform, float fov) {
  const bool first = !net_received_;
  net_slave = true;
  net_received_ = true;
  net_transform_ = transform;
  net_fov_ = fov;
  // Later calls only move the target that on_frame() blends toward. Without a camera yet, play()
  // uses the stored values.
  if (first) {
    if (Camera* cam = camera_.get()) {
      cam->set_world_transform(transform);
      cam->set_fov(fov);
    }
  }
}

// --- the end ---

void CutsceneDirector::finish() {
  // Makes the hand-back and the signal happen only once.
  if (ended_) return;
  ended_ = true;
  running_ = false;
  set_frame_enabled(false);
  if (Camera* cam = camera_.get()) cam->clear_current();
  if (vr_)
    if (XRMode* xr = svc<XRMode>()) xr->cutscene_end();
  // The caption hangs under the VR camera, not under the director, so freeing the director would
  // not remove it.
  if (WorldText* w = vr_caption_.get()) w->free_later();
  if (CanvasLayer* l = overlay_.get()) l->free_later();
  // Emitted last, so a listener finds is_done() true and the view already handed back.
  finished.emit();
}

}  // namespace vx
