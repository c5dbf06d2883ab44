// A second program for the message tests: posts to the administrator's window the way the
// launcher and the task threads do.
//   msg_peer text <msg> <hex text>            PostTextMessage with the text ("-": empty)
//   msg_peer raw <msg> <wParam> <lParam>      a message with any parameters at all
//   msg_peer atomraw <msg> <hex text> <lParam> adds the text as an atom itself, any lParam
//   msg_peer foreign <launcher|admin> <hex task or text> posts, as a program of its own would,
//                                             atoms that are not texts for the window: its own
//                                             atoms, integer atoms and the window's class atom;
//                                             then a plain-atom launch of the task (launcher) or
//                                             a status text (admin), and waits until that one is
//                                             taken. Exit code 0 when it was taken and every
//                                             other atom and the window's class are still there,
//                                             4 when it was not taken, 5 when an atom was taken,
//                                             6 when the class can no longer be found.
// Exit code 0 when the post was made (other modes).
#include "taskmodel/Messages.h"
#include "taskmodel/Password.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasName(ATOM atom, const std::string& name) {
    char buf[256] = {};
    return GlobalGetAtomNameA(atom, buf, sizeof buf) > 0 && name == buf;
}

int Foreign(bool launcher, const std::string& valid) {
    HWND target = launcher ? FindLauncherWindow() : FindAdministratorWindow();
    if (!target) return 3;
    const char* const className = launcher ? LauncherClassName : AdministratorClassName;
    const char* const caption = launcher ? LauncherCaption : AdministratorCaption;
    struct Held {
        ATOM Atom;
        std::string Name;
    };
    std::vector<Held> held;
    for (const char* name : {"A peer's own atom", "Another atom of the peer"}) held.push_back({GlobalAddAtomA(name), name});
    // Under Wine the class name is an atom of the same table.
    const ATOM classAtom = static_cast<ATOM>(GetClassLongA(target, GCW_ATOM));
    held.push_back({classAtom, className});
    const std::vector<UINT> messages =
        launcher ? std::vector<UINT>{TVM_LAUNCHTASK, TVM_KILLTASK} : std::vector<UINT>{TVM_STATUSTEXT, TVM_TASKSTARTED};
    for (UINT msg : messages)
        for (int round = 0; round < 3; ++round) {
            for (const Held& h : held) {
                // A program that uses the number for a purpose of its own gives its own lParam
                // (an atom with the length as ours give it reads as a text of ours, and is
                // taken); the class atom comes with that length too.
                const bool own = h.Atom != classAtom;
                PostMessageA(target, msg, h.Atom, own ? 0 : static_cast<LPARAM>(h.Name.size() + 1));
            }
            PostMessageA(target, msg, 0x1234, 5);  // an integer atom
            PostMessageA(target, msg, 0, 0);
        }
    // Taken in the order posted: once this one is gone, every post before it was seen.
    const ATOM last = GlobalAddAtomA(valid.c_str());
    PostMessageA(target, launcher ? TVM_LAUNCHTASK : TVM_STATUSTEXT, last, static_cast<LPARAM>(valid.size() + 1));
    const DWORD until = GetTickCount() + 60000;
    while (HasName(last, valid) && GetTickCount() < until) Sleep(50);
    int result = 0;
    if (HasName(last, valid)) result = 4;
    for (const Held& h : held)
        if (result == 0 && !HasName(h.Atom, h.Name)) result = 5;
    if (result == 0 && FindWindowA(className, caption) != target) result = 6;
    for (const Held& h : held)
        if (h.Atom != classAtom) GlobalDeleteAtom(h.Atom);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    if (std::strcmp(argv[1], "foreign") == 0) return Foreign(std::strcmp(argv[2], "launcher") == 0, HexDecode(argv[3]));
    HWND target = FindAdministratorWindow();
    if (!target) return 3;
    const UINT msg = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    if (std::strcmp(argv[1], "text") == 0)
        return PostTextMessage(target, msg, std::strcmp(argv[3], "-") == 0 ? AnsiString() : HexDecode(argv[3])) ? 0 : 1;
    if (argc < 5) return 2;
    const LPARAM lParam = static_cast<LPARAM>(std::strtoul(argv[4], nullptr, 0));
    if (std::strcmp(argv[1], "raw") == 0)
        return PostMessageA(target, msg, std::strtoul(argv[3], nullptr, 0), lParam) ? 0 : 1;
    if (std::strcmp(argv[1], "atomraw") == 0) {
        ATOM atom = GlobalAddAtomA(HexDecode(argv[3]).c_str());
        return PostMessageA(target, msg, atom, lParam) ? 0 : 1;
    }
    return 2;
}
