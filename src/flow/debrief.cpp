/*
 * Turns the mission summary into an animated results screen and decides where the campaign goes
 * from there. Entering copies the summary and the successor node into members, and build_ui then
 * makes the widgets from those members alone, so a size change can build them again without
 * rereading the game state. The buttons and the cancel input end in _continue, _retry or _to_menu,
 * which first check that the target scene exists, then pass the one-time gate leave(), and after
 * that advance the campaign and change the scene.
 */
#include "src/flow/debrief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/input/input_state.h"
#include "src/core/campaign.h"
#include "src/core/game_state.h"
#include "src/core/loc.h"
#include "src/core/music.h"
#include "src/core/xr_mode.h"
#include "src/flow/screens.h"
#include "src/ui/layout_size.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

// Distances from the top edge that build on one another: the heading ends at 58 + 60 = 118, the
// rule spans 126 to 128 and the operation line starts at 140. Enlarging one means moving those
// below it.
constexpr float HEADING_TOP = 58.0f;
constexpr float HEADING_HEIGHT = 60.0f;
constexpr float RULE_TOP = 126.0f;
constexpr float RULE_HEIGHT = 2.0f;
constexpr float LINE_TOP = 140.0f;
constexpr float BUTTONS_BOTTOM = 44.0f;  // the bar's bottom above the bottom edge
constexpr float BUTTON_HEIGHT = 46.0f;
constexpr float HEADING_START_SCALE = 1.35f;
constexpr double HEADING_FADE = 0.28, HEADING_SETTLE = 0.4;
constexpr double RULE_DELAY = 0.25, RULE_GROW = 0.6;
constexpr double LINE_DELAY = 0.3, PANEL_DELAY = 0.18, CHIP_DELAY = 1.0, BAR_FADE = 0.55;
constexpr Color ROW_TINT = rgb(0.4f, 0.8f, 1.0f, 0.06f);
constexpr Color TRACK = rgb(0.4f, 0.8f, 1.0f, 0.12f);
constexpr const char* CHIP_TEXT = "★ NEW HARDWARE UNLOCKED — details next";

// Raises a to z and leaves other bytes alone, so multi-byte UTF-8 characters come through intact,
// though an accented letter keeps its case.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

// --- the values ---

long long Debrief::accuracy(long long hit, long long fired) {
  if (fired <= 0) return 0;
  // Multiplying before dividing keeps whole percentages whole: 29 of 100 gives 29, while 0.29 *
  // 100 would come out just under 29 and be cut to 28. The cast drops the fraction, so 2 of 3
  // shows 66.
  return (long long)(100.0 * double(hit) / double(fired));
}

float Debrief::accuracy_fraction(long long hit, long long fired) {
  if (fired <= 0) return 0.0f;
  // The result becomes the right anchor of the bar's fill, so without the clamp more hits than
  // shots (3 of 2 is 1.5) would push the fill past its track.
  return std::clamp(float(double(hit) / double(fired)), 0.0f, 1.0f);
}

double Debrief::count_seconds(long long target) {
  // A target of 2 gives 0.29 and is raised to 0.3, 10 gives 0.45, and from 33 on (0.91) the length
  // stays at 0.9.
  return std::clamp(0.25 + 0.02 * double(target), 0.3, 0.9);
}

// Fills the template by text replacement instead of printf, so a translation with an unexpected
// specifier cannot misread arguments. 75 in "%d%%" becomes "75%%" and then "75%"; a template
// without "%d" is shown without the number.
std::string Debrief::show(const std::string& format, long long value) {
  std::string out = format;
  size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(value));
  // The percent sign of "%d%%" is written doubled, as a format template has it.
  for (size_t p = out.find("%%"); p != std::string::npos; p = out.find("%%", p + 1))
    out.replace(p, 2, "%");
  return out;
}

// Names and templates stay in English here and are translated when the widgets are made.
// build_stats finds the row that gets the bar by the name "Accuracy", so renaming it means
// changing both places.
std::vector<Debrief::Row> Debrief::rows(const Dict& summary) {
  const Dict& st = dict_object(summary, "stats");
  const long long losses = dict_int(st, "friendly_losses");
  return {
      {"Kills", dict_int(st, "kills"), "%d", UIKit::CYAN},
      {"Accuracy", accuracy(dict_int(st, "shots_hit"), dict_int(st, "shots_fired")), "%d%%",
       UIKit::CYAN},
      {"Primary objectives", dict_int(st, "objectives_primary"), "%d", UIKit::CYAN},
      {"Secondary objectives", dict_int(st, "objectives_secondary"), "%d", UIKit::CYAN},
      {"Friendly losses", losses, "%d", losses > 0 ? UIKit::HOSTILE : UIKit::CYAN},
      {"Mission time", dict_int(st, "time"), "%d s", UIKit::CYAN},
  };
}

