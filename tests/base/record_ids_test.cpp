/*
 * Checks how nextRecordId picks the next id for a prefix from the ids already used, with and
 * without the third argument, for empty lists, malformed ids and numbers that outgrow five digits.
 */
#include <gtest/gtest.h>

#include "base/record_ids.h"

using namespace base;

TEST(RecordIds, Next) {
  EXPECT_EQ(nextRecordId({"me00000", "me00003", "me00010"}, "me"), "me00011");
  EXPECT_EQ(nextRecordId({"me00000"}, "me"), "me00002");
  EXPECT_EQ(nextRecordId({}, "gr"), "gr00001");
  EXPECT_EQ(nextRecordId({}, "gr", 40), "gr00001");
  EXPECT_EQ(nextRecordId({"gr00002"}, "gr", 40), "gr00041");
  // Malformed ids count as 0; numbers past five digits grow the width.
  EXPECT_EQ(nextRecordId({"me00004", "meABC", "", "me-7"}, "me"), "me00005");
  EXPECT_EQ(nextRecordId({"me99999"}, "me"), "me100000");
  EXPECT_EQ(nextRecordId({"me100000", "me99999"}, "me"), "me100001");
}
