// The program folder: where the running executable lives, with a trailing backslash.
// The task file, the log file and the helper programs are found relative to it.
#pragma once

#include "AnsiString.h"

AnsiString GetProgramDir();
