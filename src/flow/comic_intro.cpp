/*
 * Plays the intro as a chain of timed steps over one canvas layer. on_attach builds the widget
 * stack, starts the music and shows the first panel; from then on on_frame counts the hold time
 * and calls _show_next, until no readable image is left or a key press calls _leave. Two image
 * boxes take turns: layer_b_ always receives the next picture above layer_a_, and end_transition
 * swaps the two handles together with their zoom tweens. busy_ stops the count during a page turn,
 * and leaving_ shuts every path once the scene is on its way out.
 */
#include "src/flow/comic_intro.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/sound_player.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input_state.h"
#include "engine/io/image.h"
#include "engine/io/md5.h"
#include "engine/noise/noise_texture.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/packed_sound.h"
#include "src/core/settings.h"
#include "src/ui/ui_kit.h"

namespace vx {

// Hold times follow the caption's length: the longer captions have the longer holds.
const std::array<ComicIntro::PanelDef, 17> ComicIntro::PANELS = {{
    {"intro/comic/01.jpg",
     "In the year 2291 humanity reached the stars. The colonies of the Orion Reach grew rich on "
     "ore and ice.",
     6.5, 3},
    {"intro/comic/02.jpg", "For a century the Concord kept the peace between the worlds.", 6.0, 0},
    {"intro/comic/03.jpg", "Then the outer colonies stopped paying their dues.", 5.5, 1},
    {"intro/comic/04.jpg", "Their envoys came home in sealed coffins.", 5.5, 0},
    {"intro/comic/05.jpg",
     "The frontier worlds banded together under one banner: the Free Syndicate of Karras.", 6.5,
     2},
    {"intro/comic/06.jpg",
     "The Concord answered with warships. The Syndicate answered with a fleet built in secret in "
     "the asteroid yards — faster, leaner, and hungry for a fight.",
     9.0, 0},
    {"intro/comic/07.jpg",
     "At Kelvo the first shots were fired. Three Concord frigates were lost in under an hour. "
     "Nobody lived to say who fired first.",
     8.0, 3},
    {"intro/comic/08.jpg",
     "War was declared the next morning. Every shipyard of the core worlds began to work around "
     "the clock.",
     7.5, 0},
    {"intro/comic/09.jpg", "But ships need pilots, and pilots were few.", 5.5, 0},
    {"intro/comic/10.jpg",
     "The academies opened their doors to anyone who could pass the flight trials.", 6.5, 1},
    {"intro/comic/11.jpg", "Miners, haulers, farm kids from the moons — they all came.", 6.5, 0},
    {"intro/comic/12.jpg",
     "The Syndicate struck the convoys first. Supply lines burned from Corvin to the edge of the "
     "Reach, and the front came closer every week.",
     8.5, 3},
    {"intro/comic/13.jpg", "Some called it madness.", 6.0, 4},
    {"intro/comic/14.jpg", "Some called it duty.", 6.0, 4},
    {"intro/comic/15.jpg", "Most just wanted to go home.", 6.0, 4},
    {"intro/comic/16.jpg", "Few ever did.", 6.0, 4},
    {"intro/comic/17.jpg",
     "Today is my first day of training. I am a new recruit of the Concord Flight Corps — and "
     "the war will not wait until I am ready.",
     7.5, 0},
}};

namespace {

constexpr Color BLACK = rgb(0.0f, 0.0f, 0.0f);
constexpr Color WASH_TOP = rgb(0.15f, 0.45f, 0.75f);
constexpr Color WASH_BOTTOM = rgb(0.85f, 0.45f, 0.18f);
constexpr float WASH_OPACITY = 0.14f;
// Equal to VIGNETTE_EDGE in number only: this one is a distance and the other an opacity, so
// either can change alone.
constexpr float VIGNETTE_CLEAR = 0.62f;  // of the radius
constexpr float VIGNETTE_EDGE = 0.62f;   // opacity at the edge
constexpr Color CAPTION_COLOR = rgb(0.96f, 0.96f, 0.94f);
constexpr Color HINT_COLOR = rgb(0.72f, 0.72f, 0.72f, 0.65f);

// A vertical gradient over the whole widget: `top` at its top edge to `bottom` at its foot.
class ShadeBand : public Widget {
 public:
  ShadeBand(Color top, Color bottom, std::string name)
      : Widget(std::move(name)), top_(top), bottom_(bottom) {
    set_pointer_mode(PointerMode::IGNORE);
  }
  void draw(Canvas& c) override {
    Vec2 s = size();
    // Colours pair with corners by position: top left, top right, bottom right, bottom left. Both
    // lists must keep the same order, or the gradient turns or twists.
    c.draw_polygon(std::vector<Vec2>{Vec2(0.0f), Vec2(s.x, 0.0f), s, Vec2(0.0f, s.y)},
                   std::vector<Color>{top_, top_, bottom_, bottom_});
  }