// --- the screen ---

Debrief::Debrief() : Node("Debrief") {}

Debrief::~Debrief() {
  // The timer is held through a shared pointer and may outlive the screen; cancelling it keeps the
  // rebuild from being called on a destroyed object.
  if (resize_timer_) resize_timer_->cancel();
}

void Debrief::register_scene() {
  SceneRegistry::instance().add(PATH, [] { return std::make_unique<Debrief>(); });
}

void Debrief::on_attach() {
  SceneTree* t = tree();
  if (auto* input = t->svc<InputState>()) input->set_cursor_mode(CursorMode::VISIBLE);
  if (auto* music = t->svc<Music>()) music->ensure_ambient();
  // The background has its own layer below the UI layer, so build_ui can replace the UI without
  // touching it.
  auto* bg_layer = make_child<CanvasLayer>("DebriefBackground", 0);
  auto* bg = bg_layer->make_child<Widget>("Background");
  bg->fill_parent();
  bg->set_pointer_mode(PointerMode::IGNORE);
  UIKit::fill_bg(bg);

  // The summary and where it leads are read once: a rebuild shows the same screen.
  const GameState* gs = t->svc<GameState>();
  // Anything but an object leaves the empty default in place, which then reads as a failure with
  // zero statistics.
  if (gs && gs->last_summary.is_object()) summary_ = gs->last_summary;
  success_ = dict_string(summary_, "result") == "success";
  const std::string node = gs ? gs->current_node : std::string();
  const Campaign* campaign = t->svc<Campaign>();
  if (success_) {
    // Without a campaign service there is nowhere to continue to, so a success is treated as the
    // end of the campaign and offers just the way to the menu.
    successor_ = campaign ? dict_string(campaign->node(node), "next_success", "end") : "end";
    successor_is_end_ = !campaign || campaign->is_end(successor_);
  } else {
    successor_ = node;
    successor_is_end_ = false;
  }
  build_ui();
}

bool Debrief::offers_continue() const { return success_ && !successor_is_end_; }

void Debrief::build_ui() {
  SceneTree* t = tree();
  // free_later leaves the old layer alive for a while, so it is hidden at once to avoid showing
  // both, and renamed to leave its name to the new one.
  if (CanvasLayer* old = layer_.get()) {
    old->set_visible(false);
    old->set_name("DebriefUI_old");
    old->free_later();
  }
  // build_stats appends to values_, so old entries would shift the row numbers. The old chip may
  // still be alive, and place_chip would move it when the new panel is laid out.
  values_.clear();
  chip_.reset();
  ++builds_;

  auto* layer = make_child<CanvasLayer>("DebriefUI", 1);
  layer_ = layer;
  const XRMode* xr = t->svc<XRMode>();
  const Vec2 size = ui_layout_size(t);
  // Kept for on_resized, which compares the root with it to tell a real change from the first
  // layout.
  built_size_ = size;
  Widget* root = UIKit::screen_root(layer, size, xr && xr->active);
  root_ = root;

  const Color col = success_ ? UIKit::ACCENT : UIKit::HOSTILE;
  build_heading(root, col);
  build_stats(root);
  // Comes after build_stats because place_chip needs the panel. The end of the campaign shows no
  // chip even if the summary has rewards, since the text promises a screen that Continue leads to.
  if (offers_continue() && !dict_array(summary_, "rewards").empty()) {
    Panel* chip = root->add_child(UIKit::chip(Loc::t(CHIP_TEXT), UIKit::ACCENT));
    chip->set_name("RewardChip");
    chip->set_pointer_mode(PointerMode::IGNORE);
    chip->set_grow(Grow::BOTH, Grow::END);
    chip_ = chip;
    place_chip();
    UIKit::appear(chip, CHIP_DELAY);
  }
  build_buttons(root);

  // A new root lays out once at its size: that is no change of size.
  root->resized.connect(this, [this] { on_resized(); });
}

