// The platform's own services, used until a program or test installs others. Defined once per
// platform: native/ServicesNative.cpp and win/ServicesWin.cpp.
#pragma once

#include "Services.h"

IMessageBoxService& PlatformMessageBoxes();
IShellService& PlatformShell();
IApplicationService& PlatformAppControl();
ISoundService& PlatformSound();
IPowerService& PlatformPower();
IFileDialogService& PlatformFileDialogs();
IHelpService& PlatformHelp();
IInputBoxService& PlatformInputBoxes();
