// Shell shortcuts that start a task through FireTask.exe of the program folder.
#pragma once

#include "classlib/AnsiString.h"

#include <windows.h>

// The shell's link object (shlobj.h, kept out of here: it declares a Shell that clashes with
// the class library's service of that name).
struct IShellLinkA;

// Finds the shortcut named linkName in the special folder folderId (a CSIDL), or, with create,
// makes one: target started with args in the target's folder, with the given icon. Returns the
// shortcut's path; empty when none was found and create is false. An existing shortcut is left
// as it is; when link is given it receives the found or made link object (the caller releases
// it). Raises Exception when the shell's link object cannot be had.
AnsiString FindOrCreateShortcut(HWND owner, const AnsiString& target, const AnsiString& args,
                                IShellLinkA** link, bool create, int folderId,
                                const AnsiString& linkName, int iconIndex, const AnsiString& iconPath);

// The same in a folder given by its path (no trailing separator needed).
AnsiString FindOrCreateShortcutIn(const AnsiString& folder, const AnsiString& target, const AnsiString& args,
                                  IShellLinkA** link, bool create, const AnsiString& linkName,
                                  int iconIndex, const AnsiString& iconPath);

// A shortcut's settings as read back from its file; false when it cannot be loaded.
struct ShortcutInfo {
    AnsiString Target, Arguments, WorkingDir, IconPath;
    int IconIndex = 0;
};
bool ReadShortcut(const AnsiString& file, ShortcutInfo& info);
