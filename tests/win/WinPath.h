// The Windows name of one of the build's or the servers' Unix paths: Wine shows the Unix root
// as drive Z:. A path that does not start at the root keeps its place, with its slashes turned.
#pragma once

#include <string>

inline std::string WinPath(const std::string& path) {
    std::string p = !path.empty() && path[0] == '/' ? "Z:" + path : path;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}
