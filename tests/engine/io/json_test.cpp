/*
 * Turns Dict values into JSON text, reads them back, and pins down both the layout and the errors.
 * save_like builds one document that the round-trip and truncation tests share. Damaged input is
 * put on disk with TempDir or handed straight to parse_json, so the reader meets bytes that
 * save_json had no part in. A refusal shows as a false ok and, where the text is checked, an error
 * naming the file and the place.
 */
#include "engine/io/json.h"

#include <gtest/gtest.h>

#include "tests/engine/io/io_test_helpers.h"

namespace vx {
namespace {

using test::TempDir;

Dict save_like() {
  Dict d = Dict::object();
  d["selected_ship_id"] = "fighter_assault";
  d["campaign_id"] = "main";
  d["current_node"] = "m03";
  d["unlocked_ships"] = {"fighter_interceptor", "fighter_assault"};
  d["unlocked_weapons"] = Dict::array();
  d["completed_missions"] = {"m01", "m02"};
  // Written as 1.0, not 1, so that the round trip can show a float staying a float.
  d["enemy_scale"] = 1.0;
  d["difficulty"] = "Normal";
  d["language"] = "ru";
  // Indexing a key that is not there yet creates it, so saved_loadouts starts as an object here. A
  // braced list of pairs that each begin with a string becomes an object; other lists become
  // arrays.
  d["saved_loadouts"]["fighter_assault"] = {{"primaries", {"pulse_cannon"}},
                                            {"secondaries", Dict::array()}};
  // m02 stands before m01 on purpose: a writer that sorted its keys would fail the order check.
  d["mission_stars"] = {{"m02", 3}, {"m01", 1}};
  d["name"] = "Пилот «Ёж» …";
  return d;
}

TEST(Json, SaveIsTabIndentedInInsertionOrderAndReadsBackEqual) {
  TempDir tmp;
  UserFiles user(tmp.path());
  const Dict d = save_like();
  ASSERT_TRUE(save_json(user, "voxmerion_save.json", d).ok);
  const std::string text = tmp.get("voxmerion_save.json");
  // rfind with position 0 can only match at the very start, so this is a "begins with" test that
  // yields 0 on success.
  EXPECT_EQ(text.rfind(
                "{\n"
                "\t\"selected_ship_id\": \"fighter_assault\",\n"
                "\t\"campaign_id\": \"main\",\n"
                "\t\"current_node\": \"m03\",\n"
                "\t\"unlocked_ships\": [\n"
                "\t\t\"fighter_interceptor\",\n"
                "\t\t\"fighter_assault\"\n"
                "\t],\n"
                "\t\"unlocked_weapons\": [],\n",
                0),
            0u)
      << text;
  EXPECT_NE(text.find("\t\"enemy_scale\": 1.0,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t\"fighter_assault\": {\n\t\t\t\"primaries\": [\n\t\t\t\t\"pulse"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"m02\": 3,\n\t\t\"m01\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Пилот «Ёж» …\""), std::string::npos) << "UTF-8 kept raw:\n" << text;
  EXPECT_EQ(text.back(), '\n');

  auto back = load_json(user, "voxmerion_save.json");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.value, d);
  std::vector<std::string> keys;
  for (auto it = back.value.begin(); it != back.value.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "selected_ship_id");
  // Counting from 0 in save_like's order, mission_stars is the eleventh key, hence index 10.
  EXPECT_EQ(keys[10], "mission_stars");
  EXPECT_TRUE(back.value["enemy_scale"].is_number_float());
}

// Every prefix of a saved file is refused with the file and the place, and gives no value.
TEST(Json, TruncatedFileGivesAnErrorNotHalfAValue) {
  TempDir tmp;
  std::string text = dump_json(save_like());
  // Cut 0 is the empty file, and the whole text is left out because it is valid. This relies on
  // dump_json ending at the closing brace: with a final line break, the longest prefix would
  // already be a complete object.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    tmp.put("cut.json", text.substr(0, cut));
    auto r = load_json_file(tmp.file("cut.json"));
    ASSERT_FALSE(r.ok) << "cut at " << cut;
    EXPECT_TRUE(r.value.is_null()) << "cut at " << cut;
    EXPECT_EQ(r.error.rfind(tmp.file("cut.json") + ": line ", 0), 0u) << r.error;
  }
}

TEST(Json, ErrorsNameTheFileAndPlace) {
  TempDir tmp;
  tmp.put("data/missions/m01.json", "{\n\t\"a\": 1,\n\t\"b\": tru\n}\n");
  PackedFiles packed(tmp.path());
  auto r = load_json(packed, "data/missions/m01.json");
  EXPECT_FALSE(r.ok);
  // The broken word tru stands on the third line; the column is left open.
  EXPECT_NE(r.error.find("m01.json: line 3, column"), std::string::npos) << r.error;
  auto missing = load_json(packed, "data/missions/m99.json");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("m99.json: missing"), std::string::npos) << missing.error;
  EXPECT_FALSE(load_json(packed, "../m01.json").ok);
  // The byte 0xFF cannot occur anywhere in UTF-8.
  auto bad_utf8 = parse_json("{\"a\": \"\xff\"}", "x.json");
  EXPECT_FALSE(bad_utf8.ok);
  EXPECT_EQ(bad_utf8.error.rfind("x.json: line 1", 0), 0u) << bad_utf8.error;
  EXPECT_FALSE(parse_json("{} {}").ok);  // trailing data is not ignored
  // Nor is what follows a NUL, which the parser alone takes for the end of the input.
  auto nul = parse_json(std::string("{\"a\": 1}\n\0{\"lost\": 2}", 21), "x.json");
  EXPECT_FALSE(nul.ok);
  EXPECT_EQ(nul.error, "x.json: line 2, column 1: a NUL byte");
  EXPECT_TRUE(nul.value.is_null());
}

TEST(Json, IllFormedStringsStillSaveAsValidUtf8) {
  TempDir tmp;
  Dict d = {{"name", std::string("ab\xff\xfe")}};
  ASSERT_TRUE(save_json_file(tmp.file("x.json"), d).ok);
  auto back = load_json_file(tmp.file("x.json"));
  ASSERT_TRUE(back.ok) << back.error;
  // Each bad byte becomes its own U+FFFD, three bytes in UTF-8, so the two of them read back as
  // six.
  EXPECT_EQ(back.value["name"], "ab\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vx
