/*
 * Checks that SHA-256 gives the known digest whether the input comes whole, in pieces or from a
 * file, and which strings pass as a digest in hex.
 */
#include "engine/io/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vx {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPiecesAndFromAFile) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // The split falls inside one block, so update has to keep the unfinished part between calls.
  Sha256 pieces;
  pieces.update("a", 1);
  pieces.update("bc", 2);
  EXPECT_EQ(pieces.finish_hex(), sha256_hex("abc"));

  // Larger than one read block, so the file is read in more than one go.
  const std::string zeros(3000000, '\0');
  // The process id keeps test processes that run at the same time off each other's file.
  const std::string path = testing::TempDir() + "/sha256_zeros_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(zeros.data(), 1, zeros.size(), f);
  std::fclose(f);
  EXPECT_EQ(sha256_file_hex(path),
            "35bce4eae54ec8e6cc2868baa8d157914d6ae2858811b4cc0c078c94460fa26f");
  std::filesystem::remove(path);
  EXPECT_EQ(sha256_file_hex(path), "") << "a missing file has no digest";
}

TEST(Sha256, PublishedDigestForm) {
  const std::string good(64, 'a');
  EXPECT_TRUE(is_sha256_hex(good));
  // Upper-case digits count too; the length must be exactly 64, and a trailing blank is not
  // trimmed.
  EXPECT_TRUE(is_sha256_hex(std::string(32, 'F') + std::string(32, '0')));
  for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'),
                                 std::string(63, 'a') + "g", std::string(63, 'a') + " "})
    EXPECT_FALSE(is_sha256_hex(bad)) << bad;
}

}  // namespace
}  // namespace vx
