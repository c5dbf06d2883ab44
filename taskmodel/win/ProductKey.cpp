/*
 * Opens the product's key under the current user, or a named subkey below it when subkey is not
 * empty, creating it only if canCreate allows.
 */
#include "taskmodel/ProductKey.h"

const char* const ProductKeyPath = "Software\\Kelmor\\Taskvane";
const char* const ProductSubkeyIPC = "IPC";
const char* const ProductSubkeyRunning = "Running";

bool OpenProductKey(TRegistry& reg, const AnsiString& subkey, bool canCreate) {
    reg.SetRootKey(HKEY_CURRENT_USER);
    AnsiString path = AnsiString("\\") + ProductKeyPath;
    if (!subkey.empty()) path += "\\" + subkey;
    return reg.OpenKey(path, canCreate);
}
