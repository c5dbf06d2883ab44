// Prints lines of text on the default printer, one document, in a fixed-pitch font.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/StringList.h"

// Raises Exception with NoPrinterMessage when there is no default printer, and with the
// system's reason when the printer refuses the document.
void PrintLines(const TStringList& lines, const AnsiString& title);
// PrintLines, telling the user when the printer cannot take the document (no default printer
// among them) instead of leaving it to the error-report file, which nobody reads.
void PrintTellingUser(const TStringList& lines, const AnsiString& title);

extern const char* const NoPrinterMessage;  // "There is no default printer currently selected"