 private:
  Color top_, bottom_;
};

// Darkens towards the corners: clear out to VIGNETTE_CLEAR of the half diagonal, then a ring
// of quads whose outer colour is black at VIGNETTE_EDGE.
class Vignette : public Widget {
 public:
  Vignette() : Widget("Vignette") { set_pointer_mode(PointerMode::IGNORE); }
  void draw(Canvas& c) override {
    Vec2 s = size();
    Vec2 mid = s * 0.5f;
    // Half the diagonal, so the outer ring reaches the corners. For 1920 x 1080, r is about 1101
    // and the clear part ends near 683: the middle of the top edge, 540 away, stays clear, while
    // the middle of a side edge, 960 away, is already about two thirds of the way to full
    // darkness.
    float r = std::sqrt(mid.x * mid.x + mid.y * mid.y);
    const int segments = 64;
    const Color clear(0.0f, 0.0f, 0.0f, 0.0f), dark(0.0f, 0.0f, 0.0f, VIGNETTE_EDGE);
    for (int i = 0; i < segments; ++i) {
      float a0 = float(i) / segments * 6.2831853f, a1 = float(i + 1) / segments * 6.2831853f;
      Vec2 d0(std::cos(a0), std::sin(a0)), d1(std::cos(a1), std::sin(a1));
      c.draw_polygon(std::vector<Vec2>{mid + d0 * (r * VIGNETTE_CLEAR), mid + d0 * r,
                                       mid + d1 * r, mid + d1 * (r * VIGNETTE_CLEAR)},
                     std::vector<Color>{clear, dark, dark, clear});
    }
  }
};

// Stretches a widget over its parent and lets the mouse pass through it. It hands back the same
// pointer with its own type, so a make_child call can be wrapped and the result still stored.
template <class T>
T* fill(T* w) {
  w->fill_parent();
  w->set_pointer_mode(PointerMode::IGNORE);
  return w;
}

std::shared_ptr<Texture> transition_noise() {
  // The noise generator's defaults, one seamless tile, sampled with repeat.
  NoiseTile tile = seamless_noise_2d(Noise{}, 256, 256);
  TextureOptions options;
  // The tile's opposite edges match, so with repeat on, coordinates outside 0..1 wrap without a
  // visible seam.
  options.repeat = true;
  return Texture::from_image(tile_to_image(tile), options);
}

}  // namespace

ComicIntro::ComicIntro() : Node("ComicIntro") {}

// The fade's callbacks hold a plain `this`, so that tween must not run after the object is gone.
// Any of the four handles may still be empty if no panel was ever shown.
ComicIntro::~ComicIntro() {
  for (auto* tw : {&zoom_a_, &zoom_b_, &fade_, &caption_tween_})
    if (*tw) (*tw)->kill();
}

void ComicIntro::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<ComicIntro>(); });
}

// The key depends on every byte of the caption. Changing even a comma in PANELS gives another file
// name, and the panel falls silent until a clip with the new name exists.
std::string ComicIntro::voice_key(std::string_view english) {
  return md5_hex(english).substr(0, 16);
}

std::string ComicIntro::voice_path(std::string_view english) {
  return std::string(VOICE_FOLDER) + voice_key(english) + ".mp3";
}

