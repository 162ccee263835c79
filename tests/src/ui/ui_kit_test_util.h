#pragma once
// What the kit's tests share: a tree with a GUI stage and a layer, pointer helpers that go
// through the stage as real input does, and a stand-in for the game's Audio service that
// records what it was asked to play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/sound_sink.h"
#include "engine//core/canvas_layer.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/ui_stage.h"
#include "src/ui/ui_kit.h"

namespace vx {

struct FakeAudio : Node, SoundSink {
  struct Play {
    std::string key;
    double pitch, db;
  };
  FakeAudio() : Node("Audio") {}
  void play(const std::string& key, double pitch, double volume_db) override {
    played.push_back({key, pitch, volume_db});
  }
  std::vector<Play> played;
};

class KitFixture : public testing::Test {
 protected:
  void SetUp() override {
    tree.make_active();
    tree.set_view_size(800, 600);
    stage = tree.services().provide(tree, std::make_unique<UiStage>());
    layer = tree.root()->make_child<CanvasLayer>("Menu", 5);
  }

  FakeAudio* provide_audio() {
    return tree.services().provide(tree, std::make_unique<FakeAudio>(), "Audio");
  }

  static Vec2 centre(Widget* w) { return w->global_xform().apply(w->size() * 0.5f); }

  PointerEvent pointer(PointerEvent::Kind kind, Vec2 at, bool pressed = false, int button = 1) {
    PointerEvent e;
    e.kind = kind;
    e.position = at;
    e.pressed = pressed;
    e.button = button;
    return e;
  }
  bool send(PointerEvent e) { return stage->handle_pointer(e); }
  void move_to(Vec2 at) { send(pointer(PointerEvent::Kind::MOTION, at)); }
  void press(Vec2 at, bool down) { send(pointer(PointerEvent::Kind::BUTTON, at, down)); }
  // Moves the mouse over w (or off every widget for null).
  void hover(Widget* w) { move_to(w ? centre(w) : Vec2(-100, -100)); }
  void click(Widget* w) {
    press(centre(w), true);
    press(centre(w), false);
  }
  // Runs frames of dt until seconds have passed.
  void run(double seconds, double dt = 1.0 / 120.0) {
    for (double t = 0; t < seconds - 1e-9; t += dt) tree.advance(dt);
  }

  SceneTree tree;
  UiStage* stage = nullptr;
  CanvasLayer* layer = nullptr;
};

}  // namespace vx
