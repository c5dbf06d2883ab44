#include "administrator/AdminRules.h"

#include "classlib/SysUtils.h"
#include "taskmodel/HotkeyText.h"
#include "taskmodel/StepEdit.h"

#include <algorithm>
#include <limits>

const char* const InvalidNameCaption = "Invalid Name";
const char* const DuplicateNameText = "Task name already exists.  Please choose a unique test name.";

AnsiString NotSavedText(const AnsiString& notDone, const AnsiString& why) {
    AnsiString reason = why.empty() ? AnsiString("The task file could not be written") : why;
    if (reason.back() != '.') reason += ".";
    return notDone + ": " + reason + "\n\nThe task file was left as it is.  Please try again.";
}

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

const char* const NoHotkeyCaption = "No hotkey";

AnsiString HotkeyProblem(TShortCut sc) {
    if (ShortCutKey(sc) == 0) return "You must choose a key for the hotkey.";
    if (!HotkeyCanBeStored(sc)) return "This key cannot be used for a hotkey.  Please choose another key.";
    return AnsiString();
}

const char* const CountTooSmallText = "This value must be greater than zero.";

TIntervalCount ReadIntervalCount(const AnsiString& text) {
    TIntervalCount count;
    const size_t a = text.find_first_not_of(" \t\r\n");
    const AnsiString t = a == std::string::npos ? AnsiString() : AnsiString(text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1));
    const size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (t.size() > digits && t.find_first_not_of("0123456789", digits) != std::string::npos) {
        // Not a number at all (pasted text): the reason is the one the class library gives.
        count.Problem = "'" + t + "' is not a valid integer value.";
        return count;
    }
    count.Value = StrToIntDef(t, 0);
    const CountFit fit = t.size() > digits && t[0] != '-' ? FitCount(t.substr(digits), MaxIntervalCount) : CountFit::NotAboveZero;
    if (fit == CountFit::AboveMax) count.Problem = CountAboveMaxText(MaxIntervalCount);
    if (fit == CountFit::NotAboveZero) count.Problem = CountTooSmallText;
    return count;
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
    case 0: return a.Caption.compare(b.Caption);  // upper-cased by the caller
    case 1: return a.Hotkey.compare(b.Hotkey);
    case 2: return a.NextRun < b.NextRun ? -1 : a.NextRun > b.NextRun ? 1 : 0;
    case 3: return a.Status.compare(b.Status);
    case 4: return a.Frequency.compare(b.Frequency);
    default: return 0;
    }
}

}  // namespace

