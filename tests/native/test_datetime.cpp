/*
 * Checks date and time functions on a double whose integer part counts days from 30 December 1899
 * and whose fraction is the time of day, for values on both sides of that day. Helpers build a
 * value with EncodeDate, EncodeTime and ComposeDateTime and check it by decoding it back with
 * DecodeDate and DecodeTime. Cases cover every day of years 1 to 9999, rejection of parts out of
 * range and of values no date can hold, rounding to the nearest millisecond before decoding, month
 * steps, format tokens and default texts. The last test sets a hook for Now and clears it before
 * reading the local clock.
 */
#include "classlib/DateTime.h"
#include "classlib/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <string>

namespace {

struct Ymd { int y, m, d; };
struct Hmsz { int h, n, s, z; };

::testing::AssertionResult DecodesTo(TDateTime dt, Ymd date, Hmsz time) {
    int y, m, d, h, n, s, z;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, z);
    if (y == date.y && m == date.m && d == date.d && h == time.h && n == time.n && s == time.s && z == time.z)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << Format("%.17g decodes as %04d-%02d-%02d %02d:%02d:%02d.%03d", dt.Val, y, m, d, h, n, s, z);
}

// Both encoders throw EConvertError on a part out of range, so a bad case fails by exception
// instead of building a wrong value.
TDateTime At(Ymd d, Hmsz t) { return ComposeDateTime(EncodeDate(d.y, d.m, d.d), EncodeTime(t.h, t.n, t.s, t.z)); }

// Passes only if op throws EConvertError with exactly that message; an exception of another type
// is not caught and ends the test.
void ExpectConvertError(void (*op)(), const char* message) {
    try {
        op();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, message);
    }
}

}  // namespace

TEST(DateTime, EncodeDateCountsDaysFrom30December1899) {
    struct Case { Ymd date; double serial; };
    // 30 December 1899 is 0, so 31 December is 1 and 1 January 1900 is 2; 1900 is no leap year, so
    // 1 March is 2 + 31 + 28 = 61.
    const Case cases[] = {
        {{1899, 12, 30}, 0},        {{1899, 12, 29}, -1},     {{1900, 1, 1}, 2},
        {{1900, 3, 1}, 61},         {{2000, 1, 1}, 36526},    {{2024, 2, 29}, 45351},
        {{9999, 12, 31}, 2958465},  {{1, 1, 1}, -693593},     {{1800, 1, 1}, -36522},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.date.y, c.date.m, c.date.d).Val, c.serial) << c.date.y << "-" << c.date.m;
        EXPECT_TRUE(DecodesTo(c.serial, c.date, {0, 0, 0, 0}));
    }
}

TEST(DateTime, EveryDayOfYears1To9999DecodesToItselfAndFollowsTheDayBefore) {
    // Starting one below 1 January of year 1 lets the first date be checked like the rest: each
    // must be exactly one more than the one before, so no day is skipped or repeated over about
    // 3.65 million dates.
    double previous = EncodeDate(1, 1, 1).Val - 1;
    for (int y = 1; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                const double v = EncodeDate(y, m, d).Val;
                ASSERT_EQ(v, previous + 1) << y << "-" << m << "-" << d;
                int yy, mm, dd;
                DecodeDate(v, yy, mm, dd);
                ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
                previous = v;
            }
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
}

