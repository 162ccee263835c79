/*
 * Turns a node tree into one frame's triangles and batches. gather() walks the tree and lists the
 * visible items with their inherited layer, tint and clip; collect_canvas sorts that list by
 * layer, fetches each item's recorded canvas, moves its vertices to screen pixels and appends its
 * runs. A run extends the last batch where joins() allows it, otherwise it opens a new one, so
 * painting order is kept.
 */
#include "engine/canvas/canvas_frame.h"

#include <algorithm>

#include "engine/canvas/canvas_node.h"
#include "engine/canvas/canvas_root.h"
#include "engine/canvas/font.h"
#include "engine/core/canvas_layer.h"
#include "engine/core/scene_tree.h"

namespace vx {

namespace {
struct Entry {
  int layer;
  size_t order;
  CanvasNode* item;
  Color modulate;
  Vec4 clip;
};

// A negative width means no clip. A width of zero is a real clip that lets nothing through.
const Vec4 NO_CLIP(0, 0, -1, -1);

// The screen box of a local rectangle, cut by the clip already in force.
Vec4 clip_of(const CanvasNode& item, const Vec4& outer) {
  Vec4 r = item.clip_rect();
  Xform2D xf = item.global_xform();
  Vec2 a = xf.apply(Vec2(r.x, r.y)), b = xf.apply(Vec2(r.x + r.z, r.y + r.w));
  // A mirroring transform swaps the corners, so they are put in order again.
  Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  if (outer.z >= 0) {
    lo = glm::max(lo, Vec2(outer.x, outer.y));
    hi = glm::min(hi, Vec2(outer.x + outer.z, outer.y + outer.w));
  }
  // Boxes that do not overlap give a negative size, which would read as no clip: 80..120 cut by
  // 0..50 gives 50 - 80 = -30, held at 0.
  return Vec4(lo, glm::max(hi - lo, Vec2(0)));
}

// Parents are listed before their children, so children paint over them. Returning at a hidden
// node drops its whole subtree.
void gather(Node* n, int layer, Color modulate, Vec4 clip, std::vector<Entry>& out) {
  if (auto* l = dynamic_cast<CanvasLayer*>(n)) {
    if (!l->is_visible()) return;
    layer = l->layer();
    // A layer starts afresh: tint and clip from the nodes above it do not reach its items.
    modulate = Color(1);
    clip = NO_CLIP;
  }
  if (auto* item = dynamic_cast<CanvasNode*>(n)) {
    if (!item->is_visible()) return;
    modulate *= item->tint();
    // own_tint colours this item alone, while tint passes on to the children. The item's own clip
    // is set after this line, so it bounds the children and not the item itself.
    out.push_back({layer, out.size(), item, modulate * item->own_tint(), clip});
    if (item->clips_children()) clip = clip_of(*item, clip);
  }
  for (size_t i = 0; i < n->child_count(); ++i) {
    Node* c = n->child(i);
    // Only children are tested, so a CanvasRoot handed to collect_canvas as the start is still
    // collected.
    if (dynamic_cast<CanvasRoot*>(c)) continue;  // a picture of its own
    gather(c, layer, modulate, clip, out);
  }
}

bool plain(const CanvasState& s) { return !s.texture && !s.font; }

Vec2 white_uv(const Font& f) {
  return f.white_texel() / Vec2(float(f.atlas().width), float(f.atlas().height));
}


// Whether a run can go into the batch: the same state, or plain shapes meeting text of the
// same blend and material (the shapes then sample the font's white block).
bool joins(const CanvasBatch& b, int layer, const Vec4& clip, const CanvasState& s) {
  if (b.layer != layer || b.clip != clip || b.state.blend != s.blend || b.state.material != s.material) return false;
  if (b.state.same_as(s)) return true;
  return (plain(s) && b.state.font && !b.state.texture) ||
         (plain(b.state) && s.font && !s.texture);
}
}  // namespace

void collect_canvas(SceneTree& tree, CanvasFrame& frame) { collect_canvas(*tree.root(), frame); }

void collect_canvas(Node& root, CanvasFrame& frame) {
  frame.clear();
  // Kept between calls to reuse its storage, one list per thread.
  static thread_local std::vector<Entry> entries;
  entries.clear();
  gather(&root, 0, Color(1), NO_CLIP, entries);
  // The sort must be stable: within a layer, tree order is painting order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.layer < b.layer; });
  frame.item_count = entries.size();

  for (const Entry& e : entries) {
    const Canvas* rec = &e.item->recorded();
    for (const CanvasRun& run : rec->runs())
      if (run.state.font && run.font_generation != run.state.font->generation()) {
        e.item->request_redraw();  // its glyphs moved when the atlas was cleared
        rec = &e.item->recorded();
        break;
      }
    const Canvas& c = *rec;
    if (c.is_empty()) continue;
    const Xform2D xf = e.item->global_xform();
    const uint32_t base = uint32_t(frame.vertices.size());
    for (const CanvasVertex& v : c.vertices())
      frame.vertices.push_back({xf.apply(v.position), v.uv, v.color * e.modulate});
    const auto& runs = c.runs();
    for (size_t r = 0; r < runs.size(); ++r) {
      const CanvasRun& run = runs[r];
      if (run.index_count == 0) continue;
      // The vertices of a run end where the next run's begin, or at the end of the canvas for the
      // last run.
      const uint32_t v_end =
          r + 1 < runs.size() ? runs[r + 1].first_vertex : uint32_t(c.vertices().size());
      if (run.state.font) {
        // Text uv from atlas pixels to 0..1 at the atlas size of this frame.
        const Image& a = run.state.font->atlas();
        // A uv of 128 pixels in an atlas 512 wide becomes 0.25.
        Vec2 scale(1.0f / float(a.width), 1.0f / float(a.height));
        for (uint32_t v = run.first_vertex; v < v_end; ++v) frame.vertices[base + v].uv *= scale;
      }
      bool merged = !frame.batches.empty() && joins(frame.batches.back(), e.layer, e.clip, run.state);
      if (merged) {
        CanvasBatch& b = frame.batches.back();
        if (plain(b.state) && run.state.font) {
          // Plain shapes so far: move them onto this font's white block.
          Vec2 w = white_uv(*run.state.font);
          // The frame's indices are already absolute, so they lead straight to the vertices of the
          // shapes batched so far.
          for (uint32_t i = b.first_index; i < b.first_index + b.index_count; ++i)
            frame.vertices[frame.indices[i]].uv = w;
          // From here on the batch counts as text, and later plain runs take the branch below.
          b.state.font = run.state.font;
        } else if (plain(run.state) && b.state.font) {
          Vec2 w = white_uv(*b.state.font);
          for (uint32_t v = run.first_vertex; v < v_end; ++v) frame.vertices[base + v].uv = w;
        }
      } else {
        CanvasBatch b;
        b.layer = e.layer;
        b.clip = e.clip;
        b.state = run.state;
        b.first_index = uint32_t(frame.indices.size());
        frame.batches.push_back(std::move(b));
      }
      // Indices go only to the last batch, which keeps each batch's range unbroken. With base 100,
      // index 3 becomes 103.
      for (uint32_t i = run.first_index; i < run.first_index + run.index_count; ++i)
        frame.indices.push_back(base + c.indices()[i]);
      frame.batches.back().index_count += run.index_count;
    }
  }
}

}  // namespace vx
