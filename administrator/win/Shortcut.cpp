/*
 * Finds, creates and reads Windows shortcut (.lnk) files through the shell-link component.
 * FindOrCreateShortcut turns a special folder id into a path and passes it to
 * FindOrCreateShortcutIn. That function first looks for an existing link by its exact shown name
 * and loads it. Otherwise, when asked to, it builds a new link and saves it under a file name no
 * other file holds. ReadShortcut loads a link file and copies its target, arguments, working
 * folder and icon into a ShortcutInfo. Each public call sets up the component library for its own
 * span with ComScope.
 */
#include "administrator/Shortcut.h"

#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

namespace {

// One initialisation of the component library for the span of a call, undone on every way out.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// Converts from the active code page to UTF-16 in two passes. The first pass asks for the length,
// which counts the terminating null because -1 is passed as the source length; the second fills
// the buffer. The resize drops that null, so "abc" gives n = 4 and a 3-character result. A failed
// size query makes a one-character buffer that is emptied, giving an empty string.
std::wstring Wide(const AnsiString& s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// Adds a backslash unless the folder already ends in either separator: "C:\Links" gives
// "C:\Links\", while "C:\Links/" is kept as it is. An empty folder stays empty, so the paths built
// from it stay relative.
AnsiString WithSeparator(const AnsiString& folder) {
    if (!folder.IsEmpty() && folder.back() != '\\' && folder.back() != '/') return folder + "\\";
    return folder;
}

// Requires more than four characters, so a bare ".lnk", which would leave an empty shown name,
// never counts as a link.
bool EndsWithLnk(const AnsiString& name) {
    return name.Length() > 4 && SameText(name.substr(name.size() - 4), ".lnk");
}

// The shortcut whose shown name (its file name without ".lnk") is linkName exactly, case
// included. The folder's files are read directly: binding a special folder through the shell's
// folder objects is not dependable (Wine cannot bind the desktop), and a link's shown name is
// its file name without the extension there anyway.
AnsiString FindLink(const AnsiString& folder, const AnsiString& linkName) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((WithSeparator(folder) + "*.lnk").c_str(), &fd);
    // A folder that cannot be listed, or that holds no link file, reads as no shortcut found.
    if (h == INVALID_HANDLE_VALUE) return AnsiString();
    AnsiString found;
    do {
        // Each name the pattern returns is checked again for the extension before its stem is
        // compared with linkName character for character.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const AnsiString name = fd.cFileName;
        if (EndsWithLnk(name) && name.substr(0, name.size() - 4) == linkName) found = WithSeparator(folder) + name;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

// Where a new shortcut goes. The file system ignores case: "backup.lnk" of another shortcut is
// not the shortcut named "Backup", but saving "Backup.lnk" would replace it. Such a name gets
// a number instead.
AnsiString FreeLinkPath(const AnsiString& folder, const AnsiString& linkName) {
    // Example: for "Backup", with "backup.lnk" and "Backup (2).lnk" present, this tries
    // "Backup.lnk", then "Backup (2).lnk", and returns "Backup (3).lnk".
    const AnsiString base = WithSeparator(folder) + linkName;
    AnsiString path = base + ".lnk";
    for (int n = 2; fileio::Exists(path); ++n) path = base + " (" + IntToStr(n) + ").lnk";
    return path;
}

// Reads the calling thread's last error as text from the system's message table. FormatMessage
// allocates the buffer, which is freed here; a code without text gives an empty string.
AnsiString LastErrorText() {
    char* buf = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char*>(&buf), 0, nullptr);
    AnsiString text = buf ? AnsiString(buf) : AnsiString();
    if (buf) LocalFree(buf);
    return text;
}

// Turns a folder id into an item id list and then into a file-system path, freeing the list with
// CoTaskMemFree. A folder the shell cannot locate, or one with no file-system path, gives an empty
// string. Callers open a ComScope around it.
AnsiString SpecialFolderPath(HWND owner, int folderId) {
    LPITEMIDLIST pidl = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, folderId, &pidl)) || !pidl) return AnsiString();
    char path[MAX_PATH] = "";
    const bool ok = SHGetPathFromIDListA(pidl, path) != FALSE;
    CoTaskMemFree(pidl);
    return ok ? AnsiString(path) : AnsiString();
}

}  // namespace

