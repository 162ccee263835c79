/*
 * Keeps the co-op rooms and passes frames between their members. open() checks a request, then
 * creates a room for a host or adds a player to one; text() and binary() limit, check and forward
 * what a member sends; close() takes a member out and hands the room on or ends it. Peers are
 * found by key and rooms by code, and the two must agree: every key in a room's members has a
 * peer, and every peer's room exists. The unchecked at() lookups rest on this, so both sides must
 * change within one call.
 */
#include "relay/room_hub.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "relay/edge_checks.h"
#include "relay/frame_check.h"

namespace vx::relay {

using Json = nlohmann::ordered_json;

namespace {

std::string message(const char* type) { return Json{{"t", type}}.dump(); }

std::string message(const char* type, int id) { return Json{{"t", type}, {"id", id}}.dump(); }

}  // namespace

RoomHub::RoomHub(HubLimits limits, Clock clock, Log log)
    : limits_(limits), clock_(std::move(clock)), log_(std::move(log)) {}

void RoomHub::note(const std::string& line) const {
  if (log_) log_(line);
}

Opened RoomHub::open(std::string_view target, std::shared_ptr<PeerSink> sink) {
  const auto refuse = [](int status, std::string reason) {
    return Opened{.status = status, .reason = std::move(reason), .key = 0};
  };
  // Status 0 means the target was good; otherwise it is the HTTP status to refuse with.
  const RoomTarget opening = read_room_target(target, "host", "player");
  if (opening.status != 0) return refuse(opening.status, opening.reason);
  const std::string& code = opening.code;
  const std::string& role = opening.role;
  std::string why;
  const auto name = clean_name(opening.value("name"), &why);
  if (!name) return refuse(400, why);
  const std::string ship_raw = opening.value("ship");
  // A bad ship id does not refuse the player: it joins with an empty one. A host has none.
  const std::string ship = role == "player" && is_plain_id(ship_raw) ? ship_raw : std::string();

  auto room_it = rooms_.find(code);
  if (role == "host") {
    if (room_it != rooms_.end()) {
      // The code is public in the room list: a second host must not take the room over. It
      // hears what a host loss sounds like, so its client stops retrying.
      sink->send_text(message("host_left"));
      sink->close(CLOSE_ROOM_GONE, "room code in use");
      note("refused a second host for room " + code);
      // Accepted with key 0: the connection is upgraded so that the two messages above can reach
      // it, but the hub keeps neither the peer nor its sink.
      return Opened{.status = Opened::ACCEPTED, .reason = "room code in use", .key = 0};
    }
    if (rooms_.size() >= limits_.max_rooms) return refuse(503, "room limit reached");
    const PeerKey key = next_key_++;
    Room& room = rooms_[code];
    room.order = next_order_++;
    room.host = key;
    // The host is a member like the players, so counts of players take one off.
    room.members.push_back(key);
    room.host_name = *name;
    Peer& host = peers_[key] = Peer{.room = code, .id = HOST_ID, .name = *name, .ship = "",
                                    .sink = std::move(sink), .bucket = full_bucket(),
                                    .over_rate = 0};
    host.sink->send_text(message("welcome", HOST_ID));
    host.sink->send_text(Json{{"t", "peers"}, {"players", Json::array()}}.dump());
    note("room " + code + " opened by " + *name);
    return Opened{.status = Opened::ACCEPTED, .reason = "", .key = key};
  }

  if (room_it == rooms_.end()) return refuse(404, "no such room");
  Room& room = room_it->second;
  // With a max of 4, a host and three players make 4 - 1 = 3 and one more may join; with four
  // players it is 4 and the next gets 409.
  if (int(room.members.size()) - 1 >= room.max) return refuse(409, "room full");
  const PeerKey key = next_key_++;
  // Ids only go up within a room, so a late message about a player who left cannot be taken for
  // one about a newcomer.
  const int id = room.next_id++;
  peers_[key] = Peer{.room = code, .id = id, .name = *name, .ship = ship, .sink = std::move(sink),
                     .bucket = full_bucket(), .over_rate = 0};
  room.members.push_back(key);
  // The newcomer hears its own id first, then everyone gets the roster with it already listed, and
  // last the others alone hear of the join.
  peers_[key].sink->send_text(message("welcome", id));
  send_roster(room);
  send_all(room, message("peer_join", id), key);
  return Opened{.status = Opened::ACCEPTED, .reason = "", .key = key};
}

// A new sender starts with a full second's allowance.
RoomHub::Bucket RoomHub::full_bucket() const {
  return Bucket{.frames = limits_.rate_frames, .bytes = limits_.rate_bytes, .at = clock_()};
}

// A token bucket refilled on demand: the time since the last frame earns its share, up to one
// second's worth. At 60 frames a second, a pause of 0.25 s gives back 15. A refused frame costs
// nothing but is counted, and one larger than rate_bytes can never pass.
bool RoomHub::take_from_bucket(Peer& peer, size_t bytes) {
  Bucket& b = peer.bucket;
  const double now = clock_();
  // A clock that steps back earns nothing instead of taking allowance away.
  const double dt = std::max(0.0, now - b.at);
  b.at = now;
  b.frames = std::min(limits_.rate_frames, b.frames + dt * limits_.rate_frames);
  b.bytes = std::min(limits_.rate_bytes, b.bytes + dt * limits_.rate_bytes);
  if (b.frames < 1.0 || b.bytes < double(bytes)) {
    ++peer.over_rate;
    return false;
  }
  b.frames -= 1.0;
  b.bytes -= double(bytes);
  return true;
}

Verdict RoomHub::drop(std::string reason) {
  return Verdict{.kind = Verdict::DROPPED, .reason = std::move(reason)};
}

Verdict RoomHub::text(PeerKey key, std::string_view data) {
  auto it = peers_.find(key);
  if (it == peers_.end()) return Verdict{.kind = Verdict::DROPPED, .reason = "unknown peer"};
  Peer& peer = it->second;
  // Charged before the frame is parsed, so malformed frames use up the sender's allowance too and
  // parsing is bounded by the rate.
  if (!take_from_bucket(peer, data.size())) return drop("over the rate");
  TextFrame frame = check_text_frame(data, limits_.max_frame_bytes);
  if (!frame.ok()) return drop(std::move(frame.error));
  Json& msg = frame.msg;
  const std::string& type = frame.type;

  Room& room = rooms_.at(peer.room);
  PeerKey target = 0;
  // A frame with "to" goes to that one member. Anything but the id of another member, a null or a
  // string included, drops the frame, so a private message never turns into one for the whole
  // room.
  if (const auto to = msg.find("to"); to != msg.end()) {
    if (to->is_number_integer()) {
      const long long id = to->get<long long>();
      for (PeerKey m : room.members)
        if (m != key && peers_.at(m).id == id) target = m;
    }
    if (target == 0) return drop("to: not another member of the room");
  }
  if (type == "room_meta") {
    if (key != room.host) return drop("room_meta: only the host's counts");
    // Kept for the room list and for close(); the other members do not get it.
    apply_meta(room, msg);
    return Verdict{.kind = Verdict::CONSUMED, .reason = ""};
  }
  if (type == "perf") return Verdict{.kind = Verdict::CONSUMED, .reason = ""};

  msg["from"] = peer.id;  // overwrites whatever the sender claimed
  // The frame is written out anew from the parsed JSON, so its spacing may differ from what the
  // sender wrote.
  const std::string out = msg.dump();
  if (target != 0)
    peers_.at(target).sink->send_text(out);
  else
    send_all(room, out, key);
  return Verdict{};
}

Verdict RoomHub::binary(PeerKey key, std::string_view data) {
  auto it = peers_.find(key);
  if (it == peers_.end()) return Verdict{.kind = Verdict::DROPPED, .reason = "unknown peer"};
  Peer& peer = it->second;
  // Size and sender are checked before the rate here, so only frames that could go on are charged.
  if (std::string size = frame_size_error(data.size(), limits_.max_frame_bytes); !size.empty())
    return drop(std::move(size));
  Room& room = rooms_.at(peer.room);
  if (key != room.host) return drop("binary: only the host's go on");
  if (!take_from_bucket(peer, data.size())) return drop("over the rate");
  for (PeerKey m : room.members)
    if (m != key) peers_.at(m).sink->send_binary(std::string(data));
  return Verdict{};
}

void RoomHub::apply_meta(Room& room, const Json& meta) {
  // Field by field: a bad value keeps the last good one, so one slip does not blank the list.
  if (auto v = meta.find("mission_id"); v != meta.end() && v->is_string()) {
    const std::string s = v->get<std::string>();
    if (is_plain_id(s)) room.mission_id = s;
  }
  if (auto v = meta.find("mission_name"); v != meta.end() && v->is_string()) {
    const std::string s = v->get<std::string>();
    if (is_plain_text(s, MAX_MISSION_NAME_CHARS)) room.mission_name = s;
  }
  if (auto v = meta.find("max"); v != meta.end() && v->is_number_integer()) {
    const long long n = v->get<long long>();
    // A max below the present number of players sends nobody away; it only stops new ones from
    // joining.
    if (n >= 1 && n <= MAX_PLAYERS_CAP) room.max = int(n);
  }
  if (auto v = meta.find("state"); v != meta.end() && v->is_string()) {
    const std::string s = v->get<std::string>();
    // More than a label: close() looks at this state to choose between a new host and the end of
    // the room.
    if (s == "lobby" || s == "in_progress") room.state = s;
  }
}

// Sinks are called while this loops over the members, so a sink must not call back into the hub
// and change them.
void RoomHub::send_all(Room& room, const std::string& text, PeerKey except) {
  for (PeerKey m : room.members)
    if (m != except) peers_.at(m).sink->send_text(text);
}

// "peers" lists the players, never the current host, in join order.
void RoomHub::send_roster(Room& room) {
  Json players = Json::array();
  for (PeerKey m : room.members) {
    if (m == room.host) continue;
    const Peer& p = peers_.at(m);
    players.push_back(Json{{"id", p.id}, {"name", p.name}, {"ship", p.ship}});
  }
  send_all(room, Json{{"t", "peers"}, {"players", std::move(players)}}.dump());
}

// Takes the peer out of both maps' view but leaves room.host alone; close() must then name a new
// host or end the room. References to the peer are dead afterwards.
void RoomHub::remove_member(Room& room, PeerKey key) {
  room.members.erase(std::remove(room.members.begin(), room.members.end(), key),
                     room.members.end());
  const Peer& p = peers_.at(key);
  if (p.over_rate > 0) {
    char line[160];
    std::snprintf(line, sizeof line, "peer %d of room %s dropped %llu frames over the rate", p.id,
                  p.room.c_str(), static_cast<unsigned long long>(p.over_rate));
    note(line);
  }
  peers_.erase(key);
}

void RoomHub::close(PeerKey key) {
  auto it = peers_.find(key);
  // Also the usual end for peers that close_room() removed earlier: their connections still report
  // their own end, and by then the key is unknown.
  if (it == peers_.end()) return;
  // A copy, because remove_member() destroys the peer that holds the original.
  const std::string code = it->second.room;
  Room& room = rooms_.at(code);
  const int id = it->second.id;
  if (key != room.host) {
    // Removed first, so that the roster no longer lists the leaver and nothing more is sent to it.
    remove_member(room, key);
    send_roster(room);
    send_all(room, message("peer_leave", id));
    return;
  }
  remove_member(room, key);
  // A battle under way goes on under the longest-standing pilot; a lobby without its host has
  // nobody to launch it, so it closes.
  if (room.state == "in_progress" && !room.members.empty()) {
    // Members are appended as they join and the old host is already out, so the front is the one
    // who has been here longest. It keeps its id, and host_changed tells the others which one that
    // is.
    room.host = room.members.front();
    Peer& heir = peers_.at(room.host);
    room.host_name = heir.name;
    send_all(room, message("host_changed", heir.id));
    send_roster(room);
    note("room " + code + ": host lost, peer " + std::to_string(heir.id) + " hosts now");
    return;
  }
  close_room(code, "host_left");
}

// Tells and removes everyone still inside, then drops the room. `code` is read after the erase, so
// it must not refer to the map's own key or to a peer's room string.
void RoomHub::close_room(const std::string& code, const std::string& reason) {
  Room& room = rooms_.at(code);
  // A copy, since remove_member() shortens room.members during the loop.
  const std::vector<PeerKey> left = room.members;
  for (PeerKey m : left) {
    Peer& p = peers_.at(m);
    p.sink->send_text(message("host_left"));
    p.sink->close(CLOSE_ROOM_GONE, reason);
    remove_member(room, m);
  }
  rooms_.erase(code);
  note("room " + code + " closed: " + reason);
}

// Gives 0 for a peer that has left as well; its count was logged when it was removed.
uint64_t RoomHub::dropped_over_rate(PeerKey key) const {
  auto it = peers_.find(key);
  return it == peers_.end() ? 0 : it->second.over_rate;
}

std::string RoomHub::rooms_json() const {
  // Pointers into the map save copying whole rooms and hold because nothing changes the map during
  // this call.
  std::vector<const std::pair<const std::string, Room>*> list;
  for (const auto& entry : rooms_) list.push_back(&entry);
  std::sort(list.begin(), list.end(),
            [](auto* a, auto* b) { return a->second.order < b->second.order; });
  // Cut only after the sort, so the rooms that have been open longest are the ones that stay
  // listed.
  if (list.size() > MAX_LISTED_ROOMS) list.resize(MAX_LISTED_ROOMS);
  Json rooms = Json::array();
  for (const auto* entry : list) {
    const Room& r = entry->second;
    rooms.push_back(Json{{"code", entry->first},
                         {"mission_id", r.mission_id},
                         {"mission_name", r.mission_name},
                         {"host_name", r.host_name},
                         {"players", int(r.members.size()) - 1},
                         {"max", r.max},
                         {"state", r.state}});
  }
  return Json{{"rooms", std::move(rooms)}}.dump();
}

}  // namespace vx::relay
