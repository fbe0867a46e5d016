/*
 * Wraps libsodium's password hashing for the lock password and keeps a per-object count of wrong
 * tries. Every call first goes through sodiumReady, which runs sodium_init once per process.
 * tryUnlock asks secondsToWait, checks the hash, and on the fifth wrong try since the last success
 * or wait, clears the count and starts a 30-second wait.
 */
#include "app/lock_password.h"

#include <sodium.h>

#include <cmath>

#include "app/settings.h"
#include "base/ini.h"
#include "base/text.h"

namespace app {
namespace {

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string hashLockPassword(const std::string& password) {
  if (!sodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool lockPasswordMatches(const std::string& hash, const std::string& password) {
  // An empty hash, or one too long for crypto_pwhash_str's fixed buffer, never matches, so an
  // unset LockHash unlocks nothing.
  if (!sodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool storeLockHash(const std::string& settingsFile, const std::string& hash) {
  base::IniFile ini(settingsFile);
  ini.writeString("Environment", "LockHash", hash);
  return saveSettingsFile(ini);
}

int UnlockAttempts::secondsToWait(double nowSeconds) const {
  if (nowSeconds >= waitUntil_) return 0;
  // Example: with waitUntil_ at 130.0 and now at 100.2, ceil(29.8) gives 30 seconds.
  return static_cast<int>(std::ceil(waitUntil_ - nowSeconds));
}

bool UnlockAttempts::tryUnlock(const std::string& hash, const std::string& password, double nowSeconds) {
  if (secondsToWait(nowSeconds) > 0) return false;
  if (lockPasswordMatches(hash, password)) {
    wrongTries_ = 0;
    return true;
  }
  if (++wrongTries_ >= kFreeTries) {
    wrongTries_ = 0;
    waitUntil_ = nowSeconds + kWaitSeconds;
  }
  return false;
}

std::string wrongLockPasswordText() { return "잠금 암호가 맞지 않습니다."; }

std::string lockWaitText(int seconds) {
  return base::format("암호를 여러 번 잘못 입력했습니다. %d초 후에 다시 시도하세요.", seconds);
}

}  // namespace app