std::vector<int> SortedRowOrder(const std::vector<TRowKey>& rows, int key, bool descending, size_t* steps) {
    const int n = static_cast<int>(rows.size());
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    if (n < 2 || key < 0 || key > 4) return order;

    // Each row's rank under the key (equal values, equal ranks), signed so that the row that
    // belongs nearer the top has the greater value in either direction.
    std::vector<TRowKey> upper;
    if (key == 0) {
        upper.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) upper[static_cast<size_t>(i)].Caption = rows[static_cast<size_t>(i)].Caption.UpperCase();
    }
    const std::vector<TRowKey>& keys = key == 0 ? upper : rows;
    // Rows already in the order the passes leave them stay where they are, found in one walk:
    // the sort after a reload meets a list in order. By name the values must fall (or rise)
    // strictly, since equal names are exchanged; by the other keys they may stand level. (By
    // hotkey the rows that read "N/A" keep their places by a rule of their own.)
    if (key != 1) {
        bool inOrder = true;
        for (int i = 0; inOrder && i + 1 < n; ++i) {
            const int c = Compare(key, keys[static_cast<size_t>(i)], keys[static_cast<size_t>(i) + 1]);
            const int above = descending ? c : -c;  // > 0: row i belongs above row i + 1
            inOrder = key == 0 ? above > 0 : above >= 0;
        }
        if (inOrder) return order;
    }
    std::vector<int> byValue(order);
    std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) {
        return Compare(key, keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
    });
    std::vector<int> value(static_cast<size_t>(n));
    int rank = 0;
    for (int i = 0; i < n; ++i) {
        const int row = byValue[static_cast<size_t>(i)];
        if (i > 0 && Compare(key, keys[static_cast<size_t>(byValue[static_cast<size_t>(i - 1)])], keys[static_cast<size_t>(row)]) != 0) ++rank;
        value[static_cast<size_t>(row)] = descending ? rank : -rank;
    }
    std::vector<char> fixed(static_cast<size_t>(n), 0);  // "N/A" hotkeys when sorting by hotkey
    bool anyFixed = false;
    if (key == 1)
        for (int i = 0; i < n; ++i)
            anyFixed = (fixed[static_cast<size_t>(i)] = rows[static_cast<size_t>(i)].Hotkey == "N/A") || anyFixed;

    // Each pass brings the greatest of the rows left to its position, so rows whose values
    // all differ (task names, as a rule) end in plain sorted order; only ties need the passes
    // themselves, which leave equal rows in an order of their own.
    if (rank == n - 1 && !anyFixed) {
        if (descending) std::reverse(byValue.begin(), byValue.end());
        return byValue;
    }

    // The exchange sort itself. Row s takes position r from the row there when its value is
    // greater (by name: or equal); the pass goes on from s with the row that took r. Each pass
    // asks over and over for the first row after some position that takes r, so the values
    // are kept in a tree of upper bounds (bound[node] is at least every value under it, at the
    // positions after the current r). A pass only lowers values after r (the row it leaves at
    // s is one that s beat), so a bound stays true without being made again, and is made
    // tighter from its children's whenever a search passes back up through it.
    // Rows of two dates alternating then cost a search per exchange, not a walk over the
    // growing block of rows that stay; an exchange with a close row (a row moving through
    // equal ones) costs a look at the next few positions.
    const bool orEqual = key == 0;
    auto beats = [orEqual](int challenger, int holder) { return orEqual ? challenger >= holder : challenger > holder; };
    size_t leaves = 1;
    while (leaves < static_cast<size_t>(n)) leaves *= 2;
    const int none = std::numeric_limits<int>::min();
    // A leaf's bound is its row's value, kept exact as the rows are exchanged.
    std::vector<int> bound(2 * leaves, none);
    for (int i = 0; i < n; ++i) bound[leaves + static_cast<size_t>(i)] = value[static_cast<size_t>(i)];
    for (size_t node = leaves - 1; node >= 1; --node) bound[node] = std::max(bound[2 * node], bound[2 * node + 1]);
    size_t visited = 0;
    // The first position from s on whose row takes r from held; n when none does. The next
    // few rows are looked at first; then the tree from s's leaf rightwards: into a node whose
    // bound beats held, past one whose bound does not, and on the way up each node's bound is
    // made again from its children's.
    const auto firstTaker = [&](int s, int held) {
        ++visited;
        if (!beats(bound[1], held)) return n;  // held is the greatest value left: the usual end of a pass
        for (const int near = std::min(n, s + 16); s < near; ++s) {
            ++visited;
            if (beats(value[static_cast<size_t>(s)], held)) return s;
        }
        if (s >= n) return n;
        for (size_t node = leaves + static_cast<size_t>(s);;) {
            ++visited;
            if (beats(bound[node], held)) {
                if (node >= leaves) return static_cast<int>(node - leaves);
                node *= 2;
                continue;
            }
            while (node & 1) {
                node >>= 1;
                if (node != 0) bound[node] = std::max(bound[2 * node], bound[2 * node + 1]);
            }
            if (node == 0) return n;
            ++node;
        }
    };
    const auto set = [&](int at, int v) {
        value[static_cast<size_t>(at)] = v;
        bound[leaves + static_cast<size_t>(at)] = v;
    };
    const int last = key == 2 ? n : n - 1;
    for (int r = 0; r < last; ++r) {
        if (fixed[static_cast<size_t>(r)]) continue;
        int held = value[static_cast<size_t>(r)];
        for (int s = firstTaker(r + 1, held); s < n; s = firstTaker(s + 1, held)) {
            const int taking = value[static_cast<size_t>(s)];
            set(s, held);
            set(r, taking);
            std::swap(order[static_cast<size_t>(r)], order[static_cast<size_t>(s)]);
            std::swap(fixed[static_cast<size_t>(r)], fixed[static_cast<size_t>(s)]);
            held = taking;
            if (fixed[static_cast<size_t>(r)]) break;
        }
    }
    if (steps) *steps += visited;
    return order;
}
