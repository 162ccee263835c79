/*
 * Builds the gallery's overlay from labels, buttons and one drawn reticle, then runs two timers
 * over it. The constructor adds the children and keeps weak handles to them, so the setters and
 * on_frame() check a handle before using it. show_banner() restarts the banner's clock, which
 * on_frame() advances and turns into an opacity through fade_at(); the title's clock runs once
 * from the start and ends by removing the label.
 */
#include "src/hud/arcade_hud.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/ui/controls.h"
#include "src/core/loc.h"
#include "src/ui/ui_kit.h"

namespace vx {

namespace {

// A label stretched across the view with its top top pixels below the anchor line at
// fraction v of the view's height; its text centred.
Label* band(Node& layer, std::unique_ptr<Label> l, float v, float top, const char* name) {
  Label* out = layer.add_child(std::move(l));
  out->set_name(name);
  // The row is one and a half times the font size: the 26 px score at top 16 spans 16 to 55, and
  // the 40 px title at top -30 spans -30 to 30, centred on its anchor.
  const float h = float(out->font_size()) * 1.5f;
  out->set_anchors(0.0f, v, 1.0f, v);
  out->set_offsets(0.0f, top, 0.0f, top + h);
  out->set_grow(Grow::BOTH, Grow::BOTH);
  out->set_align(HAlign::CENTER, VAlign::CENTER);
  out->set_pointer_mode(PointerMode::IGNORE);
  return out;
}

// The fade of a card shown t seconds ago: full for hold, then down to nothing over fade.
float fade_at(double t, double hold, double fade) {
  if (t <= hold) return 1.0f;
  return float(std::clamp(1.0 - (t - hold) / fade, 0.0, 1.0));
}

}  // namespace

ArcadeHUD::_Reticle::_Reticle() : Widget("Reticle") {
  set_pointer_mode(PointerMode::IGNORE);
  fill_parent();
}

void ArcadeHUD::_Reticle::draw(Canvas& c) {
  c.draw_arc(aim, RING, 0.0f, TAU, col, 2.0f);
  static const Vec2 AXES[4] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}};
  // Each tick runs from 10 to 21 px out from aim, so it crosses the 13 px ring.
  for (const Vec2& u : AXES) c.draw_line(aim + u * (RING - 3.0f), aim + u * (RING + 8.0f), col, 2.0f);
  if (tgt) {
    // Half the bracket's side, at least 16 px so that a distant target stays visible: a radius of
    // 30 gives 40, a radius of 2 gives 16.
    const float b = std::max(tgt_r + 10.0f, 16.0f);
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vec2 corner = *tgt + Vec2(sx * b, sy * b);
        // Each arm runs from the corner halfway back to the middle, leaving the centre half of
        // every side open.
        c.draw_line(corner, corner - Vec2(sx * b * 0.5f, 0.0f), hi, 2.0f);
        c.draw_line(corner, corner - Vec2(0.0f, sy * b * 0.5f), hi, 2.0f);
      }
  }
  if (lead) {
    c.draw_arc(*lead, 10.0f, 0.0f, TAU, rgb(1.0f, 1.0f, 1.0f, 0.95f), 2.0f);
    c.draw_circle(*lead, 2.0f, rgb(1.0f, 1.0f, 1.0f, 0.95f));
    if (tgt) c.draw_line(*tgt, *lead, rgb(1.0f, 1.0f, 1.0f, 0.35f), 1.5f);
  }
}

ArcadeHUD::ArcadeHUD(bool touch, std::function<void()> on_menu, std::function<void()> on_missile)
    : CanvasLayer("ArcadeHUD", LAYER) {
  reticle_ = make_child<_Reticle>();
  score_ = band(*this, UIKit::label("", 26, UIKit::CYAN), 0.0f, 16.0f, "Score");
  // Must follow the assignment of score_, since set_score() writes through that handle.
  set_score(0);
  Label* banner = band(*this, UIKit::label("", 30, UIKit::CYAN), 0.0f, 70.0f, "Banner");
  banner->set_opacity(0.0f);
  banner_ = banner;
  const char* hint = touch ? "Hold to fire   •   ◈ MSL = homing missile"
                           : "Hold LMB to fire   •   RMB = GUIDED missile (fly it in with the mouse)";
  hint_ = band(*this, UIKit::label(Loc::t(hint), 14, UIKit::DIM), 1.0f, -38.0f, "Hint");

  Button* menu = add_child(UIKit::button(Loc::t("‹ Menu"), std::move(on_menu), 120.0f));
  menu->set_name("Menu");
  menu->set_anchors(0.0f, 0.0f, 0.0f, 0.0f);
  menu->set_offsets(16.0f, 16.0f, 136.0f, 16.0f + menu->custom_min_size().y);
  menu_ = menu;
  if (touch) {
    Button* msl = add_child(UIKit::button(Loc::t("◈ MSL"), std::move(on_missile), 140.0f));
    msl->set_name("Missile");
    msl->set_anchors(1.0f, 1.0f, 1.0f, 1.0f);
    msl->set_offsets(-168.0f, -140.0f, -24.0f, -74.0f);
    // Set on touch devices only; elsewhere missile_button() returns null.
    missile_ = msl;
  }
  title_ = band(*this, UIKit::label(Loc::t("VIRE ZIZOZE"), 40, UIKit::CYAN), 0.5f, -30.0f, "Title");
}

void ArcadeHUD::set_score(int score) {
  Label* l = score_.get();
  if (!l) return;
  // A translation is a format only when its one conversion is the number's.
  std::string fmt = Loc::t("SCORE  %d");
  if (std::count(fmt.begin(), fmt.end(), '%') != 1 || fmt.find("%d") == std::string::npos) fmt = "SCORE  %d";
  char buf[128];
  // The check above matters because the translated text is used as the format: a second conversion
  // would read an argument that is not passed. Overlong text is cut to the buffer.
  std::snprintf(buf, sizeof buf, fmt.c_str(), score);
  l->set_text(buf);
}

void ArcadeHUD::show_banner(const std::string& text) {
  Label* l = banner_.get();
  if (!l) return;
  l->set_text(text);
  l->set_opacity(1.0f);
  banner_t_ = 0.0;
}

void ArcadeHUD::on_frame(double dt) {
  if (Label* l = banner_.get(); l && banner_t_ >= 0.0) {
    banner_t_ += dt;
    l->set_opacity(fade_at(banner_t_, BANNER_HOLD, BANNER_FADE));
    // The opacity has already reached 0 here; a negative clock stops the updates until
    // show_banner() sets it to 0 again.
    if (banner_t_ > BANNER_HOLD + BANNER_FADE) banner_t_ = -1.0;
  }
  if (Label* l = title_.get()) {
    title_t_ += dt;
    l->set_opacity(fade_at(title_t_, TITLE_HOLD, TITLE_FADE));
    if (title_t_ >= TITLE_HOLD + TITLE_FADE) {
      l->free_later();
      // Cleared at once, so this block cannot run again while the label waits to be freed.
      title_.reset();
    }
  }
}

}  // namespace vx
