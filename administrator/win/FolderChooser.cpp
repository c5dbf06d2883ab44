// The folder chooser of the step dialog's Browse buttons. Apart from the other code because the
// shell's headers declare a type named like the shell service of classlib/Services.h.
#include "administrator/FolderChooser.h"

#include <windows.h>
#include <shlobj.h>

bool ChooseFolder(HWND owner, AnsiString& folder) {
    char path[MAX_PATH] = "";
    BROWSEINFOA bi{};
    bi.hwndOwner = owner;
    bi.pszDisplayName = path;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    if (!pidl) return false;
    const bool got = SHGetPathFromIDListA(pidl, path) != FALSE;
    CoTaskMemFree(pidl);
    if (got) folder = path;
    return got;
}
