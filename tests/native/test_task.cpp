/*
 * Tests a new task's defaults, its frequency text and Reschedule across every frequency unit. The
 * Schedule fixture installs a now hook that returns its own field, so each test sets the clock by
 * assigning now before calling into the task. TearDown removes the hook again. Stepped is a slow
 * reference that walks one interval at a time. The table test pins chosen cases, and the random
 * test checks Reschedule against Stepped for thousands of generated bases, intervals and clocks.
 */
#include "taskmodel/Task.h"

#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace {

// Builds the moment by adding the date's and the time's millisecond counts and converting once.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return MSecsToDateTime(DateTimeToMSecs(EncodeDate(y, m, d)) + DateTimeToMSecs(EncodeTime(h, n, s, ms)));
}

// Compares as text down to milliseconds, so a dropped or kept .250 shows in a failure message.
std::string Show(TDateTime dt) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt); }

// The clock is whatever the test says it is; restored for the next test.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so whatever a test assigns to now is what Now() returns. The
        // hook must be removed in TearDown, before the fixture is destroyed.
        SetNowHook([this] { return now; });
    }
    void TearDown() override { SetNowHook({}); }

    // This is the clock for tests that never set one, such as the huge-interval test.
    TDateTime now = At(2024, 3, 5, 12, 0, 0);
};

// The steppers as the schedule defines them: one interval at a time, the milliseconds dropped
// on every step. Far too slow for real use, but plainly right; the fast arithmetic must agree.
TDateTime Stepped(int unit, int interval, TDateTime nextRun, bool fromNow) {
    const TDateTime base = fromNow ? Now() : nextRun;
    // An interval of zero or less is stepped as 1, matching the table's hand-edited cases.
    const int n = std::max(interval, 1);
    // Compares whole milliseconds, so a step equal to now does not count as after it, and stepping
    // goes on.
    auto after = [](TDateTime a, TDateTime b) { return DateTimeToMSecs(a) > DateTimeToMSecs(b); };
    // Each pass drops the milliseconds and then adds k units, so one day from 8:00:00.250 gives
    // 8:00:00 the next day. For the sub-day units the sum is dropped again as well, which keeps
    // every tested value at whole seconds. A base already after now comes back untouched,
    // milliseconds included.
    auto grid = [&](double unitDays, int k, bool dropAfterToo) {
        TDateTime v = base;
        while (!after(v, Now())) {
            v = DropMilliseconds(v).Val + k * unitDays;
            if (dropAfterToo) v = DropMilliseconds(v);
        }
        return v;
    };
    // Each step applies IncMonth to the previous result, not to the base, so a day clamped once
    // stays clamped: 31 January gives 28 February, then 28 March. The first step is taken even
    // when the base is already after now.
    auto months = [&](int k) {
        TDateTime v = IncMonth(base, k);
        while (!after(v, Now())) v = IncMonth(v, k);
        return v;
    };
    // Now is read once, before the loop. The do-while takes at least one block of k days even when
    // the base is already after now. Weekend mode walks day by day to the next day numbered 7 or
    // 1. Weekday mode adds a day and hops over those two, so Friday 5 January 2024 17:00 reaches
    // Saturday and then moves two days to Monday 8 January.
    auto blocks = [&](int k, bool weekend) {
        const TDateTime start = Now();
        TDateTime v = base;
        do {
            for (int i = 0; i < k; ++i) {
                if (weekend) {
                    do v = v.Val + 1;
                    while (DayOfWeek(v) != 7 && DayOfWeek(v) != 1);
                } else {
                    v = v.Val + 1;
                    if (DayOfWeek(v) == 7) v = v.Val + 2;
                    if (DayOfWeek(v) == 1) v = v.Val + 1;
                }
            }
        } while (!after(v, start));
        return v;
    };
    // Hours step as 60*n minutes, and weeks, bi-weeks, quarters and years as multiples of a day or
    // a month. An unknown unit leaves nextRun as it is.
    switch (unit) {
        case fuMinutes: return grid(OneMinute, n, true);
        case fuHours: return grid(OneMinute, 60 * n, true);
        case fuDays: return grid(1.0, n, false);
        case fuWeeks: return grid(1.0, 7 * n, false);
        case fuWeekdays: return blocks(n, false);
        case fuWeekendDays: return blocks(n, true);
        case fuBiWeeks: return grid(1.0, 14 * n, false);
        case fuMonths: return months(n);
        case fuQuarters: return months(3 * n);
        case fuYears: return months(12 * n);
        case fuSeconds: return grid(OneSecond, n, true);
        default: return nextRun;
    }
}

}  // namespace

