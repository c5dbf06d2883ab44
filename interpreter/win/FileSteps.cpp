// Program, document, file and directory steps: START, OPEN, PRINT, COPY, MOVE, RENAME, DELETE,
// MAKEDIR, REMDIR and CD. Programs and documents go through the shell service, so a test can
// record them; file operations are the real ones.
#include "interpreter/TaskInterpreter.h"

#include "classlib/Application.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "interpreter/LocalStepRules.h"
#include "taskmodel/StepLine.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace {

// The shell's own codes from its file operations (the ones that are not system codes), with
// what they mean.
const struct {
    int Code;
    const char* Text;
} ShellOperationErrors[] = {
    {0x71, "The source and the target are the same file."},
    {0x72, "Several sources were given for one target."},
    {0x73, "The source and the target are in different folders."},
    {0x74, "The operation cannot be done on a root folder."},
    {0x75, "The operation was cancelled."},
    {0x76, "The target is a folder inside the source."},
    {0x78, "The source cannot be read (access denied)."},
    {0x79, "The path is too deep."},
    {0x7A, "Several targets were given."},
    {0x7C, "The path is not valid."},
    {0x7D, "The source and the target are the same folder."},
    {0x7E, "The target is a file where a folder is needed."},
    {0x80, "The target is a folder where a file is needed."},
    {0x81, "The file name is too long."},
    {0x402, "The path cannot be found."},
    {0x10000, "The target cannot be written."},
};

AnsiString ShellOperationErrorText(int code) {
    for (const auto& e : ShellOperationErrors)
        if (e.Code == code) return e.Text;
    return fileio::SystemErrorText(static_cast<unsigned long>(code));
}

AnsiString Quoted(const AnsiString& path) { return "\"" + path + "\""; }

struct SourceMatch {
    AnsiString Path, Name;
    bool Folder;
};

