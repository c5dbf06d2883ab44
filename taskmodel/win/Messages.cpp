#include "taskmodel/Messages.h"

#include <atomic>

const char* const LauncherClassName = "TfrmMain";
const char* const LauncherCaption = "Taskvane Task Service";
const char* const AdministratorClassName = "TfrmSettings";
const char* const AdministratorCaption = "Taskvane4 Settings";

HWND FindLauncherWindow() { return FindWindowA(LauncherClassName, LauncherCaption); }
HWND FindAdministratorWindow() { return FindWindowA(AdministratorClassName, AdministratorCaption); }

namespace {

// Global atoms ignore case and keep the spelling of whoever added the text first: adding
// "Backup" while an atom "backup" exists hands out "backup", and the receiver would run the
// wrong task. When that happens the text is sent under a marker that makes it unique:
// SOH, a tag unique to this sender and post, STX, then the text. The receiver strips it.
const char MarkerStart = '\x01';
const char MarkerEnd = '\x02';

AnsiString AtomName(ATOM atom) {
    char buf[MaxMessageText + 1] = {};
    UINT n = GlobalGetAtomNameA(atom, buf, sizeof buf);
    return AnsiString(buf, n < sizeof buf ? n : sizeof buf - 1);
}

AnsiString UniqueTag() {
    static std::atomic<unsigned> counter{0};
    char tag[32];
    wsprintfA(tag, "%lx.%x", GetCurrentProcessId(), counter.fetch_add(1) + 1);
    return tag;
}

// The atom whose name is exactly text (or marker + text), or 0.
ATOM AddExactAtom(const AnsiString& text) {
    if (text.Length() > MaxMessageText) return 0;
    ATOM atom = GlobalAddAtomA(text.c_str());
    if (atom == 0 || AtomName(atom) == text) return atom;
    GlobalDeleteAtom(atom);
    AnsiString marked = AnsiString(1, MarkerStart) + UniqueTag() + MarkerEnd + text;
    if (marked.Length() > MaxMessageText) return 0;
    return GlobalAddAtomA(marked.c_str());
}

}  // namespace

bool PostPlainMessage(HWND target, UINT msg) {
    return target != nullptr && PostMessageA(target, msg, 0, 0) != 0;
}

bool PostTextMessage(HWND target, UINT msg, const AnsiString& text) {
    if (target == nullptr) return false;
    ATOM atom = text.IsEmpty() ? 0 : AddExactAtom(text);
    if (PostMessageA(target, msg, atom, text.Length() + 1)) return true;
    if (atom != 0) GlobalDeleteAtom(atom);
    return false;
}

AnsiString ReadMessageText(WPARAM wParam, LPARAM) {
    // Only string atoms carry texts; anything else is not ours to read or delete.
    if (wParam < MAXINTATOM || wParam > 0xFFFF) return AnsiString();
    ATOM atom = static_cast<ATOM>(wParam);
    AnsiString name = AtomName(atom);
    GlobalDeleteAtom(atom);
    if (!name.empty() && name[0] == MarkerStart) {
        size_t end = name.find(MarkerEnd);
        if (end != std::string::npos) return name.substr(end + 1);
    }
    return name;
}