TEST_F(Schedule, NewTaskStartsEmptyAtThePresentMoment) {
    now = At(2024, 3, 5, 8, 15, 30, 125);
    TVTask t;
    // The default NextRun is the hooked now with its milliseconds (here .125), not a rounded
    // value.
    EXPECT_EQ(Show(t.NextRun), Show(now));
    EXPECT_TRUE(t.Name.empty() && t.Hotkey.empty() && t.WindowTitle.empty());
    // OR-ing the ints gives 0 only when every one of them is 0.
    EXPECT_EQ(t.Repeat | t.Interval | t.FrequencyUnit | t.StepCount | t.DisabledCount | t.DetailCount |
                  t.EventBits | t.Reserved | t.ScheduleOptions | t.TriggerBits,
              0);
    EXPECT_FALSE(t.Active || t.Executing || t.Holding);
    EXPECT_EQ(t.Steps.Count() + t.DisabledSteps.Count() + t.Details.Count(), 0);
    EXPECT_EQ(t.Owner, nullptr);
}

TEST(TaskText, FrequencyText) {
    struct Case {
        int repeat, interval, unit;
        const char* text;
    };
    // Repeat 0 gives Once whatever the interval or unit. An interval of 1 or less gives the
    // singular. An unknown unit gives "Every n " with no unit word, or empty text when the
    // interval is 1.
    const Case cases[] = {
        {0, 5, fuDays, "Once"},
        {0, 1, 99, "Once"},
        {1, 1, fuMinutes, "Every minute"},
        {1, 1, fuHours, "Every hour"},
        {1, 0, fuHours, "Every hour"},
        {1, -4, fuHours, "Every hour"},
        {1, 1, fuDays, "Every day"},
        {1, 1, fuWeeks, "Every week"},
        {1, 1, fuWeekdays, "Every weekday"},
        {1, 1, fuWeekendDays, "Every weekend"},
        {1, 1, fuBiWeeks, "Every bi-week"},
        {1, 1, fuMonths, "Every month"},
        {1, 1, fuQuarters, "Every quarter"},
        {1, 1, fuYears, "Every year"},
        {1, 1, fuSeconds, "Every second"},
        {1, 2, fuMinutes, "Every 2 minutes"},
        {1, 2, fuHours, "Every 2 hours"},
        {7, 10, fuDays, "Every 10 days"},  // any Repeat but 0 repeats
        {1, 2, fuWeeks, "Every 2 weeks"},
        {1, 3, fuWeekdays, "Every 3 weekdays"},
        {1, 3, fuWeekendDays, "Every 3 weekend"},
        {1, 2, fuBiWeeks, "Every 2 bi-weeks"},
        {1, 6, fuMonths, "Every 6 months"},
        {1, 2, fuQuarters, "Every 2 quarters"},
        {1, 2, fuYears, "Every 2 years"},
        {1, 30, fuSeconds, "Every 30 seconds"},
        {1, 2, 11, "Every 2 "},
        {1, 2, -1, "Every 2 "},
        {1, 1, 11, ""},
    };
    for (const Case& c : cases) {
        TVTask t;
        t.Repeat = c.repeat;
        t.Interval = c.interval;
        t.FrequencyUnit = c.unit;
        EXPECT_EQ(t.GetFrequencyText(), c.text) << c.repeat << "/" << c.interval << "/" << c.unit;
    }
}

TEST_F(Schedule, RescheduleWithoutAdvanceSetsThePresentMoment) {
    for (bool fromNow : {false, true}) {
        TVTask t;
        t.FrequencyUnit = fuDays;
        t.Interval = 1;
        t.NextRun = At(2020, 1, 1, 8, 0, 0);
        now = At(2024, 3, 5, 9, 30, 15, 250);
        // Without advancing, both modes set NextRun to now exactly, ignoring the old 2020 value
        // and the interval.
        t.Reschedule(false, fromNow);
        EXPECT_EQ(Show(t.NextRun), Show(now));
    }
}

