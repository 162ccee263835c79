// The phone pad's rooms, driven by a sequence of events read from the input: games and phones
// open (a well-formed query from parts, or raw bytes), send text and binary frames (built from
// parts, or raw), close, and the clock moves. The driver keeps its own view of each room and
// checks after every event:
// - a room has at most one game and one phone, and a phone only in a room a game opened;
// - the game hears "peers" with exactly the presence the driver expects, each time it changes;
// - every other frame reaches the other side of the sender's room byte for byte, and only if
//   it passes the check for its direction;
// - nothing reaches a peer the hub closed or whose connection ended, and no binary frame goes
//   anywhere.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "relay/edge_checks.h"
#include "relay/pad_hub.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace vx::relay;

void check(bool ok) {
  if (!ok) std::abort();
}

struct Sink : PeerSink {
  bool closed = false, ended = false;
  std::vector<std::string> texts;
  void send_text(std::string t) override {
    check(!closed && !ended);
    texts.push_back(std::move(t));
  }
  void send_binary(std::string) override { check(false); }
  void close(int code, std::string reason) override {
    check(!closed && !ended && code == PadHub::CLOSE_ROOM_GONE && !reason.empty());
    closed = true;
  }
};

struct Peer {
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
  PeerKey key = 0;
  std::string room;
  PadSide side = PadSide::GAME;
  size_t seen = 0;
};

struct Room {
  int game = -1, phone = -1;  // indices into the driver's peers
};

const char* const CODES[] = {"AB2CDE", "ZZ9ZZZ"};
const char* const FRAMES[] = {
    R"({"t":"s","x":0.5,"y":-1,"th":1,"h":3})", R"({"t":"s","x":"1","y":0,"th":0,"h":0})",
    R"({"t":"s","x":0,"y":0,"th":0,"h":4})",    R"({"t":"a","n":"pause"})",
    R"({"t":"a","n":"../x"})",                  R"({"t":"ping","ts":1})",
    R"({"t":"mode","m":"flight"})",             R"({"t":"mode","m":"x"})",
    R"({"t":"pong","ts":2.5})",                 R"({"t":"peers","pad":true})",
};

class Driver {
 public:
  explicit Driver(vx::fuzz::Input& in) : in_(in) {
    limits_.max_rooms = 1 + in.pick(2);
    limits_.max_frame_bytes = 16 + size_t(in.byte()) * 4;
    limits_.rate_frames = 1 + in.pick(8);
    hub_ = std::make_unique<PadHub>(limits_, [this] { return now_; });
  }

  void run() {
    for (int step = 0; step < 200 && !in_.empty(); ++step) {
      switch (in_.pick(5)) {
        case 0: open(); break;
        case 1:
        case 2: text(); break;
        case 3: end(); break;
        default: now_ += in_.byte() / 16.0; break;
      }
      check_quiet();
    }
  }

 private:
  std::vector<std::string> fresh(Peer& p) {
    std::vector<std::string> out(p.sink->texts.begin() + long(p.seen), p.sink->texts.end());
    p.seen = p.sink->texts.size();
    return out;
  }
  // Nobody heard anything the driver has not looked at yet.
  void check_quiet() {
    for (Peer& p : peers_) check(fresh(p).empty());
  }
  static std::string presence(bool pad) {
    return nlohmann::ordered_json{{"t", "peers"}, {"pad", pad}}.dump();
  }

  void open() {
    std::string target;
    if (in_.pick(6) == 0) {
      target = in_.bytes(64);
    } else {
      const std::string code = in_.pick(8) == 0 ? in_.bytes(8) : CODES[in_.pick(2)];
      const char* role = in_.pick(2) ? "pad" : in_.pick(4) ? "host" : "player";
      target = "/?room=" + code + "&role=" + role;
    }
    std::string code, role;
    bool valid = false;
    if (const auto t = parse_target(target); t && t->path == "/") {
      if (auto it = t->query.find("room"); it != t->query.end()) code = it->second;
      if (auto it = t->query.find("role"); it != t->query.end()) role = it->second;
      valid = is_room_code(code) && (role == "host" || role == "pad");
    }
    Peer p;
    const Opened o = hub_->open(target, p.sink);
    const int index = int(peers_.size());
    peers_.push_back(p);
    Peer& me = peers_.back();
    auto room = rooms_.find(code);
    if (o.status != Opened::ACCEPTED) {
      check(o.key == 0 && !o.reason.empty() && fresh(me).empty());
      if (valid && role == "pad") check(room == rooms_.end() || room->second.phone >= 0);
      if (valid && role == "host")
        check(room != rooms_.end() || rooms_.size() >= limits_.max_rooms);
      return;
    }
    check(valid && o.key != 0);
    me.key = o.key;
    me.room = code;
    if (role == "host") {
      check(room == rooms_.end() && rooms_.size() < limits_.max_rooms);
      rooms_[code].game = index;
      me.side = PadSide::GAME;
      check(fresh(me) == std::vector<std::string>{presence(false)});
    } else {
      check(room != rooms_.end() && room->second.phone < 0);
      room->second.phone = index;
      me.side = PadSide::PHONE;
      check(fresh(me).empty());
      check(fresh(peers_[size_t(room->second.game)]) == std::vector<std::string>{presence(true)});
    }
  }

  int pick_live() {
    std::vector<int> live;
    for (size_t i = 0; i < peers_.size(); ++i)
      if (peers_[i].key != 0) live.push_back(int(i));
    return live.empty() ? -1 : live[in_.pick(live.size())];
  }

  void text() {
    const int i = pick_live();
    if (i < 0) return;
    Peer& from = peers_[size_t(i)];
    const std::string frame = in_.pick(3) == 0 ? in_.bytes(300) : FRAMES[in_.pick(10)];
    if (in_.pick(8) == 0) {
      check(hub_->binary(from.key, frame).dropped());
      return;
    }
    const Verdict v = hub_->text(from.key, frame);
    const Room& room = rooms_.at(from.room);
    const int other = from.side == PadSide::GAME ? room.phone : room.game;
    const bool fits = check_pad_frame(from.side, frame, limits_.max_frame_bytes).empty();
    if (v.dropped()) {
      if (other >= 0) check(fresh(peers_[size_t(other)]).empty());
      return;
    }
    check(fits && other >= 0);
    check(fresh(peers_[size_t(other)]) == std::vector<std::string>{frame});
  }

  void end() {
    const int i = pick_live();
    if (i < 0) return;
    Peer& p = peers_[size_t(i)];
    hub_->close(p.key);
    p.sink->ended = true;
    p.key = 0;
    Room& room = rooms_.at(p.room);
    if (p.side == PadSide::PHONE) {
      room.phone = -1;
      check(fresh(peers_[size_t(room.game)]) == std::vector<std::string>{presence(false)});
      return;
    }
    if (room.phone >= 0) {
      Peer& phone = peers_[size_t(room.phone)];
      check(phone.sink->closed && fresh(phone).empty());
      phone.key = 0;
    }
    rooms_.erase(p.room);
    check(hub_->room_count() == rooms_.size());
  }

  vx::fuzz::Input& in_;
  PadLimits limits_;
  double now_ = 10.0;
  std::unique_ptr<PadHub> hub_;
  std::vector<Peer> peers_;
  std::map<std::string, Room> rooms_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::fuzz::Input in(data, size);
  Driver(in).run();
  return 0;
}