void Debrief::build_heading(Widget* root, Color col) {
  SceneTree* t = tree();
  Label* heading = root->add_child(
      UIKit::title(Loc::t(success_ ? "MISSION COMPLETE" : "MISSION FAILED"), TITLE_SIZE));
  heading->set_name("Heading");
  heading->set_color(col);
  // The outline scales with the title: 44 * 0.22 = 9.68, cut to 9.
  heading->set_outline(int(float(TITLE_SIZE) * 0.22f), UIKit::alpha(col, 0.22f));
  heading->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  heading->set_offsets(0.0f, HEADING_TOP, 0.0f, HEADING_TOP + HEADING_HEIGHT);
  heading->set_pointer_mode(PointerMode::IGNORE);
  heading_ = heading;
  // Stamped in: from 1.35 times its size about its centre, fading in and settling with a
  // slight overshoot.
  heading->set_opacity(0.0f);
  heading->set_widget_scale(Vec2(HEADING_START_SCALE));
  heading->set_pivot(heading->size() * 0.5f);
  // Layout can change the heading's size after this point; the pivot has to follow or the scaling
  // would no longer be about the centre.
  heading->resized.connect(heading, [heading] { heading->set_pivot(heading->size() * 0.5f); });
  auto stamp = t->make_tween(heading);
  stamp->value<float>([heading](const float& a) { heading->set_opacity(a); }, 0.0f, 1.0f,
                      HEADING_FADE)
      .with(Trans::SINE, Ease::OUT);
  // Runs beside the fade, not after it: the heading is opaque at 0.28 s and goes on settling until
  // 0.4 s.
  stamp->along()
      .value<Vec2>([heading](const Vec2& s) { heading->set_widget_scale(s); },
                   Vec2(HEADING_START_SCALE), Vec2(1.0f), HEADING_SETTLE)
      .with(Trans::BACK, Ease::OUT);

  auto* rule = root->make_child<ColorBox>(UIKit::alpha(col, 0.55f), "Rule");
  // Both side anchors sit at the middle, so the width comes from the offsets alone. It starts at 0
  // and grows evenly both ways, ending at -170 to 170 for a width of 340.
  rule->set_anchors(0.5f, 0.0f, 0.5f, 0.0f);
  rule->set_offsets(0.0f, RULE_TOP, 0.0f, RULE_TOP + RULE_HEIGHT);
  rule->set_pointer_mode(PointerMode::IGNORE);
  rule_ = rule;
  auto grow = t->make_tween(rule);
  grow->wait(RULE_DELAY);
  grow->value<float>(
          [rule](const float& w) {
            rule->set_offsets(-w * 0.5f, RULE_TOP, w * 0.5f, RULE_TOP + RULE_HEIGHT);
          },
          0.0f, RULE_WIDTH, RULE_GROW)
      .with(Trans::CUBIC, Ease::OUT);

  std::string line = Loc::t("Operation %s — debriefing");
  const size_t at = line.find("%s");
  if (at != std::string::npos) line.replace(at, 2, upper(dict_string(summary_, "mission", "?")));
  Label* op = root->add_child(UIKit::label(line, 18, UIKit::DIM));
  op->set_name("Operation");
  op->set_align(HAlign::CENTER);
  op->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
  op->set_offsets(0.0f, LINE_TOP, 0.0f, LINE_TOP);
  op->set_pointer_mode(PointerMode::IGNORE);
  operation_ = op;
  UIKit::appear(op, LINE_DELAY);
}