// With a hold of 6.5, a clip of 5.0 s gives 5.0 + 1.8 = 6.8, while one of 4.0 s gives 5.8 and the
// panel keeps its 6.5.
double ComicIntro::hold_with_clip(double hold, double clip_seconds) {
  if (clip_seconds < 0.0) return hold;
  return std::max(hold, clip_seconds + VOICE_TAIL);
}

// --- entering ---

void ComicIntro::on_attach() {
  // The widgets have to exist first: open_letterbox copies the handles of the bars, and _show_next
  // gives up without the two image boxes.
  build();
  if (auto* music = svc<Music>()) {
    music->play_track(MUSIC_TRACK);
    music->set_volume(MUSIC_LEVEL);
  }
  open_letterbox();
  _show_next();
}

void ComicIntro::build() {
  auto* voice = make_child<SoundPlayer>("Voice");
  voice->set_volume_db(VOICE_DB);
  voice_ = voice;

  auto* layer = make_child<CanvasLayer>("ComicUI", LAYER);
  ui_ = layer;
  // Children of the root draw in the order they are added, so the sequence below is the stacking:
  // background, panels, wash, vignette, dust, grain, bars, scrim, accent line, caption, hint.
  Widget* root = fill(layer->make_child<Widget>("Root"));
  root_ = root;
  fill(root->make_child<ColorBox>(BLACK, "Background"));
  // The two panel layers share a holder of their own, so the incoming one can be raised
  // above the outgoing one without passing the layers drawn over both.
  Widget* panels = fill(root->make_child<Widget>("Panels"));
  // PanelA is made first, so PanelB already lies on top for the first page turn and _show_next
  // need not move it.
  for (auto* slot : {&layer_a_, &layer_b_}) {
    ImageBox* box = fill(panels->make_child<ImageBox>(slot == &layer_a_ ? "PanelA" : "PanelB"));
    box->set_fit(ImageBox::Fit::COVER);
    *slot = box;
  }
  fill(root->make_child<ShadeBand>(UIKit::alpha(WASH_TOP, WASH_OPACITY),
                                  UIKit::alpha(WASH_BOTTOM, WASH_OPACITY), "Wash"));
  fill(root->make_child<Vignette>());

  FlatParticleSettings dust;
  dust.count = 40;
  dust.lifetime = 9.0;
  dust.prerun = 6.0;
  dust.gravity = Vec2(0.0f, -3.0f);
  dust.speed_min = 2.0f;
  dust.speed_max = 8.0f;
  dust.size_min = 1.0f;
  dust.size_max = 2.5f;
  dust.color = rgb(0.8f, 0.88f, 1.0f, 0.18f);
  dust.seed = 0xd057;
  auto particles = std::make_unique<FlatParticles>(dust, "Dust");
  // The handle is taken before the particles go to the root, because place_dust finds them through
  // dust_. The root may have no size yet at this point; the resized signal below places the dust
  // again when it gets one.
  dust_ = particles.get();
  place_dust();
  root->add_child(std::move(particles));
  root->resized.connect(this, [this] { place_dust(); });

  // A plain white box that only its shader turns into grain. Without the shader it would cover the
  // panels, which is why it is hidden then.
  ColorBox* grain = fill(root->make_child<ColorBox>(Color(1.0f), "Grain"));
  if (GlslMaterial::exists(GRAIN_SHADER)) {
    grain->set_material(GlslMaterial::load(GRAIN_SHADER));
  } else {
    std::fprintf(stderr, "ComicIntro: %s is missing; no grain\n", GRAIN_SHADER);
    grain->hide();
  }

  // Both bars start with no height, each anchored to its own edge; open_letterbox then moves only
  // the inner edge.
  auto* top = root->make_child<ColorBox>(BLACK, "BarTop");
  top->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  top->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
  top->set_pointer_mode(PointerMode::IGNORE);
  bar_top_ = top;
  auto* bottom = root->make_child<ColorBox>(BLACK, "BarBottom");
  bottom->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  bottom->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
  bottom->set_pointer_mode(PointerMode::IGNORE);
  bar_bottom_ = bottom;

  auto* scrim = root->make_child<ShadeBand>(Color(0.0f, 0.0f, 0.0f, 0.0f),
                                           Color(0.0f, 0.0f, 0.0f, 0.78f), "Scrim");
  scrim->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  scrim->set_offsets(0.0f, -SCRIM_HEIGHT, 0.0f, 0.0f);

  auto* line = root->make_child<ColorBox>(ACCENT, "AccentLine");
  line->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
  // Centred on a point 150 pixels above the bottom edge: x from -70 to 70, y from -151.5 to
  // -148.5, which leaves 12.5 pixels to the top of the caption.
  line->set_offsets(-ACCENT_SIZE.x * 0.5f, -150.0f - ACCENT_SIZE.y * 0.5f, ACCENT_SIZE.x * 0.5f,
                    -150.0f + ACCENT_SIZE.y * 0.5f);
  // The pivot is the line's middle, so change_caption's horizontal scaling shrinks it towards the
  // centre from both ends.
  line->set_pivot(ACCENT_SIZE * 0.5f);
  line->set_pointer_mode(PointerMode::IGNORE);
  accent_ = line;

  auto* caption = root->make_child<Label>("", "Caption");
  caption->set_font_size(34);
  caption->set_color(CAPTION_COLOR);
  caption->set_outline(10, BLACK);
  caption->set_shadow(Color(0.0f, 0.0f, 0.0f, 0.55f), Vec2(2.0f, 3.0f));
  caption->set_autowrap(true);
  caption->set_align(HAlign::CENTER, VAlign::CENTER);
  caption->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
  caption->set_offsets(80.0f, -136.0f, -80.0f, -48.0f);
  caption->set_pointer_mode(PointerMode::IGNORE);
  // Starts invisible because change_caption fades out from the current opacity: the first caption
  // then has nothing to fade out and comes in after CAPTION_OUT.
  caption->set_opacity(0.0f);
  caption_ = caption;

  auto* hint = root->make_child<Label>(std::string("ENTER  —  ") + Loc::t("Skip"), "Hint");
  hint->set_font_size(15);
  hint->set_color(HINT_COLOR);
  hint->set_align(HAlign::RIGHT, VAlign::TOP);
  hint->set_anchors(1.0f, 0.0f, 1.0f, 0.0f);
  hint->set_offsets(-360.0f, 16.0f, -24.0f, 40.0f);
  hint->set_pointer_mode(PointerMode::IGNORE);
  hint_ = hint;

  // transition_ stays null without the shader, and that null is what _show_next and set_progress
  // test to choose a plain cut.
  if (GlslMaterial::exists(TRANSITION_SHADER)) {
    transition_ = GlslMaterial::load(TRANSITION_SHADER);
    transition_->set_param("noise_tex", transition_noise());
  } else {
    std::fprintf(stderr, "ComicIntro: %s is missing; panels cut in\n", TRANSITION_SHADER);
  }
}

