/*
 * Checks the relay's room logic in memory, without sockets, by opening peers on a RoomHub and
 * reading what it hands back. Each peer is a Recorder that stores its texts, binaries and close
 * code, while the Opened result carries the key that later calls to text, binary and close must
 * pass. The fixture owns the hub, its limits and a clock that moves only when a test changes it,
 * so rate checks are exact. Tests that change the limits call make() again, which starts an empty
 * hub.
 */
#include "relay/room_hub.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "relay/edge_checks.h"

namespace vx::relay {
namespace {

using Json = nlohmann::ordered_json;

// Records what the hub hands one peer.
struct Recorder : PeerSink {
  std::vector<std::string> texts;
  std::vector<std::string> binaries;
  // Zero means that the hub has not closed this peer.
  int close_code = 0;
  std::string close_reason;
  void send_text(std::string t) override { texts.push_back(std::move(t)); }
  void send_binary(std::string b) override { binaries.push_back(std::move(b)); }
  void close(int code, std::string reason) override {
    close_code = code;
    close_reason = std::move(reason);
  }
  // A text that is not JSON throws here and fails the test; an object without "t" shows up as an
  // empty string.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(Json::parse(t).value("t", ""));
    return out;
  }
  // Needs at least one recorded text, since back() on an empty vector is undefined.
  Json last() const { return Json::parse(texts.back()); }
  // The close code and reason are kept, so a close that came before the clearing still shows
  // afterwards.
  void clear() {
    texts.clear();
    binaries.clear();
  }
};

// The recorder is shared with the hub, so a test can still read it after the peer has been closed
// or refused.
struct Member {
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  Opened opened;
};

// A hub on a clock the test moves.
struct HubFixture : ::testing::Test {
  double now = 100.0;
  HubLimits limits;
  std::unique_ptr<RoomHub> hub;
  void SetUp() override { make(); }
  // The clock lambda reads the fixture's own field, so a later change to now is seen at once.
  // Rooms and keys of the previous hub are gone after this call.
  void make() {
    hub = std::make_unique<RoomHub>(limits, [this] { return now; });
  }
  // A refused opening also returns a Member: its key is 0 and its status and reason tell why.
  Member join(const std::string& target) {
    Member m;
    m.opened = hub->open(target, m.rec);
    return m;
  }
  // The values go into the query as they are, so a caller must percent-encode spaces and non-ASCII
  // letters itself.
  Member host(const std::string& code = "AB2CDE", const std::string& name = "Lead") {
    return join("/?room=" + code + "&role=host&name=" + name);
  }
  Member player(const std::string& name, const std::string& ship = "fighter_assault",
                const std::string& code = "AB2CDE") {
    return join("/?room=" + code + "&role=player&name=" + name + "&ship=" + ship);
  }
  // Asks the hub afresh at each call, so a result kept from earlier does not follow later changes.
  Json rooms() const { return Json::parse(hub->rooms_json())["rooms"]; }
};

TEST_F(HubFixture, PlayersGetTheirIdsAndTheRosterBeforeAnyFrameOfTheirs) {
  Member h = host();
  ASSERT_NE(h.opened.key, 0u);
  EXPECT_EQ(h.rec->types(), (std::vector<std::string>{"welcome", "peers"}));
  EXPECT_EQ(h.rec->last()["players"], Json::array());
  h.rec->clear();

  Member a = player("Ace");
  // The escapes decode to "  Béa " with white space around it, which the roster shows trimmed. A
  // ship value the hub does not accept becomes an empty string and does not refuse the player.
  Member b = player("%20%20B%C3%A9a%20", "Not-A-Ship");
  ASSERT_NE(a.opened.key, 0u);
  ASSERT_NE(b.opened.key, 0u);
  EXPECT_EQ(Json::parse(a.rec->texts[0]), (Json{{"t", "welcome"}, {"id", 2}}));
  EXPECT_EQ(Json::parse(b.rec->texts[0]), (Json{{"t", "welcome"}, {"id", 3}}));
  // For each player the new roster comes before "peer_join", so a client already knows the name
  // when it hears of the arrival.
  EXPECT_EQ(h.rec->types(), (std::vector<std::string>{"peers", "peer_join", "peers", "peer_join"}));
  EXPECT_EQ(b.rec->types(), (std::vector<std::string>{"welcome", "peers"})) << "no own peer_join";
  // Index 2 is the second "peers", sent after b joined; the first one at index 0 lists only a.
  const Json roster = Json::parse(h.rec->texts[2])["players"];
  EXPECT_EQ(roster, (Json::parse(R"([{"id":2,"name":"Ace","ship":"fighter_assault"},
                                      {"id":3,"name":"Béa","ship":""}])")));

  // A player who leaves frees no id: the next one is 4.
  hub->close(a.opened.key);
  EXPECT_EQ(h.rec->types().back(), "peer_leave");
  // The roster comes just before "peer_leave", hence the last text but one, and already lacks the
  // player who left.
  EXPECT_EQ(Json::parse(h.rec->texts.end()[-2])["players"].size(), 1u);
  Member c = player("Cy");
  EXPECT_EQ(Json::parse(c.rec->texts[0])["id"], 4);
}

TEST_F(HubFixture, FramesGoOnWithTheRelaysFromAndOnlyWhereTheyMay) {
  Member h = host(), a = player("Ace"), b = player("Bo");
  h.rec->clear(), a.rec->clear(), b.rec->clear();

  // A forged "from" is overwritten, the host's own included.
  EXPECT_EQ(hub->text(a.opened.key, R"({"t":"ps","from":1,"x":0.25})").kind, Verdict::FORWARDED);
  EXPECT_EQ(h.rec->last(), (Json{{"t", "ps"}, {"from", 2}, {"x", 0.25}}));
  EXPECT_EQ(b.rec->last()["from"], 2);
  // Without "to" a text goes to the rest of the room: the host and b got it, the sender did not.
  EXPECT_TRUE(a.rec->texts.empty()) << "never back to the sender";
  hub->text(h.opened.key, R"({"t":"go","from":7})");
  // The forged 7 is replaced with 1, the host's id.
  EXPECT_EQ(a.rec->last()["from"], 1);

  // "to" reaches that peer alone.
  h.rec->clear(), a.rec->clear(), b.rec->clear();
  hub->text(h.opened.key, R"({"t":"pong","t0":5,"to":3})");
  EXPECT_TRUE(a.rec->texts.empty());
  ASSERT_EQ(b.rec->texts.size(), 1u);
  EXPECT_EQ(b.rec->last()["t0"], 5);

  // The host's binary reaches both players byte for byte; a player's reaches nobody.
  const std::string packet("\x00\x01\xff\x80snap", 8);
  EXPECT_EQ(hub->binary(h.opened.key, packet).kind, Verdict::FORWARDED);
  EXPECT_EQ(a.rec->binaries, std::vector<std::string>{packet});
  EXPECT_EQ(b.rec->binaries, std::vector<std::string>{packet});
  // This also guards the players' copy of the world: if a player's binary were passed on, b could
  // not tell it from the host's.
  EXPECT_TRUE(hub->binary(a.opened.key, packet).dropped());
  EXPECT_TRUE(h.rec->binaries.empty());
  EXPECT_EQ(b.rec->binaries.size(), 1u);

  // "room_meta" and "perf" stop at the relay; a player's "room_meta" counts for nothing.
  a.rec->clear(), b.rec->clear();
  // CONSUMED is neither forwarded nor dropped: the relay accepted the frame and kept it to itself.
  EXPECT_EQ(hub->text(h.opened.key, R"({"t":"perf","fps":60})").kind, Verdict::CONSUMED);
  EXPECT_EQ(hub->text(h.opened.key, R"({"t":"room_meta","mission_id":"m03","state":"lobby"})")
                .kind,
            Verdict::CONSUMED);
  EXPECT_TRUE(hub->text(a.opened.key, R"({"t":"room_meta","mission_id":"m99"})").dropped());
  EXPECT_TRUE(a.rec->texts.empty() && b.rec->texts.empty());
  // The list still shows the host's value, so the player's "m99" had no effect.
  EXPECT_EQ(rooms()[0]["mission_id"], "m03");
}

TEST_F(HubFixture, BadOpeningsAreRefusedAndLeaveTheRoomAsItWas) {
  Member h = host();
  // The whole room list is kept as text, so the comparison after the loop catches a change in any
  // listed field.
  const std::string before = hub->rooms_json();
  const std::string long_name(200, 'x');
  struct Case {
    const char* name;
    std::string target;
    int status;
    const char* reason;  // a word the reason holds
  };
  // Some targets need decoding to be understood. "A%0Ace" is an A, a line feed and "ce"; "%C0%AF"
  // is a slash spelled with two bytes where UTF-8 allows one; "A%4" lacks the second hex digit.
  // Faulty requests give 400, while an unknown path or room gives 404.
  const Case cases[] = {
      {"room with a 0", "/?room=AB2CD0&role=player&name=x", 400, "room"},
      {"room of five", "/?room=AB2CD&role=player&name=x", 400, "room"},
      {"lower-case room", "/?room=ab2cde&role=player&name=x", 400, "room"},
      {"role admin", "/?room=AB2CDE&role=admin&name=x", 400, "role"},
      {"no role", "/?room=AB2CDE&name=x", 400, "role"},
      {"200-character name", "/?room=AB2CDE&role=player&name=" + long_name, 400, "20"},
      {"21 characters", "/?room=AB2CDE&role=player&name=" + std::string(21, 'y'), 400, "20"},
      {"bad UTF-8 name", "/?room=AB2CDE&role=player&name=Ace%FF", 400, "UTF-8"},
      {"overlong UTF-8", "/?room=AB2CDE&role=player&name=%C0%AF", 400, "UTF-8"},
      {"control character", "/?room=AB2CDE&role=player&name=A%0Ace", 400, "control"},
      {"broken escape", "/?room=AB2CDE&role=player&name=A%4", 400, "escape"},
      {"other path", "/admin?room=AB2CDE&role=player&name=x", 404, "not found"},
      {"unknown room", "/?room=ZZ9ZZZ&role=player&name=x", 404, "no such room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Member m = join(c.target);
    EXPECT_EQ(m.opened.status, c.status);
    // Key 0 stands for no peer, so a refused opening leaves nothing to send with or to close.
    EXPECT_EQ(m.opened.key, 0u);
    EXPECT_NE(m.opened.reason.find(c.reason), std::string::npos) << m.opened.reason;
    EXPECT_TRUE(m.rec->texts.empty()) << "no welcome";
  }
  EXPECT_EQ(hub->rooms_json(), before);
  EXPECT_EQ(hub->peer_count(), 1u);
  // The two texts are the host's own "welcome" and "peers" from when it joined.
  EXPECT_EQ(h.rec->texts.size(), 2u) << "the host heard nothing";

  // The edges of a good name: 20 Cyrillic characters pass; white space alone is "Pilot".
  Member ru = player("%D0%90%D0%91%D0%92%D0%93%D0%94%D0%95%D0%96%D0%97%D0%98%D0%99"
                     "%D0%9A%D0%9B%D0%9C%D0%9D%D0%9E%D0%9F%D0%A0%D0%A1%D0%A2%D0%A3");
  // The twenty letters take forty bytes, so the name limit must count characters and not bytes.
  EXPECT_NE(ru.opened.key, 0u) << ru.opened.reason;
  Member blank = player("%20%09");
  ASSERT_NE(blank.opened.key, 0u);
  // The player with the Cyrillic name holds index 0 of the roster, so the blank one is at index 1.
  EXPECT_EQ(blank.rec->last()["players"][1]["name"], "Pilot");
}

TEST_F(HubFixture, BadFramesAreDroppedWithTheirReason) {
  Member h = host(), a = player("Ace");
  h.rec->clear(), a.rec->clear();
  const std::string big = R"({"t":"x","pad":")" + std::string(65 * 1024, 'a') + "\"}";
  const auto nested = [](size_t depth) {  // an object holding arrays, `depth` deep in all
    // The object is one level and the arrays are the other depth - 1, so nested(33) holds 32
    // arrays. At 32000 the frame is 64012 bytes, still below 64 KiB, so it is refused for its
    // nesting and not for its size.
    return R"({"t":"x","a":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  struct Case {
    const char* name;
    std::string frame;
    const char* reason;
  };
  const Case cases[] = {
      {"65 KiB", big, "64 KiB"},
      {"an array", R"([{"t":"ps"}])", "JSON object"},
      {"not JSON", "{\"t\":", "JSON object"},
      {"no t", R"({"x":1})", "t:"},
      {"t a number", R"({"t":5})", "t:"},
      {"empty t", R"({"t":""})", "t:"},
      {"17-character t", R"({"t":"abcdefghijklmnopq"})", "t:"},
      {"to 99", R"({"t":"ps","to":99})", "to:"},
      {"to oneself", R"({"t":"ps","to":2})", "to:"},
      {"to as text", R"({"t":"ps","to":"1"})", "to:"},
      {"forged host_left", R"({"t":"host_left"})", "own type"},
      {"forged welcome", R"({"t":"welcome","id":1})", "own type"},
      {"forged host_changed", R"({"t":"host_changed","id":2})", "own type"},
      {"nested 33 deep", nested(33), "nested"},
      {"nested 32000 deep", nested(32000), "nested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sender is peer 2, which is why "to":2 is the case of writing to oneself; no peer has the
    // id 99.
    const Verdict v = hub->text(a.opened.key, c.frame);
    EXPECT_TRUE(v.dropped());
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
  }
  EXPECT_TRUE(h.rec->texts.empty());
  EXPECT_EQ(h.rec->close_code, 0);
  // Bad frames cost the sender its frames but not its place: both peers are still connected.
  EXPECT_EQ(hub->peer_count(), 2u);
  // The size limit holds for binary frames as well, even from the host.
  EXPECT_TRUE(hub->binary(h.opened.key, std::string(65 * 1024, 'b')).dropped());
  EXPECT_TRUE(a.rec->binaries.empty());
  // Sixteen characters are fine, counted as characters, not bytes.
  EXPECT_FALSE(hub->text(a.opened.key, R"({"t":"яяяяяяяяяяяяяяяя"})").dropped());
  // Thirty-two deep is fine; brackets inside a string are text, not nesting.
  EXPECT_FALSE(hub->text(a.opened.key, nested(32)).dropped());
  // The string starts with an escaped quote. A depth count that took it for the end of the string
  // would go on to count the brackets as nesting and refuse the frame.
  EXPECT_FALSE(hub->text(a.opened.key, R"({"t":"x","s":"\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})")
                   .dropped());
}

TEST_F(HubFixture, RoomMetaKeepsTheLastGoodValueOfEachField) {
  Member h = host("AB2CDE", "Lead%20One");
  // These are the values before any "room_meta": empty mission fields, room for 4 players and the
  // lobby state. The host's name comes from its opening, with the escape decoded.
  EXPECT_EQ(rooms()[0], (Json{{"code", "AB2CDE"}, {"mission_id", ""}, {"mission_name", ""},
                              {"host_name", "Lead One"}, {"players", 0}, {"max", 4},
                              {"state", "lobby"}}));
  hub->text(h.opened.key,
            R"({"t":"room_meta","mission_id":"m02","mission_name":"Ember Run","max":4,"state":"lobby"})");
  // The baseline for the loop below. Each bad frame spoils one field, and the room must stay equal
  // to this value after every one of them.
  const Json good = rooms()[0];
  const char* bad[] = {
      R"({"t":"room_meta","mission_id":"M02"})",
      R"({"t":"room_meta","mission_id":""})",
      R"({"t":"room_meta","mission_id":"m02; drop"})",
      R"({"t":"room_meta","mission_name":5})",
      R"({"t":"room_meta","mission_name":"a\u0007b"})",
      R"({"t":"room_meta","max":0})",
      R"({"t":"room_meta","max":9})",
      R"({"t":"room_meta","max":"4"})",
      R"({"t":"room_meta","max":2.5})",
      R"({"t":"room_meta","state":"over"})",
  };
  for (const char* frame : bad) {
    SCOPED_TRACE(frame);
    hub->text(h.opened.key, frame);
    EXPECT_EQ(rooms()[0], good);
  }
  // One message carries a name that is too long and a valid "max", to show that fields are judged
  // one by one and not all or nothing.
  hub->text(h.opened.key, (R"({"t":"room_meta","mission_name":")" + std::string(65, 'n') + "\",\"max\":8}").c_str());
  EXPECT_EQ(rooms()[0]["mission_name"], "Ember Run") << "65 characters are too many";
  EXPECT_EQ(rooms()[0]["max"], 8) << "the good field of the same message still counts";
}

TEST_F(HubFixture, AFullRoomAndASecondHostAreTurnedAway) {
  Member h = host();
  std::vector<Member> players;
  // The keys are kept because a later step closes the first of these players to free a place.
  for (int i = 0; i < 4; ++i) players.push_back(player("P" + std::to_string(i)));
  Member fifth = player("Late");
  EXPECT_EQ(fifth.opened.status, 409);
  EXPECT_TRUE(fifth.rec->texts.empty());
  EXPECT_EQ(rooms()[0]["players"], 4);

  // The code is public: a second host hears "host_left" and is closed; the room stays.
  h.rec->clear();
  Member thief = host("AB2CDE", "Thief");
  // The thief gets no key although its sink was written to. It is told through the connection,
  // whereas a refused player only gets a status.
  EXPECT_EQ(thief.opened.key, 0u);
  EXPECT_EQ(thief.rec->types(), std::vector<std::string>{"host_left"});
  EXPECT_EQ(thief.rec->close_code, RoomHub::CLOSE_ROOM_GONE);
  EXPECT_EQ(rooms()[0]["host_name"], "Lead");
  EXPECT_TRUE(h.rec->texts.empty());

  // A smaller "max" turns the next one away as well; room and peer limits hold.
  hub->close(players[0].opened.key);
  // Three players remain. Under the earlier limit of 4 another would fit; with "max" at 3 the room
  // is full again, and those already inside stay.
  hub->text(h.opened.key, R"({"t":"room_meta","max":3})");
  EXPECT_EQ(player("Again").opened.status, 409);
  // The new limit applies to the hub made on the next line, which starts without rooms; its first
  // host takes the single place and the second gets 503.
  limits.max_rooms = 1;
  make();
  host("QQ2QQQ");
  EXPECT_EQ(host("RR3RRR").opened.status, 503);
}

TEST_F(HubFixture, ALostHostClosesALobbyButHandsABattleOn) {
  {
    // No "room_meta" is sent in this block, so the room is in its default lobby state when the
    // host goes.
    Member h = host(), a = player("Ace"), b = player("Bo");
    a.rec->clear();
    hub->close(h.opened.key);
    EXPECT_EQ(a.rec->types(), std::vector<std::string>{"host_left"});
    EXPECT_EQ(a.rec->close_code, RoomHub::CLOSE_ROOM_GONE);
    EXPECT_EQ(b.rec->close_code, RoomHub::CLOSE_ROOM_GONE);
    EXPECT_EQ(hub->room_count(), 0u);
    EXPECT_EQ(hub->peer_count(), 0u);
  }
  // The same code can be opened again because the room that used it is gone.
  Member h = host(), a = player("Ace"), b = player("Bo");
  // The state is what decides the outcome: with "in_progress" the loss of the host hands the room
  // on instead of closing it.
  hub->text(h.opened.key, R"({"t":"room_meta","mission_id":"m04","state":"in_progress"})");
  a.rec->clear(), b.rec->clear();
  hub->close(h.opened.key);
  for (auto* m : {&a, &b}) {
    ASSERT_EQ(m->rec->types(), (std::vector<std::string>{"host_changed", "peers"}));
    EXPECT_EQ(Json::parse(m->rec->texts[0]), (Json{{"t", "host_changed"}, {"id", 2}}));
    // The new host drops out of the players' list, just as the first host was never in it, so Bo
    // alone remains.
    EXPECT_EQ(m->rec->last()["players"],
              (Json::parse(R"([{"id":3,"name":"Bo","ship":"fighter_assault"}])")));
  }
  // Peer 2 is the host from now on: its binary goes on, its room_meta counts.
  EXPECT_EQ(hub->binary(a.opened.key, "snap").kind, Verdict::FORWARDED);
  EXPECT_EQ(b.rec->binaries, std::vector<std::string>{"snap"});
  EXPECT_TRUE(hub->binary(b.opened.key, "snap").dropped());
  EXPECT_EQ(rooms()[0]["host_name"], "Ace");
  EXPECT_EQ(rooms()[0]["players"], 1);
  // The mission survives the change of host, so the room list goes on describing the same battle.
  EXPECT_EQ(rooms()[0]["mission_id"], "m04");
  // The last pilot alone is still a room; when it goes, the room goes.
  hub->close(b.opened.key);
  // By now a is the host of a room in progress, but there is nobody left to hand it to.
  hub->close(a.opened.key);
  EXPECT_EQ(hub->room_count(), 0u);
}

TEST_F(HubFixture, ASendersExcessIsDroppedAndCountedThenItsRateRecovers) {
  limits.rate_frames = 10;
  limits.rate_bytes = 1000;
  make();
  Member h = host(), a = player("Ace");
  int passed = 0;
  // The clock stands still during the loop, so nothing refills: of 12 frames 10 pass and 2 are
  // dropped.
  for (int i = 0; i < 12; ++i) passed += !hub->binary(h.opened.key, "x").dropped();
  EXPECT_EQ(passed, 10);
  EXPECT_EQ(hub->dropped_over_rate(h.opened.key), 2u);
  // Text draws on the same frame allowance as binary, which is already used up here.
  EXPECT_EQ(hub->text(h.opened.key, R"({"t":"go"})").reason, "over the rate");
  now += 0.5;  // half a second refills half the frames
  passed = 0;
  for (int i = 0; i < 12; ++i) passed += !hub->binary(h.opened.key, "x").dropped();
  EXPECT_EQ(passed, 5);
  // Bytes count too: one big frame takes the byte allowance of a second.
  now += 10;
  // Ten seconds do not save up ten allowances. The 1000 bytes use up all there is, and the single
  // byte after them is refused although plenty of frames are left.
  EXPECT_FALSE(hub->binary(h.opened.key, std::string(1000, 'b')).dropped());
  EXPECT_TRUE(hub->binary(h.opened.key, "b").dropped());
  EXPECT_EQ(hub->dropped_over_rate(a.opened.key), 0u) << "each sender has its own allowance";
}

TEST_F(HubFixture, TheRoomListShowsAtMostAHundredRoomsOldestFirst) {
  // The test opens 120 rooms, so the room limit must lie above that, or the later ones would be
  // refused and the list's own limit would not be reached.
  limits.max_rooms = 150;
  make();
  // The last two letters write i in base 32: i = 0 gives "AAAAAA", and i = 99 gives chars[3]
  // twice, as 99 = 3 * 32 + 3. So the 120 codes differ, and a code tells when its room was opened.
  const std::string chars(ROOM_CHARS);
  for (int i = 0; i < 120; ++i)
    host(std::string("AAAA") + chars[size_t(i / 32)] + chars[size_t(i % 32)]);
  const Json list = rooms();
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[0]["code"], "AAAAAA");
  EXPECT_EQ(list[99]["code"], std::string("AAAA") + chars[99 / 32] + chars[99 % 32]);
  // Each entry has the same seven fields that the "room_meta" test spells out.
  for (const auto& r : list) EXPECT_EQ(r.size(), 7u);
}

}  // namespace
}  // namespace vx::relay
