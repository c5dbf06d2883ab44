// The native build has no desktop: boxes are answered with OK, the shell starts nothing and
// there is no message loop to end.
#include "classlib/ServicesPlatform.h"

namespace {

// Show answers idOK whatever the text, caption and flags, so a caller that branches on the answer
// always takes its OK path.
class NativeMessageBoxes : public IMessageBoxService {
public:
    int Show(const AnsiString&, const AnsiString&, unsigned) override { return idOK; }
};

class NativeShell : public IShellService {
public:
    // Nothing is started: every request reports false.
    bool Execute(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&, int) override {
        return false;
    }
};

class NativeAppControl : public IApplicationService {
public:
    // Asking the program to end does nothing, since there is no loop to end.
    void Terminate() override {}
};

class NativeSound : public ISoundService {
public:
    bool Play(const AnsiString&, unsigned) override { return false; }
};

class NativePower : public IPowerService {
public:
    // Every power request reports false, and the system is never taken for the Windows 95 family.
    bool Windows95Family() override { return false; }
    bool ExitSession(unsigned, unsigned) override { return false; }
    bool SystemShutdown(bool) override { return false; }
};

class NativeFileDialogs : public IFileDialogService {
public:
    // No dialog is shown: false, with the options left exactly as they were passed.
    bool Execute(bool, TFileDialogOptions&) override { return false; }
};

class NativeHelp : public IHelpService {
public:
    bool Help(const AnsiString&, unsigned, unsigned long, const AnsiString&) override { return false; }
};

class NativeInputBoxes : public IInputBoxService {
public:
    // No box is shown: false, and the value string is left as passed.
    bool Show(const AnsiString&, const AnsiString&, AnsiString&) override { return false; }
};

}  // namespace

// Each accessor keeps one object in a function-local static, made on its first call and returned
// on every call after.
IInputBoxService& PlatformInputBoxes() {
    static NativeInputBoxes s;
    return s;
}

IFileDialogService& PlatformFileDialogs() {
    static NativeFileDialogs s;
    return s;
}

IHelpService& PlatformHelp() {
    static NativeHelp s;
    return s;
}

IMessageBoxService& PlatformMessageBoxes() {
    static NativeMessageBoxes s;
    return s;
}

IShellService& PlatformShell() {
    static NativeShell s;
    return s;
}

IApplicationService& PlatformAppControl() {
    static NativeAppControl s;
    return s;
}

ISoundService& PlatformSound() {
    static NativeSound s;
    return s;
}

IPowerService& PlatformPower() {
    static NativePower s;
    return s;
}
