// TDateTime: local date and time as days since 30 December 1899, the time of day as fraction.
#pragma once

#include "AnsiString.h"
#include <cstdint>
#include <functional>

struct TDateTime {
    double Val = 0.0;
    TDateTime() = default;
    TDateTime(double v) : Val(v) {}
    operator double() const { return Val; }
};

// One day split into the units the schedule uses.
constexpr double OneHour = 1.0 / 24;
constexpr double OneMinute = 1.0 / (24 * 60);
constexpr double OneSecond = 1.0 / (24 * 60 * 60);
constexpr double OneMillisecond = 1.0 / (24 * 60 * 60 * 1000.0);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);

// Both round the value to the nearest millisecond first, so 8:00 stored as 7:59:59.9999999
// decodes as 8:00:00.000.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);

// The day of date with the time of day of time. Before 30 December 1899 a value is the day
// with the time counted away from zero (-1.25 is 29 December 1899, 6:00), so the two must not
// simply be added: that would run the time of day backwards from the next midnight.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Date part and time part (time rounded to the millisecond like the decoders).
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// The value with its milliseconds dropped (whole seconds).
TDateTime DropMilliseconds(TDateTime dt);

// Adds months; a day past the end of the target month becomes its last day; time stays.
TDateTime IncMonth(TDateTime dt, int months);

// Day numbers: whole days since 30 December 1899 (the integer part of a date-time) of
// proleptic Gregorian dates, for exact integer arithmetic on dates of any year.
int64_t DayNumberFromDate(int64_t year, int month, int day);
void DateFromDayNumber(int64_t dayNumber, int64_t& year, int& month, int& day);
// Division rounding towards minus infinity, and its never-negative remainder (for b > 0).
int64_t FloorDiv(int64_t a, int64_t b);
int64_t FloorMod(int64_t a, int64_t b);

// Milliseconds since 30 December 1899 (rounded); the exact integer form of a date-time.
int64_t DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToDateTime(int64_t ms);

// The clock. Tests replace it with SetNowHook; an empty function restores the system clock.
TDateTime Now();
void SetNowHook(std::function<TDateTime()> hook);

// Texts. The short date format is "mm/dd/yyyy" (both programs use it), the long time format
// the usual "h:nn:ss AM/PM". Tokens: d dd m mm yy yyyy h hh n nn s ss z zzz am/pm ampm, and
// '/' ':' and other characters as they are.
extern AnsiString ShortDateFormat;
extern AnsiString LongTimeFormat;
AnsiString FormatDateTime(const AnsiString& format, TDateTime dt);
AnsiString DateToStr(TDateTime dt);
AnsiString TimeToStr(TDateTime dt);
// Date, a blank and the time; the time and its blank are left out at exactly midnight.
AnsiString DateTimeToStr(TDateTime dt);
