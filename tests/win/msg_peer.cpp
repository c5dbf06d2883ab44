// A second program for the message tests: posts to the administrator's window the way the
// launcher and the task threads do.
//   msg_peer text <msg> <hex text>            PostTextMessage with the text ("-": empty)
//   msg_peer raw <msg> <wParam> <lParam>      a message with any parameters at all
//   msg_peer atomraw <msg> <hex text> <lParam> adds the text as an atom itself, any lParam
// Exit code 0 when the post was made.
#include "taskmodel/Messages.h"
#include "taskmodel/Password.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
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
