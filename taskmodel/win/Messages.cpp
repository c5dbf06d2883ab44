#include "taskmodel/Messages.h"

#include "classlib/Dde.h"

const char* const LauncherClassName = "TfrmMain";
const char* const LauncherCaption = "Taskvane Task Service";
const char* const AdministratorClassName = "TfrmSettings";
const char* const AdministratorCaption = "Taskvane4 Settings";

HWND FindLauncherWindow() { return FindWindowA(LauncherClassName, LauncherCaption); }
HWND FindAdministratorWindow() { return FindWindowA(AdministratorClassName, AdministratorCaption); }

namespace {

AnsiString AtomName(ATOM atom) {
    char buf[256] = {};
    UINT n = GlobalGetAtomNameA(atom, buf, sizeof buf);
    return AnsiString(buf, n < sizeof buf ? n : sizeof buf - 1);
}

}  // namespace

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

AnsiString ReadMessageText(WPARAM wParam, LPARAM) {
    // wParam is not trusted to be an atom, nor lParam to be the text's length: the name is
    // read into a buffer an atom always fits. A name such as "#12" travels as the integer
    // atom 12, whose name reads back as "#12"; deleting an integer atom does nothing.
    if (wParam == 0 || wParam > 0xFFFF) return AnsiString();
    const ATOM atom = static_cast<ATOM>(wParam);
    const AnsiString name = AtomName(atom);
    GlobalDeleteAtom(atom);
    return name;
}

bool SendLauncherMacro(const AnsiString& macro, const AnsiString& serviceApplication, AnsiString* error) {
    TDdeClientConv conv;
    conv.ServiceApplication = serviceApplication;
    if (conv.SetLink("Taskvane", "System") && conv.ExecuteMacro(macro)) return true;
    if (error) *error = conv.LastError();
    return false;
}
