// The window steps: MAXIMIZE, MINIMIZE, RESTORE, HIDE, UNHIDE, CLOSEWIND and FOCUS act on the
// top-level windows whose captions match; FINDTEXT brings to the front the matching windows
// that show a given text in a child window; WAIT waits for a window to be visible.
//
// Every step acts on the windows it found while enumerating, each once. Looking a caption up
// again with FindWindow would find hidden twins and only ever the first of several windows
// sharing a caption.
#include "interpreter/TaskInterpreter.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"
#include "taskmodel/StepLine.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// Another program's window gets this long to answer WM_GETTEXT; a hung one must not hang the
// task.
constexpr UINT TextTimeoutMs = 500;

struct FoundWindow {
    HWND Handle;
    AnsiString Caption;
};

// A window's text through WM_GETTEXT, which reaches the contents of other programs' edit
// boxes (GetWindowText does not). Empty when the window does not answer in time.
AnsiString WindowText(HWND w) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             TextTimeoutMs, &length) ||
        length == 0)
        return AnsiString();
    // The length may be given in wide characters; a multi-byte text can need up to twice it.
    std::vector<char> buffer(length * 2 + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, TextTimeoutMs, &copied))
        return AnsiString();
    return AnsiString(buffer.data(), std::min<size_t>(copied, buffer.size() - 1));
}

// A top-level window's caption. For another program's window the system hands out the copy it
// keeps; for one of this program's own (the launcher's hidden windows, say) GetWindowText would
// send a message without a time-out to a thread that may be busy, so ask with one.
AnsiString Caption(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return WindowText(w);
    const int length = GetWindowTextLengthA(w);
    if (length <= 0) return AnsiString();
    std::vector<char> buffer(static_cast<size_t>(length) * 2 + 1, '\0');
    const int got = GetWindowTextA(w, buffer.data(), static_cast<int>(buffer.size()));
    return AnsiString(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

struct TopLevelSearch {
    bool IncludeHidden;
    std::vector<FoundWindow> Found;
};

BOOL CALLBACK CollectTopLevel(HWND w, LPARAM param) {
    try {
        auto* search = reinterpret_cast<TopLevelSearch*>(param);
        if (!search->IncludeHidden && !IsWindowVisible(w)) return TRUE;
        AnsiString caption = Caption(w);
        if (!caption.empty()) search->Found.push_back({w, std::move(caption)});
    } catch (...) {
        HandleCurrentException("window enumeration");
    }
    return TRUE;
}

// The titled top-level windows, in the order the system lists them.
std::vector<FoundWindow> TopLevelWindows(bool includeHidden) {
    TopLevelSearch search{includeHidden, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return std::move(search.Found);
}

BOOL CALLBACK CollectChildText(HWND w, LPARAM param) {
    try {
        AnsiString text = WindowText(w);
        if (!text.empty()) reinterpret_cast<std::vector<AnsiString>*>(param)->push_back(std::move(text));
    } catch (...) {
        HandleCurrentException("child window enumeration");
    }
    return TRUE;
}

// The texts of the window's children at every depth, visible or not.
std::vector<AnsiString> ChildTexts(HWND w) {
    std::vector<AnsiString> texts;
    EnumChildWindows(w, CollectChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Which captions a window step means.
struct TitleMatch {
    AnsiString Title;
    bool Exact = true;
    bool Any = false;  // "*" (FINDTEXT only): every titled window

    bool Matches(const AnsiString& caption) const {
        if (Any) return true;
        return Exact ? caption == Title : caption.find(Title) != AnsiString::npos;
    }
};

// The title and the exact flag off the front of params. A flag other than "1" or "0" is not a
// flag but the rest of a title that held a comma-quote: it is joined back on, exact.
TitleMatch ReadTitleMatch(AnsiString& params, bool allowAny) {
    TitleMatch m;
    m.Title = NextParameter(params);
    const AnsiString mode = params.empty() ? AnsiString() : NextParameter(params);
    if (mode == "0")
        m.Exact = false;
    else if (mode != "1")
        m.Title += mode;
    m.Any = allowAny && m.Title == "*";
    return m;
}

enum class WindowAction { Maximize, Minimize, Restore, Hide, Unhide, Close, Focus };

// Acts on one window; true when the window is in the state asked for afterwards (or, for a
// close, the request was delivered).
bool Act(HWND w, WindowAction action) {
    switch (action) {
    case WindowAction::Maximize:
        ShowWindow(w, SW_MAXIMIZE);
        return IsZoomed(w) != FALSE;
    case WindowAction::Minimize:
        ShowWindow(w, SW_MINIMIZE);
        return IsIconic(w) != FALSE;
    case WindowAction::Restore:
        // A window minimized from maximized comes back maximized, as the platform restores
        // it to the state it was in before: it is restored once the user can see it again.
        ShowWindow(w, SW_RESTORE);
        return IsWindowVisible(w) && !IsIconic(w);
    case WindowAction::Hide:
        ShowWindow(w, SW_HIDE);
        return IsWindowVisible(w) == FALSE;
    case WindowAction::Unhide:
        ShowWindow(w, SW_SHOW);
        return IsWindowVisible(w) != FALSE;
    case WindowAction::Close:
        // Posted, never destroyed here: DestroyWindow cannot end another thread's window, and
        // the program may want to ask before it closes.
        return PostMessageA(w, WM_CLOSE, 0, 0) != FALSE;
    case WindowAction::Focus:
        // Refused when the window is on its way to the front already; it counts if it got there.
        return SetForegroundWindow(w) != FALSE || GetForegroundWindow() == w;
    }
    return false;
}

// The shared path of the window commands: every matching window once. Succeeds when some
// window matched and every action was done.
StepResult WindowCommand(TVTaskInterpreter& run, AnsiString params, WindowAction action) {
    const TitleMatch match = ReadTitleMatch(params, false);
    // UNHIDE is for windows that are hidden; the others act on what the user can see.
    const std::vector<FoundWindow> windows = TopLevelWindows(action == WindowAction::Unhide);
    int matched = 0, done = 0;
    for (const FoundWindow& w : windows) {
        if (!match.Matches(w.Caption)) continue;
        ++matched;
        if (Act(w.Handle, action)) ++done;
    }
    if (matched == 0) run.Log("No window titled \"" + match.Title + "\"", 20);
    else if (done < matched)
        run.Log(IntToStr(matched - done) + " of " + IntToStr(matched) +
                    " windows titled \"" + match.Title + "\" did not take the step",
                20);
    return matched > 0 && done == matched ? StepOk : StepFailed;
}

bool HasChildText(HWND w, const AnsiString& searchText, bool partial) {
    for (const AnsiString& text : ChildTexts(w))
        if (partial ? text.find(searchText) != AnsiString::npos : text == searchText) return true;
    return false;
}

enum class Presence { None, Hidden, Visible };

// Whether a top-level window has exactly this caption, and whether one of them is visible.
Presence LookForWindow(const AnsiString& title) {
    Presence seen = Presence::None;
    for (const FoundWindow& w : TopLevelWindows(true))
        if (w.Caption == title) {
            if (IsWindowVisible(w.Handle)) return Presence::Visible;
            seen = Presence::Hidden;
        }
    return seen;
}

// Sleeps while serving messages, in pieces that fit the wait's 32-bit milliseconds; false when
// a stop was asked.
bool SleepSeconds(long long seconds) {
    while (seconds > 0) {
        const long long piece = std::min(seconds, 86400LL);
        if (!SleepWithMessages(static_cast<DWORD>(piece * 1000))) return false;
        seconds -= piece;
    }
    return true;
}

}  // namespace

StepResult TVTaskInterpreter::DoMaximize(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Maximize);
}
StepResult TVTaskInterpreter::DoMinimize(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Minimize);
}
StepResult TVTaskInterpreter::DoRestore(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Restore);
}
StepResult TVTaskInterpreter::DoHide(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Hide);
}
StepResult TVTaskInterpreter::DoUnhide(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Unhide);
}
StepResult TVTaskInterpreter::DoCloseWind(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Close);
}
StepResult TVTaskInterpreter::DoFocus(AnsiString params) {
    return WindowCommand(*this, params, WindowAction::Focus);
}

