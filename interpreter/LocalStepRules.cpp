/*
 * Implements the text rules of the local steps. They map START show states, choose working
 * folders, cut OPEN, SOUND and PAUSE lines, build shell path lists and classify OS commands. Each
 * function works only on its arguments. Numbers are read with StrToInt, so bad text raises
 * EConvertError. Time amounts are clamped at zero in 64 bits before being scaled to milliseconds.
 */
#include "interpreter/LocalStepRules.h"

#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

int StartShowCommand(int showState) {
    switch (showState) {
    case 0: return 5;  // SW_SHOW
    case 1: return 3;  // SW_SHOWMAXIMIZED
    case 2: return 6;  // SW_MINIMIZE
    case 3: return 0;  // SW_HIDE
    default: return -1;
    }
}

AnsiString StartFolderFor(const AnsiString& programPath, const AnsiString& startFolder) {
    // Only an empty start folder falls back to the program's own folder.
    return startFolder.empty() ? fileio::ExtractFilePath(programPath) : startFolder;
}

AnsiString DocumentPathOf(const AnsiString& params) {
    // The first and last characters are dropped whatever they are: "\"x.doc\"" gives x.doc, and a
    // lone quote gives empty.
    if (params.size() < 2) return AnsiString();
    return AnsiString(params.substr(1, params.size() - 2));
}

AnsiString OpenFolderFor(const AnsiString& documentPath) {
    // Only a backslash counts, so a path with forward slashes alone gets no folder.
    if (documentPath.find('\\') == AnsiString::npos) return AnsiString();
    return fileio::ExtractFilePath(documentPath);
}

std::string ShellPathList(const AnsiString& path) {
    std::string list(path);
    // The zeros become part of the string's length, so data() ends in two zero bytes followed by
    // the string's own terminator.
    list.push_back('\0');
    list.push_back('\0');
    return list;
}

bool HasWildcards(const AnsiString& path) {
    // The search starts after the last "\\", "/" or ":", so a "*" in a folder name is ignored
    // while "dir\\*.txt" counts.
    const size_t name = path.find_last_of("\\/:");
    return path.find_first_of("*?", name == AnsiString::npos ? 0 : name + 1) != AnsiString::npos;
}

namespace {

// The number before the first place word occurs; false when the word is not there. Only the
// one character before the word (the blank) is dropped, as the line is written.
bool NumberBefore(const AnsiString& text, const char* word, long long& number) {
    // Takes the first occurrence of the word.
    const size_t at = text.find(word);
    if (at == AnsiString::npos) return false;
    // Exactly one character before the word is dropped: "1500milliseconds" gives "150". A word at
    // the very start hands StrToInt an empty text.
    const AnsiString digits = at == 0 ? AnsiString() : AnsiString(text.substr(0, at - 1));
    number = StrToInt(digits);
    return true;
}

uint64_t NonNegative(long long v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

}  // namespace

uint64_t PauseMilliseconds(const AnsiString& params) {
    uint64_t ms = 0;
    long long n = 0;
    // "3 minutes" gives 3 x 60000 = 180000.
    if (NumberBefore(params, "minute", n)) ms = NonNegative(n) * 60000u;
    // "millisecond" is tested before "second" because "milliseconds" contains "second".
    if (NumberBefore(params, "millisecond", n))
        ms = NonNegative(n);
    else if (NumberBefore(params, "second", n))
        ms = NonNegative(n) * 1000u;
    return ms;
}

void SplitSoundLine(const AnsiString& params, AnsiString& file, int& mode) {
    // The first character is dropped as the opening quote: for "\"a.wav\",1", rest is a.wav",1,
    // the quote sits at 5, the file is a.wav and the mode is read at 7, giving 1.
    const AnsiString rest = params.empty() ? AnsiString() : AnsiString(params.substr(1));
    const size_t quote = rest.find('"');
    file = quote == AnsiString::npos ? rest : AnsiString(rest.substr(0, quote));
    const size_t modeAt = quote == AnsiString::npos ? AnsiString::npos : quote + 2;
    // When the mode position lies past the end, StrToInt is given an empty text.
    mode = StrToInt(modeAt < rest.size() ? AnsiString(rest.substr(modeAt, 1)) : AnsiString());
}

OsCommand ClassifyOsCommand(const AnsiString& params) {
    // Matches are exact and case-sensitive against the whole text.
    if (params == "Reboot Computer") return OsCommand::Reboot;
    if (params == "Shutdown Windows") return OsCommand::ShutdownWindows;
    if (params == "Shutdown Taskvane") return OsCommand::ShutdownTaskvane;
    if (params == "Logout") return OsCommand::Logout;
    // The step editor writes "Login" and then the user, password and domain as fields.
    if (params == "Login" || params.compare(0, 6, "Login,") == 0) return OsCommand::Login;
    return OsCommand::None;
}

uint64_t SnoozeMilliseconds(const AnsiString& hoursText, const AnsiString& minutesText) {
    const long long hours = hoursText.empty() ? 0 : StrToInt(hoursText);
    const long long minutes = minutesText.empty() ? 0 : StrToInt(minutesText);
    // 2 hours and 30 minutes make 150 minutes, 9000000 ms. Only the total is clamped: -1 and 90
    // still give 30 minutes.
    const long long total = hours * 60 + minutes;
    return NonNegative(total) * 60000u;
}