TEST(DateTime, EncodeRejectsPartsOutOfRange) {
    // Each date breaks one rule: year outside 1 to 9999, month outside 1 to 12, day outside its
    // month, or 29 February in a year that is not leap, 1900 included.
    const Ymd badDates[] = {{0, 1, 1}, {10000, 1, 1}, {2024, 0, 1}, {2024, 13, 1}, {2024, 1, 0},
                            {2024, 1, 32}, {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {-1, 1, 1}};
    for (const Ymd& d : badDates) {
        // out starts at 123.0 so the check after each failure shows that a failed encode leaves it
        // untouched.
        TDateTime out(123.0);
        EXPECT_FALSE(TryEncodeDate(d.y, d.m, d.d, out)) << d.y << "-" << d.m << "-" << d.d;
        EXPECT_EQ(out.Val, 123.0);
    }
    const Hmsz badTimes[] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, -1, 0, 0},
                             {0, 0, 60, 0}, {0, 0, -1, 0}, {0, 0, 0, 1000}, {0, 0, 0, -1}};
    for (const Hmsz& t : badTimes) {
        TDateTime out(123.0);
        EXPECT_FALSE(TryEncodeTime(t.h, t.n, t.s, t.z, out)) << t.h << ":" << t.n << ":" << t.s << "." << t.z;
        EXPECT_EQ(out.Val, 123.0);
    }
    ExpectConvertError([] { EncodeDate(2023, 2, 29); }, "Invalid argument to date encode");
    ExpectConvertError([] { EncodeTime(23, 59, 60, 0); }, "Invalid argument to time encode");
    // Noon is half a day, and 0.5 is exact in a double.
    EXPECT_EQ(EncodeTime(12, 0, 0, 0).Val, 0.5);
}

TEST(DateTime, DecodingRoundsToTheNearestMillisecondFirst) {
    // On day 0, in this century and near the end of the range, where a double holds the
    // time of day least precisely.
    const Ymd days[] = {{1899, 12, 30}, {2024, 3, 10}, {9999, 12, 30}};
    for (const Ymd& d : days) {
        const double eight = At(d, {8, 0, 0, 0});
        SCOPED_TRACE(Format("%04d-%02d-%02d", d.y, d.m, d.d).c_str());
        // Anything under half a millisecond before 8:00, and exactly half, rounds up to 8:00; 0.6
        // ms before rounds down to 7:59:59.999.
        EXPECT_TRUE(DecodesTo(eight - 1e-7 * OneMillisecond, d, {8, 0, 0, 0}));
        EXPECT_TRUE(DecodesTo(eight - 0.4 * OneMillisecond, d, {8, 0, 0, 0}));
        EXPECT_TRUE(DecodesTo(eight - 0.5 * OneMillisecond, d, {8, 0, 0, 0}));
        EXPECT_TRUE(DecodesTo(eight - 0.6 * OneMillisecond, d, {7, 59, 59, 999}));
        EXPECT_TRUE(DecodesTo(eight + 0.4 * OneMillisecond, d, {8, 0, 0, 0}));

        // The last half millisecond of a day belongs to the next one, for the date too.
        const double midnight = EncodeDate(d.y, d.m, d.d) + 1;
        // Each chosen day has its next day in the same month, so d.d + 1 stays a valid day.
        EXPECT_TRUE(DecodesTo(midnight - 0.4 * OneMillisecond, {d.y, d.m, d.d + 1}, {0, 0, 0, 0}));
        EXPECT_TRUE(DecodesTo(midnight - 0.6 * OneMillisecond, d, {23, 59, 59, 999}));
        // DayOfWeek, DateOf and TimeOf round the same way, so 0.4 ms before midnight already
        // counts as the next day at 0:00.
        EXPECT_EQ(DayOfWeek(midnight - 0.4 * OneMillisecond), DayOfWeek(midnight));
        EXPECT_EQ(DateOf(midnight - 0.4 * OneMillisecond).Val, midnight);
        EXPECT_EQ(TimeOf(midnight - 0.4 * OneMillisecond).Val, 0.0);
    }
}

TEST(DateTime, HalfAMillisecondRoundsUpOnEveryDate) {
    // Exactly half a millisecond is not representable, and whether the stored value lands a
    // hair above or below it depends on the date; it must round up either way.
    for (int y = 1900; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m) {
            // 1 + (y + m) % 28 runs from 1 to 28, a valid day in every month, and moves the day
            // from year to year.
            const int d = 1 + (y + m) % 28;
            // h = 24 places the value half a millisecond before the next midnight, where the date
            // changes too.
            for (int h : {8, 24}) {
                const double v = EncodeDate(y, m, d) + h * OneHour - 0.5 * OneMillisecond;
                // A remainder of 0 modulo 3,600,000 means the value rounded up to a whole hour;
                // rounding down would leave 3,599,999.
                ASSERT_EQ(DateTimeToMSecs(v) % 3600000, 0) << Format("%04d-%02d-%02d %d:00", y, m, d, h);
            }
        }
}

