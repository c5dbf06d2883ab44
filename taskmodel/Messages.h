// The window messages between the launcher, the administrator and the task threads, and the
// way a text travels with one: as a global atom in wParam (lParam = length + 1).
#pragma once

#include "classlib/AnsiString.h"
#include "taskmodel/MessageText.h"

#include <windows.h>

enum : UINT {
    TVM_TASKSTARTED = 0x2B10,      // task thread -> administrator: atom of the task name
    TVM_STATUSTEXT = 0x2B12,       // launcher, task thread -> administrator: atom of a status text
    TVM_TASKENDED = 0x2B13,        // launcher -> administrator: finished threads were freed
    TVM_KILLTASK = 0x2B14,         // administrator -> launcher: atom of the task name to stop
    TVM_LAUNCHERCLOSING = 0x2B15,  // launcher -> administrator: the launcher quits
    TVM_ENABLE = 0x2B16,           // administrator -> launcher: processing on
    TVM_DISABLE = 0x2B17,          // administrator -> launcher: processing off
    TVM_ENABLED = 0x2B18,          // launcher -> administrator: processing was switched on
    TVM_DISABLED = 0x2B19,         // launcher -> administrator: processing was switched off
    TVM_SHUTDOWN = 0x2B1A,         // task thread -> launcher: quit
    TVM_LAUNCHTASK = 0x5220,       // administrator -> launcher: atom of the task name to run
};

// The two main windows, found by class and caption; NULL when the program is not running.
extern const char* const LauncherClassName;      // "TfrmMain"
extern const char* const LauncherCaption;        // "Taskvane Task Service"
extern const char* const AdministratorClassName; // "TfrmSettings"
extern const char* const AdministratorCaption;   // "Taskvane4 Settings"
HWND FindLauncherWindow();
HWND FindAdministratorWindow();

// Posts msg with both parameters 0. False when target is NULL or the post failed.
bool PostPlainMessage(HWND target, UINT msg);
// Posts msg with text as a global atom of that name (lParam = length + 1). Nothing is added
// or posted when target is NULL; the atom is deleted again when the post fails. A text
// longer than MaxMessageText travels as atom 0 and arrives empty.
bool PostTextMessage(HWND target, UINT msg, const AnsiString& text);
// The text of a received message, read and not yet freed. Any program can post our message
// numbers, and a number in wParam may be any atom of the shared table: another program's, a
// window class's (under Wine class names live there) or a DDE name's. The receiver therefore
// frees the atom (ReleaseMessageText) only once it has found the message valid for itself,
// and ignores the rest.
struct TMessageText {
    ATOM Atom = 0;
    bool Read = false;           // an atom whose name could be read (an integer atom's is "#n")
    bool StringAtom = false;     // read, and 0xC000-0xFFFF: the only kind a receiver deletes
    bool LengthMatches = false;  // lParam is the name's length + 1, as every sender sets it
    bool NamesWindowClass = false;  // the name is a window class in use: not a text of ours
    AnsiString Text;             // empty unless Read
};
TMessageText PeekMessageText(WPARAM wParam, LPARAM lParam);
// Deletes the message's atom; string atoms only (an integer atom is nobody's to delete).
void ReleaseMessageText(const TMessageText& text);
// Reads the text of a message that only our own programs send to the reader (a test's stand-in
// window) and frees its string atom. A wParam that is no atom reads as an empty text.
AnsiString ReadMessageText(WPARAM wParam, LPARAM lParam);

// Executes a macro on the launcher's DDE topic ("Taskvane", "System"). serviceApplication,
// when given, is the launcher's program, started when no launcher answers. False, with the
// reason in error when given, when no launcher answered or it refused the macro.
bool SendLauncherMacro(const AnsiString& macro, const AnsiString& serviceApplication = AnsiString(),
                       AnsiString* error = nullptr);
