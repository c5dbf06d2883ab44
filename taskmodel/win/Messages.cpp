#include "taskmodel/Messages.h"

#include "classlib/Dde.h"

#include <atomic>

const char* const LauncherClassName = "TfrmMain";
const char* const LauncherCaption = "Taskvane Task Service";
const char* const AdministratorClassName = "TfrmSettings";
const char* const AdministratorCaption = "Taskvane4 Settings";

HWND FindLauncherWindow() { return FindWindowA(LauncherClassName, LauncherCaption); }
HWND FindAdministratorWindow() { return FindWindowA(AdministratorClassName, AdministratorCaption); }

namespace {

// Every text travels under the system's marker: SOH, a tag, STX, then the text. The marker
// lets a receiver tell its own atoms from another program's, which it must neither read as a
// command nor delete; and a name such as "#12" would otherwise make an integer atom, whose
// name is not its text. The tag is empty unless it is needed: global atoms ignore case and
// keep the spelling of whoever added a name first, so when the marked text is already in the
// table in another spelling, a tag unique to this sender and post makes the name unique.
const char MarkerStart = '\x01';
const char MarkerEnd = '\x02';

AnsiString AtomName(ATOM atom) {
    char buf[256] = {};
    UINT n = GlobalGetAtomNameA(atom, buf, sizeof buf);
    return AnsiString(buf, n < sizeof buf ? n : sizeof buf - 1);
}

AnsiString UniqueTag() {
    static std::atomic<unsigned> counter{0};
    char tag[32];
    wsprintfA(tag, "%lx.%x", GetCurrentProcessId(), counter.fetch_add(1) + 1);
    return tag;
}

AnsiString Marked(const AnsiString& tag, const AnsiString& text) {
    return AnsiString(1, MarkerStart) + tag + MarkerEnd + text;
}

// The atom whose name is exactly the marked text, or 0.
ATOM AddMarkedAtom(const AnsiString& text) {
    if (text.Length() > MaxMessageText) return 0;
    const AnsiString plain = MarkedAtomName(text);
    ATOM atom = GlobalAddAtomA(plain.c_str());
    if (atom == 0 || AtomName(atom) == plain) return atom;
    GlobalDeleteAtom(atom);
    const AnsiString tagged = Marked(UniqueTag(), text);
    if (tagged.Length() > 255) return 0;
    return GlobalAddAtomA(tagged.c_str());
}

}  // namespace

AnsiString MarkedAtomName(const AnsiString& text) { return Marked("", text); }

bool PostPlainMessage(HWND target, UINT msg) {
    return target != nullptr && PostMessageA(target, msg, 0, 0) != 0;
}

bool PostTextMessage(HWND target, UINT msg, const AnsiString& text) {
    if (target == nullptr) return false;
    ATOM atom = text.IsEmpty() ? 0 : AddMarkedAtom(text);
    if (PostMessageA(target, msg, atom, text.Length() + 1)) return true;
    if (atom != 0) GlobalDeleteAtom(atom);
    return false;
}

AnsiString ReadMessageText(WPARAM wParam, LPARAM) {
    // Only string atoms carry texts; anything else is not ours to read or delete.
    if (wParam < MAXINTATOM || wParam > 0xFFFF) return AnsiString();
    const ATOM atom = static_cast<ATOM>(wParam);
    const AnsiString name = AtomName(atom);
    const size_t end = name.find(MarkerEnd);
    if (name.empty() || name[0] != MarkerStart || end == std::string::npos) return AnsiString();
    GlobalDeleteAtom(atom);
    return name.substr(end + 1);
}

bool SendLauncherMacro(const AnsiString& macro, const AnsiString& serviceApplication, AnsiString* error) {
    TDdeClientConv conv;
    conv.ServiceApplication = serviceApplication;
    if (conv.SetLink("Taskvane", "System") && conv.ExecuteMacro(macro)) return true;
    if (error) *error = conv.LastError();
    return false;
}
