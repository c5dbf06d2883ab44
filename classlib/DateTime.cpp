/*
 * Converts the double date-time (whole days since 30 December 1899, with the time of day as the
 * fraction) to and from calendar fields, integer milliseconds and text. Every decoder, formatter
 * and day-based function first goes through DateTimeToMSecs, which rounds to the millisecond. The
 * result is then split with FloorDiv and FloorMod into a floored day number and the milliseconds
 * into that day, so values before 1899 decode correctly. Calendar arithmetic works on integer day
 * numbers, Now reads a replaceable clock hook under a mutex, and FormatDateTime scans the format
 * token by token.
 */
#include "DateTime.h"

#include "SysUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

AnsiString ShortDateFormat = "mm/dd/yyyy";
AnsiString LongTimeFormat = "h:nn:ss AMPM";

// C++ division truncates towards zero, so the quotient steps down one when there is a remainder
// and the signs differ: -7 / 2 gives -3, corrected to -4, and FloorMod(-7, 2) = -7 - (-8) = 1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Proleptic Gregorian calendar (H. Hinnant's civil algorithms, shifted from 1 January 1970 to
// 30 December 1899, which lies 25569 days before it).
int64_t DayNumberFromDate(int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls last. Worked through for 1 January 1900: y = 1899, era 4, yoe 299, doy 306, doe
    // 109513, and 584388 + 109513 - 719468 + 25569 = 2.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: (153 * months + 2) / 5 gives the running day count of the
    // 31/30-day months from March on.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

void DateFromDayNumber(int64_t dayNumber, int64_t& year, int& month, int& day) {
    const int64_t z = dayNumber - 25569 + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Removes the leap days at the 4-, 100- and 400-year points of the era before dividing by 365,
    // so the last day of a leap year still lands in its own year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

namespace {

constexpr int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;

void CivilFromDays(int64_t dayNumber, int& year, int& month, int& day) {
    int64_t y;
    DateFromDayNumber(dayNumber, y, month, day);
    year = static_cast<int>(y);
}

// The split every decoder and formatter works from: whole days since the epoch (floored) and
// milliseconds into that day.
struct Parts {
    int year, month, day, hour, min, sec, msec;
};

// For -1.25, DateTimeToMSecs gives -64800000. The floored day is -1 (29 December) and FloorMod
// leaves 21600000, which is 6:00.
Parts Split(TDateTime dt) {
    const int64_t ms = DateTimeToMSecs(dt);
    Parts p;
    CivilFromDays(FloorDiv(ms, MSecsPerDay), p.year, p.month, p.day);
    int64_t t = FloorMod(ms, MSecsPerDay);
    p.msec = static_cast<int>(t % 1000);
    t /= 1000;
    p.sec = static_cast<int>(t % 60);
    t /= 60;
    p.min = static_cast<int>(t % 60);
    p.hour = static_cast<int>(t / 60);
    return p;
}

[[noreturn]] void DateEncodeError() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void TimeEncodeError() { throw EConvertError("Invalid argument to time encode"); }

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // Dates outside years 1 to 9999 are refused, as is any day past the month's length, such as 29
    // February in a non-leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = TDateTime(static_cast<double>(DayNumberFromDate(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // Only the fraction of a day: 12:00 is 43200000 / 86400000 = 0.5.
    const int64_t ms = ((hour * 60LL + min) * 60 + sec) * 1000 + msec;
    out = TDateTime(static_cast<double>(ms) / MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) DateEncodeError();
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r)) TimeEncodeError();
    return r;
}