TEST_F(Schedule, RescheduleTable) {
    struct Case {
        const char* what;
        int unit, interval;
        TDateTime nextRun, now;
        bool fromNow;
        TDateTime expected;
    };
    // 1 January 2024 was a Monday.
    const Case cases[] = {
        {"seconds: first 30 s step after now", fuSeconds, 30,
         At(2024, 3, 5, 10, 0, 0), At(2024, 3, 5, 10, 1, 10), false, At(2024, 3, 5, 10, 1, 30)},
        {"seconds: a step equal to now is not after it", fuSeconds, 30,
         At(2024, 3, 5, 10, 0, 0), At(2024, 3, 5, 10, 1, 0), false, At(2024, 3, 5, 10, 1, 30)},
        {"seconds: a year idle at one second, milliseconds dropped", fuSeconds, 1,
         At(2023, 3, 5, 10, 0, 0, 400), At(2024, 3, 5, 10, 0, 0, 400), false, At(2024, 3, 5, 10, 0, 1)},
        {"minutes: on the base's grid of whole seconds", fuMinutes, 15,
         At(2024, 3, 5, 9, 7, 30, 500), At(2024, 3, 5, 10, 0, 0), false, At(2024, 3, 5, 10, 7, 30)},
        {"hours: two-hour steps", fuHours, 2,
         At(2024, 3, 5, 8, 0, 0), At(2024, 3, 5, 13, 0, 0), false, At(2024, 3, 5, 14, 0, 0)},
        {"hours: from now", fuHours, 2,
         At(2020, 1, 1), At(2024, 3, 5, 13, 0, 0, 250), true, At(2024, 3, 5, 15, 0, 0)},
        {"days: yesterday 8:00:00.250 at 9:00 gives tomorrow 8:00:00", fuDays, 1,
         At(2024, 3, 4, 8, 0, 0, 250), At(2024, 3, 5, 9, 0, 0), false, At(2024, 3, 6, 8, 0, 0)},
        {"days: a base after now stays as it is", fuDays, 1,
         At(2024, 3, 6, 8, 0, 0, 250), At(2024, 3, 5, 9, 0, 0), false, At(2024, 3, 6, 8, 0, 0, 250)},
        {"weeks", fuWeeks, 1,
         At(2024, 1, 1, 8, 0, 0), At(2024, 1, 20, 12, 0, 0), false, At(2024, 1, 22, 8, 0, 0)},
        {"bi-weeks: a step equal to now is not after it", fuBiWeeks, 1,
         At(2024, 1, 1, 8, 0, 0), At(2024, 1, 15, 8, 0, 0), false, At(2024, 1, 29, 8, 0, 0)},
        {"weekdays: Friday 17:00 gives Monday 17:00", fuWeekdays, 1,
         At(2024, 1, 5, 17, 0, 0), At(2024, 1, 5, 17, 0, 0), false, At(2024, 1, 8, 17, 0, 0)},
        {"weekdays: Saturday gives Monday", fuWeekdays, 1,
         At(2024, 1, 6, 10, 0, 0), At(2024, 1, 6, 10, 0, 0), false, At(2024, 1, 8, 10, 0, 0)},
        {"weekdays: two from Thursday give Monday", fuWeekdays, 2,
         At(2024, 1, 4, 9, 0, 0), At(2024, 1, 4, 9, 0, 0), false, At(2024, 1, 8, 9, 0, 0)},
        {"weekdays: blocks of three until after now", fuWeekdays, 3,
         At(2024, 1, 1, 9, 0, 0), At(2024, 1, 17, 12, 0, 0), false, At(2024, 1, 22, 9, 0, 0)},
        {"weekend days: Friday gives Saturday", fuWeekendDays, 1,
         At(2024, 1, 5, 10, 0, 0), At(2024, 1, 5, 9, 0, 0), false, At(2024, 1, 6, 10, 0, 0)},
        {"weekend days: two from Friday give Sunday", fuWeekendDays, 2,
         At(2024, 1, 5, 10, 0, 0), At(2024, 1, 5, 9, 0, 0), false, At(2024, 1, 7, 10, 0, 0)},
        {"weekend days: Sunday gives the next Saturday", fuWeekendDays, 1,
         At(2024, 1, 7, 10, 0, 0), At(2024, 1, 5, 9, 0, 0), false, At(2024, 1, 13, 10, 0, 0)},
        {"weekend days: blocks until after now", fuWeekendDays, 1,
         At(2024, 1, 6, 10, 0, 0), At(2024, 1, 10, 9, 0, 0), false, At(2024, 1, 13, 10, 0, 0)},
        {"months: 31 January stays clamped at 28", fuMonths, 1,
         At(2023, 1, 31, 9, 0, 0), At(2023, 4, 15, 9, 0, 0), false, At(2023, 4, 28, 9, 0, 0)},
        {"months: 31 January of a leap year stays clamped at 29", fuMonths, 1,
         At(2024, 1, 31, 9, 0, 0), At(2024, 4, 15, 9, 0, 0), false, At(2024, 4, 29, 9, 0, 0)},
        {"months: a base after now still moves one month", fuMonths, 1,
         At(2024, 5, 10, 9, 0, 0, 300), At(2024, 3, 1, 9, 0, 0), false, At(2024, 6, 10, 9, 0, 0, 300)},
        {"quarters: 30 November clamps to 29 February", fuQuarters, 1,
         At(2023, 11, 30, 8, 0, 0), At(2024, 3, 1, 8, 0, 0), false, At(2024, 5, 29, 8, 0, 0)},
        {"years: 29 February, once clamped, stays 28", fuYears, 1,
         At(2020, 2, 29, 8, 0, 0), At(2024, 3, 1, 8, 0, 0), false, At(2025, 2, 28, 8, 0, 0)},
        {"an unknown unit leaves NextRun", 11, 1,
         At(2020, 2, 29, 8, 0, 0), At(2024, 3, 1, 8, 0, 0), false, At(2020, 2, 29, 8, 0, 0)},
        // A hand-edited file can hold an interval of 0 or less: it counts as 1.
        {"seconds: interval 0", fuSeconds, 0,
         At(2024, 3, 5, 10, 0, 0), At(2024, 3, 5, 10, 0, 5), false, At(2024, 3, 5, 10, 0, 6)},
        {"hours: interval -3", fuHours, -3,
         At(2024, 3, 5, 8, 0, 0), At(2024, 3, 5, 9, 30, 0), false, At(2024, 3, 5, 10, 0, 0)},
        {"months: interval 0", fuMonths, 0,
         At(2024, 1, 31, 9, 0, 0), At(2024, 2, 1, 9, 0, 0), false, At(2024, 2, 29, 9, 0, 0)},
        {"weekdays: interval 0", fuWeekdays, 0,
         At(2024, 1, 5, 9, 0, 0), At(2024, 1, 5, 9, 0, 0), false, At(2024, 1, 8, 9, 0, 0)},
        {"weekend days: interval -1", fuWeekendDays, -1,
         At(2024, 1, 5, 9, 0, 0), At(2024, 1, 5, 9, 0, 0), false, At(2024, 1, 6, 9, 0, 0)},
    };
    // A worked case: going from 10:00:00 in 30-second steps, neither 10:00:30 nor 10:01:00 is
    // after 10:01:10, so the first case expects 10:01:30.
    for (const Case& c : cases) {
        TVTask t;
        t.Repeat = 1;
        t.FrequencyUnit = c.unit;
        t.Interval = c.interval;
        t.NextRun = c.nextRun;
        now = c.now;
        t.Reschedule(true, c.fromNow);
        EXPECT_EQ(Show(t.NextRun), Show(c.expected)) << c.what;
    }
}

