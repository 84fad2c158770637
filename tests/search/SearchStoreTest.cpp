// The session's store of the saved search and its lists: what each named
// operation keeps and what it forgets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "search/PlaybackRecords.h"
#include "session/SearchStore.h"

namespace {

// A 20-byte record used only as opaque input; the tests compare it whole.
const BYTE kRecord[20] = {1, 0, 2, 0, 0, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0, 0xF, 0, 0, 0};

}  // namespace

TEST(SearchStore, NamedOperationsKeepAndForgetTheirParts)
{
    CSearchStore store;
    const std::vector<BYTE> years(376, 7), segments(48, 3);

    // A play before any day or event reply keeps no saved lists.
    store.KeepReply(SearchReply::Month, years);
    // Saving copies the record whole, as the comparison of all 20 bytes shows.
    store.SaveFromPlay(kRecord, TRUE);
    CSearchStore::Snapshot s = store.Get();
    EXPECT_EQ(std::vector<BYTE>(s.record, s.record + 20), std::vector<BYTE>(kRecord, kRecord + 20));
    EXPECT_TRUE(s.savedYears.empty());
    EXPECT_TRUE(s.savedSegments.empty());

    // Log, system and status replies are not kept lists.
    store.KeepReply(SearchReply::Log, std::vector<BYTE>(10, 1));
    store.KeepReply(SearchReply::Day, segments);
    store.SaveFromPlay(kRecord, TRUE);
    s = store.Get();
    EXPECT_EQ(s.savedYears, years);
    EXPECT_EQ(s.savedSegments, segments);

    // A new reply changes the kept list, never the saved copy.
    store.KeepReply(SearchReply::Event, std::vector<BYTE>(24, 5));
    EXPECT_EQ(store.Get().savedSegments, segments);
    EXPECT_EQ(store.KeptSegments(), std::vector<BYTE>(24, 5));

    // Clear zeroes the 20-byte record only. ClearWithSavedLists also empties the saved lists but
    // leaves the kept ones, and Reset empties the kept lists too.
    store.Clear();
    s = store.Get();
    EXPECT_EQ(std::vector<BYTE>(s.record, s.record + 20), std::vector<BYTE>(20, 0));
    EXPECT_EQ(s.savedSegments, segments) << "the record only";

    store.SaveFromPlay(kRecord, FALSE);
    store.ClearWithSavedLists();
    s = store.Get();
    EXPECT_EQ(s.record[0], 0);
    EXPECT_TRUE(s.savedYears.empty() && s.savedSegments.empty());
    EXPECT_EQ(s.keptYears, years) << "the kept lists stay";

    store.Reset();
    s = store.Get();
    EXPECT_TRUE(s.keptYears.empty() && s.keptSegments.empty());
}

TEST(SearchStore, TheReceiveThreadAndTheWindowMayUseItAtOnce)
{
    CSearchStore store;
    // The receiver keeps lists whose sizes are multiples of 24 (0 to 96 bytes) while this thread
    // saves and reads. A snapshot whose segment list had any other size would show a list caught
    // half-copied.
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i)
            store.KeepReply(i % 2 ? SearchReply::Day : SearchReply::Month, std::vector<BYTE>(24 * (i % 5), BYTE(i)));
    });
    for (int i = 0; i < 2000; ++i) {
        store.SaveFromPlay(kRecord, TRUE);
        const CSearchStore::Snapshot s = store.Get();
        EXPECT_EQ(s.savedSegments.size() % 24, 0u);
        if (i % 100 == 0)
            store.ClearWithSavedLists();
    }
    receiver.join();
}

TEST(SearchStore, APlayFromALogRecordAndTheKeptLogCopies)
{
    CSearchStore store;
    store.KeepReply(SearchReply::Day, std::vector<BYTE>(24, 3));
    store.SaveFromPlay(kRecord, TRUE);
    // Saving from a log record wipes the earlier play record first, so its kind decodes as 0. The
    // saved lists are left in place.
    store.SaveFromLogRecord(1, 0x80000001u, 0x0000000Fu);
    BYTE r[20];
    store.Record(r);
    SavedSearch s;
    ASSERT_TRUE(DecodeSavedSearch(r, sizeof r, &s));
    EXPECT_EQ(s.saved, 1);
    EXPECT_EQ(s.fromLog, 1);
    EXPECT_EQ(s.kind, 0) << "the earlier record is cleared first";
    EXPECT_EQ(s.logKind, 1);
    EXPECT_EQ(s.time, 0x80000001u);
    EXPECT_EQ(s.eventIndex, 0u);
    EXPECT_EQ(s.mask, 0x0000000Fu);
    EXPECT_EQ(store.Get().savedSegments.size(), 24u) << "the lists stay";

    store.SetEventIndex(7);
    store.Record(r);
    ASSERT_TRUE(DecodeSavedSearch(r, sizeof r, &s));
    EXPECT_EQ(s.eventIndex, 7u);

    // At most 2500 copies are kept; clearing and a new connection forget them.
    std::vector<CSearchStore::LogItem> items(2501);
    items[2499][0] = 0x99;
    store.KeepLogItems(items);
    ASSERT_EQ(store.KeptLogItems().size(), 2500u);
    EXPECT_EQ(store.KeptLogItems()[2499][0], 0x99);
    store.Clear();
    EXPECT_EQ(store.KeptLogItems().size(), 2500u) << "the record only";
    store.ClearLogItems();
    EXPECT_TRUE(store.KeptLogItems().empty());
    store.KeepLogItems(items);
    store.Reset();
    EXPECT_TRUE(store.KeptLogItems().empty());
}
