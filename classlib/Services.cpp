/*
 * Each accessor reads its slot atomically and returns the installed service, or the platform's own
 * when the slot holds nullptr. Each setter stores a pointer in that slot, and nullptr restores the
 * platform's service. Slots are independent: a test can replace message boxes alone and still get
 * the platform's shell. The pointer is stored, never owned, so the installed object must outlive
 * its time in the slot.
 */
#include "Services.h"

#include "ServicesPlatform.h"

#include <atomic>

namespace {
// Set and read from any thread; the services themselves belong to whoever installed them.
std::atomic<IMessageBoxService*> installedBoxes{nullptr};
std::atomic<IShellService*> installedShell{nullptr};
std::atomic<IApplicationService*> installedApp{nullptr};
std::atomic<ISoundService*> installedSound{nullptr};
std::atomic<IPowerService*> installedPower{nullptr};
std::atomic<IFileDialogService*> installedFileDialogs{nullptr};
std::atomic<IHelpService*> installedHelp{nullptr};
std::atomic<IInputBoxService*> installedInputBoxes{nullptr};
}  // namespace

// The slot is read on every call, so a change shows on the next call; a reference already returned
// still names the service it was taken from.
IMessageBoxService& MessageBoxes() {
    IMessageBoxService* s = installedBoxes.load();
    return s ? *s : PlatformMessageBoxes();
}

IShellService& Shell() {
    IShellService* s = installedShell.load();
    return s ? *s : PlatformShell();
}

IApplicationService& AppControl() {
    IApplicationService* s = installedApp.load();
    return s ? *s : PlatformAppControl();
}

ISoundService& Sound() {
    ISoundService* s = installedSound.load();
    return s ? *s : PlatformSound();
}

IPowerService& Power() {
    IPowerService* s = installedPower.load();
    return s ? *s : PlatformPower();
}

IFileDialogService& FileDialogs() {
    IFileDialogService* s = installedFileDialogs.load();
    return s ? *s : PlatformFileDialogs();
}

IHelpService& HelpSystem() {
    IHelpService* s = installedHelp.load();
    return s ? *s : PlatformHelp();
}

IInputBoxService& InputBoxes() {
    IInputBoxService* s = installedInputBoxes.load();
    return s ? *s : PlatformInputBoxes();
}

// Stores the pointer as given, with no copy and no check; passing nullptr sends later lookups back
// to PlatformMessageBoxes.
void SetMessageBoxService(IMessageBoxService* s) { installedBoxes.store(s); }
void SetShellService(IShellService* s) { installedShell.store(s); }
void SetApplicationService(IApplicationService* s) { installedApp.store(s); }
void SetSoundService(ISoundService* s) { installedSound.store(s); }
void SetPowerService(IPowerService* s) { installedPower.store(s); }
void SetFileDialogService(IFileDialogService* s) { installedFileDialogs.store(s); }
void SetHelpService(IHelpService* s) { installedHelp.store(s); }
void SetInputBoxService(IInputBoxService* s) { installedInputBoxes.store(s); }