TEST(DateTime, ValuesBefore1899CountTheFractionAsTimeOfDay) {
    // The integer part is the day, the fraction's magnitude the time: -1.25 is 29 Dec 1899 6:00.
    EXPECT_TRUE(DecodesTo(-1.25, {1899, 12, 29}, {6, 0, 0, 0}));
    EXPECT_TRUE(DecodesTo(-0.25, {1899, 12, 30}, {6, 0, 0, 0}));
    EXPECT_TRUE(DecodesTo(-36522.75, {1800, 1, 1}, {18, 0, 0, 0}));
    // -1.9999999999 is day -1 with a fraction 1e-10 of a day, under 0.01 ms, short of a whole day,
    // so it rounds to the next midnight: 30 December 1899 at 0:00.
    EXPECT_TRUE(DecodesTo(-1.9999999999, {1899, 12, 30}, {0, 0, 0, 0}));

    // Milliseconds are a straight line through the epoch, and convert back exactly.
    EXPECT_EQ(DateTimeToMSecs(-1.25), -64800000);
    EXPECT_EQ(DateTimeToMSecs(-0.25), 21600000);
    const int64_t samples[] = {0, 1, -1, 86399999, -86400000, -86400001, -64800000, -59926608000000LL,
                               DateTimeToMSecs(EncodeDate(9999, 12, 31)) + 86399999};
    // Each sample must survive the round trip exactly, up to the last millisecond of 31 December
    // 9999.
    for (int64_t ms : samples) EXPECT_EQ(DateTimeToMSecs(MSecsToDateTime(ms)), ms) << ms;
    EXPECT_EQ(MSecsToDateTime(-64800000).Val, -1.25);

    // Days count from Sunday as 1, so Friday is 6.
    EXPECT_EQ(DayOfWeek(-1.25), 6);  // a Friday
    EXPECT_EQ(DropMilliseconds(-1.25 - 0.75 * OneSecond).Val, -1.25);  // 6:00:00.750
}

TEST(DateTime, ComposeDateTimeJoinsADayAndATimeOfDayOnBothSidesOf1899) {
    struct Case {
        // date supplies only the day and time only the time of day; day and at are what the
        // composed value must decode to.
        TDateTime date, time;
        Ymd day;
        Hmsz at;
    } cases[] = {
        {EncodeDate(1850, 1, 2), EncodeTime(3, 4, 5, 0), {1850, 1, 2}, {3, 4, 5, 0}},
        {EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0), {1899, 12, 29}, {6, 0, 0, 0}},
        {EncodeDate(1899, 12, 30), EncodeTime(23, 59, 59, 999), {1899, 12, 30}, {23, 59, 59, 999}},
        {EncodeDate(2024, 2, 29), EncodeTime(12, 0, 0, 0), {2024, 2, 29}, {12, 0, 0, 0}},
        {EncodeDate(1, 1, 1), EncodeTime(0, 0, 1, 0), {1, 1, 1}, {0, 0, 1, 0}},
        // Only the day of the first and the time of day of the second count.
        {-1.25, 2.5, {1899, 12, 29}, {12, 0, 0, 0}},
        {EncodeDate(1800, 1, 1).Val - 0.75, -3.25, {1800, 1, 1}, {6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // For -1.25 and 2.5 the day is 29 December 1899 and the fraction .5 gives 12:00; for 1
        // January 1800 less 0.75 and -3.25 the day stays 1 January 1800 and the fraction .25 gives
        // 6:00.
        const TDateTime v = ComposeDateTime(c.date, c.time);
        EXPECT_TRUE(DecodesTo(v, c.day, c.at));
        // Composing a result with itself must give the same moment back.
        EXPECT_TRUE(DecodesTo(ComposeDateTime(v, v), c.day, c.at)) << "composed twice";
    }
    // Day -1 at 6:00 is -1 - 0.25, not -1 + 0.25: before 1899 the fraction is taken away from
    // zero.
    EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)).Val, -1.25);
}

TEST(DateTime, ValuesNoDateCanHoldAreRejected) {
    // NaN, both infinities and 1e300 lie outside any date, and converting them must throw instead
    // of giving a number.
    for (double v : {double(NAN), double(INFINITY), -double(INFINITY), 1e300}) EXPECT_THROW(DateTimeToMSecs(v), EConvertError) << v;
}

