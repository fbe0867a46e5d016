// The free counts last read from the portals, so that the accounts can be
// listed with them without logging in: "smscount.dat" in the program folder,
// one line per account, "carrier type|id|count|YYYY-MM-DD HH:MM".
#pragma once

#include <string>
#include <vector>

#include "base/datetime.h"

namespace sms {

struct FreeCount {
  int carrierType = 0;
  std::string userId;
  int count = 0;
  std::string readAt;  // "YYYY-MM-DD HH:MM", local time
};

// The lines of `folder`/smscount.dat (`folder` with its trailing separator);
// damaged lines are skipped.
std::vector<FreeCount> loadFreeCounts(const std::string& folder);
// Replaces the account's line (or adds one).
bool recordFreeCount(const std::string& folder, int carrierType, const std::string& userId, int count,
                     base::DateTime at);
const FreeCount* findFreeCount(const std::vector<FreeCount>& counts, int carrierType, const std::string& userId);

}  // namespace sms