// Runs from build and again on every resize of the root. Before the root has a width it falls back
// to the tree's view size. A 1920 x 1080 root gives an area from (-192, -108) with size 2304 x
// 1296, a tenth of the screen spare on each side.
void ComicIntro::place_dust() {
  FlatParticles* dust = dust_.get();
  SceneTree* t = tree();
  if (!dust) return;
  Vec2 screen(0.0f);
  if (Widget* root = root_.get(); root && root->size().x > 0.0f)
    screen = root->size();
  else if (t)
    screen = Vec2(float(t->view_width()), float(t->view_height()));
  // 1.2 times the screen about its centre.
  dust->set_area(-screen * 0.1f, screen * 1.2f);
}

void ComicIntro::open_letterbox() {
  SceneTree* t = tree();
  if (!t) return;
  // The tween is not kept in a member, so its callback holds weak handles and not `this`; a bar
  // that has gone is simply skipped.
  Weak<ColorBox> top = bar_top_, bottom = bar_bottom_;
  auto tw = t->make_tween(this);
  tw->value<float>(
        [top, bottom](const float& h) {
          if (ColorBox* b = top.get()) b->set_offsets(0.0f, 0.0f, 0.0f, h);
          if (ColorBox* b = bottom.get()) b->set_offsets(0.0f, -h, 0.0f, 0.0f);
        },
        0.0f, BAR_HEIGHT, BAR_TIME)
      .with(Trans::CUBIC, Ease::OUT);
}