StepResult TVTaskInterpreter::DoFindText(AnsiString params) {
    const TitleMatch match = ReadTitleMatch(params, true);
    NextParameter(params);  // two fields kept for the line's shape
    NextParameter(params);
    const AnsiString searchText = NextParameter(params);
    bool partial = false;
    try {
        partial = StrToInt(NextParameter(params)) != 0;
    } catch (const EConvertError&) {
        Log("(!) Step " + IntToStr(GetStepIndex()) + ": Parameter 5 invalid.", 90);
    }

    // Every window that shows the text comes to the front in turn; the step's result is that
    // of the last window looked at.
    bool found = false;
    for (const FoundWindow& w : TopLevelWindows(false)) {
        if (!match.Matches(w.Caption)) continue;
        found = HasChildText(w.Handle, searchText, partial);
        if (found) SetForegroundWindow(w.Handle);
    }
    return found ? StepOk : StepFailed;
}

StepResult TVTaskInterpreter::DoWait(AnsiString params) {
    // Number fields that are not numbers raise out of the step, which fails it.
    const WaitStepFields f = ReadWaitFields(params);
    long long amount = StrToInt(f.WaitAmount);
    if (f.WaitUnitMinutes == "1") amount *= 60;
    long long interval = StrToInt(f.WaitInterval);
    const int timeoutAction = StrToInt(f.TimeoutAction);
    // A zero interval would look without pause until the window shows.
    if (interval < 1) interval = 1;

    // A look, then a whole interval's sleep, while the time is not up: a wait of 10 s every
    // 3 s looks at 0, 3, 6 and 9 s and gives up at 12 s. What the last look saw decides, and a
    // window that exists but is hidden then counts. A wait of 0 or less takes one look.
    Presence seen = Presence::None;
    long long elapsed = 0;
    do {
        seen = LookForWindow(f.WaitTitle);
        if (seen == Presence::Visible || elapsed >= amount) break;
        if (!SleepSeconds(interval)) {
            Log("WAIT for \"" + f.WaitTitle + "\" ended by a stop request", 20);
            return StopTask;
        }
        elapsed += interval;
    } while (elapsed < amount);
    if (seen != Presence::None) return StepOk;

    switch (timeoutAction) {
    case 0:
        Log("WAIT for \"" + f.WaitTitle + "\" timed out: task \"" + f.TimeoutTask + "\" follows", 20);
        RequestFollowOnTask(f.TimeoutTask);
        return StopTask;
    case 2:
        return StepOk;
    default:
        return StepFailed;
    }
}
