/*
 * Prints a list of text lines on the default printer in a fixed-pitch font, page by page, and
 * turns each failed Windows step into an Exception naming the step and the error code. PrinterDC
 * owns the device context and, while a document is open, aborts it on the way out, so an exception
 * thrown mid-print leaves no half-spooled job. PrintTellingUser wraps PrintLines for callers that
 * want a message box rather than an exception.
 */
#include "administrator/ReportPrinter.h"

#include "classlib/Services.h"
#include "classlib/SysUtils.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <vector>

const char* const NoPrinterMessage = "There is no default printer currently selected";

namespace {

AnsiString DefaultPrinter() {
    DWORD size = 0;
    // The first call, given no buffer, only reports the size needed including the terminating
    // null; a size of zero means there is no default printer.
    GetDefaultPrinterA(nullptr, &size);
    if (size == 0) return AnsiString();
    std::vector<char> name(size);
    if (!GetDefaultPrinterA(name.data(), &size)) return AnsiString();
    return AnsiString(name.data());
}

struct PrinterDC {
    HDC Dc = nullptr;
    bool InDoc = false;
    ~PrinterDC() {
        // InDoc is cleared just before EndDoc, so only a document left unfinished by an exception
        // or a failed page is aborted.
        if (InDoc) AbortDoc(Dc);
        if (Dc) DeleteDC(Dc);
    }
};

void Check(bool ok, const char* what) {
    if (!ok) throw Exception(AnsiString("Printing failed: ") + what + " (error " + IntToStr(static_cast<long long>(GetLastError())) + ").");
}

}  // namespace

void PrintLines(const TStringList& lines, const AnsiString& title) {
    const AnsiString printer = DefaultPrinter();
    if (printer.IsEmpty()) throw Exception(NoPrinterMessage);
    PrinterDC pdc;
    pdc.Dc = CreateDCA(nullptr, printer.c_str(), nullptr, nullptr);
    Check(pdc.Dc != nullptr, "the printer cannot be opened");
    const HDC dc = pdc.Dc;
    // Ten points of Courier New: the report's columns line up only in a fixed-pitch font.
    const int height = -MulDiv(10, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    // Kept at least 1 so the per-page division below cannot divide by zero.
    const int lineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    // Half an inch of margin on every side.
    const int marginX = GetDeviceCaps(dc, LOGPIXELSX) / 2, marginY = GetDeviceCaps(dc, LOGPIXELSY) / 2;
    const int pageHeight = GetDeviceCaps(dc, VERTRES);
    // At 600 dpi with a page 6600 units high, 300-unit margins leave 6000 units; with 90-unit
    // lines that gives 66 lines per page, and never fewer than 1.
    const int perPage = std::max(1, (pageHeight - 2 * marginY) / lineHeight);

    DOCINFOA di = {};
    di.cbSize = sizeof di;
    di.lpszDocName = title.c_str();
    const bool started = StartDocA(dc, &di) > 0;
    if (started) pdc.InDoc = true;
    bool ok = started;
    // The i == 0 case prints one blank page for an empty list so the job still completes; each
    // later pass starts perPage lines further on.
    for (int i = 0; ok && (i < lines.Count() || i == 0); i += perPage) {
        ok = StartPage(dc) > 0;
        for (int j = i; ok && j < lines.Count() && j < i + perPage; ++j) {
            const AnsiString& line = lines[j];
            TextOutA(dc, marginX, marginY + (j - i) * lineHeight, line.c_str(), line.Length());
        }
        if (ok) ok = EndPage(dc) > 0;
    }
    // The font is restored and freed before any Check can throw, so a failed print does not keep
    // it.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    Check(ok, "the printer refused the document");
    pdc.InDoc = false;
    Check(EndDoc(dc) > 0, "the document could not be finished");
}

void PrintTellingUser(const TStringList& lines, const AnsiString& title) {
    try {
        PrintLines(lines, title);
    } catch (const Exception& e) {
        MessageBoxes().Show(e.Message, "Could not print.", mbOK | mbIconWarning);
    }
}
