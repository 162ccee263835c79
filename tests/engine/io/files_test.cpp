#include "engine/io/files.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/engine/io/io_test_helpers.h"

namespace vx {
namespace {

using test::TempDir;

// Every call that takes a data-built path refuses these, for both roots, before touching the
// disk: a file planted outside the root proves nothing leaks through.
TEST(Files, ClimbingAndAbsolutePathsAreRefused) {
  TempDir tmp;
  tmp.put("outside.txt", "secret");
  tmp.put("root/inside.txt", "ok");
  PackedFiles packed(tmp.file("root"));
  UserFiles user(tmp.file("root"));
  const std::string abs_outside = tmp.file("outside.txt");
  const std::string bad[] = {"../outside.txt", "a/../../outside.txt", "..", "a/..", abs_outside,
                             "/etc/passwd", "", std::string("inside.txt\0x", 12)};
  for (const std::string& path : bad) {
    SCOPED_TRACE("path: " + path);
    auto r = packed.read_text(path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
    EXPECT_TRUE(r.value.empty());
    EXPECT_FALSE(packed.read_bytes(path).ok);
    EXPECT_FALSE(packed.exists(path));
    EXPECT_FALSE(user.read_text(path).ok);
    EXPECT_FALSE(user.exists(path));
    EXPECT_FALSE(user.write(path, "x").ok);
    EXPECT_FALSE(user.remove(path).ok);
    EXPECT_FALSE(user.make_folder(path).ok);
    if (!path.empty()) {
      EXPECT_FALSE(packed.list(path).ok);
    }
  }
  EXPECT_EQ(tmp.get("outside.txt"), "secret");
  // Names that merely contain dots are ordinary.
  EXPECT_TRUE(check_relative_path("a/..b/c..").ok);
  EXPECT_TRUE(check_relative_path("./inside.txt").ok);
  EXPECT_TRUE(packed.exists("./inside.txt"));
}

TEST(Files, PackedReadsAndSortedListing) {
  TempDir tmp;
  tmp.put("data/missions/m02.json", "{}");
  tmp.put("data/missions/m01.json", "{\"a\":1}");
  tmp.put("data/missions/Z.json", "");
  tmp.put("data/missions/sub/x.json", "");
  tmp.put("bin.dat", std::string("\x00\xff\x01", 3));
  PackedFiles packed(tmp.path());

  auto text = packed.read_text("data/missions/m01.json");
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.value, "{\"a\":1}");
  auto bytes = packed.read_bytes("bin.dat");
  ASSERT_TRUE(bytes.ok);
  EXPECT_EQ(bytes.value, (std::vector<uint8_t>{0x00, 0xff, 0x01}));
  auto empty = packed.read_text("data/missions/Z.json");
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.value.empty());

  auto listing = packed.list("data/missions");
  ASSERT_TRUE(listing.ok) << listing.error;
  std::vector<std::string> names;
  for (const FolderEntry& e : listing.value) names.push_back(e.name + (e.is_folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Z.json", "m01.json", "m02.json", "sub/"}));
  auto top = packed.list("");
  ASSERT_TRUE(top.ok);
  EXPECT_EQ(top.value.size(), 2u);

  EXPECT_TRUE(packed.exists("data/missions"));
  EXPECT_FALSE(packed.exists("data/missions/m99.json"));
  auto missing = packed.read_text("data/missions/m99.json");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("m99.json: missing"), std::string::npos) << missing.error;
  auto folder = packed.read_bytes("data/missions");
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.error.find("folder"), std::string::npos) << folder.error;
  EXPECT_FALSE(packed.list("data/nothing").ok);
  EXPECT_FALSE(packed.list("bin.dat").ok);
  EXPECT_FALSE(PackedFiles("").read_text("bin.dat").ok);
}

TEST(Files, UserFilesWriteReadDelete) {
  TempDir tmp;
  // The per-user folder does not exist on a first run: the first write makes it.
  UserFiles user(tmp.file("fresh/voxmerion"));
  EXPECT_FALSE(user.exists("settings.cfg"));
  ASSERT_TRUE(user.write("settings.cfg", "a = 1\n").ok);
  EXPECT_TRUE(user.exists("settings.cfg"));
  EXPECT_EQ(user.read_text("settings.cfg").value, "a = 1\n");
  ASSERT_TRUE(user.write("settings.cfg", "b").ok);  // replaces, shorter
  EXPECT_EQ(user.read_text("settings.cfg").value, "b");
  ASSERT_TRUE(user.write("shots/day1/a.bin", std::vector<uint8_t>{1, 2, 3}).ok);
  EXPECT_EQ(user.read_bytes("shots/day1/a.bin").value, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(tmp.entry_count("fresh/voxmerion"), 2u);  // no temporary files left

  EXPECT_TRUE(user.remove("settings.cfg").ok);
  EXPECT_FALSE(user.exists("settings.cfg"));
  EXPECT_TRUE(user.remove("settings.cfg").ok);  // already gone counts as deleted
  EXPECT_FALSE(user.read_text("settings.cfg").ok);
  EXPECT_FALSE(user.remove("shots").ok);  // a folder is not a file

  EXPECT_FALSE(UserFiles("").write("settings.cfg", "x").ok);  // never lands in "/"
}

TEST(Files, MakeDirsTakesAnyPath) {
  TempDir tmp;
  EXPECT_TRUE(make_dirs(tmp.file("a/b/c")).ok);
  EXPECT_TRUE(make_dirs(tmp.file("a/b/c")).ok);  // already there
  EXPECT_TRUE(std::filesystem::is_directory(tmp.file("a/b/c")));
  // A developer path may climb; it is taken as it is.
  EXPECT_TRUE(make_dirs(tmp.file("a/b/c/../../d")).ok);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.file("a/d")));
  tmp.put("file", "x");
  auto r = make_dirs(tmp.file("file/sub"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("file/sub"), std::string::npos) << r.error;
  EXPECT_FALSE(make_dirs("").ok);
  EXPECT_TRUE(UserFiles(tmp.path()).make_folder("x/y").ok);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.file("x/y")));
}