TEST(DateTime, DayOfWeekStartsOnSunday) {
    struct Case { Ymd date; int dow; };
    const Case cases[] = {
        {{1899, 12, 30}, 7}, {{1899, 12, 31}, 1}, {{1900, 1, 1}, 2}, {{2000, 1, 1}, 7},
        {{2024, 2, 29}, 5},  {{1800, 1, 1}, 4},   {{1, 1, 1}, 2},     {{9999, 12, 31}, 6},
    };
    for (const Case& c : cases) {
        // 30 December 1899 is a Saturday, 7 when Sunday is 1; the time of day, up to 23:59:59,
        // must not change the result.
        EXPECT_EQ(DayOfWeek(At(c.date, {0, 0, 0, 0})), c.dow) << c.date.y << "-" << c.date.m << "-" << c.date.d;
        EXPECT_EQ(DayOfWeek(At(c.date, {23, 59, 59, 0})), c.dow) << c.date.y << "-" << c.date.m << "-" << c.date.d;
    }
}

TEST(DateTime, IncMonthClampsTheDayAndKeepsTheTime) {
    struct Case { Ymd from; int months; Ymd to; };
    // The day is clamped to the target month: 31 January plus one month is 29 February 2024 but 28
    // February 2023, and 29 February 2024 plus 12 months is 28 February 2025 while plus 48 is 29
    // February 2028.
    const Case cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
        {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2024, 5, 31}, 1, {2024, 6, 30}},
        {{2024, 12, 15}, 1, {2025, 1, 15}},  {{2024, 1, 15}, -1, {2023, 12, 15}},
        {{2024, 2, 29}, 12, {2025, 2, 28}},  {{2024, 2, 29}, 48, {2028, 2, 29}},
        {{2024, 6, 10}, -30, {2021, 12, 10}}, {{2024, 6, 10}, 0, {2024, 6, 10}},
        {{1899, 12, 30}, -1, {1899, 11, 30}}, {{1, 1, 31}, 1, {1, 2, 28}},
    };
    for (const Case& c : cases) {
        // Every case moves 13:45:30.250, so the test also shows the time of day is kept.
        const TDateTime moved = IncMonth(At(c.from, {13, 45, 30, 250}), c.months);
        EXPECT_TRUE(DecodesTo(moved, c.to, {13, 45, 30, 250})) << c.from.y << "-" << c.from.m << " + " << c.months;
    }
    // Stepping past 9999 forward or year 1 backward throws, and so does INT_MAX months.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), INT_MAX), EConvertError);
}

TEST(DateTime, DropMillisecondsKeepsWholeSecondsAfterRounding) {
    const Ymd d{2024, 3, 10};
    // DropMilliseconds rounds to the nearest millisecond first: .999 drops to :00, but .999 plus
    // 0.6 ms rounds to the next second, and at 23:59:59.999 into the next day.
    EXPECT_TRUE(DecodesTo(DropMilliseconds(At(d, {10, 0, 0, 999})), d, {10, 0, 0, 0}));
    EXPECT_TRUE(DecodesTo(DropMilliseconds(At(d, {10, 0, 0, 999}) + 0.6 * OneMillisecond), d, {10, 0, 1, 0}));
    EXPECT_TRUE(DecodesTo(DropMilliseconds(At(d, {23, 59, 59, 999}) + 0.6 * OneMillisecond), {2024, 3, 11},
                          {0, 0, 0, 0}));
    EXPECT_EQ(DateTimeToMSecs(DropMilliseconds(At(d, {10, 0, 0, 0}))), DateTimeToMSecs(At(d, {10, 0, 0, 0})));
}

