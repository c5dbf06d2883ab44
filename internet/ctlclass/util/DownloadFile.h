// The file a download is written into before it replaces its target: a new, empty file in the
// target's folder, so that a download that fails halfway leaves the target as it was, and the
// final move stays within one volume.
#pragma once

#include "classlib/AnsiString.h"

#include <windows.h>

// Creates the file beside target (a name that starts with prefix, at most three characters)
// and opens it for writing; INVALID_HANDLE_VALUE when either fails, with nothing left behind.
// name receives the file's path, or is cleared.
HANDLE CreateDownloadFile(const AnsiString& target, const char* prefix, AnsiString& name);
