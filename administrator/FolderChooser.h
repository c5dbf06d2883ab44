// The system's folder chooser, owned by a window. True with the chosen folder in folder, false
// when the user cancelled.
#pragma once

#include "classlib/AnsiString.h"

#include <windows.h>

bool ChooseFolder(HWND owner, AnsiString& folder);