int64_t DateTimeToMSecs(TDateTime dt) {
    const double v = dt.Val;
    // About 2.7 million years either way; beyond that the value is garbage, and converting it
    // to an integer would be undefined.
    if (!(std::fabs(v) < 1e9)) throw EConvertError(Format("'%g' is not a valid date and time", v));
    // The integer part is the day and the fraction's magnitude the time of day, also before
    // 1899 where the value is negative (-1.25 is 29 December 1899, 6:00).
    const double day = std::trunc(v);
    // The magnitude of the fraction is used, so -1.25 and 1.25 both carry 6:00.
    const double ms = std::fabs(v - day) * static_cast<double>(MSecsPerDay);  // v - day is exact
    double whole = std::floor(ms);
    // Round half up. A value meant to lie exactly on a half millisecond is stored a few units
    // in the last place either side of it, so those count as the half too; otherwise 8:00 less
    // half a millisecond would decode as 7:59:59.999 or 8:00:00.000 depending on the date.
    const double a = std::fabs(v);
    // The tolerance is twice the gap between neighbouring doubles at this magnitude, expressed in
    // milliseconds, with a tiny floor for values near zero.
    const double slack = 2 * (std::nextafter(a, 2 * a + 1) - a) * MSecsPerDay + 1e-7;
    if (ms - whole >= 0.5 - slack) whole += 1;
    // Whole may round up to a full day (86400000), which then carries into the next day when the
    // caller floors by MSecsPerDay.
    return static_cast<int64_t>(day) * MSecsPerDay + static_cast<int64_t>(whole);
}

TDateTime MSecsToDateTime(int64_t ms) {
    // The inverse of DateTimeToMSecs: the floored day, plus the time for days from 0 on and minus
    // it before, so -64800000 gives -1 - 0.25 = -1.25.
    const int64_t day = FloorDiv(ms, MSecsPerDay);
    const double time = static_cast<double>(FloorMod(ms, MSecsPerDay)) / MSecsPerDay;
    return TDateTime(day >= 0 ? day + time : day - time);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    const Parts p = Split(dt);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    const Parts p = Split(dt);
    hour = p.hour;
    min = p.min;
    sec = p.sec;
    msec = p.msec;
}

int DayOfWeek(TDateTime dt) {
    // Day 0, 30 December 1899, was a Saturday (7).
    const int64_t day = FloorDiv(DateTimeToMSecs(dt), MSecsPerDay);
    // Day 0 gives FloorMod(6, 7) + 1 = 7 (Saturday); day -1 gives 6 (Friday).
    return static_cast<int>(FloorMod(day + 6, 7)) + 1;
}

TDateTime DateOf(TDateTime dt) {
    // Flooring the milliseconds to a day boundary keeps the day of a negative value: -1.25 becomes
    // -1.0.
    return MSecsToDateTime(FloorDiv(DateTimeToMSecs(dt), MSecsPerDay) * MSecsPerDay);
}

TDateTime TimeOf(TDateTime dt) { return MSecsToDateTime(FloorMod(DateTimeToMSecs(dt), MSecsPerDay)); }

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    const int64_t day = FloorDiv(DateTimeToMSecs(date), MSecsPerDay);
    return MSecsToDateTime(day * MSecsPerDay + FloorMod(DateTimeToMSecs(time), MSecsPerDay));
}

TDateTime DropMilliseconds(TDateTime dt) {
    const int64_t ms = DateTimeToMSecs(dt);
    // FloorMod truncates to the second within the day, also before 1899: -64800500 (5:59:59.500 on
    // day -1) becomes -64801000, which is 5:59:59.000.
    return MSecsToDateTime(ms - FloorMod(ms, 1000));
}

TDateTime IncMonth(TDateTime dt, int months) {
    const int64_t ms = DateTimeToMSecs(dt);
    int y, m, d;
    CivilFromDays(FloorDiv(ms, MSecsPerDay), y, m, d);
    // Months are counted from year 0 as one integer. For example, 31 January 2024 plus 1 gives
    // 2024 * 12 + 1, which is February 2024, and the day is then clamped to 29.
    const int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    const int64_t ny = FloorDiv(total, 12);
    const int nm = static_cast<int>(FloorMod(total, 12)) + 1;
    if (ny < 1 || ny > 9999) DateEncodeError();
    const int year = static_cast<int>(ny);
    const int day = d < DaysInMonth(year, nm) ? d : DaysInMonth(year, nm);
    return MSecsToDateTime(DayNumberFromDate(year, nm, day) * MSecsPerDay + FloorMod(ms, MSecsPerDay));
}

