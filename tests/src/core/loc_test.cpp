#include "src/core/loc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/io/json.h"
#include "tests/src/core/progress_test_world.h"

namespace vx {
namespace {

using test::TempDir;
using test::World;

// Each test is a run of its own: Loc's class-level map starts unloaded.
class LocTest : public testing::Test {
 protected:
  void SetUp() override { Loc::_reset(); }
  void TearDown() override { Loc::_reset(); }
  void put_ru(const std::string& json) { data.put(Loc::RU_FILE, json); }

  TempDir data;  // the packed data root
  TempDir user;
};

TEST_F(LocTest, EnglishIsTheKeyAndAnEnglishRunNeverReadsTheFile) {
  World w(data.path(), user.path());
  for (const char* lang : {"en", "de", "RU", ""}) {
    SCOPED_TRACE(lang);
    w.gs->language = lang;
    EXPECT_EQ(Loc::t("Menu"), "Menu");
    EXPECT_FALSE(Loc::is_ru());
  }
  // Written only now: had any English call loaded (and found nothing), Russian would stay
  // English below.
  put_ru(R"({"Menu": "Меню", "ACT %d": "АКТ %d"})");
  w.gs->language = "ru";
  EXPECT_TRUE(Loc::is_ru());
  EXPECT_EQ(Loc::t("Menu"), "Меню");
  EXPECT_EQ(Loc::t("ACT %d"), "АКТ %d");
  EXPECT_EQ(Loc::t("Not in the file"), "Not in the file");
}

TEST_F(LocTest, TheFileIsReadOnceAtTheFirstRussianText) {
  World w(data.path(), user.path());
  w.gs->language = "ru";
  EXPECT_EQ(Loc::t(""), "") << "the empty text loads nothing";
  put_ru(R"({"Menu": "Меню"})");
  EXPECT_EQ(Loc::t("Menu"), "Меню");
  put_ru(R"({"Menu": "Главное меню", "Hard": "Сложный"})");
  EXPECT_EQ(Loc::t("Menu"), "Меню");
  EXPECT_EQ(Loc::t("Hard"), "Hard");
}

TEST_F(LocTest, AMissingOrNonObjectFileLeavesEnglishForTheRun) {
  struct Case {
    const char* name;
    const char* file;  // null: no file
  };
  for (Case c : {Case{"missing", nullptr}, Case{"array", R"(["Menu", "Меню"])"},
                 Case{"broken", R"({"Menu": "Ме)"}}) {
    SCOPED_TRACE(c.name);
    Loc::_reset();
    TempDir root;
    if (c.file) root.put(Loc::RU_FILE, c.file);
    World w(root.path(), user.path());
    w.gs->language = "ru";
    EXPECT_EQ(Loc::t("Menu"), "Menu");
    root.put(Loc::RU_FILE, R"({"Menu": "Меню"})");  // a failed load is not tried again
    EXPECT_EQ(Loc::t("Menu"), "Menu");
  }
}

TEST_F(LocTest, WithoutGameStateTheTextIsEnglish) {
  put_ru(R"({"Menu": "Меню"})");
  SceneTree tree;
  EXPECT_EQ(Loc::t("Menu"), "Menu");
  EXPECT_FALSE(Loc::is_ru());
}

// The shipped table: an object of texts, each translated template keeping its placeholders.
TEST(LocFile, ShippedRussianTableKeepsEveryPlaceholderInOrder) {
  const char* root = std::getenv("VOXMERION_DATA");
  ASSERT_NE(root, nullptr);
  IoResult<Dict> file = load_json(PackedFiles(root), Loc::RU_FILE);
  ASSERT_TRUE(file.ok) << file.error;
  ASSERT_TRUE(file.value.is_object());
  EXPECT_FALSE(file.value.empty());
  // printf conversions: '%', flags, width, precision, then the conversion letter (or "%%").
  auto placeholders = [](const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '%') continue;
      size_t j = i + 1;
      while (j < s.size() && std::strchr("-+ #0123456789.", s[j])) ++j;
      if (j < s.size()) out.push_back(s.substr(i, j - i + 1));
      i = j;
    }
    return out;
  };
  for (auto it = file.value.begin(); it != file.value.end(); ++it) {
    SCOPED_TRACE(it.key());
    ASSERT_TRUE(it.value().is_string());
    const std::string ru = it.value().get<std::string>();
    EXPECT_FALSE(ru.empty());
    EXPECT_EQ(placeholders(ru), placeholders(it.key()));
  }
}

}  // namespace
}  // namespace vx
