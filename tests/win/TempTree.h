// The tests' temporary folders emptied and removed with their subfolders: steps under test
// make folders too, and under Wine a folder named after the process id comes back in a later
// run with what that run left in it.
#pragma once

#include <windows.h>

#include <string>

// Deletes everything dir (ending in a backslash) holds, subfolders and read-only files too;
// dir itself stays.
inline void EmptyFolder(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName, path = dir + name;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(path + "\\");
            RemoveDirectoryA(path.c_str());
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

inline void RemoveTree(const std::string& dir) {
    EmptyFolder(dir);
    RemoveDirectoryA(dir.c_str());
}
