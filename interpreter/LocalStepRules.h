// The text rules of the program, file, system, sound, pause and reminder steps: how their
// lines are cut and what the numbers in them amount to. Pure code, tested natively; the
// handlers in win/FileSteps.cpp and win/SystemSteps.cpp make the calls.
#pragma once

#include "classlib/AnsiString.h"

#include <cstdint>
#include <string>

// A START step's show state (0 normal, 1 maximized, 2 minimized, 3 hidden) as the platform's
// show command; -1 for any other state, which starts nothing.
int StartShowCommand(int showState);

// The working folder of a START step: the start folder when given, else the program's own
// folder with its trailing backslash (empty for a bare name).
AnsiString StartFolderFor(const AnsiString& programPath, const AnsiString& startFolder);

// The one field of OPEN and PRINT: the parameter text without its first and last character
// (the quotes); empty when there is not more than that.
AnsiString DocumentPathOf(const AnsiString& params);

// The working folder of an OPEN step: the document's folder when its path holds a backslash,
// else none.
AnsiString OpenFolderFor(const AnsiString& documentPath);

// A path as the shell's file operations take it: the path followed by two zero bytes, built to
// the path's own length (no fixed buffer, so a long path is passed whole).
std::string ShellPathList(const AnsiString& path);

// Whether the last part of a path (its file name) holds a wildcard ("*" or "?"): a pattern
// that may name any number of files.
bool HasWildcards(const AnsiString& path);

// The length of a PAUSE line ("1500 milliseconds", "2 seconds", "3 minutes") in milliseconds.
// The number before a unit word is the text before the word less the blank just before it.
// "minute" sets minutes, then "millisecond" wins over it, else "second" does; no unit word
// gives 0. Computed in 64 bits: a long pause in minutes must not wrap. A negative number
// waits nothing. A number that is not one raises EConvertError.
uint64_t PauseMilliseconds(const AnsiString& params);

// Cuts a SOUND line ("\"file\",mode"): the opening quote is dropped, the file is the text up
// to the next quote, the mode is the single character two places after that quote. A mode
// that is not a digit (also one missing) raises EConvertError.
void SplitSoundLine(const AnsiString& params, AnsiString& file, int& mode);

// The command of an OS line, compared with the whole parameter text.
enum class OsCommand {
    None,              // any other text: nothing happens
    Reboot,            // "Reboot Computer"
    ShutdownWindows,   // "Shutdown Windows"
    ShutdownTaskvane,  // "Shutdown Taskvane"
    Logout,            // "Logout"
    Login,             // "Login" alone or followed by its fields: not carried out
};
OsCommand ClassifyOsCommand(const AnsiString& params);

// The snooze of a reminder from its hours and minutes boxes, in milliseconds. An empty box
// counts as 0; a box that is not a number raises EConvertError. 64 bits: hours x 3600000
// would wrap 32.
uint64_t SnoozeMilliseconds(const AnsiString& hoursText, const AnsiString& minutesText);