void Debrief::build_stats(Widget* root) {
  SceneTree* t = tree();
  Panel* panel = UIKit::centred_panel(root);
  panel->set_name("Stats");
  panel->set_anchors(0.5f, PANEL_MIDDLE, 0.5f, PANEL_MIDDLE);
  panel->set_min_size(Vec2(PANEL_WIDTH, 0.0f));
  panel->set_pointer_mode(PointerMode::IGNORE);
  panel_ = panel;
  // The panel's height follows from its rows and is known after layout, so the chip beneath it is
  // placed again at each resize.
  panel->resized.connect(this, [this] { place_chip(); });
  auto* col = panel->make_child<ColumnLayout>("Rows");
  col->set_gap(4.0f);
  rows_ = col;

  const Dict& st = dict_object(summary_, "stats");
  const std::vector<Row> all = rows(summary_);
  for (size_t i = 0; i < all.size(); ++i) {
    const Row& r = all[i];
    auto* row = col->make_child<Panel>("Row" + std::to_string(i));
    FlatStyle s;
    s.bg = i % 2 == 1 ? ROW_TINT : Color(0.0f, 0.0f, 0.0f, 0.0f);
    s.corner_radius = 4;
    s.margin = Vec4(10, 5, 10, 5);
    row->set_style(s);
    row->set_holds_children(true);
    auto* inner = row->make_child<ColumnLayout>("Inner");
    inner->set_gap(4.0f);
    auto* line = inner->make_child<RowLayout>("Line");
    line->set_gap(12.0f);
    Label* name = line->add_child(UIKit::label(Loc::t(r.name), 17, UIKit::DIM));
    name->set_name("Name");
    // The name takes the spare width and so pushes the value to the right edge.
    name->set_h_flags(SIZE_EXPAND_FILL);
    Label* value = line->add_child(UIKit::label(show(Loc::t(r.format), 0), 17, r.color));
    value->set_name("Value");
    value->set_align(HAlign::RIGHT);
    values_.emplace_back(value);
    // Matches the stagger_children call below, so a number starts counting shortly after its row
    // begins to appear: the last row (i = 5) at 0.35 + 0.45 = 0.80 s, its count at 0.90 s.
    const double row_delay = ROW_DELAY + ROW_STEP * double(i);
    count_up(value, r, row_delay);
    if (r.name == "Accuracy") {
      auto* track = inner->make_child<ColorBox>(TRACK, "Bar");
      track->set_min_size(Vec2(0.0f, BAR_HEIGHT));
      bar_track_ = track;
      auto* fill = track->make_child<ColorBox>(UIKit::CYAN, "Fill");
      // The fill's width is set through its right anchor as a share of the track: 0.75 covers
      // three quarters at whatever width the track is laid out.
      fill->set_anchors(0.0f, 0.0f, 0.0f, 1.0f);
      fill->set_offsets(0.0f, 0.0f, 0.0f, 0.0f);
      bar_fill_ = fill;
      const float k = accuracy_fraction(dict_int(st, "shots_hit"), dict_int(st, "shots_fired"));
      if (k > 0.0f) {
        auto grow = t->make_tween(fill);
        grow->wait(BAR_DELAY);
        grow->value<float>([fill](const float& f) { fill->set_anchors(0.0f, 0.0f, f, 1.0f); },
                           0.0f, k, BAR_GROW)
            .with(Trans::CUBIC, Ease::OUT);
      }
    }
  }
  UIKit::appear(panel, PANEL_DELAY);
  UIKit::stagger_children(col, ROW_DELAY, ROW_STEP, ROW_FADE);
}

void Debrief::count_up(Label* value, const Row& row, double delay) {
  if (row.value <= 0) return;  // shown at once
  // The tween step keeps its own copy of the template, because row belongs to a vector local to
  // build_stats that is gone when the tween runs. Rounding makes the last step land on the exact
  // target.
  const std::string format = Loc::t(row.format);
  auto tw = tree()->make_tween(value);
  tw->wait(delay + COUNT_AFTER_ROW);
  tw->value<double>(
        [value, format](const double& v) { value->set_text(show(format, std::llround(v))); },
        0.0, double(row.value), count_seconds(row.value))
      .with(Trans::CUBIC, Ease::OUT);
}

// The panel is centred on PANEL_MIDDLE, so half its height below that point is its bottom edge: a
// height of 300 puts the chip at 150 + 8 = 158. Called both when the chip is made and when the
// panel resizes, so either may be absent.
void Debrief::place_chip() {
  Panel* chip = chip_.get();
  Panel* panel = panel_.get();
  if (!chip || !panel) return;
  const float top = panel->size().y * 0.5f + CHIP_GAP;
  chip->set_anchors(0.5f, PANEL_MIDDLE, 0.5f, PANEL_MIDDLE);
  chip->set_offsets(0.0f, top, 0.0f, top);
}

void Debrief::build_buttons(Widget* root) {
  auto* bar = root->make_child<RowLayout>("Buttons");
  bar->set_gap(16.0f);
  bar->set_anchors(0.5f, 1.0f, 0.5f, 1.0f);
  // Offsets count from the bottom edge: the bar spans -90 to -44.
  bar->set_offsets(0.0f, -BUTTONS_BOTTOM - BUTTON_HEIGHT, 0.0f, -BUTTONS_BOTTOM);
  bar->set_grow(Grow::BOTH, Grow::END);
  bar_ = bar;
  auto add = [bar](const char* english, std::function<void()> cb, float width) {
    Button* b = bar->add_child(UIKit::button(Loc::t(english), std::move(cb), width));
    b->set_name(english);
  };
  if (!success_) {
    add(RETRY_TEXT, [this] { _retry(); }, 240.0f);
    add(MENU_TEXT, [this] { _to_menu(); }, 180.0f);
  } else if (successor_is_end_) {
    add(COMPLETE_TEXT, [this] { _to_menu(); }, 340.0f);
  } else {
    add(CONTINUE_TEXT, [this] { _continue(); }, 240.0f);
    add(MENU_TEXT, [this] { _to_menu(); }, 180.0f);
  }
  UIKit::appear(bar, BAR_FADE);
  // Needed after a rebuild as well, since the button that had the focus goes away with the old
  // layer.
  UIKit::focus_first(bar);
}

