#include "administrator/AdminRules.h"

#include "classlib/SysUtils.h"

const char* const InvalidNameCaption = "Invalid Name";
const char* const DuplicateNameText = "Task name already exists.  Please choose a unique test name.";

int TaskIconIndex(bool active, int bits) {
    if (!active) return iconInactive;
    if ((bits & 1) && (bits & 2)) return iconScheduledEvents;
    if ((bits & 1) && (bits & 8)) return iconScheduledHotkey;
    if (bits & 4) return iconWindow;
    if (bits & 2) return iconEvents;
    if (bits & 8) return iconHotkey;
    if (bits & 1) return iconScheduled;
    return -1;
}

AnsiString TaskStatusText(bool running, bool holding, bool active) {
    if (running) return "Running";
    if (holding) return "Holding";
    return active ? "Active" : "Inactive";
}

AnsiString TaskNameProblem(const AnsiString& newName, const std::vector<AnsiString>& others) {
    for (const AnsiString& other : others)
        if (SameText(other, newName)) return DuplicateNameText;
    if (newName.empty()) return "A task needs a name.";
    if (newName.Length() > MaxTaskName) return "A task name can be at most 255 characters long.";
    if (newName.find_first_of("\",") != std::string::npos)
        return "A task name cannot hold a double quote (\") or a comma (,).";
    return AnsiString();
}

const char* const CountTooSmallText = "This value must be greater than zero.";
const char* const CountTooLargeText = "This value must not be greater than 100000.";

AnsiString IntervalCountProblem(const AnsiString& text) {
    const size_t a = text.find_first_not_of(" \t\r\n");
    const AnsiString t = a == std::string::npos ? AnsiString() : AnsiString(text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1));
    const int n = StrToIntDef(t, 0);
    if (n >= 1 && n <= MaxIntervalCount) return AnsiString();
    // Digits beyond what a number holds read as 0: too large, not zero.
    const bool tooLarge = n > MaxIntervalCount || (n == 0 && t.find_first_of("123456789") != std::string::npos);
    return tooLarge ? CountTooLargeText : CountTooSmallText;
}

AnsiString CopyTaskName(const AnsiString& name, const std::function<bool(const AnsiString&)>& taken) {
    for (int n = 1;; ++n) {
        AnsiString candidate = name + " (" + std::to_string(n) + ")";
        if (!taken(candidate)) return candidate;
    }
}

int SortKeyOfColumn(const AnsiString& caption) {
    if (caption == "Task Name") return 0;
    if (caption == "Hotkey") return 1;
    if (caption == "Next Time" || caption == "Next Date") return 2;
    if (caption == "Status") return 3;
    if (caption == "Frequency") return 4;
    return -1;
}

namespace {

// <0, 0, >0 as a compares with b under the key.
int Compare(int key, const TRowKey& a, const TRowKey& b) {
    switch (key) {
    case 0: return a.Caption.UpperCase().compare(b.Caption.UpperCase());
    case 1: return a.Hotkey.compare(b.Hotkey);
    case 2: return a.NextRun < b.NextRun ? -1 : a.NextRun > b.NextRun ? 1 : 0;
    case 3: return a.Status.compare(b.Status);
    case 4: return a.Frequency.compare(b.Frequency);
    default: return 0;
    }
}

}  // namespace

void SortRows(int count, int key, bool descending, const std::function<TRowKey(int)>& row,
              const std::function<void(int, int)>& swap) {
    const int last = key == 2 ? count : count - 1;
    for (int r = 0; r < last; ++r) {
        for (int s = r; s < count; ++s) {
            const TRowKey at = row(r);
            if (key == 1 && at.Hotkey == "N/A") break;
            const int c = Compare(key, at, row(s));
            // The name sort has always exchanged equal rows too; no two names are equal.
            const bool exchange = key == 0 ? (descending ? c <= 0 : c >= 0) : (descending ? c < 0 : c > 0);
            if (exchange && r != s) swap(r, s);
        }
    }
}
