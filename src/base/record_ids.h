// Ids of records in the program's data files: a short prefix and a number
// ("me00012", "gr00003", "mv00107").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

// The number following the largest id of the records with this prefix
// (at least floor + 1; 1 for no record), written with at least five digits.
// An id whose number part is not a number counts as 0.
std::string nextRecordId(const std::vector<std::string>& ids, std::string_view prefix, long long floor = 1);
long long idNumber(std::string_view id, std::string_view prefix);

}  // namespace base
