// The lock mode's own password: kept only as an Argon2id hash (libsodium's
// crypto_pwhash_str form) in daybook.ini, checked on unlock, and after five
// wrong tries no try is taken for 30 seconds.
#pragma once

#include <string>

namespace app {

// The hash text to store; empty when hashing failed (out of memory).
std::string hashLockPassword(const std::string& password);
bool lockPasswordMatches(const std::string& hash, const std::string& password);
// [Environment] LockHash of the settings file; false when it could not be saved.
bool storeLockHash(const std::string& settingsFile, const std::string& hash);

class UnlockAttempts {
 public:
  static constexpr int kFreeTries = 5;
  static constexpr double kWaitSeconds = 30;

  // Seconds (rounded up) before another try is taken; 0: a try may be made.
  int secondsToWait(double nowSeconds) const;
  // Checks `password` against `hash` unless a wait is running (then false
  // without checking).  A success starts the count again.
  bool tryUnlock(const std::string& hash, const std::string& password, double nowSeconds);

 private:
  int wrongTries_ = 0;
  double waitUntil_ = 0;
};

// "잠금 암호가 맞지 않습니다." / "%d초 후에 다시 시도하세요."
std::string wrongLockPasswordText();
std::string lockWaitText(int seconds);

}  // namespace app
