// The shared table's own pieces, away from any game: the record a view keeps of what it did.
#include <gtest/gtest.h>

#include <vector>

#include "games/table/TableRecords.h"

namespace {

// The record a view keeps of what it played holds the latest entries, and no more than twice as many:
// a long session (or a fuzz run of millions of inputs) does not grow it for ever.
TEST(TableRecord, AViewsRecordKeepsItsLatestEntriesOnly) {
    std::vector<int> record;
    for (int i = 0; i < 5000; ++i)
        NS_ZiPaiTable::AppendLatest(record, i);
    EXPECT_GE(record.size(), NS_ZiPaiTable::TABLE_RECORD_KEPT);
    EXPECT_LE(record.size(), 2 * NS_ZiPaiTable::TABLE_RECORD_KEPT);
    EXPECT_EQ(record.back(), 4999);
    EXPECT_EQ(record.front(), 5000 - static_cast<int>(record.size()))
        << "in order, none lost among the latest";
}

}  // namespace