// Every file and folder that the source (a path or a pattern) names. Empty when there is at
// least one; else why not. The shell does not always say so itself: some versions report
// success for a move or a delete of nothing.
AnsiString ListSource(const AnsiString& source, std::vector<SourceMatch>& matches) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(source.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return fileio::SystemErrorText(GetLastError());
    const AnsiString folder = fileio::ExtractFilePath(source);
    do {
        const AnsiString name = found.cFileName;
        if (name == "." || name == "..") continue;
        matches.push_back({folder + name, name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return matches.empty() ? fileio::SystemErrorText(ERROR_FILE_NOT_FOUND) : AnsiString();
}

// A shell file operation with no questions asked. Empty when the shell reports success and
// nothing was left out; else why it failed. Both path lists are built to their paths' length.
AnsiString ShellFileOperation(UINT func, const AnsiString& from, const AnsiString& to, FILEOP_FLAGS flags) {
    std::vector<SourceMatch> matches;
    const AnsiString missing = ListSource(from, matches);
    if (!missing.IsEmpty()) return missing;
    const std::string fromList = ShellPathList(from);
    const std::string toList = ShellPathList(to);
    SHFILEOPSTRUCTA op{};
    op.hwnd = Application ? Application->Handle() : nullptr;
    op.wFunc = func;
    op.pFrom = fromList.c_str();
    op.pTo = func == FO_DELETE ? nullptr : toList.c_str();
    op.fFlags = flags;
    const int code = SHFileOperationA(&op);
    if (code != 0) return ShellOperationErrorText(code);
    // A cancelled operation returns 0 but marks itself aborted.
    if (op.fAnyOperationsAborted) return fileio::SystemErrorText(ERROR_CANCELLED);
    return AnsiString();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path without the separators at its end ("C:\\out\\" -> "C:\\out").
AnsiString WithoutEndSeparators(AnsiString path) {
    while (path.size() > 1 && IsSeparator(path[path.size() - 1])) path.erase(path.size() - 1);
    return path;
}

// Makes folder when it is missing, and the missing folders above it first. Empty when folder
// is a folder now; else why not (a file of that name is in the way, or the system's reason).
AnsiString MakeFolder(const AnsiString& folder) {
    const AnsiString path = WithoutEndSeparators(folder);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? AnsiString() : Quoted(path) + " is a file, not a folder.";
    const AnsiString parent = WithoutEndSeparators(fileio::ExtractFilePath(path));
    if (!parent.IsEmpty() && parent.size() < path.size()) {
        const AnsiString why = MakeFolder(parent);
        if (!why.IsEmpty()) return why;
    }
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return AnsiString();
    return "Cannot make the folder " + Quoted(path) + ": " + fileio::SystemErrorText(GetLastError());
}

// COPY and MOVE. A source with wildcards goes into the target as a folder, which is made when
// it is missing, however many files match: the shell would make a file of the target's name
// when only one does, and every later run would then fail. So does a source going to a target
// that ends with a separator or is a folder already; any other target is the new name of the
// one source, in a folder made when missing. The matches are listed before the folder is made,
// so that a new folder the pattern matches is not copied into itself. Files are copied or moved
// one by one by the system's own calls, which say why one fails: under Wine the shell says
// "cancelled" for nearly any failure, and cancels a move of several files outright. Folders,
// which those calls do not copy whole, still go through the shell. Empty when everything is
// done; else why not, naming the file of a pattern that failed (those before it are done).
AnsiString CopyOrMove(UINT func, const AnsiString& source, const AnsiString& target, FILEOP_FLAGS flags) {
    std::vector<SourceMatch> matches;
    AnsiString why = ListSource(source, matches);
    if (!why.IsEmpty()) return why;
    const DWORD targetAttributes = GetFileAttributesA(WithoutEndSeparators(target).c_str());
    const bool intoFolder = HasWildcards(source) || (!target.IsEmpty() && IsSeparator(target[target.size() - 1])) ||
                            (targetAttributes != INVALID_FILE_ATTRIBUTES &&
                             (targetAttributes & FILE_ATTRIBUTE_DIRECTORY));
    const AnsiString folder = intoFolder ? target : AnsiString(fileio::ExtractFilePath(target));
    if (!folder.IsEmpty()) {
        why = MakeFolder(folder);
        if (!why.IsEmpty()) return why;
    }
    for (const SourceMatch& m : matches) {
        const AnsiString to = intoFolder ? AnsiString(WithoutEndSeparators(target) + "\\" + m.Name) : target;
        if (m.Folder) {
            why = ShellFileOperation(func, m.Path, to, flags);
        } else {
            const BOOL done = func == FO_COPY ? CopyFileA(m.Path.c_str(), to.c_str(), FALSE)
                                              : MoveFileExA(m.Path.c_str(), to.c_str(),
                                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
            if (!done) why = fileio::SystemErrorText(GetLastError());
        }
        if (!why.IsEmpty()) return HasWildcards(source) ? Quoted(m.Path) + ": " + why : why;
    }
    return AnsiString();
}

}  // namespace

StepResult TVTaskInterpreter::FileStepFailed(const AnsiString& what, const AnsiString& why) {
    // The run adds its "command failed" line; this one says what and why.
    Log("(!) Could not " + what + ": " + why, 90);
    return StepFailed;
}

StepResult TVTaskInterpreter::FileStepResult(const AnsiString& what, const AnsiString& why) {
    return why.IsEmpty() ? StepOk : FileStepFailed(what, why);
}

StepResult TVTaskInterpreter::AskShell(const AnsiString& what, const AnsiString& verb, const AnsiString& file,
                                       const AnsiString& params, const AnsiString& dir, int showCmd) {
    // Whether the program then does its work is the program's business; but a program or
    // document the shell could not start, open or print at all fails the step, with why.
    if (Shell().Execute(verb, file, params, dir, showCmd)) return StepOk;
    return FileStepFailed(what + " " + Quoted(file), fileio::SystemErrorText(GetLastError()));
}

StepResult TVTaskInterpreter::DoStart(AnsiString params) {
    const AnsiString program = NextParameter(params);
    const AnsiString arguments = NextParameter(params);
    const int showState = StrToInt(NextParameter(params));  // raises on a non-number
    const AnsiString startFolder = NextParameter(params);
    const int showCmd = StartShowCommand(showState);
    // A show state the step does not know starts nothing, and that is no failure.
    if (showCmd < 0) return StepOk;
    return AskShell("start", "open", program, arguments, StartFolderFor(program, startFolder), showCmd);
}

StepResult TVTaskInterpreter::DoOpen(AnsiString params) {
    const AnsiString document = DocumentPathOf(params);
    return AskShell("open", "open", document, "", OpenFolderFor(document), 5 /* SW_SHOW */);
}

StepResult TVTaskInterpreter::DoPrint(AnsiString params) {
    return AskShell("print", "print", DocumentPathOf(params), "", "", 0 /* SW_HIDE */);
}

StepResult TVTaskInterpreter::DoCopy(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return FileStepResult("copy " + Quoted(source) + " to " + Quoted(target),
                          CopyOrMove(FO_COPY, source, target, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT));
}

StepResult TVTaskInterpreter::DoMove(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return FileStepResult("move " + Quoted(source) + " to " + Quoted(target),
                          CopyOrMove(FO_MOVE, source, target, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR));
}

StepResult TVTaskInterpreter::DoDelete(AnsiString params) {
    const AnsiString source = NextParameter(params);
    // To the recycle bin: a task that deletes the wrong files can be undone.
    return FileStepResult("delete " + Quoted(source),
                          ShellFileOperation(FO_DELETE, source, "",
                                             FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO));
}

StepResult TVTaskInterpreter::DoRename(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    if (MoveFileA(source.c_str(), target.c_str())) return StepOk;
    return FileStepFailed("rename " + Quoted(source) + " to " + Quoted(target), fileio::SystemErrorText(GetLastError()));
}

StepResult TVTaskInterpreter::DoMakeDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return StepOk;
    return FileStepFailed("make the folder " + Quoted(folder), fileio::SystemErrorText(GetLastError()));
}

StepResult TVTaskInterpreter::DoRemDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    if (RemoveDirectoryA(folder.c_str())) return StepOk;
    return FileStepFailed("remove the folder " + Quoted(folder), fileio::SystemErrorText(GetLastError()));
}

StepResult TVTaskInterpreter::DoCd(AnsiString params) {
    // The current directory is the whole launcher's: it holds for every task from here on. A
    // folder that cannot be entered leaves it as it was, and the step still succeeds.
    const AnsiString folder = NextParameter(params);
    SetCurrentDirectoryA(folder.c_str());
    return StepOk;
}
