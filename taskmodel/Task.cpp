#include "taskmodel/Task.h"

#include "classlib/SysUtils.h"

#include <algorithm>

namespace {

// All schedule arithmetic is done on whole milliseconds since 30 December 1899: adding days
// or seconds to a floating-point date drifts, and stepping one interval at a time is far too
// slow for a small interval left idle for long (a year of one-second steps is 31 million).
constexpr int64_t MsPerSecond = 1000;
constexpr int64_t MsPerMinute = 60 * MsPerSecond;
constexpr int64_t MsPerDay = 24 * 60 * MsPerMinute;

// 1 January 0001 and 31 December 9999 as day numbers; nothing schedules outside them.
constexpr int64_t FirstDay = -693593;
constexpr int64_t LastDay = 2958465;
constexpr int64_t MinMs = FirstDay * MsPerDay;
constexpr int64_t MaxMs = LastDay * MsPerDay + MsPerDay - MsPerSecond;  // 23:59:59


// Clamped first: a hand-edited file or a wild clock must not overflow the conversion.
int64_t ToMs(TDateTime dt) {
    const double v = dt.Val;
    if (!(v >= static_cast<double>(FirstDay))) return MinMs;  // also NaN
    if (v > static_cast<double>(LastDay + 1)) return MaxMs;
    return std::min(DateTimeToMSecs(dt), MaxMs);
}

int64_t NowMs() { return ToMs(Now()); }

TDateTime FromMs(int64_t ms) { return MSecsToDateTime(ms); }

int MonthLength(int64_t monthIndex) {  // monthIndex = year * 12 + month - 1
    const int64_t y = FloorDiv(monthIndex, 12);
    const int m = static_cast<int>(FloorMod(monthIndex, 12)) + 1;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return lengths[m - 1];
}

constexpr int64_t LastMonthIndex = 9999 * 12 + 11;

// Each round jumps past the now it read; it takes another only when the clock has moved past
// the result meanwhile. A clock that keeps outrunning the arithmetic (only a test hook can)
// must not hold the caller here: the next reschedule moves on from where this one stopped.
constexpr int MaxRounds = 100;

// Day of week with day 0 (30 December 1899) a Saturday: 0 Saturday, 1 Sunday, 2..6 Monday..Friday.
int WeekPos(int64_t day) { return static_cast<int>(FloorMod(day, 7)); }

// Working days and weekend days are numbered consecutively so that a block of k steps is an
// addition of k. A day outside the set gets the number of the last such day before it: one
// step from a Saturday lands where one step from the Friday before does.
struct DaySet {
    int perWeek;
    int64_t (*index)(int64_t day);
    int64_t (*day)(int64_t index);
    bool (*contains)(int64_t day);
};

const DaySet WorkingDays = {
    5,
    [](int64_t day) -> int64_t {
        const int64_t w = FloorDiv(day, 7);
        const int p = WeekPos(day);
        return p >= 2 ? 5 * w + (p - 2) : 5 * w - 1;
    },
    [](int64_t index) -> int64_t { return 7 * FloorDiv(index, 5) + 2 + FloorMod(index, 5); },
    [](int64_t day) { return WeekPos(day) >= 2; },
};

const DaySet WeekendDays = {
    2,
    [](int64_t day) -> int64_t {
        const int64_t w = FloorDiv(day, 7);
        const int p = WeekPos(day);
        return p <= 1 ? 2 * w + p : 2 * w + 1;
    },
    [](int64_t index) -> int64_t { return 7 * FloorDiv(index, 2) + FloorMod(index, 2); },
    [](int64_t day) { return WeekPos(day) <= 1; },
};

// AddSeconds, AddMinutes, AddDays: while now >= NextRun, NextRun = NextRun with its
// milliseconds dropped + count units. After the first step every value is on the
// whole-second grid of the base, so the k-th step is grid + k*step; now is read again after
// each jump, as the clock may have moved on.
void StepOnGrid(TVTask& task, int64_t unitMs, int64_t count, TDateTime base) {
    task.NextRun = base;
    int64_t cur = ToMs(base);
    const int64_t grid = FloorDiv(cur, MsPerSecond) * MsPerSecond;
    // A step longer than the whole calendar saturates anyway; the cap keeps products in range.
    const int64_t step = std::min(std::max<int64_t>(count, 1), (MaxMs - MinMs) / unitMs + 1) * unitMs;
    for (int round = 0; round < MaxRounds; ++round) {
        const int64_t now = NowMs();
        if (now < cur) break;
        const int64_t i = (now - grid) / step + 1;  // first step after now; now >= cur >= grid
        const int64_t next = i > (MaxMs - grid) / step ? MaxMs : grid + i * step;
        if (next <= cur) break;  // saturated at the end of the calendar
        cur = next;
        task.NextRun = FromMs(cur);
    }
}

// AddWeekdays, AddWeekendDays: blocks of count steps, each to the next day of the set at the
// same time of day, until after now (read once).
void StepBlocks(TVTask& task, const DaySet& set, int64_t count, TDateTime base) {
    const int64_t now = NowMs();
    const int64_t ms = ToMs(base);
    const int64_t baseDay = FloorDiv(ms, MsPerDay);
    const int64_t timeOfDay = ms - baseDay * MsPerDay;
    const int64_t k = std::min<int64_t>(std::max<int64_t>(count, 1),
                                        (LastDay - FirstDay) / 7 * set.perWeek + set.perWeek);
    const int64_t from = set.index(baseDay);

    // The first index of the set whose moment lies after now.
    const int64_t nowDay = FloorDiv(now, MsPerDay);
    int64_t target = set.index(nowDay);
    if (!(set.contains(nowDay) && timeOfDay > now - nowDay * MsPerDay)) ++target;

    const int64_t blocks = target <= from ? 1 : std::max<int64_t>(1, (target - from + k - 1) / k);
    const int64_t day = set.day(from + blocks * k);
    task.NextRun = day > LastDay ? FromMs(MaxMs) : FromMs(day * MsPerDay + timeOfDay);
}

}  // namespace

