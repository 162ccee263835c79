#pragma once
// The measures the developer scenes share: sizing a subject, its bounds and triangle count,
// framing the camera on it, marker dots on a ship, holding a ship still while a scene waits,
// and a model key's medium-detail model read straight from its bytes.
#include <functional>
#include <memory>
#include <string>

#include "engine/math/math.h"

namespace vx {

class Camera;
class CombatShip;
class MeshNode;
class Node;
class WorldNode;

namespace dev {

// Merged bounds of every mesh under node, in node's own space (node's transform left out).
Bounds local_bounds(WorldNode* node, bool* found = nullptr);
// Scales node so that the longest side of local_bounds is `length`, when that side is above
// `floor` (else leaves it alone): replacing its scale, or multiplying its present scale when
// multiply. Returns whether it scaled.
bool fit_to_length(WorldNode* node, float length, float floor = 0.001f, bool multiply = false);
// Merged world-space bounds of every mesh under node (only the shown ones when visible_only);
// empty bounds (found false) for a node without one.
Bounds world_bounds(WorldNode* node, bool visible_only = false, bool* found = nullptr);
// Calls fn for node and every MeshNode below it, depth first, parents before children.
void each_mesh_node(Node* node, const std::function<void(MeshNode*)>& fn);
// Triangle corners / 3 of every mesh surface under node, summed.
long long triangle_count(Node* node);
// The camera at the bounds' centre + dir (normalised) x multiple x the bounds' diagonal (the
// distance never below 1 m), looking at the centre.
void frame_by_bounds(Camera* camera, const Bounds& bounds, const Vec3& dir, float multiple);
// An unshaded sphere (12 radial segments, 6 rings) under ship at pos, moving with it.
MeshNode* add_marker_dot(WorldNode* ship, const Vec3& pos, float radius, const Color& color);
// Puts the ship back at the origin (and stops it, when zero_velocity).
void hold_still(CombatShip* ship, bool zero_velocity = false);
// `models/<key>_med.glbdata` of the packed data as a node tree in no scene, or null for an
// empty, missing or unreadable file (a key that is not a plain name finds no file).
std::unique_ptr<WorldNode> load_med(const Node& context, const std::string& key);

}  // namespace dev
}  // namespace vx
