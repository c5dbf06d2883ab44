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
    virtual bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params,
                         const AnsiString& dir, int showCmd) = 0;
};

class IApplicationService {
public:
    virtual ~IApplicationService() = default;
    // Ask the program's message loop to end; callable from any thread.
    virtual void Terminate() = 0;
};

// The services in use. Until a program or test installs others, the platform's own are used
// (in the native build: boxes answer idOK, the shell refuses, Terminate does nothing).
IMessageBoxService& MessageBoxes();
IShellService& Shell();
IApplicationService& AppControl();

// Install a replacement (nullptr restores the platform's own). The caller keeps ownership.
void SetMessageBoxService(IMessageBoxService* s);
void SetShellService(IShellService* s);
void SetApplicationService(IApplicationService* s);
