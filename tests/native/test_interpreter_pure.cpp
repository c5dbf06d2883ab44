// The run rules that need no Windows: which lines run, what the run reports, the loop register.
#include "interpreter/RunRules.h"
#include "taskmodel/MessageText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TStringList List(std::initializer_list<const char*> items) {
    TStringList l;
    for (const char* i : items) l.Add(i);
    return l;
}

TEST(RunRules, DisabledStepsMatchTheWholeIndexText) {
    struct Case {
        TStringList disabled;
        int index;
        bool expected;
    } cases[] = {
        {List({"1"}), 1, true},
        {List({"1"}), 12, false},
        {List({"1"}), 0, false},
        {List({"12"}), 1, false},
        {List({"0", "12"}), 12, true},
        {List({"01"}), 1, false},
        {List({" 1"}), 1, false},
        {List({}), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disabled.Text() + " / " + std::to_string(c.index));
        EXPECT_EQ(IsStepDisabled(c.disabled, c.index), c.expected);
    }
}

TEST(RunRules, WordsAnywhereInTheStepsDecide) {
    struct Case {
        const char* steps;
        bool comment, journal;
    } cases[] = {
        {"REM: \"note\"", true, false},
        {"MESSAGE: \"a REM: inside\",0", true, false},
        {"REMDIR: \"c:\\old\"", false, false},
        {"RECORD: \"c:\\a.rec\"", false, true},
        {"MESSAGE: \"RECORD: inside\",0", false, true},
        {"RECORD:\"c:\\a.rec\"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(IsCommentLine(c.steps), c.comment);
        EXPECT_EQ(StepsNeedJournal(c.steps), c.journal);
    }
}

TEST(RunRules, StatusTextsAreStampedAndCutToWhatAnAtomHolds) {
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(StampStatusText(when, "Task ended: Backup"), "(03/05/2024 2:07:09 PM) Task ended: Backup");
    const AnsiString longer = StampStatusText(when, "Task ended: " + std::string(300, 'n'));
    EXPECT_EQ(longer.size(), static_cast<size_t>(MaxMessageText));
    EXPECT_EQ(longer.substr(0, 36), "(03/05/2024 2:07:09 PM) Task ended: ");
}

TEST(RunRules, LoopRegisterCountsPassesFromTheLastBegin) {
    using A = LoopRegister::EndAction;
    struct Op {
        int begin;  // >= 0: BEGINLOOP at that index; -1: ENDLOOP with count
        int count;
        A expected;
    };
    struct Case {
        const char* what;
        std::vector<Op> ops;
        int startAfter;
    } cases[] = {
        {"end without begin", {{-1, 3, A::Illegal}}, -1},
        {"three passes", {{2, 0, A::GoOn}, {-1, 3, A::JumpBack}, {-1, 3, A::JumpBack}, {-1, 3, A::GoOn}}, 2},
        {"count 1 runs once", {{2, 0, A::GoOn}, {-1, 1, A::GoOn}}, 2},
        {"count 0 runs once", {{2, 0, A::GoOn}, {-1, 0, A::GoOn}}, 2},
        // A later end without its own begin would loop for ever with a count of 2 or more.
        {"after a completed loop an end of 2 is illegal",
         {{2, 0, A::GoOn}, {-1, 2, A::JumpBack}, {-1, 2, A::GoOn}, {-1, 2, A::Illegal}}, 2},
        {"after a completed loop ends of 1 or less pass",
         {{2, 0, A::GoOn}, {-1, 2, A::JumpBack}, {-1, 2, A::GoOn}, {-1, 1, A::GoOn}, {-1, 0, A::GoOn},
          {-1, 1, A::GoOn}, {-1, 3, A::Illegal}}, 2},
        {"a new begin after a completed loop opens a new one",
         {{2, 0, A::GoOn}, {-1, 1, A::GoOn}, {5, 0, A::GoOn}, {-1, 2, A::JumpBack}}, 5},
        {"an inner begin replaces the outer", {{1, 0, A::GoOn}, {4, 0, A::GoOn}, {-1, 2, A::JumpBack}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopRegister loop;
        for (const Op& op : c.ops) {
            if (op.begin >= 0)
                loop.Begin(op.begin);
            else
                EXPECT_EQ(loop.End(op.count), op.expected);
        }
        EXPECT_EQ(loop.Start, c.startAfter);
    }
}

// A busy script offers its thread's messages a service some thousands of times a second; they
// are served once a period, however many offers come in it, across the wrap of the tick count.
TEST(RunRules, AScriptsMessagesAreServedOnceAPeriodWhateverTheOffers) {
    const uint32_t period = ScriptServePacer::PeriodMs;
    struct Case {
        const char* what;
        uint32_t start;     // the tick count when the script starts
        uint32_t every;     // one offer every so many ms, or several in each ms (0)
        uint32_t lastMs;    // offers from 1 ms to this many ms after the start
        int services;
    } cases[] = {
        {"offers within the first period", 1000, 0, period - 1, 0},
        {"a second of offers, many each ms", 1000, 0, 1000, static_cast<int>(1000 / period)},
        {"a second of offers, one each ms", 1000, 1, 1000, static_cast<int>(1000 / period)},
        {"offers rarer than the period", 1000, 3 * period, 30 * period, 10},
        {"across the wrap", 0xFFFFFF00u, 0, 1000, static_cast<int>(1000 / period)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptServePacer pacer(c.start);
        int services = 0;
        for (uint32_t ms = 1; ms <= c.lastMs; ++ms) {
            if (c.every && ms % c.every) continue;
            for (int offer = 0; offer < (c.every ? 1 : 40); ++offer)
                if (pacer.Due(c.start + ms)) ++services;
        }
        EXPECT_EQ(services, c.services);
    }
}

}  // namespace
