/*
 * Records compute work for a view and keeps the ordered list of passes. A pass calls
 * PassFrame::dispatch(), which drops requests that cannot run, packs the constants into 16 bytes
 * and appends an entry to the caller's list; nothing runs on the device here.
 */
#include "engine/render/compositor.h"

#include <algorithm>
#include <cstring>

#include "engine/render/shader.h"

namespace vx {

namespace {

// The block goes to the device as little-endian bytes; written byte by byte so the order does
// not depend on the host.
void put32(uint8_t* out, uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
  return v;
}
uint32_t bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  // Copies the bit pattern, not the number: 1.0f becomes 0x3f800000, where a cast would give 1.
  return u;
}
float from_bits(uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

std::array<uint8_t, 16> pack_constants(const PassConstants& c) {
  std::array<uint8_t, 16> b{};
  put32(b.data() + 0, bits(c.width));
  put32(b.data() + 4, bits(c.height));
  put32(b.data() + 8, bits(c.strength));
  put32(b.data() + 12, uint32_t(c.samples));
  return b;
}

PassConstants unpack_constants(const std::array<uint8_t, 16>& b) {
  PassConstants c;
  c.width = from_bits(get32(b.data() + 0));
  c.height = from_bits(get32(b.data() + 4));
  c.strength = from_bits(get32(b.data() + 8));
  c.samples = int32_t(get32(b.data() + 12));
  return c;
}

void PassFrame::dispatch(int view, const PassConstants& constants, IVec3 groups) {
  if (!has_color(view) || groups.x < 1 || groups.y < 1 || groups.z < 1) return;
  ComputeDispatch d;
  // The entry keeps bare pointers, so the pass and its shader must outlive the list it is pushed
  // to.
  d.pass = &pass_;
  d.shader = &shader_;
  d.view = view;
  d.image0 = PassImage::VIEW_COLOR;
  d.image1 = has_velocity(view) ? PassImage::VIEW_VELOCITY : PassImage::NONE;
  d.constants = pack_constants(constants);
  d.groups = groups;
  out_.push_back(d);
}

IVec3 PassFrame::groups_for(IVec2 size) {
  if (size.x < 1 || size.y < 1) return IVec3(0, 0, 1);
  // Rounds up without overflowing near the largest int: 1920 x 1080 gives 240 x 135 groups, and
  // 1081 rows give 136. An empty size gives zero groups, which dispatch() ignores.
  return IVec3((size.x - 1) / 8 + 1, (size.y - 1) / 8 + 1, 1);
}

CompositorPass::CompositorPass(std::string shader_path, CompositorPoint point,
                               bool needs_motion_vectors)
    : shader_path_(std::move(shader_path)), point_(point), motion_vectors_(needs_motion_vectors),
      library_(&ShaderLibrary::shared()) {}

void Compositor::add(std::shared_ptr<CompositorPass> pass) {
  if (pass) passes_.push_back(std::move(pass));
}

void Compositor::remove(const CompositorPass* pass) {
  passes_.erase(std::remove_if(passes_.begin(), passes_.end(),
                               [&](const auto& p) { return p.get() == pass; }),
                passes_.end());
}

}  // namespace vx
