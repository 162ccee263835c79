// The relay's rooms, driven by a sequence of events read from the input: peers open as host or
// player (a well-formed query from parts, or raw bytes), send text and binary frames (built from
// parts, or raw), close, and the clock moves. The driver keeps its own view of each room, learnt
// only from what the hub hands the peers, and checks after every event:
// - every room has one host, and the hub's room list shows exactly those rooms;
// - peer ids within a room are unique and never reused;
// - nothing reaches a peer the hub closed or whose connection ended;
// - no binary frame from anyone but the current host is delivered, and the host's reach every
//   other member unchanged;
// - every frame a peer's text causes carries that peer's id as "from", reaches only members of
//   its room other than the sender, and none is one of the relay's own types.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "relay/edge_checks.h"
#include "relay/frame_check.h"
#include "relay/room_hub.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace vx::relay;
using Json = nlohmann::ordered_json;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Sink : PeerSink {
  bool closed = false;  // by the hub
  bool ended = false;   // the connection ended (the driver told the hub)
  std::vector<std::string> texts, binaries;
  void send_text(std::string t) override {
    check(!closed && !ended);
    texts.push_back(std::move(t));
  }
  void send_binary(std::string b) override {
    check(!closed && !ended);
    binaries.push_back(std::move(b));
  }
  void close(int code, std::string reason) override {
    check(!closed && !ended);
    check(code == RoomHub::CLOSE_ROOM_GONE && !reason.empty());
    closed = true;
  }
};

struct Peer {
  std::shared_ptr<Sink> sink;
  PeerKey key = 0;  // 0 when refused or closed at once
  std::string room;
  int id = 0;
  bool live = false;  // a member, in the driver's view
  size_t seen_texts = 0, seen_binaries = 0;
};

struct Room {
  int host = 0;                 // index into peers
  std::vector<int> members;     // join order, the host included
  std::vector<int> ids_given;
};

const char* const CODES[] = {"AB2CDE", "ZZ9ZZZ", "QWERTY"};
const char* const TYPES[] = {"ps",   "go",         "room_meta", "perf", "chat",
                             "peers", "host_left", "welcome",   "",     "abcdefghijklmnopq"};

std::string encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Json parse(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  check(!j.is_discarded() && j.is_object() && j.contains("t") && j["t"].is_string());
  return j;
}

class Driver {
 public:
  Driver(vx::fuzz::Input& in) : in_(in) {
    limits_.max_rooms = 1 + in.pick(3);
    limits_.max_frame_bytes = 16 + size_t(in.byte()) * 4;
    limits_.rate_frames = 1 + in.pick(16);
    limits_.rate_bytes = 64 + double(in.byte()) * 32;
    hub_ = std::make_unique<RoomHub>(limits_, [this] { return now_; });
  }

  void run() {
    for (int step = 0; step < 200 && !in_.empty(); ++step) {
      switch (in_.pick(6)) {
        case 0: open(); break;
        case 1: text(); break;
        case 2: binary(); break;
        case 3: end(); break;
        case 4: now_ += in_.byte() / 32.0; break;
        default: text(); break;
      }
      check_all();
    }
  }

 private:
  // What a peer was sent since the last look, by kind.
  std::vector<std::string> new_texts(Peer& p) {
    std::vector<std::string> out(p.sink->texts.begin() + long(p.seen_texts), p.sink->texts.end());
    p.seen_texts = p.sink->texts.size();
    return out;
  }
  std::vector<std::string> new_binaries(Peer& p) {
    std::vector<std::string> out(p.sink->binaries.begin() + long(p.seen_binaries),
                                 p.sink->binaries.end());
    p.seen_binaries = p.sink->binaries.size();
    return out;
  }
  std::vector<std::string> types(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(parse(t)["t"].get<std::string>());
    return out;
  }
  int pick_peer() { return peers_.empty() ? -1 : int(in_.pick(peers_.size())); }

  // The roster every member must have been sent: the players, not the host, in join order.
  Json roster(const Room& r) {
    Json players = Json::array();
    for (int m : r.members)
      if (m != r.host)
        players.push_back(Json{{"id", peers_[m].id}, {"name", name_of_[m]}, {"ship", ship_of_[m]}});
    return players;
  }