TVTask::TVTask() : NextRun(Now()) {}

TVTask::TVTask(TDateTime nextRun) : NextRun(nextRun) {}

AnsiString TVTask::GetFrequencyText() const {
    if (Repeat == 0) return "Once";
    static const char* const singular[] = {
        "Every minute", "Every hour", "Every day", "Every week", "Every weekday", "Every weekend",
        "Every bi-week", "Every month", "Every quarter", "Every year", "Every second"};
    static const char* const plural[] = {
        "minutes", "hours", "days", "weeks", "weekdays", "weekend",
        "bi-weeks", "months", "quarters", "years", "seconds"};
    const bool known = FrequencyUnit >= 0 && FrequencyUnit <= 10;
    if (Interval <= 1) return known ? singular[FrequencyUnit] : "";
    return "Every " + IntToStr(Interval) + " " + (known ? plural[FrequencyUnit] : "");
}

void TVTask::Reschedule(bool advance, bool fromNow) {
    const TDateTime now = Now();
    if (!advance) {
        NextRun = now;
        return;
    }
    const TDateTime base = fromNow ? now : NextRun;
    // A hand-edited file can carry 0 or less, which would never reach a time after now.
    const int64_t n = Interval < 1 ? 1 : Interval;
    switch (FrequencyUnit) {
        case fuMinutes: AddMinutes(n, base); break;
        case fuHours: AddMinutes(60 * n, base); break;
        case fuDays: AddDays(n, base); break;
        case fuWeeks: AddDays(7 * n, base); break;
        case fuWeekdays: AddWeekdays(n, base); break;
        case fuWeekendDays: AddWeekendDays(n, base); break;
        case fuBiWeeks: AddDays(14 * n, base); break;
        case fuMonths: AddMonths(n, base); break;
        case fuQuarters: AddMonths(3 * n, base); break;
        case fuYears: AddMonths(12 * n, base); break;
        case fuSeconds: AddSeconds(n, base); break;
        default: break;
    }
}

void TVTask::AddSeconds(int64_t count, TDateTime base) { StepOnGrid(*this, MsPerSecond, count, base); }
void TVTask::AddMinutes(int64_t count, TDateTime base) { StepOnGrid(*this, MsPerMinute, count, base); }
void TVTask::AddDays(int64_t count, TDateTime base) { StepOnGrid(*this, MsPerDay, count, base); }

void TVTask::AddWeekdays(int64_t count, TDateTime base) { StepBlocks(*this, WorkingDays, count, base); }
void TVTask::AddWeekendDays(int64_t count, TDateTime base) { StepBlocks(*this, WeekendDays, count, base); }

// Each step adds count months to the previous result and clamps its day to the month's
// length, so a clamped day stays clamped. Months wholly before now's month are skipped in
// one jump; only their lengths are looked at, and only while the day can still shrink.
void TVTask::AddMonths(int64_t count, TDateTime base) {
    const int64_t ms = ToMs(base);
    const int64_t baseDay = FloorDiv(ms, MsPerDay);
    const int64_t timeOfDay = ms - baseDay * MsPerDay;
    int64_t year;
    int month, day;
    DateFromDayNumber(baseDay, year, month, day);
    const int64_t k = std::min<int64_t>(std::max<int64_t>(count, 1), LastMonthIndex + 1);
    int64_t index = year * 12 + month - 1;

    auto moment = [&]() {
        return DayNumberFromDate(FloorDiv(index, 12), static_cast<int>(FloorMod(index, 12)) + 1, day) * MsPerDay +
               timeOfDay;
    };
    auto step = [&]() -> bool {
        if (index > LastMonthIndex - k) return false;
        index += k;
        day = std::min(day, MonthLength(index));
        return true;
    };

    if (!step()) {
        NextRun = FromMs(MaxMs);
        return;
    }
    int64_t cur = moment();
    for (int round = 0; round < MaxRounds; ++round) {
        const int64_t now = NowMs();
        if (cur > now) break;
        int64_t nowYear;
        int nowMonth, nowDayOfMonth;
        DateFromDayNumber(FloorDiv(now, MsPerDay), nowYear, nowMonth, nowDayOfMonth);
        const int64_t nowIndex = nowYear * 12 + nowMonth - 1;
        if (nowIndex > index) {
            // Every step that stays before now's month ends at or before now.
            const int64_t skip = (nowIndex - index - 1) / k;
            for (int64_t j = 1; j <= skip && day > 28; ++j)
                day = std::min(day, MonthLength(index + j * k));
            index += skip * k;
        }
        if (!step()) {
            cur = MaxMs;
            break;
        }
        cur = moment();
    }
    NextRun = FromMs(cur);
}
