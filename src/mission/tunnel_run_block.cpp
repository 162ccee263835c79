/*
 * Turns the loosely typed mission block into a TunnelBlock in one pass, keeping nothing between
 * calls. read() starts from a block of defaults and overwrites it key by key, and the helpers
 * above it convert whole numbers, lists of records and the warnings. A list entry of the wrong
 * kind is dropped, while a key missing from a kept record takes that list's default.
 */
#include "src/mission/tunnel_run_block.h"

#include <climits>
#include <cstdio>
#include <optional>
#include <string>

namespace vx {

namespace {

// Clamped while still a long long, so 5000000000 becomes INT_MAX, 2147483647, instead of wrapping
// when narrowed to int.
int whole(const Dict& d, const char* key, int def) {
  return int(std::clamp<long long>(dict_int(d, key, def), INT_MIN, INT_MAX));
}

// A list entry read as a whole number the way a key is; none for anything but a number.
std::optional<int> whole_entry(const Dict& v) {
  if (!v.is_number()) return std::nullopt;
  // The entry is wrapped under a throwaway key so that it passes through the same conversion and
  // clamp as a named value.
  Dict holder = Dict::object();
  holder["v"] = v;
  return whole(holder, "v", 0);
}

void out_of_range(const std::string& key, double value, double def) {
  std::fprintf(stderr, "TunnelRun: %s = %g is out of range; using %g\n", key.c_str(), value, def);
}

std::vector<TunnelZoneRecord> zones(const Dict& block, const char* key, TunnelZoneRecord def) {
  std::vector<TunnelZoneRecord> out;
  for (const Dict& rec : dict_array(block, key)) {
    if (!rec.is_object()) continue;
    out.push_back({dict_number(rec, "at_seg", def.at_seg), dict_number(rec, "len", def.len),
                   dict_number(rec, "radius", def.radius)});
  }
  return out;
}

std::vector<TunnelCountRecord> counts(const Dict& block, const char* key, TunnelCountRecord def) {
  std::vector<TunnelCountRecord> out;
  for (const Dict& rec : dict_array(block, key)) {
    if (!rec.is_object()) continue;
    out.push_back({whole(rec, "at_seg", def.at_seg), whole(rec, "count", def.count)});
  }
  return out;
}

}  // namespace

TunnelBlock TunnelBlock::read(const Dict& block) {
  TunnelBlock b;
  if (!block.is_object()) return b;

  b.seg_len = dict_number(block, "seg_len", SEG_LEN);
  // Written as !(x > 0) so that a NaN is rejected too. The comma keeps both actions under the if,
  // and the warning comes first because it prints the rejected value.
  if (!(b.seg_len > 0.0)) out_of_range("\"seg_len\"", b.seg_len, SEG_LEN), b.seg_len = SEG_LEN;
  b.radius = dict_number(block, "radius", RADIUS);
  if (!(b.radius > 0.0)) out_of_range("\"radius\"", b.radius, RADIUS), b.radius = RADIUS;
  b.segments = whole(block, "segments", SEGMENTS);
  if (b.segments < 1) out_of_range("\"segments\"", b.segments, SEGMENTS), b.segments = SEGMENTS;
  b.seed = int64_t(dict_int(block, "seed", SEED));

  for (const Dict& v : dict_array(block, "vistas"))
    if (std::optional<int> seg = whole_entry(v)) b.vistas.push_back(*seg);

  // A record {"at_seg": 4} reads as {4, 1, 17}: with 200 m segments, a 17 m radius from 800 m to
  // 1000 m.
  b.narrows = zones(block, "narrows", {8.0, 1.0, 17.0});
  b.halls = zones(block, "halls", {20.0, 1.5, 80.0});

  // Counts only the object entries, so the number in a warning is the gate's index in b.gates.
  size_t i = 0;
  for (const Dict& rec : dict_array(block, "gates")) {
    if (!rec.is_object()) continue;
    TunnelGateRecord g;
    g.at_seg = dict_number(rec, "at_seg", g.at_seg);
    const double period = dict_number(rec, "period", g.period);
    // A bad period costs the gate only that value: it is still added, with the default g.period
    // already holds.
    if (period > 0.0)
      g.period = period;
    else
      out_of_range("gates[" + std::to_string(i) + "].\"period\"", period, g.period);
    b.gates.push_back(g);
    ++i;
  }
  for (const Dict& rec : dict_array(block, "fans")) {
    if (!rec.is_object()) continue;
    TunnelFanRecord f;
    f.at_seg = dict_number(rec, "at_seg", f.at_seg);
    f.speed = dict_number(rec, "speed", f.speed);
    f.blades = whole(rec, "blades", f.blades);
    b.fans.push_back(f);
  }

  b.turret_from = whole(block, "turret_from", TURRET_FROM);
  b.turret_every = whole(block, "turret_every", TURRET_EVERY);
  if (b.turret_every < 1)
    out_of_range("\"turret_every\"", b.turret_every, TURRET_EVERY), b.turret_every = TURRET_EVERY;
  b.mines = counts(block, "mines", {-1, 3});
  b.drones = counts(block, "drones", {10, 2});

  const Dict& reactor = dict_object(block, "reactor");
  // An empty object means no reactor, but a single key is enough for one: {"hp": 900} puts it in
  // segment 25.
  if (!reactor.empty()) {
    b.has_reactor = true;
    b.reactor_seg = whole(reactor, "at_seg", b.reactor_seg);
    b.reactor_hp = dict_number(reactor, "hp", b.reactor_hp);
  }
  return b;
}

}  // namespace vx