  void open() {
    std::string target, role, code, name, ship;
    if (in_.pick(8) == 0) {
      target = in_.bytes(96);
    } else {
      code = in_.pick(8) == 0 ? in_.bytes(8) : CODES[in_.pick(3)];
      role = in_.pick(2) ? "player" : in_.pick(4) ? "host" : "admin";
      name = in_.bytes(24);
      target = "/?room=" + encode(code) + "&role=" + role + "&name=" + encode(name);
      if (in_.pick(2)) target += "&ship=" + encode(in_.bytes(12));
    }
    // What the hub should have read, by the same rules.
    const auto parsed = parse_target(target);
    std::string clean;
    bool valid = false;
    if (parsed && parsed->path == "/") {
      auto value = [&](const char* k) {
        auto it = parsed->query.find(k);
        return it == parsed->query.end() ? std::string() : it->second;
      };
      code = value("room"), role = value("role"), ship = value("ship");
      const auto n = clean_name(value("name"), nullptr);
      valid = is_room_code(code) && (role == "host" || role == "player") && n;
      if (n) clean = *n;
      if (role != "player" || !is_plain_id(ship)) ship.clear();
    }

    Peer p;
    p.sink = std::make_shared<Sink>();
    const Opened o = hub_->open(target, p.sink);
    const int index = int(peers_.size());
    peers_.push_back(p);
    name_of_.push_back(clean);
    ship_of_.push_back(ship);
    Peer& me = peers_.back();
    const auto mine = new_texts(me);
    auto room_it = rooms_.find(code);

    if (o.status != Opened::ACCEPTED) {
      check(o.key == 0 && !o.reason.empty() && mine.empty() && !me.sink->closed);
      // A valid request is refused only for want of a room, a full room or the room limit.
      if (valid && role == "player") check(room_it == rooms_.end() || o.status == 409);
      if (valid && role == "host") check(o.status == 503 && rooms_.size() >= limits_.max_rooms);
      no_one_else_heard(index);
      return;
    }
    check(valid);
    if (o.key == 0) {
      // A second host for a live code: told the room is gone, closed, and nobody else hears.
      check(role == "host" && room_it != rooms_.end());
      check(types(mine) == std::vector<std::string>{"host_left"} && me.sink->closed);
      no_one_else_heard(index);
      return;
    }
    for (const Peer& q : peers_) check(q.key != o.key || &q == &me);
    me.key = o.key;
    me.room = code;
    me.live = true;
    check(!mine.empty() && types(mine)[0] == "welcome");
    me.id = parse(mine[0]).value("id", 0);
    if (role == "host") {
      check(room_it == rooms_.end() && me.id == RoomHub::HOST_ID);
      Room r;
      r.host = index;
      r.members = {index};
      r.ids_given = {me.id};
      rooms_[code] = r;
      check(mine.size() == 2 && parse(mine[1]) == (Json{{"t", "peers"}, {"players", Json::array()}}));
      no_one_else_heard(index);
      return;
    }
    check(room_it != rooms_.end());
    Room& r = room_it->second;
    for (int id : r.ids_given) check(id != me.id);
    check(me.id > RoomHub::HOST_ID);
    r.ids_given.push_back(me.id);
    r.members.push_back(index);
    const Json peers_msg{{"t", "peers"}, {"players", roster(r)}};
    check(mine.size() == 2 && parse(mine[1]) == peers_msg);
    for (int m : r.members) {
      if (m == index) continue;
      const auto got = new_texts(peers_[m]);
      check(got.size() == 2 && parse(got[0]) == peers_msg);
      check(parse(got[1]) == (Json{{"t", "peer_join"}, {"id", me.id}}));
    }
    no_one_else_heard(index, &r);
  }

  std::string frame() {
    if (in_.pick(4) == 0) return in_.bytes(1100);
    Json msg;
    const size_t t = in_.pick(std::size(TYPES) + 1);
    if (t < std::size(TYPES))
      msg["t"] = TYPES[t];
    else
      msg["t"] = in_.byte();
    if (in_.pick(3) == 0) msg["to"] = int(in_.pick(6)) - 1;
    if (in_.pick(3) == 0) msg["from"] = int(in_.pick(6));
    if (msg["t"] == "room_meta") {
      const char* states[] = {"lobby", "in_progress", "over"};
      msg["state"] = states[in_.pick(3)];
      msg["max"] = int(in_.pick(10));
      msg["mission_id"] = in_.bytes(8);
      msg["mission_name"] = in_.bytes(8);
    }
    if (in_.pick(2)) msg["p"] = in_.bytes(limits_.max_frame_bytes);
    // Bytes that are not UTF-8 become U+FFFD, so the frame is JSON (raw frames above are not).
    return msg.dump(-1, ' ', false, Json::error_handler_t::replace);
  }

  void text() {
    const int s = pick_peer();
    if (s < 0) return;
    const std::string data = frame();
    const Verdict v = hub_->text(peers_[s].key, data);
    Peer& from = peers_[s];
    if (!from.live) {
      check(v.dropped());
      no_one_else_heard(-1);
      return;
    }
    if (v.kind != Verdict::DROPPED) check(data.size() <= limits_.max_frame_bytes);
    Room& r = rooms_.at(from.room);
    const Json sent = Json::parse(data, nullptr, false);
    int reached = 0;
    for (int m : r.members) {
      for (const std::string& t : new_texts(peers_[m])) {
        check(m != s && v.kind == Verdict::FORWARDED);
        const Json got = parse(t);
        if (sent.contains("to")) check(sent["to"] == peers_[m].id);
        check(got.value("from", -1) == from.id);
        check(!is_relay_type(got["t"].get<std::string>()));
        Json expect = sent;
        expect["from"] = from.id;
        check(got == expect);
        ++reached;
      }
      check(new_binaries(peers_[m]).empty());
    }
    if (v.kind == Verdict::FORWARDED) {
      if (sent.contains("to"))
        check(reached == 1);
      else
        check(reached == int(r.members.size()) - 1);
    }
    no_one_else_heard(-1, &r);
  }