namespace {

std::mutex& HookMutex() {
    static std::mutex m;
    return m;
}

std::function<TDateTime()>& Hook() {
    static std::function<TDateTime()> h;
    return h;
}

TDateTime SystemNow() {
    using namespace std::chrono;
    const int64_t unixMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // FloorDiv keeps the seconds correct for instants before 1970, where the millisecond count is
    // negative.
    const std::time_t secs = static_cast<std::time_t>(FloorDiv(unixMs, 1000));
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second stays in its minute
    const int64_t day = DayNumberFromDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // The broken-down local time supplies the date and the whole seconds; the milliseconds come
    // from the system clock's own count.
    const int64_t msOfDay = ((tm.tm_hour * 60LL + tm.tm_min) * 60 + sec) * 1000 + FloorMod(unixMs, 1000);
    return MSecsToDateTime(day * MSecsPerDay + msOfDay);
}

}  // namespace

TDateTime Now() {
    // The hook is copied under the lock so that SetNowHook on another thread cannot change it
    // while it is being called.
    std::function<TDateTime()> hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    // Called outside the lock so that a hook may itself set or clear the hook.
    return hook ? hook() : SystemNow();
}

void SetNowHook(std::function<TDateTime()> hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

namespace {

// Only ASCII letters are lowered, so bytes above 127 pass unchanged whatever the locale.
unsigned char LowerByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// The token must be given in lower case; a token running past the end of s does not match.
bool TokenAt(const AnsiString& s, size_t i, const char* tok) {
    for (size_t k = 0; tok[k]; ++k)
        if (i + k >= s.size() || LowerByte(s[i + k]) != static_cast<unsigned char>(tok[k])) return false;
    return true;
}

// Zeros are prepended up to the width; longer numbers are not cut.
void Pad(AnsiString& out, int value, int width) {
    AnsiString digits = IntToStr(value);
    if (digits.Length() < width) out.append(static_cast<size_t>(width - digits.Length()), '0');
    out += digits;
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt) {
    const Parts p = Split(dt);
    const AnsiString lower = format.LowerCase();
    // The 12-hour switch is decided once for the whole format, so one am/pm marker anywhere makes
    // every h token 12-hour: hour 0 prints as 12 and hour 13 as 1.
    const bool twelveHour = lower.find("am/pm") != std::string::npos || lower.find("ampm") != std::string::npos;
    int hour = p.hour;
    if (twelveHour) {
        hour %= 12;
        if (hour == 0) hour = 12;
    }

    AnsiString out;
    size_t i = 0;
    while (i < format.size()) {
        // Longest token first at every position.
        if (TokenAt(format, i, "am/pm")) {
            // The marker keeps the letter case the format gives it ("AM/PM", "am/pm").
            out += format.substr(p.hour < 12 ? i : i + 3, 2);
            i += 5;
        } else if (TokenAt(format, i, "ampm")) {
            // This marker is always upper case.
            out += p.hour < 12 ? "AM" : "PM";
            i += 4;
        } else if (TokenAt(format, i, "yyyy")) {
            Pad(out, p.year, 4);
            i += 4;
        } else if (TokenAt(format, i, "yy")) {
            // Only the last two digits are kept: 2024 gives "24".
            Pad(out, p.year % 100, 2);
            i += 2;
        } else if (TokenAt(format, i, "zzz")) {
            Pad(out, p.msec, 3);
            i += 3;
        } else {
            int value;
            switch (LowerByte(format[i])) {
            case 'd': value = p.day; break;
            // The letter m always means the month; minutes use n.
            case 'm': value = p.month; break;
            case 'h': value = hour; break;
            case 'n': value = p.min; break;
            case 's': value = p.sec; break;
            case 'z': value = p.msec; break;
            default:
                out += format[i++];
                continue;
            }
            // A doubled letter pads to two digits ("zz" is just z twice).
            const bool twice = LowerByte(format[i]) != 'z' && i + 1 < format.size() &&
                               LowerByte(format[i + 1]) == LowerByte(format[i]);
            Pad(out, value, twice ? 2 : 1);
            i += twice ? 2 : 1;
        }
    }
    return out;
}

AnsiString DateToStr(TDateTime dt) { return FormatDateTime(ShortDateFormat, dt); }
AnsiString TimeToStr(TDateTime dt) { return FormatDateTime(LongTimeFormat, dt); }

AnsiString DateTimeToStr(TDateTime dt) {
    // Midnight is tested after rounding, so a value a fraction of a millisecond short of midnight
    // also prints without a time.
    if (FloorMod(DateTimeToMSecs(dt), MSecsPerDay) == 0) return DateToStr(dt);
    return DateToStr(dt) + " " + TimeToStr(dt);
}
