#pragma once
// SoundSink: whatever plays the game's named sound effects ("ui_click", "explosion" …) at a
// pitch and a volume. The game's effect service implements it and is declared as answering for
// it (serves_as), so widgets and ships reach it by type through svc<SoundSink>(), and screens
// keep working, silently, in a tree that has no sound at all (tests, tools).
#include <string>
#include <tuple>

namespace vx {

class Node;

class SoundSink {
 public:
  using serves_as = std::tuple<SoundSink>;
  virtual ~SoundSink() = default;
  virtual void play(const std::string& key, double pitch, double volume_db) = 0;
};

// Plays key through the sound sink of from's tree; nothing without a tree or a sink.
void play_sound(const Node* from, const std::string& key, double pitch, double volume_db);

}  // namespace vx