// --- the panels ---

void ComicIntro::_show_next() {
  if (leaving_) return;
  const PackedFiles files = packed_files_of(*this);
  Image image;
  int next = index_ + 1;
  // Looks for the next panel that can be read, from index_ + 1, which is 0 at the start. index_
  // moves only when an image is in hand, so after the last panel it still names the one on screen.
  for (; next < int(PANELS.size()); ++next) {
    if (!files.exists(PANELS[size_t(next)].image)) continue;
    ImageResult read = load_image(files, PANELS[size_t(next)].image);
    if (read.ok) {
      image = std::move(read.image);
      break;
    }
    std::fprintf(stderr, "ComicIntro: %s does not decode; left out\n", PANELS[size_t(next)].image);
  }
  if (next >= int(PANELS.size())) {
    _leave();
    return;
  }
  index_ = next;
  const PanelDef& panel = PANELS[size_t(index_)];
  // The clip has to be chosen first, since its length may raise hold_, and the zoom below is timed
  // from hold_.
  hold_ = play_voice(panel);
  shown_ = 0.0;

  ImageBox* b = layer_b_.get();
  ImageBox* a = layer_a_.get();
  if (!b || !a) return;
  b->set_texture(Texture::from_image(image), Vec2(float(image.width), float(image.height)));
  // B above A: the last child of their holder draws last.
  if (Node* holder = b->parent(); holder && holder->child(holder->child_count() - 1) != b) {
    // Moves the box to the end of the holder without destroying it: the unique_ptr owns it in
    // between, so `b` stays valid. This is needed from the second panel on, when the swap has made
    // the lower box the incoming one.
    std::unique_ptr<Node> moved = holder->remove_child(b);
    holder->add_child(std::move(moved));
  }
  b->set_material(transition_);
  a->set_material(nullptr);
  if (transition_) transition_->set_param("mode", panel.mode);
  b->show();
  // Must follow show(): progress is still 1 from the last turn and has to start at 0 before the
  // panel is drawn, and without the shader this call hides the box again until the turn ends.
  set_progress(0.0f);

  // The zoom starts with the page turn. For a hold of 6.5 it lasts 6.5 + 1.1 + 0.6 = 8.2 s, so the
  // picture is still moving when the next turn begins at about 7.6 s.
  start_zoom(b, index_, hold_ + FADE + ZOOM_EXTRA);
  change_caption(Loc::t(panel.caption));

  busy_ = true;
  if (fade_) fade_->kill();
  fade_ = tree()->make_tween(this);
  fade_->value<float>([this](const float& p) { set_progress(p); }, 0.0f, 1.0f, FADE)
      .with(Trans::SINE, Ease::IN_OUT);
  // Runs after the fade has reached 1, as the next step of the same tween.
  fade_->call([this] { end_transition(); });
}

void ComicIntro::set_progress(float p) {
  progress_ = p;
  if (transition_) transition_->set_param("progress", p);
  if (ImageBox* b = layer_b_.get()) b->request_redraw();
  // Without the page-turn shader the panel cannot fade through it: it shows once the turn
  // is over, so the outgoing panel still holds for the turn's length.
  if (!transition_)
    if (ImageBox* b = layer_b_.get()) b->set_visible(p >= 1.0f);
}

// The order matters: progress and material are settled while layer_b_ still means the panel that
// came in. After the swap that panel is layer_a_, and its running zoom moves to zoom_a_ with it.
void ComicIntro::end_transition() {
  busy_ = false;
  set_progress(1.0f);
  if (ImageBox* b = layer_b_.get()) b->set_material(nullptr);
  std::swap(layer_a_, layer_b_);
  std::swap(zoom_a_, zoom_b_);
}

double ComicIntro::play_voice(const PanelDef& panel) {
  // Cleared first, so each early return below leaves an empty path and the panel's own hold.
  clip_path_.clear();
  // Built from the English caption in the table, not from the translated text on screen.
  const std::string path = voice_path(panel.caption);
  const PackedFiles files = packed_files_of(*this);
  if (!files.exists(path)) return panel.hold;
  std::shared_ptr<SoundStream> clip = load_packed_sound(files, path);
  SoundPlayer* voice = voice_.get();
  if (!clip || !voice) return panel.hold;
  clip_path_ = path;
  voice->stop();
  voice->set_stream(clip);
  voice->play();
  return hold_with_clip(panel.hold, clip->length_seconds());
}