  void binary() {
    const int s = pick_peer();
    if (s < 0) return;
    const std::string data = in_.bytes(1100);
    const Verdict v = hub_->binary(peers_[s].key, data);
    Peer& from = peers_[s];
    if (!from.live) {
      check(v.dropped());
      no_one_else_heard(-1);
      return;
    }
    Room& r = rooms_.at(from.room);
    if (r.host != s) check(v.dropped());
    if (!v.dropped()) check(data.size() <= limits_.max_frame_bytes);
    for (int m : r.members) {
      const auto got = new_binaries(peers_[m]);
      if (v.dropped() || m == s)
        check(got.empty());
      else
        check(got.size() == 1 && got[0] == data);
      check(new_texts(peers_[m]).empty());
    }
    no_one_else_heard(-1, &r);
  }

  void end() {
    const int s = pick_peer();
    if (s < 0) return;
    Peer& gone = peers_[s];
    std::string state;
    if (gone.live) {
      const Json list = Json::parse(hub_->rooms_json());
      for (const Json& e : list["rooms"])
        if (e["code"] == gone.room) state = e["state"];
    }
    hub_->close(gone.key);
    gone.sink->ended = true;
    if (!gone.live) {
      no_one_else_heard(-1);
      return;
    }
    gone.live = false;
    check(new_texts(gone).empty());
    Room& r = rooms_.at(gone.room);
    const std::string code = gone.room;
    r.members.erase(std::find(r.members.begin(), r.members.end(), s));
    if (r.host != s) {
      const Json peers_msg{{"t", "peers"}, {"players", roster(r)}};
      for (int m : r.members) {
        const auto got = new_texts(peers_[m]);
        check(got.size() == 2 && parse(got[0]) == peers_msg);
        check(parse(got[1]) == (Json{{"t", "peer_leave"}, {"id", gone.id}}));
      }
      no_one_else_heard(-1, &r);
      return;
    }
    if (state == "in_progress" && !r.members.empty()) {
      // The longest-standing pilot hosts from now on.
      r.host = r.members.front();
      const Json peers_msg{{"t", "peers"}, {"players", roster(r)}};
      for (int m : r.members) {
        const auto got = new_texts(peers_[m]);
        check(got.size() == 2);
        check(parse(got[0]) == (Json{{"t", "host_changed"}, {"id", peers_[r.host].id}}));
        check(parse(got[1]) == peers_msg);
      }
      no_one_else_heard(-1, &r);
      return;
    }
    for (int m : r.members) {
      check(types(new_texts(peers_[m])) == std::vector<std::string>{"host_left"});
      check(peers_[m].sink->closed);
      peers_[m].live = false;
    }
    rooms_.erase(code);
    no_one_else_heard(-1);
  }

  // Nobody outside `room` (and other than `except`) was sent anything by the last event.
  void no_one_else_heard(int except, const Room* room = nullptr) {
    for (size_t i = 0; i < peers_.size(); ++i) {
      if (int(i) == except) continue;
      if (room && std::find(room->members.begin(), room->members.end(), int(i)) !=
                      room->members.end())
        continue;
      check(new_texts(peers_[i]).empty() && new_binaries(peers_[i]).empty());
    }
  }

  void check_all() {
    size_t live = 0;
    for (const Peer& p : peers_) live += p.live;
    check(hub_->peer_count() == live && hub_->room_count() == rooms_.size());
    const Json list = Json::parse(hub_->rooms_json());
    check(list["rooms"].size() == std::min(rooms_.size(), RoomHub::MAX_LISTED_ROOMS));
    for (const Json& e : list["rooms"]) {
      const auto it = rooms_.find(e["code"].get<std::string>());
      check(it != rooms_.end());
      const Room& r = it->second;
      check(e["players"] == int(r.members.size()) - 1);
      check(e["host_name"] == name_of_[r.host]);
      const int max = e["max"];
      check(max >= 1 && max <= RoomHub::MAX_PLAYERS_CAP);
    }
    for (const auto& [code, r] : rooms_) {
      // One host, a live member; ids unique among the members.
      check(!r.members.empty() && peers_[r.host].live);
      check(std::find(r.members.begin(), r.members.end(), r.host) != r.members.end());
      std::vector<int> ids;
      for (int m : r.members) {
        check(peers_[m].live && peers_[m].room == code);
        for (int id : ids) check(id != peers_[m].id);
        ids.push_back(peers_[m].id);
      }
    }
  }

  vx::fuzz::Input& in_;
  HubLimits limits_;
  double now_ = 100.0;
  std::unique_ptr<RoomHub> hub_;
  std::vector<Peer> peers_;
  std::vector<std::string> name_of_, ship_of_;
  std::map<std::string, Room> rooms_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::fuzz::Input in(data, size);
  Driver d(in);
  d.run();
  return 0;
}
