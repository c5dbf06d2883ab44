// The order of the administrator's task list: the ranked sort against the list's exchange sort
// as it compares and exchanges the rows one pair at a time, on random lists and on lists
// already in order or in the other order, for every key and direction.
#include "administrator/AdminRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The exchange sort, pair by pair: for each position r from the first row to the second-last
// (to the last by next run), for each position s from r to the last, compare the row now at r
// with the row now at s and exchange them when the key says so.
std::vector<int> ExchangeSort(const std::vector<TRowKey>& rows, int key, bool descending) {
    std::vector<int> at(rows.size());
    for (size_t i = 0; i < at.size(); ++i) at[i] = static_cast<int>(i);
    const int count = static_cast<int>(rows.size());
    const int last = key == 2 ? count : count - 1;
    for (int r = 0; r < last; ++r) {
        for (int s = r; s < count; ++s) {
            const TRowKey& a = rows[static_cast<size_t>(at[static_cast<size_t>(r)])];
            const TRowKey& b = rows[static_cast<size_t>(at[static_cast<size_t>(s)])];
            if (key == 1 && a.Hotkey == "N/A") break;
            bool exchange = false;
            switch (key) {
            case 0: {
                const int c = a.Caption.UpperCase().compare(b.Caption.UpperCase());
                exchange = descending ? c <= 0 : c >= 0;
                break;
            }
            case 1: exchange = descending ? a.Hotkey < b.Hotkey : a.Hotkey > b.Hotkey; break;
            case 2: exchange = descending ? a.NextRun < b.NextRun : a.NextRun > b.NextRun; break;
            case 3: exchange = descending ? a.Status < b.Status : a.Status > b.Status; break;
            case 4: exchange = descending ? a.Frequency < b.Frequency : a.Frequency > b.Frequency; break;
            }
            if (exchange && r != s) std::swap(at[static_cast<size_t>(r)], at[static_cast<size_t>(s)]);
        }
    }
    return at;
}

// Few distinct values, so that ties are common (every third round makes names and next runs
// differ): names that differ only in case, hotkeys and
// "N/A", next runs of 0, the four statuses, frequency texts.
std::vector<TRowKey> RandomRows(std::mt19937& random, int count) {
    const char* names[] = {"a", "A", "b", "Backup", "backup", "c", "Mail", "mail (1)", "z", "\xe9t\xe9"};
    const char* hotkeys[] = {"N/A", "Ctrl+A", "Alt+F5", "", "Shift+Home", "N/A"};
    const char* statuses[] = {"Active", "Inactive", "Running", "Holding"};
    const char* frequencies[] = {"N/A", "Every 1 Day(s)", "Every 2 Hour(s)", "Once"};
    const double runs[] = {0, 0, 47000.5, 47001.25, 46000};
    auto pick = [&](int n) { return static_cast<size_t>(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    std::vector<TRowKey> rows(static_cast<size_t>(count));
    for (TRowKey& r : rows) {
        r.Caption = names[pick(10)];
        r.Hotkey = hotkeys[pick(6)];
        r.NextRun = runs[pick(5)];
        r.Status = statuses[pick(4)];
        r.Frequency = frequencies[pick(4)];
    }
    return rows;
}

std::vector<TRowKey> Arranged(const std::vector<TRowKey>& rows, const std::vector<int>& order) {
    std::vector<TRowKey> out;
    for (int i : order) out.push_back(rows[static_cast<size_t>(i)]);
    return out;
}

TEST(TaskListOrder, RankedSortLeavesTheRowsWhereTheExchangeSortDoes) {
    std::mt19937 random(20261213);
    const char* const keyNames[] = {"name", "hotkey", "next run", "status", "frequency"};
    for (int round = 0; round < 400; ++round) {
        const int count = round < 20 ? round % 4 : std::uniform_int_distribution<int>(4, 60)(random);
        std::vector<TRowKey> rows = RandomRows(random, count);
        if (round % 3 == 0)  // names and next runs all different, as they mostly are
            for (size_t i = 0; i < rows.size(); ++i) {
                rows[i].Caption = rows[i].Caption + " " + std::to_string(i);
                rows[i].NextRun = rows[i].NextRun + static_cast<double>(i) / 1000;
            }
        for (int key = 0; key <= 4; ++key)
            for (bool descending : {true, false}) {
                SCOPED_TRACE(std::string(keyNames[key]) + (descending ? " descending" : " ascending") + ", " +
                             std::to_string(count) + " rows, round " + std::to_string(round));
                const std::vector<int> expected = ExchangeSort(rows, key, descending);
                ASSERT_EQ(SortedRowOrder(rows, key, descending), expected);
                // Sorting again the same way, and the other way, as a refresh and the next
                // header click do.
                const std::vector<TRowKey> sorted = Arranged(rows, expected);
                ASSERT_EQ(SortedRowOrder(sorted, key, descending), ExchangeSort(sorted, key, descending));
                ASSERT_EQ(SortedRowOrder(sorted, key, !descending), ExchangeSort(sorted, key, !descending));
            }
    }
}

// Lists whose rows share a few values, where the exchange sort's passes are many. The work grows
// with the rows and the moves, not with the rows times the passes (each pass scanning the rows
// after it would make 16 times the rows cost 256 times the steps):
//  - a sort by status after one task of a long list of equal rows started: the row that moves
//    goes down through all of them, one pass each;
//  - a sort by next run of tasks whose dates alternate between two days, then the other way
//    round, as the next header click does: each pass looks past the growing block of rows that
//    stay for the next row that moves.
TEST(TaskListOrder, RowsOfFewValuesCostInProportionToTheRows) {
    struct Case {
        const char* what;
        int key;
        std::vector<bool> directions;  // the sorts made one after the other
        std::function<void(TRowKey&, int)> make;
        size_t stepsPerRow;  // at most, for 16,000 rows
        size_t growth;       // at most, from 1,000 rows to 16,000 (a search per move grows a little faster than the rows)
    };
    const std::vector<Case> cases = {
        {"one running row among active ones", 3, {false},
         [](TRowKey& r, int i) { r.Status = i == 0 ? "Running" : "Active"; }, 4, 20},
        {"two dates alternating", 2, {true, false, true},
         [](TRowKey& r, int i) { r.NextRun = 47000.375 + i % 2; }, 96, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto steps = [&](int count) -> size_t {
            std::vector<TRowKey> rows(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) c.make(rows[static_cast<size_t>(i)], i);
            size_t made = 0;
            for (bool descending : c.directions) {
                const std::vector<int> order = SortedRowOrder(rows, c.key, descending, &made);
                if (c.key == 3) {
                    EXPECT_EQ(order.back(), 0);
                }
                rows = Arranged(rows, order);
                bool inOrder = true;
                for (size_t i = 0; i + 1 < rows.size(); ++i)
                    inOrder = inOrder && (descending ? rows[i].NextRun >= rows[i + 1].NextRun
                                                     : rows[i].NextRun <= rows[i + 1].NextRun);
                EXPECT_TRUE(inOrder) << count << " rows, " << (descending ? "descending" : "ascending");
            }
            return made;
        };
        const size_t small = steps(1000), large = steps(16000);
        EXPECT_GE(small, 1000u - 1) << "a step for each row moved past";
        EXPECT_LE(large, c.stepsPerRow * 16000) << small << " steps for 1,000 rows, " << large << " for 16,000";
        EXPECT_LE(large, c.growth * small) << small << " steps for 1,000 rows, " << large << " for 16,000";
    }
}

}  // namespace
