#pragma once
// CanvasFrame: every 2D triangle of one frame, in screen pixels, ready for a back end: one
// vertex and index array, cut into batches by layer, texture, blend mode and material.
// Built by collect_canvas from the tree; layers go from the lowest number up, items in tree
// order within a layer. Plain shapes next to text join the text's batch (they sample the
// font's white block), so a HUD of lines and labels is a handful of batches.
#include <vector>

#include "engine/canvas/canvas.h"

namespace vx {

class SceneTree;
class Node;

struct CanvasBatch {
  int layer = 0;
  CanvasState state;
  // Scissor in screen pixels (x, y, width, height); a width below zero clips nothing.
  Vec4 clip{0, 0, -1, -1};
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

struct CanvasFrame {
  std::vector<CanvasVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<CanvasBatch> batches;
  size_t item_count = 0;
  void clear() {
    vertices.clear(), indices.clear(), batches.clear();
    item_count = 0;
  }
};

// Rebuilds frame from the tree (the storage is reused from frame to frame): the window's
// picture, without the subtrees of CanvasRoots (canvas_root.h), which are pictures of their own.
void collect_canvas(SceneTree& tree, CanvasFrame& frame);
// The same for the items below one node: a CanvasRoot's own picture (roots nested in it are
// left out again).
void collect_canvas(Node& root, CanvasFrame& frame);

}  // namespace vx
