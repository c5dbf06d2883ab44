#include "taskmodel/Messages.h"

#include "classlib/Dde.h"

const char* const LauncherClassName = "TfrmMain";
const char* const LauncherCaption = "Taskvane Task Service";
const char* const AdministratorClassName = "TfrmSettings";
const char* const AdministratorCaption = "Taskvane4 Settings";

HWND FindLauncherWindow() { return FindWindowA(LauncherClassName, LauncherCaption); }
HWND FindAdministratorWindow() { return FindWindowA(AdministratorClassName, AdministratorCaption); }

bool PostPlainMessage(HWND target, UINT msg) {
    return target != nullptr && PostMessageA(target, msg, 0, 0) != 0;
}

bool PostTextMessage(HWND target, UINT msg, const AnsiString& text) {
    if (target == nullptr) return false;
    // The text itself is the atom's name, as every program that talks to ours expects. A
    // text the table cannot hold travels as atom 0 and arrives empty.
    ATOM atom = text.IsEmpty() || text.Length() > MaxMessageText ? 0 : GlobalAddAtomA(text.c_str());
    if (PostMessageA(target, msg, atom, text.Length() + 1)) return true;
    if (atom != 0) GlobalDeleteAtom(atom);
    return false;
}

TMessageText PeekMessageText(WPARAM wParam, LPARAM lParam) {
    // wParam is not trusted to be an atom, nor lParam to be the text's length: the name is
    // read into a buffer an atom always fits. A name such as "#12" travels as the integer
    // atom 12, whose name reads back as "#12".
    TMessageText t;
    if (wParam == 0 || wParam > 0xFFFF) return t;
    t.Atom = static_cast<ATOM>(wParam);
    char buf[256] = {};
    const UINT n = GlobalGetAtomNameA(t.Atom, buf, sizeof buf);
    if (n == 0) return t;
    t.Read = true;
    t.StringAtom = t.Atom >= 0xC000;
    t.Text = AnsiString(buf, n < sizeof buf ? n : sizeof buf - 1);
    t.LengthMatches = lParam == static_cast<LPARAM>(t.Text.Length() + 1);
    if (t.StringAtom) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        t.NamesWindowClass = FindWindowExA(nullptr, nullptr, t.Text.c_str(), nullptr) != nullptr ||
                             FindWindowExA(HWND_MESSAGE, nullptr, t.Text.c_str(), nullptr) != nullptr ||
                             GetClassInfoExA(GetModuleHandleA(nullptr), t.Text.c_str(), &wc) != FALSE;
    }
    return t;
}

void ReleaseMessageText(const TMessageText& text) {
    if (text.StringAtom) GlobalDeleteAtom(text.Atom);
}

AnsiString ReadMessageText(WPARAM wParam, LPARAM lParam) {
    const TMessageText text = PeekMessageText(wParam, lParam);
    ReleaseMessageText(text);
    return text.Text;
}

bool SendLauncherMacro(const AnsiString& macro, const AnsiString& serviceApplication, AnsiString* error) {
    TDdeClientConv conv;
    conv.ServiceApplication = serviceApplication;
    if (conv.SetLink("Taskvane", "System") && conv.ExecuteMacro(macro)) return true;
    if (error) *error = conv.LastError();
    return false;
}
