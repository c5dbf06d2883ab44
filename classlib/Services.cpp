#include "Services.h"

#include "ServicesPlatform.h"

#include <atomic>

namespace {
// Set and read from any thread; the services themselves belong to whoever installed them.
std::atomic<IMessageBoxService*> installedBoxes{nullptr};
std::atomic<IShellService*> installedShell{nullptr};
std::atomic<IApplicationService*> installedApp{nullptr};
}  // namespace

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

void SetMessageBoxService(IMessageBoxService* s) { installedBoxes.store(s); }
void SetShellService(IShellService* s) { installedShell.store(s); }
void SetApplicationService(IApplicationService* s) { installedApp.store(s); }
