// shortcut_peer: makes and reads shell shortcuts for the end-to-end tests.
//
//   shortcut_peer make <folder> <target> <arguments> <link name> <icon path>
//       prints the path of the shortcut found or made
//   shortcut_peer read <file>
//       prints the target, arguments, working folder, icon path and index, one a line
//
// Exit code 0 on success, 1 when the call failed, 2 for bad arguments.
#include "administrator/Shortcut.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    try {
        if (argc == 7 && !std::strcmp(argv[1], "make")) {
            std::printf("%s\n", FindOrCreateShortcutIn(argv[2], argv[3], argv[4], nullptr, true, argv[5], 0, argv[6]).c_str());
            return 0;
        }
        if (argc == 3 && !std::strcmp(argv[1], "read")) {
            ShortcutInfo info;
            if (!ReadShortcut(argv[2], info)) return 1;
            std::printf("%s\n%s\n%s\n%s\n%d\n", info.Target.c_str(), info.Arguments.c_str(), info.WorkingDir.c_str(),
                        info.IconPath.c_str(), info.IconIndex);
            return 0;
        }
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 2;
}
