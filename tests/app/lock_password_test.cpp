/*
 * Checks the lock password: hashLockPassword yields a salted argon2id string that does not contain
 * the plain text. lockPasswordMatches accepts only the exact password and refuses empty or
 * malformed hashes. UnlockAttempts makes the user wait after repeated wrong tries.
 */
#include <gtest/gtest.h>

#include "app/lock_password.h"

namespace {

TEST(LockPassword, HashIsArgon2idAndOnlyTheRightPasswordMatches) {
  const std::string hash = app::hashLockPassword("잠금 암호");
  ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("잠금"), std::string::npos);
  EXPECT_TRUE(app::lockPasswordMatches(hash, "잠금 암호"));
  EXPECT_FALSE(app::lockPasswordMatches(hash, "잠금 암호 "));
  EXPECT_FALSE(app::lockPasswordMatches(hash, ""));
  EXPECT_FALSE(app::lockPasswordMatches("", "잠금 암호"));
  EXPECT_FALSE(app::lockPasswordMatches("not a hash", "잠금 암호"));
  EXPECT_NE(app::hashLockPassword("잠금 암호"), hash) << "salted";
}

TEST(LockPassword, FiveWrongTriesWaitThirtySecondsAndThenTheRightOneUnlocks) {
  const std::string hash = app::hashLockPassword("1234");
  app::UnlockAttempts attempts;
  double now = 1000;
  // Four wrong tries one second apart start no wait. The fifth starts a 30-second wait counted
  // from that try. secondsToWait rounds up, so half a second left shows as 1.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(attempts.tryUnlock(hash, "wrong", now += 1));
  EXPECT_EQ(attempts.secondsToWait(now), 0);
  EXPECT_FALSE(attempts.tryUnlock(hash, "wrong", now += 1));
  EXPECT_EQ(attempts.secondsToWait(now), 30);
  EXPECT_FALSE(attempts.tryUnlock(hash, "1234", now + 10)) << "no try counts during the wait";
  EXPECT_EQ(attempts.secondsToWait(now + 29.5), 1);
  EXPECT_TRUE(attempts.tryUnlock(hash, "1234", now + 30));
  EXPECT_FALSE(attempts.tryUnlock(hash, "wrong", now + 31));
  EXPECT_EQ(attempts.secondsToWait(now + 31), 0) << "a success starts the count again";
}

}  // namespace