// Tokens match in either case; one letter gives no padding, two pad to two digits and zzz to
// three; yyyy pads the year to four digits and yy keeps its last two.
TEST(DateTime, FormatDateTimeTokens) {
    const TDateTime morning = At({2024, 3, 5}, {9, 7, 4, 32});
    const TDateTime evening = At({2024, 11, 25}, {21, 30, 0, 5});
    struct Case { const char* format; TDateTime dt; const char* want; };
    // am/pm, AM/PM and Am/Pm print in the case written and ampm in upper case, with the hour in
    // 12-hour form so 0 and 12 both read 12; other characters and an empty format pass through
    // unchanged.
    const Case cases[] = {
        {"d/m/yy", morning, "5/3/24"},
        {"dd/mm/yyyy", morning, "05/03/2024"},
        {"DD.MM.YYYY", morning, "05.03.2024"},
        {"h:n:s.z", morning, "9:7:4.32"},
        {"hh:nn:ss.zzz", morning, "09:07:04.032"},
        {"hh:nn", evening, "21:30"},
        {"h:nn am/pm", evening, "9:30 pm"},
        {"h:nn AM/PM", morning, "9:07 AM"},
        {"h:nn Am/Pm", evening, "9:30 Pm"},
        {"h:nn ampm", evening, "9:30 PM"},
        {"hh AMPM", At({2024, 1, 1}, {0, 0, 0, 0}), "12 AM"},
        {"h ampm", At({2024, 1, 1}, {12, 0, 0, 0}), "12 PM"},
        {"yyyy-mm-dd", EncodeDate(987, 6, 1), "0987-06-01"},
        {"yy", EncodeDate(2007, 1, 1), "07"},
        {"[x] - , ; @", morning, "[x] - , ; @"},
        {"", morning, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.dt), c.want) << c.format;
}

TEST(DateTime, DefaultTextsUseMonthFirstDatesAnd12HourTimes) {
    struct Case { TDateTime dt; const char* date; const char* time; const char* both; };
    // Dates print month first as mm/dd/yyyy and times as h:nn:ss AM/PM; DateTimeToStr drops the
    // time only at exact midnight, so 1 ms past it prints the time.
    const Case cases[] = {
        {At({2024, 3, 5}, {9, 5, 0, 0}), "03/05/2024", "9:05:00 AM", "03/05/2024 9:05:00 AM"},
        {At({2024, 3, 5}, {0, 0, 5, 0}), "03/05/2024", "12:00:05 AM", "03/05/2024 12:00:05 AM"},
        {At({2024, 3, 5}, {13, 0, 0, 0}), "03/05/2024", "1:00:00 PM", "03/05/2024 1:00:00 PM"},
        {At({2024, 3, 5}, {0, 0, 0, 0}), "03/05/2024", "12:00:00 AM", "03/05/2024"},
        {At({2024, 3, 5}, {0, 0, 0, 1}), "03/05/2024", "12:00:00 AM", "03/05/2024 12:00:00 AM"},
        // Rounds into the next day, so it is that day's midnight.
        {EncodeDate(2024, 3, 6) - 0.4 * OneMillisecond, "03/06/2024", "12:00:00 AM", "03/06/2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateToStr(c.dt), c.date);
        EXPECT_EQ(TimeToStr(c.dt), c.time);
        EXPECT_EQ(DateTimeToStr(c.dt), c.both);
    }
}

TEST(DateTime, NowFollowsTheHookOrTheLocalClock) {
    const TDateTime fixed = At({2024, 7, 4}, {12, 0, 0, 0});
    // While the hook is set, Now returns its value as it is; after nullptr the checks below expect
    // the local clock.
    SetNowHook([fixed] { return fixed; });
    EXPECT_EQ(Now().Val, fixed.Val);
    SetNowHook(nullptr);

    // Compare with the C library's local time, read between two calls of Now().
    const TDateTime before = Now();
    const std::time_t t = std::time(nullptr);
    const TDateTime after = Now();
    // tm_sec can reach 60 for a leap second, which EncodeTime rejects, so it is capped at 59.
    std::tm tm = *std::localtime(&t);
    const TDateTime local = At({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
                               {tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0});
    EXPECT_LE(before.Val, after.Val);
    // local drops the milliseconds of t, read between the two calls: after must be at least local,
    // less one millisecond for rounding, and before less than a second past local.
    EXPECT_GE(after.Val, local.Val - OneMillisecond);
    EXPECT_LT(before.Val, local.Val + OneSecond);
    EXPECT_LT(after.Val - before.Val, OneSecond);
}