// Returns the full path of the link found or saved, or an empty string when none exists and create
// is false. An existing link is returned as it is: target, args and icon apply only to a new one.
// When link is non-null it receives the shell link holding one reference for the caller to
// release; otherwise that reference is dropped here.
AnsiString FindOrCreateShortcutIn(const AnsiString& folder, const AnsiString& target, const AnsiString& args,
                                  IShellLinkA** link, bool create, const AnsiString& linkName,
                                  int iconIndex, const AnsiString& iconPath) {
    ComScope com;
    const AnsiString found = FindLink(folder, linkName);
    if (!found.IsEmpty()) {
        IShellLinkA* psl = nullptr;
        HRESULT hres = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                        reinterpret_cast<void**>(&psl));
        if (FAILED(hres) || !psl)
            throw Exception(Format("Couldn't get IShellLink to existing file. hres=%lx %lu. psl=%lx. ",
                                   static_cast<unsigned long>(hres), static_cast<unsigned long>(hres),
                                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(psl))) +
                            ": " + LastErrorText());
        IPersistFile* ppf = nullptr;
        if (FAILED(psl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&ppf))) || !ppf) {
            psl->Release();
            throw Exception("Couldn't get a persist-file interface to the IShellLink for existing file");
        }
        // Loads for reading and keeps other writers out while loading. The persist interface is
        // released right after, and the shell link keeps what was loaded.
        hres = ppf->Load(Wide(found).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE);
        ppf->Release();
        if (FAILED(hres)) {
            psl->Release();
            throw Exception("Error loading the existing IShellLink");
        }
        if (link)
            *link = psl;
        else
            psl->Release();
        return found;
    }
    if (!create) return AnsiString();

    const AnsiString file = FreeLinkPath(folder, linkName);
    AnsiString workDir;
    // The working folder is everything before the target's last backslash, so "C:\Tools\run.exe"
    // gives "C:\Tools". A target without a backslash leaves the working folder unset.
    const size_t sep = target.find_last_of('\\');
    if (!target.IsEmpty() && sep != std::string::npos) workDir = target.substr(0, sep);
    IShellLinkA* psl = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&psl))) || !psl)
        throw Exception("Unable to create shortcut file");
    if (!target.IsEmpty()) psl->SetPath(target.c_str());
    psl->SetDescription("");
    if (!args.IsEmpty()) psl->SetArguments(args.c_str());
    if (!iconPath.IsEmpty()) psl->SetIconLocation(iconPath.c_str(), iconIndex);
    if (!workDir.IsEmpty()) psl->SetWorkingDirectory(workDir.c_str());
    IPersistFile* ppf = nullptr;
    if (FAILED(psl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&ppf))) || !ppf) {
        psl->Release();
        throw Exception("Unable to get IPersistFile interface on shortcut just created");
    }
    // A name the file system refuses makes no shortcut; the menu command has nothing to say then.
    ppf->Save(Wide(file).c_str(), FALSE);
    ppf->Release();
    if (link)
        *link = psl;
    else
        psl->Release();
    return file;
}

// The folder lookup gets its own component scope, which closes before FindOrCreateShortcutIn opens
// its own.
AnsiString FindOrCreateShortcut(HWND owner, const AnsiString& target, const AnsiString& args,
                                IShellLinkA** link, bool create, int folderId,
                                const AnsiString& linkName, int iconIndex, const AnsiString& iconPath) {
    AnsiString folder;
    {
        ComScope com;
        folder = SpecialFolderPath(owner, folderId);
    }
    return FindOrCreateShortcutIn(folder, target, args, link, create, linkName, iconIndex, iconPath);
}

// Returns false when the shell link cannot be created, has no persist interface or fails to load
// the file, and info is then left as it was. On success, every field of info is overwritten.
bool ReadShortcut(const AnsiString& file, ShortcutInfo& info) {
    ComScope com;
    IShellLinkA* psl = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&psl))) || !psl)
        return false;
    IPersistFile* ppf = nullptr;
    bool ok = SUCCEEDED(psl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&ppf))) && ppf;
    if (ok) {
        ok = SUCCEEDED(ppf->Load(Wide(file).c_str(), STGM_READ));
        ppf->Release();
    }
    if (ok) {
        // One buffer serves every getter and is cleared before each call, so a getter that writes
        // nothing leaves an empty field rather than the previous field's text. The target is asked
        // for raw, without expanding environment strings.
        char buf[MAX_PATH * 4];
        buf[0] = 0;
        psl->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
        info.Target = buf;
        buf[0] = 0;
        psl->GetArguments(buf, sizeof buf);
        info.Arguments = buf;
        buf[0] = 0;
        psl->GetWorkingDirectory(buf, sizeof buf);
        info.WorkingDir = buf;
        buf[0] = 0;
        // Reset first for the same reason, so a link without an icon reads as index 0.
        info.IconIndex = 0;
        psl->GetIconLocation(buf, sizeof buf, &info.IconIndex);
        info.IconPath = buf;
    }
    psl->Release();
    return ok;
}