TEST_F(Schedule, HugeIntervalsEndAfterNowWithinTheCalendar) {
    const TDateTime last = At(9999, 12, 31, 23, 59, 59);
    // The loop relies on the unit values running without gaps from fuMinutes to fuSeconds. Even
    // with INT_MAX intervals, the result must land after now and no later than the last second of
    // 9999.
    for (int unit = fuMinutes; unit <= fuSeconds; ++unit) {
        TVTask t;
        t.FrequencyUnit = unit;
        t.Interval = INT_MAX;
        t.NextRun = At(2024, 3, 5, 8, 0, 0);
        t.Reschedule(true, false);
        EXPECT_GT(DateTimeToMSecs(t.NextRun), DateTimeToMSecs(now)) << unit;
        EXPECT_LE(DateTimeToMSecs(t.NextRun), DateTimeToMSecs(last)) << unit;
    }
}

// Random bases, intervals, units and nows; about one case in four puts now exactly on a step.
TEST_F(Schedule, DirectArithmeticEqualsSteppingOneIntervalAtATime) {
    // A fixed seed makes every run generate the same cases, so a failing case number reproduces
    // it.
    std::mt19937 rng(20240305);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const int64_t msPerDay = 86400000;
    // Bases are whole days in 2000..2030, counted from the millisecond zero.
    const int64_t firstDay = DateTimeToMSecs(At(2000, 1, 1)) / msPerDay;
    const int64_t lastDay = DateTimeToMSecs(At(2030, 12, 31)) / msPerDay;
    // Rough length of one interval, to keep the stepping short.
    const double unitMs[] = {60e3, 3600e3, 86400e3, 7 * 86400e3, 1.4 * 86400e3, 3.5 * 86400e3,
                             14 * 86400e3, 30 * 86400e3, 91 * 86400e3, 365 * 86400e3, 1e3};

    // unitMs is indexed by the unit value, in the switch's order from minutes to seconds.
    for (int i = 0; i < 3000; ++i) {
        const int unit = static_cast<int>(pick(0, 10));
        const int r = static_cast<int>(pick(0, 9));
        // Six draws in ten give intervals 1..5, three give 6..90, and one gives -3..0 to exercise
        // the treatment as 1.
        const int interval = r < 6 ? static_cast<int>(pick(1, 5)) : r < 9 ? static_cast<int>(pick(6, 90))
                                                                          : static_cast<int>(pick(-3, 0));
        int64_t base = pick(firstDay, lastDay) * msPerDay;
        // One case in six starts at midnight, two at a whole second, and three at any millisecond.
        switch (pick(0, 5)) {
            case 0: break;                                         // midnight
            case 1: case 2: base += pick(0, 86399) * 1000; break;  // whole seconds
            default: base += pick(0, msPerDay - 1);
        }
        const int64_t span = static_cast<int64_t>(unitMs[unit] * std::max(interval, 1));
        // A negative step count puts now before the base. There Stepped's grid returns the base as
        // it is unless fromNow is set.
        const int64_t steps = pick(-3, 200);
        // In one case in four, now falls exactly on the base's whole-second grid, which checks
        // that a step equal to now is skipped. Otherwise now lands anywhere within one span of the
        // chosen step.
        int64_t nowMs = pick(0, 3) == 0 ? base - base % 1000 + steps * span  // on a step for the grid units
                                        : base + steps * span + pick(-span, span);
        // Kept within 1950..9000: the stepping above adds to the raw value, which is only
        // linear after 1899, and the calendar ends in 9999.
        nowMs = std::min(std::max(nowMs, DateTimeToMSecs(At(1950, 1, 1))), DateTimeToMSecs(At(9000, 1, 1)));
        const bool fromNow = pick(0, 3) == 0;

        TVTask t;
        t.FrequencyUnit = unit;
        t.Interval = interval;
        t.NextRun = MSecsToDateTime(base);
        now = MSecsToDateTime(nowMs);
        // The reference is computed from NextRun before Reschedule overwrites it, and both read
        // the same hooked now.
        const TDateTime expected = Stepped(unit, interval, t.NextRun, fromNow);
        t.Reschedule(true, fromNow);
        // ASSERT stops at the first mismatch, and the message carries everything needed to rebuild
        // that case.
        ASSERT_EQ(Show(t.NextRun), Show(expected))
            << "case " << i << ": unit " << unit << ", interval " << interval << ", NextRun "
            << Show(MSecsToDateTime(base)) << ", now " << Show(now) << (fromNow ? ", from now" : "");
    }
}
