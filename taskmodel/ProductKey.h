// The product's registry key, HKEY_CURRENT_USER\Software\Kelmor\Taskvane, and its subkeys.
// Every part of both programs opens it through OpenProductKey, so the path lives in one place.
#pragma once

#include "classlib/Registry.h"

// Below HKEY_CURRENT_USER.
extern const char* const ProductKeyPath;      // "Software\Kelmor\Taskvane"
extern const char* const ProductSubkeyIPC;    // the task-file lock
extern const char* const ProductSubkeyRunning;  // one value per running task

// Opens the product key, or the given subkey of it, in reg (rooted at HKEY_CURRENT_USER),
// creating missing levels when canCreate. Any key reg had open is closed first.
bool OpenProductKey(TRegistry& reg, const AnsiString& subkey = AnsiString(), bool canCreate = true);
