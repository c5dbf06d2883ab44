// How outside text goes into a line of the log (Logger.h). A line of the log ends at its line
// feed; a text that carried a line break of its own would start a line that every reader takes
// for one the program wrote, with a time and a task of the sender's choosing.
#pragma once

#include "classlib/AnsiString.h"

#include <cstddef>

// text with each control character (every byte below a blank but the tab, and DEL) written as
// "\r", "\n" or "\xHH": what remains is one line however the text was made. Other bytes, the
// backslash among them, stay as they are, so paths read as they are.
AnsiString LogLineText(const AnsiString& text);

// The most characters of a quoted text (LogQuoted) between its quotes.
constexpr size_t MaxLoggedChars = 255;

// A text from outside (a name posted to the launcher or given in a DDE command, a DDE command
// itself) as a log line shows it: in double quotes and written by LogLineText, cut after
// MaxLoggedChars characters as written (marked by "..." after the closing quote). Kept that
// short, it never reaches the end of the piece in which a viewer shows a long line, so it
// cannot begin a piece of its own.
AnsiString LogQuoted(const AnsiString& text);
