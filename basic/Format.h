// Format's formats: the named ones and the codes of dates, times and numbers that scripts of
// this language family write, in English names, as an en-US desktop whose short date format
// is "mm/dd/yyyy" shows them. A code the engine does not know is error 5, never digits.
// Also the other way: the dates that desktop reads from texts, in the same English names.
#pragma once

#include <string>

namespace basic {

enum class FormatKind { Date, Number };

// Whether a format formats dates and times or numbers; error 5 for one it cannot read.
FormatKind FormatKindOf(const std::string& format);

// d: a day count (days since 30 Dec 1899, the time of day as its fraction).
std::string FormatDate(double d, const std::string& format);
std::string FormatNumber(double d, const std::string& format);

// A text a script may take for a date and time, in the forms that desktop reads (listed where
// it is defined); its day count in out.
bool ParseDate(const std::string& text, double& out);

}  // namespace basic
