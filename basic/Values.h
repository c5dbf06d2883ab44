// Values and conversions: what every stage knows about a script's values.
//
// Takes the Value of Basic.h. Gives the error numbers scripts test for and the helpers that
// raise them, and the conversions between kinds (text, number, whole number, truth), the
// comparison of two values and what a value costs in memory.
#pragma once

#include "basic/Basic.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace basic {

std::string Lower(std::string s);
std::string Upper(std::string s);

// Error numbers scripts have always tested for.
enum : int {
    ErrReturnWithoutGosub = 3, ErrIllegalCall = 5, ErrOverflow = 6, ErrOutOfMemory = 7,
    ErrSubscript = 9, ErrArrayLocked = 10, ErrDivByZero = 11, ErrTypeMismatch = 13, ErrStack = 28,
    ErrNotDefined = 35, ErrBadFileNumber = 52, ErrFileNotFound = 53, ErrFileAlreadyOpen = 55,
    ErrInputPastEnd = 62, ErrBadFileMode = 54, ErrPathNotFound = 76, ErrInvalidPattern = 93, ErrNoMember = 438,
    ErrObjectRequired = 424, ErrWrongArgs = 450, ErrSyntax = 1002, ErrDuplicate = 1041,
};

[[noreturn]] void Raise(int number, const std::string& text);
[[noreturn]] void TypeMismatch();
[[noreturn]] void IllegalCall(const std::string& what = "");
[[noreturn]] void OutOfMemory();
// Out of memory (7) past the length one text may have.
void CheckLength(size_t n);

// A text a script may take for a number ("12", " -1.5e3 ", "&HFF"); its value in *out.
bool IsNumericText(const std::string& s, double* out);
// The dates a value may hold: 1 January 100 to 31 December 9999, as day counts. Before 30
// December 1899 a day count is the day with its time of day counted away from zero (-1.25 is
// 29 December 1899, 6:00), so the first day's times lie below MinDate, down to MinDate - 1.
constexpr double MinDate = -657434.0, MaxDate = 2958466.0;
inline bool InDateRange(double d) { return d > MinDate - 1 && d < MaxDate; }
// A date's place on a straight line of days from 30 December 1899 (29 December 1899, 6:00,
// whose day count is -1.25, lies at -0.75), and back. Arithmetic and comparisons of dates work
// on places, so that a time of day before 1899 runs forward like any other; a day count of 0
// or more is its own place.
double DatePlace(double dayCount);
double DayCountOf(double place);
double ToNumberOf(const Value& v);
int32_t ToLongOf(const Value& v);
// Numbers inline, the rest (texts, dates, errors) through the functions above.
inline double ToNumber(const Value& v) {
    return v.Type == Value::Long || v.Type == Value::Double ? v.Num : ToNumberOf(v);
}
// Round half to even, as every conversion to a whole number has always done.
double RoundEven(double d);
inline int32_t ToLong(const Value& v) {
    // A Long is whole and in range wherever it was made.
    return v.Type == Value::Long ? v.Int : ToLongOf(v);
}
bool ToBoolOf(const Value& v);
inline bool ToBool(const Value& v) {
    return v.Type == Value::Boolean || v.Type == Value::Long ? v.Num != 0 : ToBoolOf(v);
}
// Long, Boolean or Empty: arithmetic on two of them stays whole.
bool IsWhole(const Value& v);
bool IsNumberLike(const Value& v);
// A number with as many digits as it takes to read back as the same double (15 when they do,
// else 16 or 17), where ToText shows 15.
std::string ExactNumberText(double d);
// A number as a Long when it is whole and fits, else as a Double.
Value Number(double d);
// The result of whole-number arithmetic (exact in a double): a Long when it fits 32 bits,
// else the Double it is, as in every language of this family; never an overflow.
Value WholeOrDouble(double r);
// The same of a whole number worked out in 64 bits.
inline Value LongOrDouble(int64_t r) {
    Value v;
    if (r >= INT32_MIN && r <= INT32_MAX) {
        v.Type = Value::Long;
        v.Int = static_cast<int32_t>(r);
    } else {
        v.Type = Value::Double;
    }
    v.Num = static_cast<double>(r);
    return v;
}
// Bytes a value counts against the script's limit: SlotBytes for itself and each element of
// its array, and the characters of its texts (ArrayData::Bytes for the array's items).
size_t Cost(const Value& v);
// Bytes a value holds beyond its own place: its text, or its array and what that holds.
inline size_t Held(const Value& v) {
    if (v.Type == Value::String) return v.Str.size();
    return v.Type == Value::Array ? Cost(v) - SlotBytes : 0;
}
// Sets an array's Bytes to what its items hold.
void Recount(ArrayData& arr);
// Arrays have value semantics: assigning one copies it.
Value CopyOf(const Value& v);
// -1, 0 or 1; numbers against numbers, texts against texts, a number against a text
// numerically when the text is a number.
int Compare(const Value& a, const Value& b);
// Whether a text matches a Like pattern: "?" any one character, "*" any run of characters
// (none too), "#" one digit, "[list]" one character of the list and "[!list]" one that is not
// in it, a list holding characters and ranges ("a-z"); "[]" stands for no character. Characters
// are compared by their codes, so case counts. A pattern with a "[" that is not closed or a
// range that runs backwards is error 93, whatever the text. The cost is at most the text's
// length times the longest stretch of the pattern between two stars, never exponential:
// steps, when given, counts the characters tested.
bool Like(std::string_view text, std::string_view pattern, size_t* steps = nullptr);

}  // namespace basic
