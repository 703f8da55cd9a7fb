/*
 * Checks that the process is made non-dumpable, that GuardedSecret keeps text with NULs and leaves
 * a moved-from secret empty, and that WipeString zeroes its whole buffer.
 */
#include "platform/secrets/SecretMemory.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

namespace trawlix {
namespace {

TEST(SecretMemory, TheProcessStopsBeingDumpable) {
  KeepSecretsOutOfCoreDumps();
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

TEST(SecretMemory, AGuardedSecretKeepsItsTextAndMovesOwnership) {
  // The explicit length of 12 keeps the bytes after the NUL in the view.
  GuardedSecret secret(std::string_view("key\0with nul", 12));
  EXPECT_EQ(secret.view(), std::string_view("key\0with nul", 12));
  GuardedSecret moved(std::move(secret));
  EXPECT_EQ(moved.view().size(), 12u);
  EXPECT_TRUE(secret.view().empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  secret = GuardedSecret("other");
  EXPECT_EQ(secret.view(), "other");
}

TEST(SecretMemory, WipingAStringClearsEveryByteItOwned) {
  std::string text(100, 's');
  const char *bytes = text.data();
  const std::size_t capacity = text.capacity();
  WipeString(text);
  EXPECT_TRUE(text.empty());
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(bytes[i], '\0') << i;
}

}  // namespace
}  // namespace trawlix