// A save that fails at any step before the rename leaves the old file whole, no temporary
// file behind, and an error that says which step.
TEST(Files, FailedAtomicWriteKeepsTheOldFile) {
  const WriteStep steps[] = {WriteStep::CREATE_TEMP, WriteStep::WRITE, WriteStep::SYNC,
                             WriteStep::RENAME};
  for (WriteStep failing : steps) {
    SCOPED_TRACE(write_step_name(failing));
    TempDir tmp;
    UserFiles user(tmp.path());
    ASSERT_TRUE(user.write("save.json", "old contents").ok);
    std::vector<WriteStep> seen;
    user.set_write_fault([&](WriteStep s) {
      seen.push_back(s);
      return s == failing;
    });
    IoStatus st = user.write("save.json", std::string(100000, 'n'));
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.error.find(write_step_name(failing)), std::string::npos) << st.error;
    EXPECT_NE(st.error.find("save.json"), std::string::npos) << st.error;
    EXPECT_EQ(seen.back(), failing);
    EXPECT_EQ(tmp.get("save.json"), "old contents");
    EXPECT_EQ(tmp.entry_count(), 1u);
  }
  // The same hook on the plain call; with no fault every step is asked once, in order.
  TempDir tmp;
  std::vector<WriteStep> seen;
  WriteFault record = [&](WriteStep s) {
    seen.push_back(s);
    return false;
  };
  ASSERT_TRUE(write_file_atomic(tmp.file("shot.bin"), std::string_view("abc"), record).ok);
  EXPECT_EQ(seen, std::vector<WriteStep>(std::begin(steps), std::end(steps)));
  EXPECT_EQ(tmp.get("shot.bin"), "abc");
}

// A writer killed after its temporary file is written leaves it behind; the next write of the
// same file clears those of dead writers and nothing else.
TEST(Files, NextWriteRemovesTempFilesOfKilledWriters) {
  TempDir tmp;
  const std::string target = tmp.file("settings.cfg");
  for (int i = 0; i < 3; ++i) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Dies between writing and the rename, as a kill at that moment would.
      write_file_atomic(target, std::string_view("half"), [](WriteStep step) {
        if (step == WriteStep::SYNC) _exit(0);
        return false;
      });
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(tmp.entry_count(), 1u) << "each killed write cleared the one before it";
  // A live writer's file (the parent of this test runs as long as it does) and another
  // target's leftovers stay.
  const std::string live = "." + std::string("settings.cfg.tmp-") + std::to_string(getppid()) + "-1-0";
  tmp.put(live, "mid-write");
  tmp.put(".voxmerion_save.json.tmp-999999999-1-0", "other file");
  tmp.put(".settings.cfg.tmp-x", "not ours");
  ASSERT_TRUE(write_file_atomic(target, std::string_view("whole")).ok);
  EXPECT_EQ(tmp.get("settings.cfg"), "whole");
  EXPECT_EQ(tmp.entry_count(), 4u);
  EXPECT_TRUE(path_exists(tmp.file(live)));
  EXPECT_TRUE(path_exists(tmp.file(".voxmerion_save.json.tmp-999999999-1-0")));
}

TEST(Files, AtomicWriteIntoReadOnlyFolderFails) {
  TempDir tmp;
  tmp.put("ro/save.json", "old");
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tmp.file("ro").c_str(), 0555), 0);
  // Root ignores folder permissions; checking files as "nobody" (this thread only) gives
  // the refusal a player's account would get.
  bool as_root = geteuid() == 0;
  if (as_root) setfsuid(65534);
  IoStatus st = write_file_atomic(tmp.file("ro/save.json"), std::string_view("new"));
  if (as_root) setfsuid(0);
  chmod(tmp.file("ro").c_str(), 0755);
  EXPECT_FALSE(st.ok);
  EXPECT_NE(st.error.find("Permission denied"), std::string::npos) << st.error;
  EXPECT_EQ(tmp.get("ro/save.json"), "old");
}

TEST(Files, AtomicWriteKeepsPermissionsAndRefusesFolders) {
  TempDir tmp;
  tmp.put("f", "old");
  ASSERT_EQ(chmod(tmp.file("f").c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(tmp.file("f"), std::string_view("new")).ok);
  struct stat st {};
  ASSERT_EQ(stat(tmp.file("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(make_dirs(tmp.file("dir")).ok);
  EXPECT_FALSE(write_file_atomic(tmp.file("dir"), std::string_view("x")).ok);
  EXPECT_FALSE(write_file_atomic(tmp.file("missing/f"), std::string_view("x")).ok);
  EXPECT_EQ(tmp.entry_count(), 2u);
}

}  // namespace
}  // namespace vx