void ComicIntro::start_zoom(ImageBox* layer, int index, double seconds) {
  // Picks the handle that belongs to this box. The box's earlier zoom is killed, or two tweens
  // would set its scale in turn.
  std::shared_ptr<Tween>& running = layer == layer_b_.get() ? zoom_b_ : zoom_a_;
  if (running) running->kill();
  zoom_seconds_ = seconds;
  Weak<ImageBox> box(layer);
  auto apply = [box](const float& s) {
    if (ImageBox* b = box.get()) {
      // The pivot is worked out at every step, so the zoom stays centred if the box changes size
      // meanwhile.
      b->set_pivot(b->size() * 0.5f);
      b->set_widget_scale(Vec2(s));
    }
  };
  // Sets the starting scale at once, so the box does not appear with the scale left from its
  // earlier panel.
  apply(zoom_from(index));
  running = tree()->make_tween(layer);
  running->value<float>(apply, zoom_from(index), zoom_to(index), seconds);
}

void ComicIntro::change_caption(const std::string& text) {
  Weak<Label> label = caption_;
  Weak<ColorBox> line = accent_;
  if (caption_tween_) caption_tween_->kill();
  auto tw = tree()->make_tween(this);
  caption_tween_ = tw;
  auto set_line = [line](const float& k) {
    if (ColorBox* l = line.get()) l->set_widget_scale(Vec2(k, 1.0f));
  };
  Label* now = label.get();
  // Starts from the opacity it has now, so a caption caught halfway through a fade does not jump.
  const float from = now ? now->opacity() : 0.0f;
  tw->value<float>([label](const float& a) {
      if (Label* l = label.get()) l->set_opacity(a);
    }, from, 0.0f, CAPTION_OUT);
  tw->along().value<float>(set_line, 1.0f, 0.0f, CAPTION_OUT);
  // The text changes between the two fades, while the label is invisible. It is captured by value
  // because this runs after change_caption has returned.
  tw->call([label, text] {
    if (Label* l = label.get()) l->set_text(text);
  });
  tw->value<float>([label](const float& a) {
      if (Label* l = label.get()) l->set_opacity(a);
    }, 0.0f, 1.0f, CAPTION_IN);
  tw->along().value<float>(set_line, 0.0f, 1.0f, CAPTION_IN);
}

void ComicIntro::on_frame(double dt) {
  // The hold counts only after the page turn, so a panel stays for FADE plus hold_, and _show_next
  // cannot start while the layers are mid-turn.
  if (leaving_ || busy_ || index_ < 0) return;
  shown_ += dt;
  if (shown_ >= hold_) _show_next();
}

void ComicIntro::on_input(InputEvent& event) {
  if (leaving_) return;
  const InputState* input = svc<InputState>();
  if (!input) return;
  for (const char* action : {"ui_accept", "ui_cancel", "pause", "fire_primary"}) {
    if (input->is_press_of(event, action)) {
      // Marked as handled so that the press that skips the intro is not used again further on.
      event.handled = true;
      _leave();
      return;
    }
  }
}

// --- leaving ---

void ComicIntro::_leave() {
  if (leaving_) return;
  // Set before anything else, so that later calls, whether from a press, a frame or _show_next,
  // return at once and the scene change is asked for only once.
  leaving_ = true;
  set_frame_enabled(false);
  if (SoundPlayer* voice = voice_.get()) voice->stop();
  if (auto* music = svc<Music>()) {
    const Settings* settings = svc<Settings>();
    // Full volume stands in when there is no settings service; otherwise the music would stay at
    // the intro's low level.
    music->set_volume(float(settings ? settings->music_volume : 1.0));
    music->play_random();
  }
  if (SceneTree* t = tree()) {
    ++scene_changes_;
    t->go_to_scene(MENU_PATH);
  }
}

}  // namespace vx
