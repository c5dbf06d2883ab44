// The small interfaces through which the system shows message boxes, asks the shell to start
// programs and asks its application to end. Each program uses the real ones; a test installs
// its own to answer or record the calls.
#pragma once

#include "AnsiString.h"

// Message box flags and answers; the values are those of the Windows API.
enum : unsigned {
    mbOK = 0x0, mbOKCancel = 0x1, mbYesNoCancel = 0x3, mbYesNo = 0x4,
    mbIconError = 0x10, mbIconQuestion = 0x20, mbIconWarning = 0x30, mbIconInformation = 0x40,
    mbDefButton2 = 0x100,
};
enum : int { idOK = 1, idCancel = 2, idYes = 6, idNo = 7 };

// Show states for programs started through the shell; Windows values.
enum : int { swHide = 0, swShowNormal = 1, swShowMinimized = 2, swShowMinNoActive = 7 };

class IMessageBoxService {
public:
    virtual ~IMessageBoxService() = default;
    virtual int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) = 0;
};

class IShellService {
public:
    virtual ~IShellService() = default;
    // verb is "open" or "print" (empty = default); true when the shell accepted the request.
    // False with the system's error code in GetLastError (Windows) when it did not.
    virtual bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params,
                         const AnsiString& dir, int showCmd) = 0;
};

class IApplicationService {
public:
    virtual ~IApplicationService() = default;
    // Ask the program's message loop to end; callable from any thread.
    virtual void Terminate() = 0;
};

class ISoundService {
public:
    virtual ~ISoundService() = default;
    // PlaySound with a file name (empty: no sound, which stops one that is playing) and the
    // platform's flags; true when it played or stopped.
    virtual bool Play(const AnsiString& file, unsigned flags) = 0;
};

// Sound flags; the values are those of the Windows API.
enum : unsigned { sndAsync = 0x1, sndNoWait = 0x2000, sndFileName = 0x20000 };

// Ending the user's session. Tests install a recorder: the real calls would end the test's
// session with it.
class IPowerService {
public:
    virtual ~IPowerService() = default;
    // The Windows 95 family (GetVersion with its top bit set), where ExitWindowsEx is the only
    // way; on Windows NT reboot and shut-down go through SystemShutdown.
    virtual bool Windows95Family() = 0;
    // ExitWindowsEx(flags, reserved). (Not named ExitWindows: that is a macro of windows.h.)
    virtual bool ExitSession(unsigned flags, unsigned reserved) = 0;
    // Windows NT: enables the shut-down privilege of this process and, when that worked,
    // InitiateSystemShutdown of the local machine with no message, no time-out and
    // applications closed by force; then disables the privilege again.
    virtual bool SystemShutdown(bool reboot) = 0;
};

// The common file dialogs. Options in, the chosen file out.
struct TFileDialogOptions {
    AnsiString Title;       // empty: the system's
    AnsiString Filter;      // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
    int FilterIndex = 1;
    AnsiString DefaultExt;  // "*.tvd" and "tvd" both mean tvd
    AnsiString InitialDir;
    AnsiString FileName;    // in: proposed; out: chosen
    bool FileMustExist = false;
    bool PathMustExist = false;
    bool HideReadOnly = true;
    bool ShowHelp = false;
    bool OverwritePrompt = false;
};

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // The open (save false) or save dialog, owned by the thread's active window. True when
    // the user chose a file (options.FileName), false when cancelled.
    virtual bool Execute(bool save, TFileDialogOptions& options) = 0;
};

// The help system (WinHelp): a command on a help file with a number or a text as its data.
class IHelpService {
public:
    virtual ~IHelpService() = default;
    virtual bool Help(const AnsiString& helpFile, unsigned command, unsigned long data, const AnsiString& text) = 0;
};

// A prompt with an edit box, OK and Cancel (a script's InputBox). Shown on the calling
// thread, modal to that thread's windows; a stop asked of the thread cancels it.
class IInputBoxService {
public:
    virtual ~IInputBoxService() = default;
    // value in: the text the box starts with; out: what the user typed. True on OK, false on
    // Cancel (value then unchanged).
    virtual bool Show(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) = 0;
};

// Help commands; Windows values.
enum : unsigned { helpContext = 0x1, helpQuit = 0x2, helpFinder = 0xB, helpCommand = 0x102 };

// ExitWindowsEx flags; Windows values.
enum : unsigned { ewxLogOff = 0x0, ewxShutdown = 0x1, ewxReboot = 0x2, ewxForce = 0x4 };

// The services in use. Until a program or test installs others, the platform's own are used
// (in the native build: boxes answer idOK, the shell refuses, Terminate does nothing, sound
// plays nothing and fails, the power calls do nothing and fail, file dialogs are cancelled,
// help fails, input boxes are cancelled).
IMessageBoxService& MessageBoxes();
IShellService& Shell();
IApplicationService& AppControl();
ISoundService& Sound();
IPowerService& Power();
IFileDialogService& FileDialogs();
IHelpService& HelpSystem();
IInputBoxService& InputBoxes();

// Install a replacement (nullptr restores the platform's own). The caller keeps ownership.
void SetMessageBoxService(IMessageBoxService* s);
void SetShellService(IShellService* s);
void SetApplicationService(IApplicationService* s);
void SetSoundService(ISoundService* s);
void SetPowerService(IPowerService* s);
void SetFileDialogService(IFileDialogService* s);
void SetHelpService(IHelpService* s);
void SetInputBoxService(IInputBoxService* s);
