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

// Whether the source of a shell operation (a path or a pattern) names at least one file or
// folder. The shell does not always say so itself: some versions report success for a move or
// a delete of nothing. Empty when it does; else why not.
AnsiString SourceMissing(const AnsiString& source) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(source.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return fileio::SystemErrorText(GetLastError());
    FindClose(h);
    return AnsiString();
}

// A shell file operation with no questions asked. Empty when the shell reports success and
// nothing was left out; else why it failed. Both path lists are built to their paths' length.
AnsiString ShellFileOperation(UINT func, const AnsiString& from, const AnsiString& to, FILEOP_FLAGS flags) {
    const AnsiString missing = SourceMissing(from);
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

AnsiString Quoted(const AnsiString& path) { return "\"" + path + "\""; }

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
                          ShellFileOperation(FO_COPY, source, target,
                                             FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT));
}

StepResult TVTaskInterpreter::DoMove(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return FileStepResult("move " + Quoted(source) + " to " + Quoted(target),
                          ShellFileOperation(FO_MOVE, source, target, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR));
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