// --- leaving ---

bool Debrief::leave() {
  // Being outside the tree refuses without using up the one departure. After true, callers may use
  // tree() without testing it.
  if (left_ || !tree()) return false;
  left_ = true;
  return true;
}

void Debrief::go(const char* path) {
  if (SceneTree* t = tree()) t->go_to_scene(path);
}

// The order matters: leave() cannot be undone, so the scene check comes before it, and the
// campaign advances after it so that a second press cannot advance it again.
void Debrief::_continue() {
  if (!offers_continue()) return;
  // The route depends on "reward_ids", while the chip depends on "rewards".
  const char* next = dict_array(summary_, "reward_ids").empty() ? BRIEFING : UNLOCKS;
  // A build without the next screen stays here, with the campaign where it was.
  if (!scene_in_build("Debrief", next, "on the debrief")) return;
  if (!leave()) return;
  if (auto* campaign = tree()->svc<Campaign>()) campaign->advance("success");
  go(next);
}

void Debrief::_retry() {
  // The campaign is not advanced here, so the briefing opens for the node that was just failed.
  if (success_) return;
  if (!scene_in_build("Debrief", BRIEFING, "on the debrief")) return;
  if (!leave()) return;
  go(BRIEFING);
}

void Debrief::_to_menu() {
  if (!scene_in_build("Debrief", MENU, "on the debrief")) return;
  if (!leave()) return;
  // A success moves the campaign whichever way the screen is left.
  if (success_)
    if (auto* campaign = tree()->svc<Campaign>()) campaign->advance("success");
  go(MENU);
}

void Debrief::on_input(InputEvent& event) {
  SceneTree* t = tree();
  const InputState* input = t ? t->svc<InputState>() : nullptr;
  if (!input || event.handled || !input->is_press_of(event, "ui_cancel")) return;
  // Marked before leaving, so the press is used up even when _to_menu refuses.
  event.handled = true;
  _to_menu();
}

// --- resizing ---

void Debrief::on_resized() {
  SceneTree* t = tree();
  if (!t || left_) return;
  if (const XRMode* xr = t->svc<XRMode>(); xr && xr->active) return;
  if (Widget* root = root_.get(); root && root->size() == built_size_) return;
  // Further changes do not restart the running timer; build_ui reads the size afresh when it
  // fires, so one rebuild covers the burst.
  if (rebuild_pending_) return;
  rebuild_pending_ = true;
  resize_timer_ = t->create_timer(REBUILD_DELAY);
  resize_timer_->timeout.connect(this, [this] {
    // Cleared first so that later changes can schedule another rebuild. The screen may have been
    // left during the delay, hence the second check.
    rebuild_pending_ = false;
    if (in_tree() && !left_) build_ui();
  });
}

// --- what the tests look at ---

std::vector<Widget*> Debrief::row_widgets() const {
  std::vector<Widget*> out;
  if (ColumnLayout* col = rows_.get())
    for (size_t i = 0; i < col->child_count(); ++i)
      if (auto* w = dynamic_cast<Widget*>(col->child(i))) out.push_back(w);
  return out;
}

Label* Debrief::value_label(size_t row) const {
  // Null for a row out of range and also for a label that has since been freed.
  return row < values_.size() ? values_[row].get() : nullptr;
}

std::vector<Button*> Debrief::buttons() const {
  std::vector<Button*> out;
  if (RowLayout* bar = bar_.get())
    for (size_t i = 0; i < bar->child_count(); ++i)
      if (auto* b = dynamic_cast<Button*>(bar->child(i))) out.push_back(b);
  return out;
}

std::vector<std::string> Debrief::button_texts() const {
  std::vector<std::string> out;
  for (Button* b : buttons()) out.push_back(b->text());
  return out;
}

}  // namespace vx
