// Program, document, file and directory steps: START, OPEN, PRINT, COPY, MOVE, RENAME, DELETE,
// MAKEDIR, REMDIR and CD. Programs and documents go through the shell service, so a test can
// record them; file operations are the real ones.
#include "interpreter/TaskInterpreter.h"

#include "classlib/Application.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "interpreter/LocalStepRules.h"
#include "taskmodel/StepLine.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// Whether the source of a shell operation (a path or a pattern) names at least one file or
// folder. The shell does not always say so itself: some versions report success for a move or
// a delete of nothing.
bool SourceExists(const AnsiString& source) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(source.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// A shell file operation with no questions asked; true when the shell reports success and
// nothing was left out. Both path lists are built to their paths' length.
bool ShellFileOperation(UINT func, const AnsiString& from, const AnsiString& to, FILEOP_FLAGS flags) {
    if (!SourceExists(from)) return false;
    const std::string fromList = ShellPathList(from);
    const std::string toList = ShellPathList(to);
    SHFILEOPSTRUCTA op{};
    op.hwnd = Application ? Application->Handle() : nullptr;
    op.wFunc = func;
    op.pFrom = fromList.c_str();
    op.pTo = func == FO_DELETE ? nullptr : toList.c_str();
    op.fFlags = flags;
    // A cancelled operation returns 0 but marks itself aborted.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

}  // namespace

StepResult TVTaskInterpreter::DoStart(AnsiString params) {
    const AnsiString program = NextParameter(params);
    const AnsiString arguments = NextParameter(params);
    const int showState = StrToInt(NextParameter(params));  // raises on a non-number
    const AnsiString startFolder = NextParameter(params);
    const int showCmd = StartShowCommand(showState);
    // Whether the program really started is not the step's business: a missing program shows
    // in the platform's own behaviour.
    if (showCmd >= 0) Shell().Execute("open", program, arguments, StartFolderFor(program, startFolder), showCmd);
    return StepOk;
}

StepResult TVTaskInterpreter::DoOpen(AnsiString params) {
    const AnsiString document = DocumentPathOf(params);
    Shell().Execute("open", document, "", OpenFolderFor(document), 5 /* SW_SHOW */);
    return StepOk;
}

StepResult TVTaskInterpreter::DoPrint(AnsiString params) {
    Shell().Execute("print", DocumentPathOf(params), "", "", 0 /* SW_HIDE */);
    return StepOk;
}

StepResult TVTaskInterpreter::DoCopy(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return ShellFileOperation(FO_COPY, source, target, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT)
               ? StepOk
               : StepFailed;
}

StepResult TVTaskInterpreter::DoMove(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return ShellFileOperation(FO_MOVE, source, target, FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR) ? StepOk
                                                                                                : StepFailed;
}

StepResult TVTaskInterpreter::DoDelete(AnsiString params) {
    const AnsiString source = NextParameter(params);
    // To the recycle bin: a task that deletes the wrong files can be undone.
    return ShellFileOperation(FO_DELETE, source, "", FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_ALLOWUNDO)
               ? StepOk
               : StepFailed;
}

StepResult TVTaskInterpreter::DoRename(AnsiString params) {
    const AnsiString source = NextParameter(params);
    const AnsiString target = NextParameter(params);
    return MoveFileA(source.c_str(), target.c_str()) ? StepOk : StepFailed;
}

StepResult TVTaskInterpreter::DoMakeDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    return CreateDirectoryA(folder.c_str(), nullptr) ? StepOk : StepFailed;
}

StepResult TVTaskInterpreter::DoRemDir(AnsiString params) {
    const AnsiString folder = NextParameter(params);
    return RemoveDirectoryA(folder.c_str()) ? StepOk : StepFailed;
}

StepResult TVTaskInterpreter::DoCd(AnsiString params) {
    // The current directory is the whole launcher's: it holds for every task from here on. A
    // folder that cannot be entered leaves it as it was, and the step still succeeds.
    const AnsiString folder = NextParameter(params);
    SetCurrentDirectoryA(folder.c_str());
    return StepOk;
}
